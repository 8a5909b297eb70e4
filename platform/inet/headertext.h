// Text rules of HTTP header lines, shared by the internet layer and its
// callers: names compare without regard to ASCII case (whatever the process
// locale), values are trimmed of blanks and line ends, a header name or verb
// is an HTTP token, and a text meant for one header value must stay one line
// on the wire.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace headertext {

inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string LowerAscii(std::string s) {
  for (char &c : s) c = LowerAscii(c);
  return s;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// `s` without blanks, tabs, CRs and LFs at either end.
inline std::string Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return std::string();
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

// Whether `name` is an HTTP token, as a header name and a verb must be.
inline bool IsToken(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
  });
}

// Whether a text for one header value stays one line: it holds no CR, LF or
// NUL, which would end the line (or the text) early and let the rest stand
// as lines of its own.
template <typename Char>
bool IsOneLineOf(std::basic_string_view<Char> text) {
  static constexpr Char kEnds[] = {Char('\r'), Char('\n'), Char('\0')};
  return text.find_first_of(std::basic_string_view<Char>(kEnds, 3)) == std::basic_string_view<Char>::npos;
}
inline bool IsOneLine(std::string_view text) { return IsOneLineOf(text); }
inline bool IsOneLine(std::wstring_view text) { return IsOneLineOf(text); }

}  // namespace headertext
