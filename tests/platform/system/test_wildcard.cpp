// Wildcard patterns of the shell's file operations.
#include "platform/system/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WildcardMatch, StarAndQuestionMarkOnly) {
  struct Case {
    const char *pattern, *name;
    bool match;
  } const cases[] = {
      {"*", "", true},
      {"*", ".hidden", true},
      {"*.log", "a.log", true},
      {"*.log", "a.log.1", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"?", "", false},
      {"?", "\xE4\xBB\xB7", true},  // one character of three bytes
      {"??", "\xE4\xBB\xB7", false},
      {"?", "\xFF", true},  // a byte that starts no character
      {"x?z", "x\xF0\x9F\x98\x80z", true},
      {"[ab]", "a", false},  // no classes
      {"[ab]", "[ab]", true},
      {"a\\*", "a\\b", true},  // no escapes
      {"a\\*", "ab", false},
      {"A*", "a", false},  // case counts
      {"**?**", "x", true},
      // As Windows reads names: a last '.' that only stars follow may match the end.
      {"*.*", "README", true},
      {"*.*", "a.b", true},
      {"*.*", ".hidden", true},
      {"a.*", "a", true},
      {"a.*", "ab", false},
      {"*b.*", "ab", true},
      {"*b.*", "ba", false},
      {"*.txt.*", "x.txt", true},
      {"*.", "README", false},  // "*." still needs the dot
      {"*.", "a.", true},
      {"?.*", "ab", false},
  };
  for (const Case &c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(WildcardMatch, ProxyBypassRulesStarOnlyAndNoCase) {
  const unsigned bypass = kWildcardStarOnly | kWildcardNoCase;
  struct Case {
    const char *pattern, *name;
    bool match;
  } const cases[] = {
      {"*.Example.COM", "www.example.com", true},
      {"*.example.com", "example.com", false},
      {"10.0.?.1", "10.0.5.1", false},  // '?' is itself
      {"10.0.?.1", "10.0.?.1", true},
      {"*", "host", true},
      {"10.*", "10", false},  // no file-name rule for hosts
      {"10.*", "10.1", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name, bypass), c.match) << c.pattern << " " << c.name;
}

TEST(WildcardMatch, ManyStarsOnALongNameEnd) {
  // Backtracking into every star would take exponential time here.
  const std::string name(4000, 'a');
  EXPECT_FALSE(WildcardMatch("*a*a*a*a*a*a*a*a*a*a*b", name));
  EXPECT_TRUE(WildcardMatch("*a*a*a*a*a*a*a*a*a*a*", name));
}

}  // namespace
