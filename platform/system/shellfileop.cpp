#include "platform/system/shellfileop.h"

#include <unistd.h>

#include <algorithm>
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

// A source as written, less separators at its end ("dir/" names "dir").
fs::path Trimmed(fs::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// Expands the sources: in the last part of a path '*' and '?' are wildcards
// over the names of its folder ('*' takes names that start with '.' too);
// every other character, and every character of the parts before it, stands
// for itself. A path without wildcards must exist. The matches of one pattern
// come in name order.
int ExpandSources(const std::vector<fs::path> &patterns, std::vector<fs::path> &sources) {
  for (const fs::path &given : patterns) {
    const fs::path pattern = Trimmed(given);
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

// True when `inner` is `outer` or lies inside it.
bool IsWithin(const fs::path &inner, const fs::path &outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(fs::absolute(inner, ec), ec);
  const fs::path b = fs::weakly_canonical(fs::absolute(outer, ec), ec);
  auto ia = a.begin();
  for (auto ib = b.begin(); ib != b.end(); ++ib, ++ia) {
    if (ia == a.end() || *ia != *ib) return false;
  }
  return true;
}

// What one operation created, so that a failure can take it away again.
// Entries are removed newest first; a folder it created goes with everything
// in it, as all of that was created by the operation too.
class Journal {
 public:
  void Created(const fs::path &path) { created_.push_back(path); }
  void Undo() {
    std::error_code ec;
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) fs::remove_all(*it, ec);
    created_.clear();
  }

 private:
  std::vector<fs::path> created_;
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
// `followSource` is set. A folder merges into an existing one; files replace
// files. Special files (pipes, sockets, devices) are not copied.
int CopyTree(const fs::path &source, const fs::path &target, Journal &journal, bool followSource) {
  std::error_code ec;
  const fs::file_status status = followSource ? fs::status(source, ec) : fs::symlink_status(source, ec);
  if (ec) return ErrorOf(ec);
  if (fs::is_symlink(status)) {
    const fs::path link = fs::read_symlink(source, ec);
    if (ec) return ErrorOf(ec);
    return ReplaceWith(target, journal, [&link](const fs::path &temp, std::error_code &error) {
      fs::remove(temp, error);
      if (!error) fs::create_symlink(link, temp, error);
    });
  }
  if (fs::is_regular_file(status)) {
    return ReplaceWith(target, journal, [&source](const fs::path &temp, std::error_code &error) {
      fs::copy_file(source, temp, fs::copy_options::overwrite_existing, error);
    });
  }
  if (!fs::is_directory(status)) return static_cast<int>(ERROR_NOT_SUPPORTED);
  // A link in the way is not written through (a destination folder the
  // caller named that is a link was resolved when the target was made).
  if (fs::is_directory(fs::symlink_status(target, ec))) {
    // Merging: the folder stays as it is.
  } else if (fs::exists(fs::symlink_status(target, ec))) {
    return static_cast<int>(ERROR_ALREADY_EXISTS);
  } else {
    // Created writable, so that its contents can go in; its own permissions follow at the end.
    if (!fs::create_directory(target, ec)) return ErrorOf(ec);
    journal.Created(target);
  }
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    if (const int rc = CopyTree(it->path(), target / it->path().filename(), journal, false)) return rc;
  }
  if (!ec) fs::permissions(target, status.permissions(), ec);
  return ec ? ErrorOf(ec) : 0;
}

int CopyOne(const fs::path &source, const fs::path &target, Journal &journal) {
  if (IsWithin(target, source)) return static_cast<int>(ERROR_INVALID_PARAMETER);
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

int MoveOne(const fs::path &source, const fs::path &target) {
  std::error_code ec;
  if (IsWithin(target, source)) return static_cast<int>(ERROR_INVALID_PARAMETER);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  fs::rename(source, target, ec);
  if (ec == std::errc::cross_device_link) {
    // Another file system: copy (links stay links), then remove the source;
    // a failed copy takes its part away and leaves the source whole.
    Journal copied;
    if (const int rc = CopyTree(source, target, copied, false)) {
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
