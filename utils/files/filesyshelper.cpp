/*
 * Wraps the platform's Win32-style file, shell and folder calls into the FileSysHelper functions:
 * creating folder trees, finding the program, data, temp and Windows folders, quiet shell copy,
 * move, delete and rename, and reading and writing text and binary files. Each handle from
 * CreateFileW is held in a FileHandle, which closes it when the call returns. The shell functions
 * all go through RunShellOperation, with TransferTo first creating the destination when asked.
 * Text reading picks the encoding from the first byte when none is given, and text writing may add
 * a byte order mark. Binary writes either append, cutting back a failed append, or pass the whole
 * content through platform::ReplacementFile.
 */
#include "utils/files/filesyshelper.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/fileapi.h"
#include "platform/system/replacementfile.h"
#include "platform/system/shellfileop.h"
#include "platform/text/codepage.h"
#include "platform/text/winerror.h"
#include "utils/base/autobuffer.h"
#include "utils/files/apppath.h"
#include "utils/files/pathhelper.h"

namespace FileSysHelper {

namespace {

using platform::WriteAll;

// Turns the thread's last Win32 error into an HRESULT, for use right after a call that failed.
HRESULT LastErrorResult() { return HRESULT_FROM_WIN32(GetLastError()); }

// Owns a file handle for the length of one call.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  // Copying is deleted so that exactly one owner closes the handle.
  FileHandle(const FileHandle &) = delete;
  FileHandle &operator=(const FileHandle &) = delete;
  ~FileHandle() {
    // Closes only a handle that opened; INVALID_HANDLE_VALUE is what a failed CreateFileW gives.
    if (IsOpen()) CloseHandle(h_);
  }
  bool IsOpen() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

HANDLE OpenForReading(const CString &path) {
  // Opens only an existing file; FILE_SHARE_READ lets others read it meanwhile but not write to
  // it.
  return CreateFileW(path, FILE_READ_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The caller picks the disposition: OPEN_ALWAYS when appending keeps existing content, and
// CREATE_ALWAYS when writing text truncates it.
HANDLE OpenForWriting(const CString &path, DWORD disposition) {
  return CreateFileW(path, FILE_WRITE_DATA, FILE_SHARE_WRITE, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The encoding is judged from a single byte: 0xEF means UTF-8, 0xFF or 0xFE means UTF-16, and
// anything else ANSI, so the rest of a mark is not checked here.
int EncodingOfFirstByte(BYTE first) {
  if (first == 0xEF) return FILE_ENCODING_UTF8;
  if (first == 0xFF || first == 0xFE) return FILE_ENCODING_UNICODE;
  return FILE_ENCODING_ANSI;
}

// Appends the bytes; a failed write cuts the file back to its old length.
BOOL AppendWhole(const CString &path, const void *data, size_t size) {
  FileHandle file(OpenForWriting(path, OPEN_ALWAYS));
  if (!file.IsOpen()) return FALSE;
  LONG high = 0;
  // INVALID_SET_FILE_POINTER is also a valid low half of a large offset, so the error is cleared
  // first and only a set error counts as failure.
  SetLastError(ERROR_SUCCESS);
  const DWORD low = SetFilePointer(file.get(), 0, &high, FILE_END);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return FALSE;
  if (WriteAll(file.get(), data, size)) return TRUE;
  const DWORD error = GetLastError();
  // The old end offset, both halves, is restored and the file is cut there, so a partial write
  // leaves no bytes behind; the write's error is put back last so that the cleanup calls cannot
  // replace it.
  LONG restoreHigh = high;
  SetFilePointer(file.get(), static_cast<LONG>(low), &restoreHigh, FILE_BEGIN);
  SetEndOfFile(file.get());
  SetLastError(error);
  return FALSE;
}

// The wide text of a narrow buffer up to its first NUL.
CString NarrowToText(UINT codePage, const BYTE *bytes) {
  const char *p = reinterpret_cast<const char *>(bytes);
  // strlen stops at the first NUL, so the buffer must end with one, and any NUL inside the text
  // ends it early.
  return CString(MultiByteToWide(codePage, p, std::strlen(p)).c_str());
}

// Runs one shell operation on a single source and destination. The lists
// are built to their full length with the double NUL the operation needs.
BOOL RunShellOperation(UINT func, FILEOP_FLAGS flags, const CString &from, const CString *to) {
  std::wstring fromList(from.GetString());
  // c_str adds one more NUL after these two, so each list is properly ended even when the path is
  // empty.
  fromList.append(2, L'\0');
  std::wstring toList;
  if (to) {
    toList = to->GetString();
    toList.append(2, L'\0');
  }
  SHFILEOPSTRUCTW op;
  op.wFunc = func;
  op.pFrom = fromList.c_str();
  op.pTo = to ? toList.c_str() : nullptr;
  op.fFlags = flags;
  // TRUE only when SHFileOperationW returns 0.
  return SHFileOperationW(&op) == 0;
}

// These flags suppress progress display, confirmations, folder-creation prompts and error dialogs;
// the Multi form adds FOF_MULTIDESTFILES, pairing pTo one-to-one with pFrom.
constexpr FILEOP_FLAGS kQuiet = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
constexpr FILEOP_FLAGS kQuietMulti = kQuiet | FOF_MULTIDESTFILES;

BOOL TransferTo(UINT func, FILEOP_FLAGS flags, const CString &from, const CString &to, BOOL createDest) {
  // Whether the tree was created is not checked; the shell operation alone decides the result.
  if (createDest) CreateDirectoryTree(to);
  return RunShellOperation(func, flags, from, &to);
}

CString WithoutTrailingSlash(CString dir) {
  // Only one trailing '/' is removed, and a lone "/" is kept: "C:/tmp/" becomes "C:/tmp".
  if (dir.GetLength() > 1 && dir[dir.GetLength() - 1] == L'/') dir = dir.Left(dir.GetLength() - 1);
  return dir;
}

}  // namespace

BOOL CreateDirectoryTree(const CString &path) {
  if (PathIsDirectoryW(path)) return TRUE;
  // The root needs no creating; every folder below it is created in turn.
  const std::wstring text(path.GetString());
  // Searching from index 1 skips a leading '/'; for "a/b/c" the loop creates "a" and "a/b",
  // ignoring their results, and the call below creates "a/b/c".
  for (size_t slash = text.find(L'/', 1); slash != std::wstring::npos; slash = text.find(L'/', slash + 1)) {
    CreateDirectoryW(text.substr(0, slash).c_str(), nullptr);
  }
  // Cleared so that the check below reads only this call's error.
  SetLastError(ERROR_SUCCESS);
  if (CreateDirectoryW(path, nullptr)) return TRUE;
  // An existing entry counts only when it is a folder, not a file.
  return GetLastError() == ERROR_ALREADY_EXISTS && PathIsDirectoryW(path);
}

CString GetExeDir() { return GetAppFilePath(CString()); }

CString GetAppDir() { return GetExeDir(); }

CString GetAppDataDir() {
  wchar_t buffer[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer);
  // A fixed subfolder path ending in '/' is appended to the roaming application-data folder.
  return CString(buffer) + L"/Lumaro/" + L"DEBUG/";
}

CString GetUserDataDir() { return GetAppDataDir(); }

CString GetTempDir() {
  // GetTempPathW with no buffer returns the length needed including the NUL; one more slot is
  // added.
  std::vector<wchar_t> buffer(GetTempPathW(0, nullptr) + 1);
  GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  return WithoutTrailingSlash(buffer.data());
}

CString GetTempFilePath() {
  wchar_t buffer[MAX_PATH] = {};
  // With unique number 0 the call picks a unique name with the "imp" prefix in the temp folder and
  // creates that empty file.
  GetTempFileNameW(GetTempDir(), L"imp", 0, buffer);
  return buffer;
}

CString GetWinDir() {
  wchar_t buffer[MAX_PATH] = {};
  GetWindowsDirectoryW(buffer, MAX_PATH);
  return WithoutTrailingSlash(buffer);
}

BOOL ShellCopy(const CString &strFrom, const CString &strTo, BOOL bCreateDest) {
  return TransferTo(FO_COPY, kQuiet, strFrom, strTo, bCreateDest);
}

BOOL ShellCopyEx(const CString &strFrom, const CString &strTo, BOOL bCreateDest) {
  return TransferTo(FO_COPY, kQuietMulti, strFrom, strTo, bCreateDest);
}

BOOL ShellDelete(const CString &strPath) { return RunShellOperation(FO_DELETE, kQuiet, strPath, nullptr); }

BOOL ShellDeleteEx(const CString &strPath) { return RunShellOperation(FO_DELETE, kQuietMulti, strPath, nullptr); }

BOOL ShellMove(const CString &strFrom, const CString &strTo, BOOL bCreateDest) {
  return TransferTo(FO_MOVE, kQuiet, strFrom, strTo, bCreateDest);
}

BOOL ShellRename(const CString &strOld, const CString &strNew) {
  // A rename must stay within one folder; different parent folders give FALSE without running the
  // shell.
  if (GetParentFolder(strOld) != GetParentFolder(strNew)) return FALSE;
  return RunShellOperation(FO_RENAME, kQuiet, strOld, &strNew);
}

// Any attributes count, so a folder counts as existing too.
BOOL FileExists(const CString &strPath) { return GetFileAttributesW(strPath) != INVALID_FILE_ATTRIBUTES; }

HRESULT ReadTextFile(const CString &strPath, CString &strText, int encoding) {
  FileHandle file(OpenForReading(strPath));
  if (!file.IsOpen()) return LastErrorResult();
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) return LastErrorResult();
  // An empty file gives empty text and S_OK before any buffer is allocated.
  if (size.QuadPart == 0) {
    strText.Empty();
    return S_OK;
  }
  // The content is followed by two zero bytes: a NUL for either width.
  if (size.QuadPart > INT_MAX - 2) return E_OUTOFMEMORY;
  const DWORD length = static_cast<DWORD>(size.QuadPart);
  pcutil::CAutoBuffer buffer;
  if (!buffer.Alloc(length + 2)) return E_OUTOFMEMORY;
  DWORD read = 0;
  if (!ReadFile(file.get(), buffer.GetData(), length, &read, nullptr)) return LastErrorResult();
  const BYTE *bytes = buffer.GetData();
  // With FILE_ENCODING_UNKNOWN the first byte decides.
  if (encoding == FILE_ENCODING_UNKNOWN) encoding = EncodingOfFirstByte(bytes[0]);
  switch (encoding) {
    case FILE_ENCODING_UTF8: {
      // The mark EF BB BF is skipped only when all three bytes match.
      const bool marked = bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
      strText = NarrowToText(CP_UTF8, marked ? bytes + 3 : bytes);
      return S_OK;
    }
    case FILE_ENCODING_UNICODE: {
      // The byte count is rounded to whole code units with the trailing zeros included: 5 bytes
      // read gives 6, and 4 gives 6, so a NUL unit ends the data; the text is then cut at its
      // first NUL and a leading U+FEFF dropped.
      std::wstring text = Utf16LeToWide(bytes, (read + 2) & ~1u);
      text.resize(std::wcslen(text.c_str()));
      if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
      strText = text.c_str();
      return S_OK;
    }
    case FILE_ENCODING_ANSI:
      strText = NarrowToText(CP_ACP, bytes);
      return S_OK;
    default:
      // An encoding value no case handles gives S_FALSE and leaves strText unchanged.
      return S_FALSE;
  }
}

HRESULT DetectTextFileEncoding(const CString &strPath, int *pEncoding) {
  if (pEncoding == nullptr) return E_POINTER;
  FileHandle file(OpenForReading(strPath));
  if (!file.IsOpen()) return LastErrorResult();
  BYTE first = 0;
  DWORD read = 0;
  if (!ReadFile(file.get(), &first, 1, &read, nullptr)) return LastErrorResult();
  // An empty file returns S_OK with *pEncoding unchanged; otherwise *pEncoding is set and the
  // result is S_FALSE, so the result tells the two cases apart.
  if (read == 0) return S_OK;
  *pEncoding = EncodingOfFirstByte(first);
  return S_FALSE;
}

BOOL WriteTextFile(const CString &strPath, const CString &strText, int encoding) {
  std::string mark;
  std::string bytes;
  switch (encoding) {
    case FILE_ENCODING_UNICODE:
      bytes = WideToUtf16Le(strText.GetString(), strText.GetLength());
      // The mark is added unless the text already starts with U+FEFF; empty text writes the mark
      // alone.
      if (strText.GetLength() == 0 || strText[0] != 0xFEFF) mark = "\xFF\xFE";
      break;
    case FILE_ENCODING_UTF8: {
      bytes = WideToMultiByte(CP_UTF8, strText.GetString(), strText.GetLength());
      bool ascii = true;
      for (unsigned char c : bytes) ascii = ascii && c < 0x80;
      // Short pure-ASCII text gets no mark: "ab" is written as two bytes, while "abc" or any
      // non-ASCII text gets EF BB BF first.
      if (bytes.size() >= 3 || !ascii) mark = "\xEF\xBB\xBF";
      break;
    }
    case FILE_ENCODING_ANSI:
      bytes = WideToMultiByte(CP_ACP, strText.GetString(), strText.GetLength());
      break;
    default:
      return FALSE;
  }
  FileHandle file(OpenForWriting(strPath, CREATE_ALWAYS));
  if (!file.IsOpen()) return FALSE;
  // CREATE_ALWAYS has already truncated the file; the mark and body are written in order, and a
  // failed first write skips the second.
  return WriteAll(file.get(), mark.data(), mark.size()) && WriteAll(file.get(), bytes.data(), bytes.size());
}

BOOL WriteBinaryFile(const CString &strPath, const void *pData, int nSize, BOOL bAppend) {
  // A negative size, or null data with a positive size, fails at once; null data with size 0 is
  // allowed.
  if (nSize < 0 || (pData == nullptr && nSize > 0)) return FALSE;
  const DWORD attributes = GetFileAttributesW(strPath);
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // Only a plain file that may be written is replaced or extended.
  if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const size_t size = static_cast<size_t>(nSize);
  if (bAppend) return AppendWhole(strPath, pData, size);
  platform::ReplacementFile file(strPath);
  // Create, Write and Commit run in order and stop at the first that fails.
  return file.Create() && file.Write(pData, size) && file.Commit();
}

BOOL GetFileLength(const CString &strPath, ULONGLONG &nLength) {
  FileHandle file(OpenForReading(strPath));
  if (!file.IsOpen()) return FALSE;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) return FALSE;
  // nLength is set only on success.
  nLength = static_cast<ULONGLONG>(size.QuadPart);
  return TRUE;
}

CString FormatFileSize(int nSize, BOOL bDecimals) {
  CString text;
  // Units are 1024-based, with each limit one below a power: 1023 gives "1023B", 1536 gives "1K"
  // by integer division, and 1572864 gives "1.5M" with decimals or "1M" without. Negative sizes
  // fall into this byte branch.
  if (nSize <= 1023) {
    text.Format(L"%dB", nSize);
  } else if (nSize <= 1048575) {
    text.Format(L"%dK", nSize / 1024);
  } else if (nSize <= 1073741823) {
    if (bDecimals) {
      text.Format(L"%.1fM", nSize / 1024.0 / 1024.0);
    } else {
      text.Format(L"%dM", nSize / 1048576);
    }
  } else if (bDecimals) {
    text.Format(L"%.2fG", nSize / 1024.0 / 1024.0 / 1024.0);
  } else {
    text.Format(L"%dG", nSize / 1073741824);
  }
  return text;
}

}  // namespace FileSysHelper
