#include "platform/system/shellfileop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/system/wildcard.h"
#include "platform/text/codepage.h"
#include "platform/text/winerror.h"

namespace fs = std::filesystem;

namespace {

// The paths of a double-NUL-terminated list.
std::vector<fs::path> SplitList(LPCWSTR list) {
  std::vector<fs::path> paths;
  if (list == nullptr) return paths;
  for (LPCWSTR p = list; *p != L'\0'; p += std::wcslen(p) + 1) {
    paths.emplace_back(WideToMultiByte(CP_UTF8, std::wstring(p)));
  }
  return paths;
}

int ErrorOf(const std::error_code &ec) {
  const DWORD code = Win32ErrorFromErrno(ec.value());
  return code != 0 ? static_cast<int>(code) : static_cast<int>(ERROR_GEN_FAILURE);
}

// A source as the folder or file it names, resolved by its text before
// anything is touched: "dir/" and "dir/." name "dir", "r/d/.." names "r"
// (a path with "." or ".." parts is made absolute first, so "." names the
// current folder). Empty for a path that names the root.
fs::path Named(const fs::path &given) {
  bool dots = false;
  for (const fs::path &part : given) dots = dots || part == "." || part == "..";
  std::error_code ec;
  fs::path path = dots ? fs::absolute(given, ec).lexically_normal() : given;
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path.has_relative_path() ? path : fs::path();
}

// Expands the sources: in the last part of a path '*' and '?' are wildcards
// over the names of its folder ('*' takes names that start with '.' too);
// every other character, and every character of the parts before it, stands
// for itself. A path without wildcards must exist. The matches of one pattern
// come in name order.
int ExpandSources(const std::vector<fs::path> &patterns, std::vector<fs::path> &sources) {
  for (const fs::path &given : patterns) {
    const fs::path pattern = Named(given);
    if (pattern.empty()) return static_cast<int>(ERROR_ACCESS_DENIED);
    const std::string name = pattern.filename().string();
    std::error_code ec;
    if (name.find_first_of("*?") == std::string::npos) {
      if (!fs::exists(fs::symlink_status(pattern, ec))) return static_cast<int>(ERROR_FILE_NOT_FOUND);
      sources.push_back(pattern);
      continue;
    }
    const fs::path folder = pattern.parent_path();
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      const fs::path entry = it->path().filename();
      if (WildcardMatch(name, entry.string())) found.push_back(folder / entry);
    }
    if (ec || found.empty()) return static_cast<int>(ERROR_FILE_NOT_FOUND);
    std::sort(found.begin(), found.end());
    sources.insert(sources.end(), found.begin(), found.end());
  }
  return sources.empty() ? static_cast<int>(ERROR_FILE_NOT_FOUND) : 0;
}

// The absolute path with its links resolved; with `followLast` unset a link
// at its end stays itself (only the folders above it are resolved).
fs::path Located(const fs::path &path, bool followLast) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (followLast || !absolute.has_filename()) return fs::weakly_canonical(absolute, ec);
  return fs::weakly_canonical(absolute.parent_path(), ec) / absolute.filename();
}

// True when `inner` is `outer` or lies inside it. A link `outer` counts as
// what it names only with `followOuter` (a copy reads through it; a move
// takes the link itself).
bool IsWithin(const fs::path &inner, const fs::path &outer, bool followOuter) {
  const fs::path a = Located(inner, true);
  const fs::path b = Located(outer, followOuter);
  auto ia = a.begin();
  for (auto ib = b.begin(); ib != b.end(); ++ib, ++ia) {
    if (ia == a.end() || *ia != *ib) return false;
  }
  return true;
}

// The access and modification times of an entry, taken before the copy
// reads it (reading may set the access time).
using Times = std::array<timespec, 2>;

// Gives `target` the times; a link gets them itself, not what it names.
void SetTimes(const fs::path &target, const Times &times, std::error_code &ec) {
  if (::utimensat(AT_FDCWD, target.c_str(), times.data(), AT_SYMLINK_NOFOLLOW) != 0) {
    ec.assign(errno, std::generic_category());
  }
}

// Gives the owner full access to `path` and every folder below it (links
// not followed), so that everything in them can be removed: a commit that
// failed half-way may have made some of them read-only already.
void MakeRemovable(const fs::path &path) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(path, ec))) return;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

// What one operation created, so that a failure can take it away again.
// Entries are removed newest first; a folder it created goes with everything
// in it, as all of that was created by the operation too. The folders it
// created stay writable until Commit gives them the permissions and times of
// their sources, so that an undo can always empty them (a read-only source
// folder would otherwise make a copy whose files nobody but root can remove).
class Journal {
 public:
  void Created(const fs::path &path) { created_.push_back(path); }
  // A created folder whose contents are all in, to take its source's
  // permissions and times at Commit.
  void Finished(const fs::path &folder, fs::perms perms, const Times &times) {
    finished_.push_back({folder, perms, times});
  }
  void Undo() {
    std::error_code ec;
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      MakeRemovable(*it);
      fs::remove_all(*it, ec);
    }
    created_.clear();
    finished_.clear();
  }
  // The folders take their sources' permissions and times, inner ones first
  // (an entry made in a folder would change its time). 0 or an error code.
  int Commit() {
    for (const FinishedFolder &f : finished_) {
      std::error_code ec;
      fs::permissions(f.folder, f.perms, ec);
      if (!ec) SetTimes(f.folder, f.times, ec);
      if (ec) return ErrorOf(ec);
    }
    created_.clear();
    finished_.clear();
    return 0;
  }

 private:
  struct FinishedFolder {
    fs::path folder;
    fs::perms perms;
    Times times;
  };
  std::vector<fs::path> created_;
  std::vector<FinishedFolder> finished_;
};

// Puts a new entry in place of `target`: `make` creates it under a temporary
// name in the same folder, which then replaces the target in one rename, so
// a target is never left half-written.
int ReplaceWith(const fs::path &target, Journal &journal,
                const std::function<void(const fs::path &, std::error_code &)> &make) {
  std::error_code ec;
  const bool existed = fs::exists(fs::symlink_status(target, ec));
  if (existed && fs::is_directory(fs::symlink_status(target, ec))) return static_cast<int>(ERROR_ALREADY_EXISTS);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temp = (folder / ".copy-XXXXXX").string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return ErrorOf(std::error_code(errno, std::generic_category()));
  ::close(fd);
  journal.Created(temp);
  make(temp, ec);
  if (!ec) fs::rename(temp, target, ec);
  if (ec) return ErrorOf(ec);
  if (!existed) journal.Created(target);
  return 0;
}

// Copies `source` to `target`. Symbolic links inside a copied folder are
// copied as links, never followed, so a link to a folder above cannot make
// the copy descend without end; the source itself is followed when
// `followSource` is set. A folder merges into an existing one, which keeps
// its permissions; files replace files. What the copy makes keeps the
// source's permissions and access and modification times (a folder's at
// the journal's Commit). Special files (pipes, sockets, devices) are not
// copied.
int CopyTree(const fs::path &source, const fs::path &target, Journal &journal, bool followSource) {
  std::error_code ec;
  const fs::file_status status = followSource ? fs::status(source, ec) : fs::symlink_status(source, ec);
  if (ec) return ErrorOf(ec);
  struct stat st;
  if ((followSource ? ::stat(source.c_str(), &st) : ::lstat(source.c_str(), &st)) != 0) {
    return ErrorOf(std::error_code(errno, std::generic_category()));
  }
  const Times times{st.st_atim, st.st_mtim};
  if (fs::is_symlink(status)) {
    const fs::path link = fs::read_symlink(source, ec);
    if (ec) return ErrorOf(ec);
    return ReplaceWith(target, journal, [&](const fs::path &temp, std::error_code &error) {
      fs::remove(temp, error);
      if (!error) fs::create_symlink(link, temp, error);
      if (!error) SetTimes(temp, times, error);
    });
  }
  if (fs::is_regular_file(status)) {
    return ReplaceWith(target, journal, [&](const fs::path &temp, std::error_code &error) {
      fs::copy_file(source, temp, fs::copy_options::overwrite_existing, error);
      if (!error) SetTimes(temp, times, error);
    });
  }
  if (!fs::is_directory(status)) return static_cast<int>(ERROR_NOT_SUPPORTED);
  // A link in the way is not written through (a destination folder the
  // caller named that is a link was resolved when the target was made).
  bool created = false;
  if (fs::is_directory(fs::symlink_status(target, ec))) {
    // Merging: the folder stays as it is.
  } else if (fs::exists(fs::symlink_status(target, ec))) {
    return static_cast<int>(ERROR_ALREADY_EXISTS);
  } else {
    // Created writable, so that its contents can go in; its own permissions follow at the end.
    if (!fs::create_directory(target, ec)) return ErrorOf(ec);
    journal.Created(target);
    created = true;
  }
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    if (const int rc = CopyTree(it->path(), target / it->path().filename(), journal, false)) return rc;
  }
  if (ec) return ErrorOf(ec);
  if (created) journal.Finished(target, status.permissions(), times);
  return 0;
}

int CopyOne(const fs::path &source, const fs::path &target, Journal &journal) {
  if (IsWithin(target, source, true)) return static_cast<int>(ERROR_INVALID_PARAMETER);
  std::error_code ec;
  if (target.has_parent_path() && !fs::exists(target.parent_path(), ec)) {
    // The folders on the way are made by this operation as well.
    fs::path top = target.parent_path();
    while (top.has_parent_path() && top.parent_path() != top && !fs::exists(top.parent_path(), ec))
      top = top.parent_path();
    fs::create_directories(target.parent_path(), ec);
    if (ec) return ErrorOf(ec);
    journal.Created(top);
  }
  return CopyTree(source, target, journal, true);
}

// True when `source` and `target` are two names of one file (hard links):
// rename(2) leaves both in place there.
bool AreHardLinks(const fs::path &source, const fs::path &target) {
  struct stat a, b;
  return ::lstat(source.c_str(), &a) == 0 && ::lstat(target.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino && !S_ISDIR(a.st_mode) && a.st_nlink > 1;
}

// Moves `source` (a link as the link) to `target`.
int MoveOne(const fs::path &source, const fs::path &target) {
  std::error_code ec;
  if (IsWithin(target, source, false)) return static_cast<int>(ERROR_INVALID_PARAMETER);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (AreHardLinks(source, target)) {
    // The target already is the file: the move is done once the source name goes.
    return fs::remove(source, ec) ? 0 : ErrorOf(ec);
  }
  fs::rename(source, target, ec);
  if (ec == std::errc::cross_device_link) {
    // Another file system: copy (links stay links), then remove the source;
    // a failed copy takes its part away and leaves the source whole.
    Journal copied;
    int rc = CopyTree(source, target, copied, false);
    if (rc == 0) rc = copied.Commit();
    if (rc != 0) {
      copied.Undo();
      return rc;
    }
    fs::remove_all(source, ec);
  }
  return ec ? ErrorOf(ec) : 0;
}

int Transfer(const SHFILEOPSTRUCTW &op, bool copy) {
  std::vector<fs::path> sources;
  if (const int rc = ExpandSources(SplitList(op.pFrom), sources)) return rc;
  const std::vector<fs::path> targets = SplitList(op.pTo);
  const bool multi = op.fFlags & FOF_MULTIDESTFILES;
  if (targets.empty() || (multi && targets.size() != sources.size() && targets.size() != 1)) {
    return static_cast<int>(ERROR_INVALID_PARAMETER);
  }
  // A failed copy takes away everything the operation made, earlier sources' copies included.
  Journal journal;
  for (size_t i = 0; i < sources.size(); ++i) {
    const fs::path &dest = multi && targets.size() == sources.size() ? targets[i] : targets.front();
    std::error_code ec;
    // Into an existing folder, or into a new one when several sources share it.
    const bool intoFolder = fs::is_directory(dest, ec) || (!multi && sources.size() > 1);
    const fs::path target = intoFolder ? dest / sources[i].filename() : dest;
    const int rc = copy ? CopyOne(sources[i], target, journal) : MoveOne(sources[i], target);
    if (rc != 0) {
      journal.Undo();
      return rc;
    }
  }
  if (const int rc = journal.Commit()) {
    journal.Undo();
    return rc;
  }
  return 0;
}

int Delete(const SHFILEOPSTRUCTW &op) {
  std::vector<fs::path> sources;
  if (const int rc = ExpandSources(SplitList(op.pFrom), sources)) return rc;
  for (const fs::path &source : sources) {
    std::error_code ec;
    fs::remove_all(source, ec);
    if (ec) return ErrorOf(ec);
  }
  return 0;
}

int Rename(const SHFILEOPSTRUCTW &op) {
  const std::vector<fs::path> sources = SplitList(op.pFrom);
  const std::vector<fs::path> targets = SplitList(op.pTo);
  if (sources.size() != 1 || targets.size() != 1) return static_cast<int>(ERROR_INVALID_PARAMETER);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(sources[0], ec))) return static_cast<int>(ERROR_FILE_NOT_FOUND);
  if (fs::exists(fs::symlink_status(targets[0], ec))) return static_cast<int>(ERROR_ALREADY_EXISTS);
  fs::rename(sources[0], targets[0], ec);
  return ec ? ErrorOf(ec) : 0;
}

}  // namespace

int SHFileOperationW(SHFILEOPSTRUCTW *operation) {
  if (operation == nullptr) return static_cast<int>(ERROR_INVALID_PARAMETER);
  operation->fAnyOperationsAborted = FALSE;
  switch (operation->wFunc) {
    case FO_COPY:
      return Transfer(*operation, true);
    case FO_MOVE:
      return Transfer(*operation, false);
    case FO_DELETE:
      return Delete(*operation);
    case FO_RENAME:
      return Rename(*operation);
    default:
      return static_cast<int>(ERROR_INVALID_PARAMETER);
  }
}
