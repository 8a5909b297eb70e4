// Matching a name against a wildcard pattern, as the shell's file
// operations read the last part of a source path (and, with
// kWildcardStarOnly | kWildcardNoCase, as a proxy bypass list reads a host).
#pragma once

#include <string_view>

// Whether the UTF-8 `name` matches `pattern`: '*' matches any run of
// characters (none included), '?' exactly one character (a whole UTF-8
// sequence; a byte that is no valid sequence counts as one), every other
// character only itself. No escapes, no classes, case counts. As Windows
// reads file names, a '.' that only stars follow at the pattern's end also
// matches the end of the name: "*.*" takes every name, "a.*" takes "a" too
// ("*." still needs a name that ends in '.'). Time is at most the product of
// the two lengths, whatever the pattern.
// kWildcardStarOnly makes '?' an ordinary character and drops the rule of
// the last '.' (a host is no file name); kWildcardNoCase lets an ASCII letter
// match either case.
enum WildcardFlags : unsigned { kWildcardStarOnly = 1, kWildcardNoCase = 2 };
bool WildcardMatch(std::string_view pattern, std::string_view name, unsigned flags = 0);
