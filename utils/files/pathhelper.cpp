/*
 * Splits '/'-separated paths into file name, base name, extension and parent folder, and joins
 * parts with a chosen separator. The three join functions all end in JoinPathList: JoinPath passes
 * two parts, and JoinPathArgs gathers `count` CString pointers from its variadic arguments.
 */
#include "utils/files/pathhelper.h"

#include <cstdarg>
#include <string>

#include "utils/text/stringhelper.h"

namespace {

constexpr wchar_t kSeparator = L'/';

}  // namespace

CString GetFileName(CString path) {
  const int slash = path.ReverseFind(kSeparator);
  return slash < 0 ? path : path.Mid(slash + 1);
}

// The base name is cut at its last dot, so "d/a.tar.gz" gives "a.tar".
CString GetFileBaseName(CString path) {
  const CString name = GetFileName(path);
  const int dot = name.ReverseFind(L'.');
  return dot < 0 ? name : name.Left(dot);
}

// The extension keeps its dot: "d/a.tar.gz" gives ".gz".
CString GetFileExt(CString path) {
  const CString name = GetFileName(path);
  const int dot = name.ReverseFind(L'.');
  return dot < 0 ? name : name.Mid(dot);
}

// "a/b/c" gives "a/b"; a path without '/' gives an empty text.
CString GetParentFolder(CString path) {
  const int slash = path.ReverseFind(kSeparator);
  return slash < 0 ? CString() : path.Left(slash);
}

// Empty parts are skipped, and a non-first part loses one leading separator: {"a/", "/b"} with "/"
// gives "a/b/", trimmed to "a/b" unless `keepTrailing` is set or the last part ends with the
// separator.
CString JoinPathList(BOOL keepTrailing, const CString &separator, const std::vector<CString> &parts) {
  if (parts.empty()) return CString();
  CString result;
  for (size_t i = 0; i < parts.size(); ++i) {
    CString piece = parts[i];
    if (piece.IsEmpty()) continue;
    if (!EndsWith(piece, separator)) piece += separator;
    if (i != 0 && StartsWith(piece, separator)) piece.Delete(0, separator.GetLength());
    result += piece;
  }
  if (EndsWith(parts.back(), separator)) return result;
  if (!keepTrailing && !separator.IsEmpty() && EndsWith(result, separator))
    result.Truncate(result.GetLength() - separator.GetLength());
  return result;
}

CString JoinPath(CString first, CString second, const CString &separator, BOOL keepTrailing) {
  return JoinPathList(keepTrailing, separator, {first, second});
}

// A null pointer becomes an empty part, which the join skips.
CString JoinPathArgs(BOOL keepTrailing, const CString &separator, int count, const CString *part, ...) {
  std::vector<CString> parts;
  if (count > 0) {
    parts.push_back(part ? *part : CString());
    va_list args;
    va_start(args, part);
    for (int i = 1; i < count; ++i) {
      const CString *next = va_arg(args, const CString *);
      parts.push_back(next ? *next : CString());
    }
    va_end(args);
  }
  return JoinPathList(keepTrailing, separator, parts);
}
