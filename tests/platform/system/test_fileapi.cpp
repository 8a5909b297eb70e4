// Files and folders through the file handle functions, in a temporary folder.
#include "platform/system/fileapi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text/codepage.h"
#include "platform/text/winerror.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Converts a UTF-8 path to the wide string that the W functions take; every path in these tests
// passes through it.
std::wstring W(const std::string &utf8) { return MultiByteToWide(CP_UTF8, utf8); }

TEST(FileApi, OpenErrorsAndFilePointer) {
  testsupport::TempDir dir;
  struct Case {
    std::string path;
    DWORD access, disposition, error;
  } const cases[] = {
      {dir.File("missing"), FILE_READ_DATA, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {dir.File("no/such/file"), FILE_WRITE_DATA, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {dir.Write("exists", "x"), FILE_WRITE_DATA, CREATE_NEW, ERROR_FILE_EXISTS},
      {dir.path(), FILE_READ_DATA, OPEN_EXISTING, ERROR_ACCESS_DENIED},
  };
  for (const Case &c : cases) {
    // Clears the last error so that the check below sees the code set by this call, not one left
    // over from the previous case.
    SetLastError(0);
    // The cases separate a missing file from a missing parent folder, CREATE_NEW on a file that
    // exists, and reading data from a folder.
    EXPECT_EQ(CreateFileW(W(c.path).c_str(), c.access, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE)
        << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }

  // OPEN_ALWAYS creates "f" here because it does not exist yet.
  HANDLE h = CreateFileW(W(dir.File("f")).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "hello", 5, &n, nullptr));
  // The pointer moves back 2 bytes from the end of the 5-byte file, so the new position returned
  // is 5 - 2 = 3.
  EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 3u);
  char buf[8] = {};
  // The read asks for 8 bytes but gets only the 2 before the end, so n becomes 2 and the text is
  // "lo".
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "lo");
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  EXPECT_TRUE(CloseHandle(h));
  // Closing the invalid handle value reports failure rather than succeeding as a no-op.
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(FileApi, FoldersAndTempNames) {
  testsupport::TempDir dir;
  EXPECT_TRUE(CreateDirectoryW(W(dir.File("d")).c_str(), nullptr));
  // A second create of the same folder fails with ERROR_ALREADY_EXISTS.
  EXPECT_FALSE(CreateDirectoryW(W(dir.File("d")).c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The missing parent "x" is not created on the way, so the call fails with ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(CreateDirectoryW(W(dir.File("x/y")).c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(W(dir.File("d")).c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(W(dir.File("none")).c_str()), INVALID_FILE_ATTRIBUTES);
  // A character device such as /dev/null is reported with FILE_ATTRIBUTE_DEVICE.
  EXPECT_EQ(GetFileAttributesW(L"/dev/null") & FILE_ATTRIBUTE_DEVICE, FILE_ATTRIBUTE_DEVICE);

  wchar_t name[MAX_PATH];
  // With a nonzero number the call returns that number and builds the name from the first three
  // prefix characters, the number in uppercase hex, and ".tmp".
  EXPECT_EQ(GetTempFileNameW(W(dir.path()).c_str(), L"abcdef", 0xBEEF, name), 0xBEEFu);
  EXPECT_EQ(std::wstring(name), W(dir.File("abcBEEF.tmp")));
  EXPECT_FALSE(fs::exists(dir.File("abcBEEF.tmp")));  // a given number only forms the name
  // A folder that does not exist yields 0 rather than a name.
  EXPECT_EQ(GetTempFileNameW(W(dir.File("missing")).c_str(), L"imp", 0, name), 0u);
}

// The exclusive opener (share mode 0, reading and writing) and every other
// opener exclude each other; a refused writer truncates nothing.
TEST(FileApi, ShareModesAmongOpeners) {
  testsupport::TempDir dir;
  const std::wstring file = W(dir.Write("f", "content"));
  // Only access, share mode and disposition vary between openers; the path, template and
  // attributes stay fixed.
  const auto open = [&](DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(file.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const DWORD both = GENERIC_READ | GENERIC_WRITE;
  HANDLE exclusive = open(both, 0, OPEN_EXISTING);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  const struct {
    DWORD access, share, disposition;
  } others[] = {{FILE_READ_DATA, FILE_SHARE_READ, OPEN_EXISTING},
                {FILE_WRITE_DATA, FILE_SHARE_WRITE, CREATE_ALWAYS},
                {FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, TRUNCATE_EXISTING},
                {both, 0, OPEN_EXISTING}};
  for (const auto &o : others) {
    SetLastError(0);
    // Each opener is refused while the exclusive handle is open, including those whose disposition
    // would create or truncate.
    EXPECT_EQ(open(o.access, o.share, o.disposition), INVALID_HANDLE_VALUE) << o.access << " " << o.disposition;
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("f")), "content");
  CloseHandle(exclusive);

  // Readers and writers share the file with each other.
  HANDLE writer = open(FILE_WRITE_DATA, FILE_SHARE_WRITE, OPEN_EXISTING);
  HANDLE reader = open(FILE_READ_DATA, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  // While the sharing reader and writer are open, the exclusive opener is refused in turn.
  EXPECT_EQ(open(both, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  CloseHandle(writer);
  CloseHandle(reader);
  // Once both handles are closed, the exclusive CREATE_ALWAYS opener is granted and empties the
  // file.
  HANDLE again = open(both, 0, CREATE_ALWAYS);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("f")), "");  // truncated once granted
}

TEST(FileApi, ReadOnlyIsTheFileNobodyMayWrite) {
  testsupport::TempDir dir;
  const std::string file = dir.Write("f", "x");
  // A freshly written file reports only FILE_ATTRIBUTE_NORMAL.
  EXPECT_EQ(GetFileAttributesW(W(file).c_str()), FILE_ATTRIBUTE_NORMAL);
  chmod(file.c_str(), 0444);  // also for root, who could write it
  EXPECT_EQ(GetFileAttributesW(W(file).c_str()), FILE_ATTRIBUTE_READONLY);
  // Such a file is not deleted, as Windows keeps a read-only file; a link to
  // it is deleted itself, and a writable file goes.
  symlink(file.c_str(), dir.File("link").c_str());
  // The link goes even though its target is read-only.
  EXPECT_TRUE(DeleteFileW(W(dir.File("link")).c_str()));
  EXPECT_FALSE(DeleteFileW(W(file).c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(testsupport::ReadFileBytes(file), "x");
  // Making the file writable again is enough for DeleteFileW to remove it.
  chmod(file.c_str(), 0644);
  EXPECT_TRUE(DeleteFileW(W(file).c_str()));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(FileApi, MoveAndReplace) {
  testsupport::TempDir dir;
  const std::wstring a = W(dir.Write("a", "A")), b = W(dir.Write("b", "B"));
  EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), 0));
  // Without MOVEFILE_REPLACE_EXISTING an existing target gives ERROR_ALREADY_EXISTS, not the
  // ERROR_FILE_EXISTS that CreateFileW gives.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b")), "A");
  EXPECT_FALSE(fs::exists(dir.File("a")));
  EXPECT_FALSE(MoveFileExW(b.c_str(), W(dir.File("c")).c_str(), 2));  // copying across file systems: not offered
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // The replacement takes the replaced file's place and permissions.
  const std::wstring replacement = W(dir.Write("new", "N"));
  // b gets 0600 so that the check below can tell b's mode, which the replacement takes, from the
  // mode "new" was written with.
  chmod(dir.File("b").c_str(), 0600);
  EXPECT_TRUE(ReplaceFileW(b.c_str(), replacement.c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b")), "N");
  EXPECT_FALSE(fs::exists(dir.File("new")));
  EXPECT_EQ(fs::status(dir.File("b")).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  const std::wstring other = W(dir.Write("other", "O"));
  EXPECT_FALSE(ReplaceFileW(W(dir.File("missing")).c_str(), other.c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Asking for a backup name is refused with ERROR_NOT_SUPPORTED.
  EXPECT_FALSE(ReplaceFileW(b.c_str(), other.c_str(), W(dir.File("bak")).c_str(), 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // A missing replacement gives ERROR_FILE_NOT_FOUND and leaves b as it was.
  EXPECT_FALSE(ReplaceFileW(b.c_str(), W(dir.File("gone")).c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Across file systems there is no rename: both files stay as they were.
  const std::string shm = "/dev/shm/tickora-replace-" + std::to_string(getpid());
  std::ofstream(shm) << "S";
  struct stat there, here;
  // The check runs only when /dev/shm is on a different device from the temporary folder;
  // otherwise this part passes silently.
  if (stat(shm.c_str(), &there) == 0 && stat(dir.path().c_str(), &here) == 0 && there.st_dev != here.st_dev) {
    EXPECT_FALSE(ReplaceFileW(b.c_str(), W(shm).c_str(), nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    EXPECT_EQ(testsupport::ReadFileBytes(shm), "S");
  }
  fs::remove(shm);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b")), "N");
}

TEST(FileApi, SetEndOfFileCutsAtThePosition) {
  testsupport::TempDir dir;
  HANDLE h = CreateFileW(W(dir.Write("f", "abcdef")).c_str(), FILE_WRITE_DATA, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The pointer moves to offset 2, so SetEndOfFile cuts "abcdef" to "ab".
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("f")), "ab");
  EXPECT_FALSE(SetEndOfFile(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(FlushFileBuffers(INVALID_HANDLE_VALUE));
}

TEST(FileApi, VolumesAreMounts) {
  wchar_t root[64];
  // The volume path is the mount point holding the file, with a trailing slash.
  ASSERT_TRUE(GetVolumePathNameW(L"/proc/self/status", root, 64));
  EXPECT_EQ(std::wstring(root), L"/proc/");
  // A drive-letter path maps to the root mount "/".
  ASSERT_TRUE(GetVolumePathNameW(L"C:\\Windows", root, 64));
  EXPECT_EQ(std::wstring(root), L"/");
  // A 3-character buffer cannot hold "/proc/" and its terminator (7 characters), so the call fails
  // with ERROR_FILENAME_EXCED_RANGE.
  EXPECT_FALSE(GetVolumePathNameW(L"/proc/self", root, 3));
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);

  wchar_t type[16];
  // Only the file system name is requested, and it comes out as the mount's type, "proc".
  ASSERT_TRUE(GetVolumeInformationW(L"/proc/", nullptr, 0, nullptr, nullptr, nullptr, type, 16));
  EXPECT_EQ(std::wstring(type), L"proc");
  // A root path without its trailing slash is rejected with ERROR_INVALID_NAME.
  EXPECT_FALSE(GetVolumeInformationW(L"/proc", nullptr, 0, nullptr, nullptr, nullptr, type, 16));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  // A 4-character buffer cannot hold "proc" and its terminator (5 characters), so the call fails
  // with ERROR_INSUFFICIENT_BUFFER.
  EXPECT_FALSE(GetVolumeInformationW(L"/proc/", nullptr, 0, nullptr, nullptr, nullptr, type, 4));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
