// Copying and deleting file lists through SHFileOperationW, in a temporary folder.
#include "platform/system/shellfileop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "platform/text/codepage.h"
#include "platform/text/winerror.h"
#include "tests/support/as_nobody.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::wstring W(const std::string &utf8) { return MultiByteToWide(CP_UTF8, utf8); }

// A double-NUL-terminated list of paths.
std::wstring List(std::initializer_list<std::string> paths) {
  std::wstring list;
  for (const std::string &p : paths) list += W(p) + L'\0';
  return list + L'\0';
}

TEST(ShellFileOperation, ListsAndDestinations) {
  testsupport::TempDir dir;
  dir.Write("a", "A");
  dir.Write("b", "B");

  // Several sources to one new destination: it becomes their folder.
  std::wstring from = List({dir.File("a"), dir.File("b")});
  std::wstring to = List({dir.File("both")});
  SHFILEOPSTRUCTW op;
  op.wFunc = FO_COPY;
  op.pFrom = from.c_str();
  op.pTo = to.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
  EXPECT_EQ(SHFileOperationW(&op), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("both/a")), "A");
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("both/b")), "B");

  // Paired destinations.
  to = List({dir.File("a2"), dir.File("b2")});
  op.pTo = to.c_str();
  op.fFlags |= FOF_MULTIDESTFILES;
  EXPECT_EQ(SHFileOperationW(&op), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("a2")), "A");
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b2")), "B");

  // A missing source stops the operation with an error.
  from = List({dir.File("nothing*")});
  op.pFrom = from.c_str();
  op.wFunc = FO_DELETE;
  EXPECT_NE(SHFileOperationW(&op), 0);
  op.wFunc = 99;
  EXPECT_NE(SHFileOperationW(&op), 0);
}

// Every path below `root`, relative to it, folders marked with a trailing '/'.
std::set<std::string> Tree(const std::string &root) {
  std::set<std::string> names;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(root).string();
    names.insert(it->is_directory() && !it->is_symlink() ? name + "/" : name);
  }
  return names;
}

// Writes a file, making the folders on its way.
void Put(const testsupport::TempDir &dir, const std::string &name, const std::string &bytes = "x") {
  fs::create_directories(fs::path(dir.File(name)).parent_path());
  dir.Write(name, bytes);
}

int Operate(UINT func, std::initializer_list<std::string> from, std::initializer_list<std::string> to = {}) {
  const std::wstring fromList = List(from);
  const std::wstring toList = List(to);
  SHFILEOPSTRUCTW op;
  op.wFunc = func;
  op.pFrom = fromList.c_str();
  op.pTo = to.size() ? toList.c_str() : nullptr;
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
  return SHFileOperationW(&op);
}

// Only '*' and '?' of a source's last part are wildcards; '*' takes dot-names.
TEST(ShellFileOperation, DeleteTouchesExactlyWhatItNames) {
  const std::set<std::string> all = {
      "logs[1]/", "logs[1]/old.log", "logs1/", "logs1/precious.log", "rep1.txt",   "rep[12].txt",
      "a\\b.txt", "ab.txt",          "dir/",   "dir/.hidden",        "dir/..dots", "dir/plain",
      "dir/sub/", "dir/sub/x",       "x.txt",  "\xC3\xA9.txt",       "xy.txt",     "w*"};
  struct Case {
    std::string pattern;
    std::set<std::string> removed;  // besides everything below a removed folder
    int error;
  } const cases[] = {
      {"logs[1]/*.log", {"logs[1]/old.log"}, 0},
      {"rep[12]*", {"rep[12].txt"}, 0},
      {"a\\*", {"a\\b.txt"}, 0},
      {"dir/*", {"dir/.hidden", "dir/..dots", "dir/plain", "dir/sub/", "dir/sub/x"}, 0},
      {"?.txt", {"x.txt", "\xC3\xA9.txt"}, 0},  // one character, not one byte
      {"w*", {"w*"}, 0},
      {"logs?1?/old.log", {}, static_cast<int>(ERROR_FILE_NOT_FOUND)},  // wildcards only in the last part
      {"dir/*.none", {}, static_cast<int>(ERROR_FILE_NOT_FOUND)},
      {"dir/*.*", {"dir/.hidden", "dir/..dots", "dir/plain", "dir/sub/", "dir/sub/x"}, 0},  // every name
      {"logs[1]", {"logs[1]/", "logs[1]/old.log"}, 0},
  };
  for (const Case &c : cases) {
    testsupport::TempDir dir;
    for (const std::string &name : all) {
      if (name.back() == '/') {
        fs::create_directories(dir.File(name));
      } else {
        Put(dir, name);
      }
    }
    EXPECT_EQ(Operate(FO_DELETE, {dir.File(c.pattern)}), c.error) << c.pattern;
    std::set<std::string> expected = all;
    for (const std::string &name : c.removed) expected.erase(name);
    EXPECT_EQ(Tree(dir.path()), expected) << c.pattern;
  }
}

TEST(ShellFileOperation, CopyAndMoveExpandTheSameWay) {
  testsupport::TempDir dir;
  Put(dir, "src[1]/.rc", "r");
  Put(dir, "src[1]/a.txt", "a");
  Put(dir, "src1/other.txt", "o");
  fs::create_directories(dir.File("copy"));
  fs::create_directories(dir.File("moved"));
  EXPECT_EQ(Operate(FO_COPY, {dir.File("src[1]/*")}, {dir.File("copy")}), 0);
  EXPECT_EQ(Tree(dir.File("copy")), (std::set<std::string>{".rc", "a.txt"}));
  EXPECT_EQ(Operate(FO_MOVE, {dir.File("src[1]/*")}, {dir.File("moved")}), 0);
  EXPECT_EQ(Tree(dir.File("moved")), (std::set<std::string>{".rc", "a.txt"}));
  EXPECT_EQ(Tree(dir.File("src1")), std::set<std::string>{"other.txt"});
}

// A link inside a copied folder is copied as a link, so a link to the
// folder's own parent cannot make the copy descend without end.
TEST(ShellFileOperation, FolderCopiesKeepLinksAsLinks) {
  testsupport::TempDir dir;
  Put(dir, "tree/file", "f");
  fs::create_directories(dir.File("tree/sub"));
  fs::create_directory_symlink("..", dir.File("tree/sub/up"));
  fs::create_symlink("../file", dir.File("tree/sub/file-link"));
  fs::create_symlink("missing", dir.File("tree/dangling"));
  chmod(dir.File("tree/file").c_str(), 0640);

  ASSERT_EQ(Operate(FO_COPY, {dir.File("tree")}, {dir.File("copy")}), 0);
  EXPECT_EQ(Tree(dir.File("copy")), (std::set<std::string>{"file", "sub/", "sub/up", "sub/file-link", "dangling"}));
  EXPECT_EQ(fs::read_symlink(dir.File("copy/sub/up")), "..");
  EXPECT_EQ(fs::read_symlink(dir.File("copy/sub/file-link")), "../file");
  EXPECT_EQ(fs::read_symlink(dir.File("copy/dangling")), "missing");
  EXPECT_EQ(fs::status(dir.File("copy/file")).permissions(), fs::perms(0640));

  // A source named by the caller that is a link is copied as what it names.
  dir.Write("target.txt", "t");
  fs::create_symlink(dir.File("target.txt"), dir.File("named-link"));
  ASSERT_EQ(Operate(FO_COPY, {dir.File("named-link")}, {dir.File("plain.txt")}), 0);
  EXPECT_FALSE(fs::is_symlink(dir.File("plain.txt")));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("plain.txt")), "t");
}

// A copy that fails takes away what it made; what was there stays.
TEST(ShellFileOperation, FailedCopyLeavesNothingBehind) {
  testsupport::TempDir dir;
  Put(dir, "good/a.txt", "a");
  Put(dir, "bad/a.txt", "a");
  Put(dir, "bad/deep/b.txt", "b");
  ASSERT_EQ(mkfifo(dir.File("bad/deep/pipe").c_str(), 0600), 0);  // special files are not copied
  Put(dir, "into/keep.txt", "k");

  EXPECT_EQ(Operate(FO_COPY, {dir.File("bad")}, {dir.File("new/folder/copy")}), static_cast<int>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(fs::exists(dir.File("new")));  // the folders made on the way go too
  // The first source's copy goes with the failed second one's.
  EXPECT_NE(Operate(FO_COPY, {dir.File("good"), dir.File("bad")}, {dir.File("into")}), 0);
  EXPECT_EQ(Tree(dir.File("into")), std::set<std::string>{"keep.txt"});
  // A link inside the target is not written through.
  Put(dir, "src/sub/x.txt", "x");
  fs::create_directories(dir.File("outside"));
  fs::create_directories(dir.File("dst"));
  fs::create_directory_symlink(dir.File("outside"), dir.File("dst/sub"));
  EXPECT_EQ(Operate(FO_COPY, {dir.File("src/sub")}, {dir.File("dst")}), static_cast<int>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(fs::is_empty(dir.File("outside")));
  // Merging into a folder that has the same names: only what was added goes.
  Put(dir, "into/bad/kept.txt", "k");
  EXPECT_NE(Operate(FO_COPY, {dir.File("bad")}, {dir.File("into")}), 0);
  EXPECT_EQ(Tree(dir.File("into")), (std::set<std::string>{"keep.txt", "bad/", "bad/kept.txt"}));
}

// A path with "." or ".." parts names the folder its text resolves to, before
// anything is touched: never a folder emptied and kept, never a deletion
// reported as a failure.
TEST(ShellFileOperation, DotAndDotDotNameTheFolderTheyResolveTo) {
  const std::set<std::string> all = {"r/", "r/d/", "r/d/f", "r/g"};
  struct Case {
    std::string pattern;
    std::set<std::string> left;
  } const cases[] = {
      {"r/d/.", {"r/", "r/g"}}, {"r/d/./", {"r/", "r/g"}},
      {"r/d/..", {}},           {"r/d/../g", {"r/", "r/d/", "r/d/f"}},
      {"r/d", {"r/", "r/g"}},   {"r/./d/*", {"r/", "r/d/", "r/g"}},
  };
  for (const Case &c : cases) {
    testsupport::TempDir dir;
    Put(dir, "r/d/f");
    Put(dir, "r/g");
    EXPECT_EQ(Operate(FO_DELETE, {dir.File(c.pattern)}), 0) << c.pattern;
    EXPECT_EQ(Tree(dir.path()), c.left) << c.pattern;
  }
  // A copy of "d/." is a copy of the folder d.
  testsupport::TempDir dir;
  Put(dir, "r/d/f", "F");
  fs::create_directories(dir.File("into"));
  EXPECT_EQ(Operate(FO_COPY, {dir.File("r/d/.")}, {dir.File("into")}), 0);
  EXPECT_EQ(Tree(dir.File("into")), (std::set<std::string>{"d/", "d/f"}));
}

struct Stamp {
  mode_t mode;
  time_t atime, mtime;
  bool operator==(const Stamp &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Stamp &s) {
  return out << "mode " << std::oct << s.mode << std::dec << ", times " << s.atime << " " << s.mtime;
}

Stamp StampOf(const std::string &path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return {st.st_mode & 07777, st.st_atim.tv_sec, st.st_mtim.tv_sec};
}

// Sets a path's access and modification times (a day apart) without
// following a link.
void SetTime(const std::string &path, time_t when) {
  const timespec times[2] = {{when - 86400, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A tree whose every entry has its own mode and an old time.
void PutOldTree(const testsupport::TempDir &dir) {
  Put(dir, "tree/sub/f", "f");
  Put(dir, "tree/g", "g");
  fs::create_symlink("g", dir.File("tree/link"));
  chmod(dir.File("tree/sub/f").c_str(), 0640);
  chmod(dir.File("tree/sub").c_str(), 0750);
  chmod(dir.File("tree").c_str(), 0705);
  SetTime(dir.File("tree/sub/f"), 1000000000);
  SetTime(dir.File("tree/g"), 1100000000);
  SetTime(dir.File("tree/link"), 1200000000);
  SetTime(dir.File("tree/sub"), 1300000000);
  SetTime(dir.File("tree"), 1400000000);
}

const char *const kOldTree[] = {"tree", "tree/sub", "tree/sub/f", "tree/g", "tree/link"};

// A move between file systems (a copy, then the source removed) keeps the
// modes and times of files, folders and links, as a rename would; so does a
// copy.
TEST(ShellFileOperation, MoveAcrossFileSystemsAndCopyKeepTimesAndModes) {
  testsupport::TempDir disk;
  std::optional<testsupport::TempDir> other;
  {
    testsupport::ScopedEnv shm("TMPDIR", "/dev/shm");
    other.emplace();
  }
  struct stat a = {}, b = {};
  if (stat(disk.path().c_str(), &a) != 0 || stat(other->path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "/dev/shm is no file system of its own here";
  }
  PutOldTree(*other);
  std::map<std::string, Stamp> before;
  for (const char *name : kOldTree) before[name] = StampOf(other->File(name));

  ASSERT_EQ(Operate(FO_MOVE, {other->File("tree")}, {disk.File("moved")}), 0);
  EXPECT_FALSE(fs::exists(other->File("tree")));
  for (const char *name : kOldTree) {
    const std::string moved = "moved" + std::string(name).substr(4);
    EXPECT_EQ(StampOf(disk.File(moved)), before[name]) << name;
  }
  EXPECT_EQ(fs::read_symlink(disk.File("moved/link")), "g");

  // A copy on one file system keeps them too (the access times it sees are
  // those the reads above left).
  ASSERT_EQ(Operate(FO_COPY, {disk.File("moved/g")}, {disk.File("g-copy")}), 0);
  ASSERT_EQ(Operate(FO_COPY, {disk.File("moved")}, {disk.File("copy")}), 0);
  for (const char *name : kOldTree) {
    const std::string suffix = std::string(name).substr(4);
    const Stamp copied = StampOf(disk.File("copy" + suffix)), original = before[name];
    EXPECT_EQ(copied.mode, original.mode) << name;
    EXPECT_EQ(copied.mtime, original.mtime) << name;
  }
  EXPECT_EQ(StampOf(disk.File("g-copy")).mtime, before["tree/g"].mtime);
}

// Merging into an existing folder leaves that folder's mode alone, whether
// the copy succeeds or fails; only what the copy creates takes its source's.
TEST(ShellFileOperation, MergingKeepsTheExistingFoldersMode) {
  testsupport::TempDir dir;
  Put(dir, "src/sub/a.txt", "a");
  Put(dir, "bad/x", "x");
  ASSERT_EQ(mkfifo(dir.File("bad/pipe").c_str(), 0600), 0);
  fs::create_directories(dir.File("into/src"));
  chmod(dir.File("into/src").c_str(), 0750);
  chmod(dir.File("src/sub").c_str(), 0700);
  chmod(dir.File("src").c_str(), 0555);

  EXPECT_NE(Operate(FO_COPY, {dir.File("src"), dir.File("bad")}, {dir.File("into")}), 0);
  EXPECT_EQ(StampOf(dir.File("into/src")).mode, 0750u);
  EXPECT_EQ(Tree(dir.File("into")), std::set<std::string>{"src/"});
  EXPECT_EQ(Operate(FO_COPY, {dir.File("src")}, {dir.File("into")}), 0);
  EXPECT_EQ(StampOf(dir.File("into/src")).mode, 0750u);
  EXPECT_EQ(StampOf(dir.File("into/src/sub")).mode, 0700u);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("into/src/sub/a.txt")), "a");
  chmod(dir.File("src").c_str(), 0755);
}

// A failed copy removes the copy of a read-only folder too, for a user whom
// its permission bits bind (root's rights would pass over them).
TEST(ShellFileOperation, FailedCopyRemovesTheCopyOfAReadOnlyFolder) {
  testsupport::TempDir dir;
  Put(dir, "ro/sub/a.txt", "a");
  Put(dir, "ro/b.txt", "b");
  Put(dir, "bad/x", "x");
  ASSERT_EQ(mkfifo(dir.File("bad/pipe").c_str(), 0600), 0);
  Put(dir, "into/keep.txt", "k");
  chmod(dir.File("ro/sub").c_str(), 0555);
  chmod(dir.File("ro").c_str(), 0555);
  const std::string from = dir.File("ro"), bad = dir.File("bad"), into = dir.File("into");
  auto copy = [&] { return Operate(FO_COPY, {from, bad}, {into}) == 0 ? 0 : 1; };
  std::optional<int> failed;
  if (geteuid() != 0) {
    failed = copy();
  } else {
    chmod(dir.path().c_str(), 0755);  // the child reaches the folders
    chmod(into.c_str(), 0777);        // and may write into this one
    failed = testsupport::RunAsNobody(copy);
    if (!failed) GTEST_SKIP() << "running as root and no child without root's rights could be started";
  }
  EXPECT_EQ(*failed, 1);
  EXPECT_EQ(Tree(into), std::set<std::string>{"keep.txt"});
  // A copy that succeeds still makes the folders read-only.
  EXPECT_EQ(Operate(FO_COPY, {from}, {into}), 0);
  EXPECT_EQ(StampOf(dir.File("into/ro")).mode, 0555u);
  EXPECT_EQ(StampOf(dir.File("into/ro/sub")).mode, 0555u);
  for (const char *name : {"ro/sub", "ro", "into/ro/sub", "into/ro"}) chmod(dir.File(name).c_str(), 0755);
}

// A link is moved as the link: into the folder it names as well; the folder
// itself still cannot go into itself.
TEST(ShellFileOperation, MovingALinkIntoTheFolderItNames) {
  testsupport::TempDir dir;
  Put(dir, "dir/sub/f");
  fs::create_directory_symlink("dir", dir.File("ld"));
  EXPECT_EQ(Operate(FO_MOVE, {dir.File("ld")}, {dir.File("dir/sub")}), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File("ld"))));
  EXPECT_EQ(fs::read_symlink(dir.File("dir/sub/ld")), "dir");
  EXPECT_EQ(Operate(FO_MOVE, {dir.File("dir")}, {dir.File("dir/sub")}), static_cast<int>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(fs::exists(dir.File("dir/sub/f")));
}

// Moving a file onto another name of itself (a hard link) finishes the move:
// the source name goes, as it does where the names are two files.
TEST(ShellFileOperation, MovingAFileOntoItsOwnHardLink) {
  testsupport::TempDir dir;
  dir.Write("a", "A");
  fs::create_hard_link(dir.File("a"), dir.File("b"));
  EXPECT_EQ(Operate(FO_MOVE, {dir.File("a")}, {dir.File("b")}), 0);
  EXPECT_EQ(Tree(dir.path()), std::set<std::string>{"b"});
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b")), "A");
  dir.Write("c", "C");
  EXPECT_EQ(Operate(FO_MOVE, {dir.File("c")}, {dir.File("b")}), 0);
  EXPECT_EQ(Tree(dir.path()), std::set<std::string>{"b"});
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b")), "C");
  EXPECT_EQ(Operate(FO_MOVE, {dir.File("b")}, {dir.File("b")}), static_cast<int>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b")), "C");
}

}  // namespace
