// Back-references over hand-built graphs, in both modes, both subject forms
// and both subject types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_fixture.h"
#include "pattern_cases.h"

using namespace graph_test;

namespace {

// Serves both as the open upper bound of a quantifier, as in Q(x, 0, INF), and as the unbounded
// maximum in a node_width.
const std::uint32_t INF = width_unbounded;

// Each graph_case holds a name, the top-level alternatives as sequences of nodes, the hidden group
// list, the subject, the flags and the expected spans: the whole match first, then one span per
// capture, with NONE throughout for no match.
TEST(Backref, MatchesAgreeEverywhere) {
  // Group 1 holding the literal "a", shared by the cases that start with (a).
  const node_spec a = G(1, {S(L"a")});
  // A worked trace of "(a)\1*ab" on aaaab: \1* first takes positions 1 to 4, the 'a' then meets
  // 'b', and one repetition is given back, so the match is 0-5. In the last case on aab, \2 is
  // unset in the first iteration, so (a) captures 0-1. The second iteration matches \2b over 1-3,
  // and group 2 keeps 0-1.
  const std::vector<graph_case> cases = {
      {"(a)\\1 on aa", {{a, BR(1)}}, {}, L"aa", NOFLAGS, {R(0, 2), R(0, 1)}},
      {"(a)\\1 on ab", {{a, BR(1)}}, {}, L"ab", NOFLAGS, {NONE, NONE}},
      {"(a)\\1 caseless on aA", {{a, BR(1, true)}}, {}, L"aA", NOFLAGS, {R(0, 2), R(0, 1)}},
      {"(A)\\1 caseless on Aa", {{G(1, {S(L"A")}), BR(1, true)}}, {}, L"Aa", NOFLAGS, {R(0, 2), R(0, 1)}},
      {"caseless compares through the C-locale towupper only",
       {{G(1, {S(L"\u00e9")}), BR(1, true)}},
       {},
       L"\u00e9\u00c9",
       NOFLAGS,
       {NONE, NONE}},
      {"(a)?b\\1: an unmatched group fails the reference",
       {{Q(a, 0, 1), C(L'b'), BR(1)}},
       {},
       L"b",
       NOFLAGS,
       {NONE, NONE}},
      {"(a|)b\\1: an empty capture matches empty",
       {{G(1, {S(L"a"), {}}), C(L'b'), BR(1)}},
       {},
       L"b",
       NOFLAGS,
       {R(0, 1), R(0, 0)}},
      {"(abc)x\\1: the subject ends inside the capture",
       {{G(1, {S(L"abc")}), C(L'x'), BR(1)}},
       {},
       L"abcxab",
       NOFLAGS,
       {NONE, NONE}},
      {"(?:x)(a)\\1 names the first capturing group",
       {{G(1, {S(L"x")}), G(2, {S(L"a")}), BR(1)}},
       {1},
       L"xaa",
       NOFLAGS,
       {R(0, 3), R(1, 2)}},
      {"(?:x)(a)\\1 on xax", {{G(1, {S(L"x")}), G(2, {S(L"a")}), BR(1)}}, {1}, L"xax", NOFLAGS, {NONE, NONE}},
      {"(ab)\\1* greedy takes both repetitions",
       {{G(1, {S(L"ab")}), Q(BR(1), 0, INF)}},
       {},
       L"ababab",
       NOFLAGS,
       {R(0, 6), R(0, 2)}},
      {"(ab)\\1*? lazy takes none",
       {{G(1, {S(L"ab")}), Q(BR(1), 0, INF, false)}},
       {},
       L"ababab",
       NOFLAGS,
       {R(0, 2), R(0, 2)}},
      {"(a)\\1*ab gives one repetition back",
       {{a, Q(BR(1), 0, INF), C(L'a'), C(L'b')}},
       {},
       L"aaaab",
       NOFLAGS,
       {R(0, 5), R(0, 1)}},
      {"(a|)\\1*b: an empty capture repeats once",
       {{G(1, {S(L"a"), {}}), Q(BR(1), 0, INF), C(L'b')}},
       {},
       L"b",
       NOFLAGS,
       {R(0, 1), R(0, 0)}},
      {"(a|aa)\\1b steps back over the reference",
       {{G(1, {S(L"a"), S(L"aa")}), BR(1), C(L'b')}},
       {},
       L"aaaab",
       NOFLAGS,
       {R(0, 5), R(0, 2)}},
      {"(a\\1) inside its own group matches nothing", {{G(1, {{C(L'a'), BR(1)}})}}, {}, L"aa", NOFLAGS, {NONE, NONE}},
      {"forward reference (\\2b|(a))+ sees the earlier iteration",
       {{Q(G(1, {{BR(2), C(L'b')}, {G(2, {S(L"a")})}}), 1, INF)}},
       {},
       L"aab",
       NOFLAGS,
       {R(0, 3), R(1, 3), R(0, 1)}},
  };
  // Each case is checked by run_everywhere; a mismatch shows under the case's name.
  for (const graph_case &c : cases) run_everywhere(c);
}

// The hidden list {1} leaves graph groups 2 and 3 as captures 1 and 2, so BR numbers count
// captures only. On xababa, x is 0-1 and capture 1 is 1-2. Capture 2, "b" followed by \1, is 2-4,
// and \2 repeats it over 4-6.
TEST(Backref, WidthPassTranslatesOnceAndChecksEveryReference) {
  // (?:x)(a)(b\1)\2: measuring \2 measures group 3 again, and with it \1.
  const std::vector<seq> top = {{G(1, {S(L"x")}), G(2, {S(L"a")}), G(3, {{C(L'b'), BR(1)}}), BR(2)}};
  run_everywhere(
      {"a reference measured twice keeps its number", top, {1}, L"xababa", NOFLAGS, {R(0, 6), R(1, 2), R(2, 4)}});

  // A graph that must be refused at compile time, with no subject or expected spans.
  struct bad_case {
    const char *name;
    std::vector<seq> top;
    hidden_group_list hidden;
  };
  // In each graph, the reference names a capture number that no capture carries, once hidden
  // groups are taken out of the count.
  const std::vector<bad_case> bad = {
      {"(a)\\2", {{G(1, {S(L"a")}), BR(2)}}, {}},
      {"(a)\\2{0}: the width is measured under {0} too", {{G(1, {S(L"a")}), Q(BR(2), 0, 0)}}, {}},
      {"(?:a)\\1: the hidden group is no capture", {{G(1, {S(L"a")}), BR(1)}}, {1}},
      {"a*|\\1 in an alternative after an unbounded one", {{Q(G(1, {S(L"a")}), 0, INF)}, {BR(2)}}, {}},
  };
  for (const bad_case &b : bad) {
    SCOPED_TRACE(b.name);
    try {
      // Compiling alone must throw. Reaching the next line means the graph was accepted.
      graph_pattern<SIT> pat(b.top, b.hidden, NOFLAGS, MODE_RECURSIVE);
      ADD_FAILURE() << "compiled";
    } catch (const bad_regexpr &e) {
      // The message must match exactly, not merely any bad_regexpr.
      EXPECT_STREQ(e.what(), "reference to nonexistent group");
    }
  }
}

TEST(Backref, Widths) {
  // Group 1 is 'a' followed by a reference to itself. Its minimum comes from the 'a' alone, and
  // its maximum is unbounded.
  graph_pattern<PIT> self({{G(1, {{C(L'a'), BR(1)}})}}, {}, NOFLAGS, MODE_RECURSIVE);
  EXPECT_EQ(self.pattern_width(), (node_width{1, INF}));
  // Group 1 is 1 to 2 wide, and \1{2} repeats it twice. That gives a minimum of 1 + 2*1 = 3 and a
  // maximum of 2 + 2*2 = 6.
  graph_pattern<PIT> after({{G(1, {S(L"a"), S(L"bc")}), Q(BR(1), 2, 2)}}, {}, NOFLAGS, MODE_RECURSIVE);
  EXPECT_EQ(after.pattern_width(), (node_width{3, 6}));
}

// A reference inside the group it names, or to a group after it, is
// measured without measuring that group again: these compiled into an
// endless width pass before. They never match (Perl agrees).
TEST(Backref, ReferencesToEnclosingAndLaterGroupsCompile) {
  using namespace regex_test;
  // Each pattern must compile, and it must find no match (the empty span list) on every road for
  // every subject.
  for (const wchar_t *pattern :
       {L"((\\1\\2))\\2", L"(a|(\\1\\2))\\2", L"((\\1)((\\3)\\2\\3))(\\4)", L"(\\2(\\1))", L"((\\2)*(\\1)+)+"})
    for (const wchar_t *subject : {L"", L"a", L"aa", L"abab"}) expect_on_every_road(pattern, NOFLAGS, subject, {});

  // Each group refers to the one before twice: measured once per
  // reference, the pass took 2^29 measurements of group 1.
  std::wstring doubling = L"(a)";
  // This builds (a)(\1\1)(\2\2)... up to 30 groups. Group k is 2^(k-1) wide, so the whole pattern
  // is 1 + 2 + ... + 2^29 = 2^30 - 1 wide, both at minimum and maximum.
  for (int n = 1; n < 30; ++n) doubling += L"(\\" + std::to_wstring(n) + L"\\" + std::to_wstring(n) + L")";
  const detail::rpattern_engine chain(doubling, NOFLAGS, MODE_RECURSIVE);
  EXPECT_EQ(chain.pattern_width(), (node_width{(1u << 30) - 1, (1u << 30) - 1}));

  // A reference to a later group takes that group's width from a second pass.
  const detail::rpattern_engine later(L"(?:\\1|(ab)){2}", NOFLAGS, MODE_RECURSIVE);
  // On the second pass, \1 takes group 1's width of 2. Each of the two iterations is therefore 2
  // wide, for 4 in all.
  EXPECT_EQ(later.pattern_width(), (node_width{4, 4}));
  // In the first iteration \1 is unset and fails, so (ab) captures 0-2. The second iteration
  // matches \1 over 2-4.
  expect_on_every_road(L"(?:\\1|(ab)){2}", NOFLAGS, L"abab", {P(0, 4), P(0, 2)});
}

// These are the graph cases again, written as pattern text and compiled by rpattern. An empty span
// list means no match. (a*)b\1 on "b" matches 0-1 with an empty capture.
TEST(Backref, ThroughPatterns) {
  using namespace regex_test;
  run_pattern_cases({
      {L"(a)\\1", L"aa", {P(0, 2), P(0, 1)}},
      {L"(a)\\1", L"aA", {P(0, 2), P(0, 1)}, IGNORECASE},
      {L"(a)\\1", L"ab", {}},
      {L"(a)?b\\1", L"b", {}},
      {L"(a*)b\\1", L"b", {P(0, 1), P(0, 0)}},
      {L"(?:x)(a)\\1", L"xaa", {P(0, 3), P(1, 2)}},
      {L"(?:x)(a)\\1", L"xax", {}},
      {L"(ab)\\1*", L"ababab", {P(0, 6), P(0, 2)}},
      {L"(ab)\\1*?", L"ababab", {P(0, 2), P(0, 2)}},
      {L"(a\\1)", L"aa", {}},
      {L"(\\2b|(a))+", L"aab", {P(0, 3), P(1, 3), P(0, 1)}},
  });
  // Each pattern has a single capture but names capture 2.
  for (const wchar_t *bad : {L"(a)\\2", L"(a)\\2{0}", L"a*|(b)\\2"}) {
    try {
      rpattern pat(bad, NOFLAGS, MODE_RECURSIVE);
      ADD_FAILURE() << "compiled";
    } catch (const bad_regexpr &e) {
      EXPECT_STREQ(e.what(), "reference to nonexistent group");
    }
  }
}

}  // namespace
