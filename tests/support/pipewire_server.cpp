#include "tests/support/pipewire_server.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/daemon.h"
#include "tests/support/deadline.h"

namespace testsupport {

namespace {

constexpr std::chrono::seconds kStartLimit(20);

bool Within(const std::function<bool()> &done) {
  return WaitUntil(done, kStartLimit, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
}

}  // namespace

PipeWireServer::PipeWireServer() {
  const std::string address = "unix:" + dir_.File("pulse/native");
  failure_ = Start(address);
  if (failure_.empty())
    address_ = address;
  else
    failure_ += "; the daemons said:\n" + ReadFileBytes(dir_.File("daemons.log"));
}

std::string PipeWireServer::Start(const std::string &address) {
  // The daemons' own configuration is the system's, as on a desktop. The
  // session manager's gets one addition: it watches no device of the machine
  // (sound cards, cameras, Bluetooth) and asks no portal for permissions, which
  // needs a session bus; so nothing but the null sink is an output, and none of
  // the daemons talks to a bus.
  const std::string config = dir_.File("config");
  const std::filesystem::path wireplumber = std::filesystem::path(config) / "wireplumber";
  std::filesystem::create_directories(wireplumber / "main.lua.d");
  std::filesystem::create_directories(wireplumber / "bluetooth.lua.d");
  dir_.Write("config/wireplumber/main.lua.d/60-own-server.lua",
             "alsa_monitor.enabled = false\n"
             "v4l2_monitor.enabled = false\n"
             "libcamera_monitor.enabled = false\n"
             "default_access.properties[\"enable-flatpak-portal\"] = false\n");
  dir_.Write("config/wireplumber/bluetooth.lua.d/60-own-server.lua", "bluez_monitor.enabled = false\n");

  // No bus address and no display: the daemons meet neither the user's
  // session nor the test's X server.
  const std::vector<std::string> env = {
      "HOME=" + dir_.path(),
      "XDG_RUNTIME_DIR=" + dir_.path(),
      "PIPEWIRE_RUNTIME_DIR=" + dir_.path(),
      "XDG_CONFIG_HOME=" + config,
      "XDG_STATE_HOME=" + dir_.File("state"),
      std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  const std::string log = dir_.File("daemons.log");

  pipewire_ = StartDaemon({"pipewire"}, env, log);
  std::string out;
  const std::string core = dir_.File("pipewire-0");
  if (!Within([&] { return RunCommand("timeout -k 2 10 pw-cli -r " + core + " info 0 2>&1", &out) == 0; }))
    return "pipewire did not answer on " + core + " within 20 s";

  sessionManager_ = StartDaemon({"wireplumber"}, env, log);
  pulse_ = StartDaemon({"pipewire-pulse"}, env, log);
  if (!Within([&] { return Pactl(address, "info", &out) == 0; }))
    return "pipewire-pulse did not answer on " + address + " within 20 s";
  if (Pactl(address, std::string("load-module module-null-sink sink_name=") + kNullSinkName, &out) != 0)
    return "pipewire-pulse did not load a null sink";
  const auto nullSinkIsDefault = [&] {
    if (Pactl(address, "get-default-sink", &out) != 0) return false;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out == kNullSinkName;
  };
  if (!Within(nullSinkIsDefault))
    return "wireplumber did not make the null sink the default output within 20 s (the default: " + out + ")";
  return {};
}

PipeWireServer::~PipeWireServer() {
  // The daemon's clients first.
  for (pid_t pid : {pulse_, sessionManager_, pipewire_})
    if (pid > 0) EndChild(pid);
}

}  // namespace testsupport
