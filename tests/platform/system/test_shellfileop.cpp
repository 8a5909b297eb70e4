// Copying and deleting file lists through SHFileOperationW, in a temporary folder.
#include "platform/system/shellfileop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/text/codepage.h"
#include "platform/text/winerror.h"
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

}  // namespace
