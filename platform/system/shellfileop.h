// The shell's file operation (copy, move, delete, rename of files and
// folders) over std::filesystem. It never shows a dialog or asks anything,
// whatever the flags; there is no recycle bin, so a deletion is final.
#pragma once

#include "platform/text/windef.h"

#define FO_MOVE 0x0001u
#define FO_COPY 0x0002u
#define FO_DELETE 0x0003u
#define FO_RENAME 0x0004u

#define FOF_MULTIDESTFILES 0x0001u
#define FOF_SILENT 0x0004u
#define FOF_NOCONFIRMATION 0x0010u
#define FOF_NOCONFIRMMKDIR 0x0200u
#define FOF_NOERRORUI 0x0400u

typedef WORD FILEOP_FLAGS;

struct SHFILEOPSTRUCTW {
  void *hwnd = nullptr;
  UINT wFunc = 0;
  LPCWSTR pFrom = nullptr;  // paths, each NUL-terminated, the list ending in a second NUL
  LPCWSTR pTo = nullptr;    // likewise; one destination unless FOF_MULTIDESTFILES
  FILEOP_FLAGS fFlags = 0;
  BOOL fAnyOperationsAborted = FALSE;
  LPVOID hNameMappings = nullptr;
  LPCWSTR lpszProgressTitle = nullptr;
};

// Runs the operation on every source path. A source with "." or ".." parts
// names what its text resolves to before anything is touched ("d/." is d,
// "r/d/.." is r); the root is refused (ERROR_ACCESS_DENIED). In the last part
// of a source '*' and '?' are wildcards over the names in its folder (see
// WildcardMatch: '*' also takes names that start with '.', never "." or "..",
// and "*.*" takes every name); every other character, and every character of
// the folders before it ('[', '\\' included), stands for itself.
// A source without wildcards must exist; a pattern must match something.
// Copy and move into an existing folder put the source inside it; otherwise
// the destination is the new name (missing folders on the way are created).
// With FOF_MULTIDESTFILES the n-th source goes to the n-th destination.
// Copies replace existing files (each in one rename, never half-written) and
// merge folders into existing ones, which keep their permissions; what a copy
// creates keeps its source's permissions and access and modification times.
// A copied folder keeps the symbolic links inside it as links, never
// following them; a source that is itself a link is copied as what it names.
// A copy that fails removes everything the operation created (read-only
// folders included), so only replaced files show that it ran. Move renames
// (a link is moved as the link, so it may go into the folder it names), or
// copies (links as links, times and permissions kept) and removes the source
// between file systems; a move onto another name of the same file (a hard
// link) removes the source name. Delete removes files, links (not what they
// name) and whole folders. Rename gives the single source the destination
// name and fails when that exists.
// Returns 0 when everything was done, otherwise a non-zero error code (the
// operation stops at the first failure).
int SHFileOperationW(SHFILEOPSTRUCTW *operation);
