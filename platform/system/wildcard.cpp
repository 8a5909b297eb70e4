#include "platform/system/wildcard.h"

namespace {

// The length of the character at `at`: a lead byte and the continuation
// bytes after it, at most four in all.
size_t CharLength(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t n = 1;
  while (n < want && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
  return n;
}

char Folded(char c, unsigned flags) {
  return (flags & kWildcardNoCase) && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name, unsigned flags) {
  // Only the latest '*' is ever retried: a later one can take over any text an
  // earlier one would, so going back further cannot find a match.
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?' && !(flags & kWildcardStarOnly)) {
      ++p;
      n += CharLength(name, n);
    } else if (p < pattern.size() && Folded(pattern[p], flags) == Folded(name[n], flags)) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // Let the '*' take one more character and try the rest again.
      p = starP + 1;
      starN += CharLength(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  if (p == pattern.size()) return true;
  // The name is used up: a last '.' that only stars follow matches its end.
  if (flags & kWildcardStarOnly || pattern[p] != '.') return false;
  for (++p; p < pattern.size() && pattern[p] == '*'; ++p) {
  }
  return p == pattern.size() && pattern[p - 1] == '*';
}
