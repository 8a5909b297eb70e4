/*
 * Writes a target's new content into a sibling file created exclusively, and swaps it in only at
 * Commit. Create picks a random name in the target's folder, Write appends through WriteAll, and
 * Commit flushes, closes and renames. Discard, called by the destructor and by a failed Commit,
 * closes and deletes the sibling while keeping the caller's last error; a non-empty sibling_ marks
 * a file still to remove.
 */
#include "platform/system/replacementfile.h"

#include "platform/system/fileapi.h"
#include "platform/system/osrandom.h"
#include "platform/text/winerror.h"

namespace platform {

ReplacementFile::ReplacementFile(const CString &target) : target_(target), file_(INVALID_HANDLE_VALUE) {}

ReplacementFile::~ReplacementFile() { Discard(); }

BOOL ReplacementFile::Create() {
  Discard();
  // The same folder, so that a rename can put the file in the target's place.
  // At most 48 characters of the name: with four bytes each and the marks
  // around them the name stays below the 255 bytes a folder takes.
  const int slash = target_.ReverseFind(L'/');
  const CString name = slash < 0 ? target_ : target_.Mid(slash + 1);
  const CString folder = target_.Left(target_.GetLength() - name.GetLength());
  CString sibling;
  // Up to 16 random names are tried; only a name clash (ERROR_FILE_EXISTS) tries again, and any
  // other failure, including failed randomness, ends with FALSE.
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned int number = 0;
    if (!FillRandomBytes(&number, sizeof number)) break;
    // The folder keeps its trailing '/': target "/d/a.txt" with number 0x1A2B gives
    // "/d/.a.txt.00001A2B.tmp".
    sibling.Format(L"%s.%s.%08X.tmp", folder.GetString(), name.Left(48).GetString(), number);
    file_ = CreateFileW(sibling, FILE_WRITE_DATA, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ != INVALID_HANDLE_VALUE) {
      sibling_ = sibling;
      return TRUE;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return FALSE;
  }
  return FALSE;
}

BOOL ReplacementFile::Write(const void *data, size_t size) { return WriteAll(file_, data, size); }

BOOL ReplacementFile::Commit() {
  BOOL done = FlushFileBuffers(file_);
  // The first failure's error is kept; a close failure counts only when the flush succeeded.
  DWORD error = done ? ERROR_SUCCESS : GetLastError();
  if (!CloseHandle(file_) && done) done = FALSE, error = GetLastError();
  file_ = INVALID_HANDLE_VALUE;
  // An existing target goes through ReplaceFileW so that its permissions and owner carry over; a
  // missing one is a plain rename.
  if (done && !(GetFileAttributesW(target_) != INVALID_FILE_ATTRIBUTES
                    ? ReplaceFileW(target_, sibling_, nullptr, 0, nullptr, nullptr)
                    : MoveFileExW(sibling_, target_, MOVEFILE_REPLACE_EXISTING))) {
    done = FALSE;
    error = GetLastError();
  }
  if (!done) {
    SetLastError(error);
    Discard();
    return FALSE;
  }
  // Emptied so that the destructor's Discard does not delete the renamed file.
  sibling_.Empty();
  return TRUE;
}

void ReplacementFile::Discard() {
  const DWORD error = GetLastError();
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  if (!sibling_.IsEmpty()) DeleteFileW(sibling_);
  sibling_.Empty();
  SetLastError(error);
}

bool WriteAll(HANDLE file, const void *data, size_t size) {
  const BYTE *p = static_cast<const BYTE *>(data);
  while (size > 0) {
    // Chunks of at most 0x40000000 bytes fit a DWORD; 3 GiB needs at least three writes.
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, p, chunk, &written, nullptr)) return false;
    // A write that reports zero bytes would loop forever, so it fails instead.
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    p += written;
    size -= written;
  }
  return true;
}

}  // namespace platform
