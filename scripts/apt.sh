# Sourced by the scripts that install Debian packages (setup, stress-tests).
#
# apt_get ARGS...: apt-get ARGS (through sudo when not run as root, without
# questions). Another package manager may hold the package locks, for minutes
# right after a machine boots (unattended upgrades): then it says so, waits
# for them, at most 10 minutes, and goes on. apt-get itself would fail at once
# on the lists' lock (update) and, without DPkg::Lock::Timeout, on dpkg's.

apt_lock_wait=600
apt_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# apt_lock_holder: prints "NAME (process PID)" of a process that holds one of
# the locks, and fails when none is held. apt and dpkg take fcntl locks, which
# /proc/locks lists by device and inode ("fe:00:1234") for every user.
apt_lock_holder() {
  local lock major minor inode key pid
  for lock in "${apt_locks[@]}"; do
    read -r major minor inode < <(stat -c '%Hd %Ld %i' "$lock" 2>/dev/null) || continue
    key=$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")
    pid=$(awk -v key="$key" '$2 != "->" && $6 == key { print $5; exit }' /proc/locks 2>/dev/null)
    if [ -n "$pid" ]; then
      echo "$(ps -o comm= -p "$pid" 2>/dev/null || echo "?") (process $pid)"
      return 0
    fi
  done
  return 1
}

apt_get() {
  local me=${0##*/} sudo="" holder start=$SECONDS rc
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  while :; do
    if holder=$(apt_lock_holder); then
      echo "$me: another package manager, $holder, holds the package lock;" \
        "waiting for it (at most $((apt_lock_wait / 60)) minutes)"
      while holder=$(apt_lock_holder); do
        if ((SECONDS - start >= apt_lock_wait)); then
          echo "$me: the package lock is still held by $holder after $((apt_lock_wait / 60)) minutes;" \
            "run this again once it has finished" >&2
          return 1
        fi
        sleep 2
      done
      echo "$me: the package lock is free; going on"
    fi
    rc=0
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$apt_lock_wait" "$@" || rc=$?
    # Taken again between the look and apt-get's start: wait once more.
    if [ "$rc" -ne 0 ] && apt_lock_holder >/dev/null && ((SECONDS - start < apt_lock_wait)); then
      continue
    fi
    return "$rc"
  done
}
