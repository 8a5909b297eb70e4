// Groups, alternation and the match drivers over hand-built graphs, in both
// modes, both subject forms and both subject types.
#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "graph_fixture.h"

using namespace graph_test;

namespace {

TEST(GroupMatch, AllModesAndSubjectsAgree) {
  const std::vector<graph_case> cases = {
      {"(a|ab)c backtracks into the second alternative",
       {{G(1, {S(L"a"), S(L"ab")}), C(L'c')}},
       {},
       L"abc",
       NOFLAGS,
       {R(0, 3), R(0, 2)}},
      {"(a|) matches empty where a is missing", {{G(1, {S(L"a"), {}})}}, {}, L"b", NOFLAGS, {R(0, 0), R(0, 0)}},
      {"(cat|dog) found after a non-start character",
       {{G(1, {S(L"cat"), S(L"dog")})}},
       {},
       L"xdog",
       NOFLAGS,
       {R(1, 4), R(1, 4)}},
      {"(cat|dog) fails on x", {{G(1, {S(L"cat"), S(L"dog")})}}, {}, L"x", NOFLAGS, {NONE, NONE}},
      {"(a|ab)(c|bcd) backtracks across groups",
       {{G(1, {S(L"a"), S(L"ab")}), G(2, {S(L"c"), S(L"bcd")})}},
       {},
       L"abcd",
       NOFLAGS,
       {R(0, 4), R(0, 1), R(1, 4)}},
      {"((a)|(b))c leaves the untaken inner group unmatched",
       {{G(1, {{G(2, {S(L"a")})}, {G(3, {S(L"b")})}}), C(L'c')}},
       {},
       L"bc",
       NOFLAGS,
       {R(0, 2), R(0, 1), NONE, R(0, 1)}},
      {"(a)x|(a)y restores group 1 when its branch fails",
       {{G(1, {S(L"a")}), C(L'x')}, {G(2, {S(L"a")}), C(L'y')}},
       {},
       L"ay",
       NOFLAGS,
       {R(0, 2), NONE, R(0, 1)}},
      {"hidden group records are removed",
       {{G(1, {S(L"a")}), G(2, {S(L"b")})}},
       {1},
       L"ab",
       NOFLAGS,
       {R(0, 2), R(1, 2)}},
      {"hidden group removal without a match", {{G(1, {S(L"a")}), G(2, {S(L"b")})}}, {1}, L"xx", NOFLAGS, {NONE, NONE}},
      {"subject shorter than the minimum width", {S(L"abc")}, {}, L"ab", NOFLAGS, {NONE}},
      {"empty pattern on an empty subject", {{}}, {}, L"", NOFLAGS, {R(0, 0)}},
      {"a NUL-free subject: the last start position is tried", {S(L"b")}, {}, L"aab", NOFLAGS, {R(2, 3)}},
      {"RIGHTMOST finds the last occurrence", {S(L"a")}, {}, L"banana", RIGHTMOST, {R(5, 6)}},
      {"ALLMATCHES with an empty-capable pattern never stalls",
       {{G(1, {S(L"x"), {}})}},
       {},
       L"axb",
       ALLMATCHES | KEEPWHOLEMATCHES,
       {R(0, 0), R(1, 2), R(2, 2), R(3, 3)}},
      {"ALLMATCHES keeps all groups of every match",
       {{G(1, {S(L"a")})}},
       {},
       L"aaa",
       ALLMATCHES | KEEPALLGROUPS,
       {R(0, 1), R(0, 1), R(1, 2), R(1, 2), R(2, 3), R(2, 3)}},
      {"KEEPWHOLEMATCHES wins over KEEPALLGROUPS",
       {{G(1, {S(L"a")})}},
       {},
       L"aaa",
       ALLMATCHES | KEEPALLGROUPS | KEEPWHOLEMATCHES,
       {R(0, 1), R(1, 2), R(2, 3)}},
      {"ALLMATCHES without keep flags holds the last match",
       {{G(1, {S(L"a")})}},
       {},
       L"aaa",
       ALLMATCHES,
       {R(2, 3), R(2, 3)}},
      {"ALLMATCHES without any match holds no record", {S(L"q")}, {}, L"aaa", ALLMATCHES, {}},
      {"RIGHTMOST with ALLMATCHES ends after an empty match below the last start",
       {{A(node_spec::BOS)}},
       {},
       L"ab",
       RIGHTMOST | ALLMATCHES | KEEPWHOLEMATCHES,
       {R(0, 0)}},
  };
  for (const graph_case &c : cases) run_everywhere(c);
}

// Presets every record, including pending_start, to a sentinel and checks
// that a failing attempt leaves them exactly so.
template <class IT>
void check_failed_attempt_keeps_records(const std::wstring &subject, IT begin, IT end) {
  for (match_mode mode : {MODE_RECURSIVE, MODE_ITERATIVE}) {
    graph_pattern<IT> pat({{G(1, {S(L"a")}), G(2, {S(L"b"), S(L"c")}), C(L'x')}}, {}, NOFLAGS, mode);
    std::vector<backref_tag<IT>> records(3, backref_tag<IT>(begin + 1, begin + 2));
    for (auto &r : records) {
      r.matched = true;
      r.pending_start = begin + 3;
    }
    const std::vector<backref_tag<IT>> before = records;
    match_param<IT> param(begin, begin, end, records.data(), 3);
    match_stack stack;
    stack.push(true);
    const match_stack::stack_type m = stack.mark();
    bool matched;
    if (mode == MODE_RECURSIVE) {
      matched = pat.first_node()->match_chain(param, begin);
    } else {
      param.m_pstack = &stack;
      matched = run_iterative<IT>(pat.first_node(), param, begin);
    }
    EXPECT_FALSE(matched);
    EXPECT_TRUE(stack.mark() == m);
    EXPECT_TRUE(stack.top<bool>());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_TRUE(records[i].first == before[i].first && records[i].second == before[i].second);
      EXPECT_EQ(records[i].matched, before[i].matched);
      EXPECT_TRUE(records[i].pending_start == before[i].pending_start) << "record " << i;
    }
    (void)subject;
  }
}

TEST(GroupMatch, FailedAttemptLeavesRecordsAndStackAsBefore) {
  const std::wstring subject = L"abcabc";  // (a)(b|c)x fails after both groups matched
  check_failed_attempt_keeps_records<SIT>(subject, subject.begin(), subject.end());
  check_failed_attempt_keeps_records<PIT>(subject, subject.c_str(), subject.c_str() + subject.size());
}

// With m_fno_empty_match set, an empty match at m_istart is refused and the
// search moves on; a non-empty one there is accepted.
TEST(GroupMatch, NoEmptyMatchFlag) {
  const std::wstring subject = L"ba";
  for (match_mode mode : {MODE_RECURSIVE, MODE_ITERATIVE}) {
    for (wchar_t ch : {L'a', L'b'}) {
      graph_pattern<SIT> pat({{G(1, {{C(ch)}, {}})}}, {}, NOFLAGS, mode);
      std::vector<backref_tag<SIT>> records;
      match_param<SIT> param(subject.begin(), subject.begin(), subject.end(), nullptr, 0);
      param.m_fno_empty_match = true;
      ASSERT_TRUE(pat.match_guarded(param, records, false));
      const std::vector<rec> expected =
          ch == L'a' ? std::vector<rec>{R(1, 2), R(1, 2)} : std::vector<rec>{R(0, 1), R(0, 1)};
      EXPECT_EQ(offsets(records, subject.begin()), expected);
    }
  }
  end_of_pattern<PIT> eop;
  const wchar_t *s = L"x";
  match_param<PIT> param(s, s, s + 1, nullptr, 0);
  EXPECT_TRUE(eop.match_chain(param, s));
  param.m_fno_empty_match = true;
  EXPECT_FALSE(eop.match_chain(param, s));
  EXPECT_FALSE(eop.step_forward(param));
  EXPECT_EQ(param.m_pnext, nullptr);
  EXPECT_TRUE(eop.match_chain_nul(param, s + 1));
}

// A chain far deeper than the recursion budget: the recursive mode gives up
// and the same search runs iteratively, with the right answer.
TEST(GroupMatch, DeepGraphBeyondTheRecursionBudget) {
  const std::size_t n = 300000;
  const std::wstring subject = L"x" + std::wstring(n, L'a') + L"y";
  const std::vector<seq> top = {seq{C(L'x')} + seq(n, C(L'a')) + seq{C(L'y')}};
  graph_pattern<SIT> pat(top, {}, NOFLAGS, MODE_RECURSIVE);
  ASSERT_TRUE(pat.use_recursion());
  {
    // The recursive search alone spends the budget.
    std::vector<backref_tag<SIT>> records(1);
    match_param<SIT> param(subject.begin(), subject.begin(), subject.end(), records.data(), 1);
    EXPECT_THROW(graph_pattern<SIT>::search(pat, param, false), recursion_budget_spent);
  }
  for (int round = 0; round < 2; ++round) {  // the thread stays usable
    EXPECT_EQ(run_once(pat, subject, false), (std::vector<rec>{R(0, long(n + 2))}));
    EXPECT_EQ(run_once(pat, subject, true), (std::vector<rec>{R(0, long(n + 2))}));
  }
  const std::wstring miss = L"x" + std::wstring(n, L'a') + L"z";
  EXPECT_EQ(run_once(pat, miss, false), (std::vector<rec>{NONE}));

  // In an all-matches loop each fallback starts where its match step began.
  graph_pattern<PIT> all(top, {}, ALLMATCHES | KEEPWHOLEMATCHES, MODE_RECURSIVE);
  const long m = long(n + 2);
  EXPECT_EQ(run_once(all, L"-" + subject + subject, false), (std::vector<rec>{R(1, 1 + m), R(1 + m, 1 + 2 * m)}));
  EXPECT_EQ(t_recursion_depth, 0u);
}

// On a thread with a small stack the room left on the stack, not the depth
// count, ends the recursion, still in time.
TEST(GroupMatch, DeepGraphOnASmallStack) {
  const std::size_t n = 20000;
  const std::wstring subject = std::wstring(n, L'a') + L"b";
  const std::vector<seq> top = {seq(n, C(L'a')) + seq{C(L'b')}};
  graph_pattern<PIT> pat(top, {}, NOFLAGS, MODE_RECURSIVE);
  struct job {
    const graph_pattern<PIT> *pat;
    const std::wstring *subject;
    std::vector<rec> result;
  } work{&pat, &subject, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void *p) -> void * {
                  job *w = static_cast<job *>(p);
                  w->result = run_once(*w->pat, *w->subject, false);
                  return nullptr;
                },
                &work),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(work.result, (std::vector<rec>{R(0, long(n + 1))}));
}

// An all-matches loop whose recursive search captures groups and then
// spends its depth: the iterative rerun finds a match without those groups,
// which must not keep the captures of the abandoned attempt; nor may a
// short match after it see records that an earlier match left. With and
// without hidden groups among them, keeping every match or the last one.
TEST(MatchDriver, AllMatchesRerunDropsTheCapturesOfTheSpentSearch) {
  const std::wstring run = L"a" + std::wstring(300000, L'b') + L"y";
  const std::wstring subject = L"-" + run + L"-" + run + L"-aby";
  const std::size_t starts[] = {1, run.size() + 2, 2 * run.size() + 3};
  const std::size_t lengths[] = {run.size(), run.size(), 3};
  for (const wchar_t *text : {L"(a)(b|cd)+x|a(b|cd)+y", L"(a)(?:b|cd)+x()|a(?:b|cd)+(y)"}) {
    for (regex::pattern_flags keep : {regex::KEEPALLGROUPS, regex::NOFLAGS}) {
      const regex::rpattern all(text, regex::ALLMATCHES | keep, regex::MODE_RECURSIVE);
      regex::match_results results;
      all.match(subject, results);
      const std::size_t first = keep == regex::KEEPALLGROUPS ? 0 : 2;  // else the last match only
      ASSERT_EQ(results.m_records.size(), 4 * (3 - first)) << testing::PrintToString(std::wstring(text));
      for (std::size_t i = first; i < 3; ++i) {
        const regex::rpattern::backref_type *r = &results.m_records[4 * (i - first)];
        EXPECT_EQ(std::size_t(r[0].first - subject.begin()), starts[i]);
        EXPECT_EQ(std::size_t(r[0].second - r[0].first), lengths[i]);
        EXPECT_FALSE(r[1].matched) << i;
        EXPECT_FALSE(r[2].matched) << i;
        EXPECT_TRUE(r[3].matched) << i;
      }
    }
  }
}

TEST(MatchDriver, RangeOfTheStringForm) {
  graph_pattern<SIT> anchored({seq{A(node_spec::BOS)} + S(L"abc")}, {}, NOFLAGS, MODE_RECURSIVE);
  graph_pattern<SIT> c({S(L"c")}, {}, NOFLAGS, MODE_RECURSIVE);
  graph_pattern<SIT> empty({{}}, {}, NOFLAGS, MODE_ITERATIVE);
  const std::wstring subject = L"abcabc";
  match_results results;

  // The range begin is the subject's begin for the anchors, and positions
  // count from it.
  EXPECT_TRUE(anchored.match(subject, results, 3, std::wstring::npos).matched);
  EXPECT_EQ(results.group_position(0), 0u);
  EXPECT_EQ(results.group_length(0), 3u);
  EXPECT_TRUE(results.m_ibegin == subject.begin() + 3);
  EXPECT_FALSE(anchored.match(subject, results, 1, std::wstring::npos).matched);

  EXPECT_EQ(c.match(subject, results, 1, 100).first - subject.begin(), 2);  // len cut at the end
  EXPECT_EQ(c.match(subject, results, 4, std::wstring::npos - 2).first - subject.begin(), 5);
  EXPECT_FALSE(c.match(subject, results, 0, 2).matched);
  EXPECT_EQ(c.match(subject, results, 4, 1).matched, false);

  const backref_tag<SIT> &at_end = empty.match(subject, results, subject.size(), std::wstring::npos);
  EXPECT_TRUE(at_end.matched);
  EXPECT_TRUE(at_end.first == subject.end());

  EXPECT_THROW(c.match(subject, results, subject.size() + 1, std::wstring::npos), std::out_of_range);
}

// Candidates come from the literal searcher; an anchored pattern tries the
// first candidate only.
TEST(MatchDriver, SearchTriesTheLiteralSearchersCandidates) {
  const std::wstring subject = L"zabxabc";
  for (match_mode mode : {MODE_RECURSIVE, MODE_ITERATIVE}) {
    graph_pattern<SIT> ps({S(L"abc")}, {}, NOFLAGS, mode);
    graph_pattern<PIT> pp({S(L"abc")}, {}, NOFLAGS, mode);
    ps.use_searcher(L"ab", false);
    pp.use_searcher(L"ab", false);
    EXPECT_EQ(run_once(ps, subject, false), (std::vector<rec>{R(4, 7)}));
    EXPECT_EQ(run_once(pp, subject, false), (std::vector<rec>{R(4, 7)}));
    ps.use_searcher(L"ab", true);
    EXPECT_EQ(run_once(ps, subject, false), (std::vector<rec>{NONE}));
    EXPECT_EQ(run_once(ps, subject, false, 3), (std::vector<rec>{R(4, 7)}));
  }
}

TEST(MatchDriver, FailedMatchReturnsTheSharedEmptyRecord) {
  graph_pattern<SIT> pat({S(L"z")}, {}, NOFLAGS, MODE_RECURSIVE);
  graph_pattern<SIT> big({{G(1, {S(L"a")}), G(2, {S(L"b")})}}, {}, NOFLAGS, MODE_RECURSIVE);
  const std::wstring subject = L"ab";
  match_results results;
  for (int i = 0; i < 2; ++i) {
    const backref_tag<SIT> &r = pat.match(subject, results, 0, std::wstring::npos);
    EXPECT_EQ(&r, &empty_backref<SIT>);
    EXPECT_FALSE(r.matched);
    EXPECT_EQ(r.str(), L"");
    EXPECT_EQ(results.m_records.size(), 1u);
    // A results object reused for a pattern with more groups grows.
    EXPECT_EQ(big.match(subject, results, 0, std::wstring::npos).str(), L"ab");
    EXPECT_EQ(results.m_records.size(), 3u);
    EXPECT_EQ(results.m_records[2].str(), L"b");
  }
}

TEST(PatternObject, ModesFlagsAndAccessors) {
  struct {
    unsigned mode;
    bool recursive;
  } const modes[] = {{MODE_RECURSIVE, true}, {MODE_ITERATIVE, false}, {MODE_AUTO, true}, {7, false}};
  for (const auto &m : modes) {
    detail::rpattern_engine pat(L"", NOFLAGS, match_mode(m.mode));
    EXPECT_EQ(pat.use_recursion(), m.recursive) << m.mode;
  }
  EXPECT_EQ(unsigned(IGNORECASE | ALLMATCHES | KEEPALLGROUPS), 0x83u);
  EXPECT_EQ(unsigned(~RIGHTMOST & (DOTALL | RIGHTMOST)), unsigned(DOTALL));

  detail::rpattern_engine pat(L"", DISCARDGROUPS, MODE_RECURSIVE);
  EXPECT_EQ(pat._cgroups_total(), 1u);
  EXPECT_EQ(pat.visible_group_count(), 1u);
  EXPECT_EQ(pat.first_node()->alternative_count(), 1u);
  EXPECT_TRUE(pat.pattern_width() == (node_width{0, 0}));
  EXPECT_TRUE(pat.is_unanchored());
  EXPECT_FALSE(pat.keep_group_records());
  EXPECT_TRUE(detail::rpattern_engine(L"", NOFLAGS, MODE_RECURSIVE).keep_group_records());
}

TEST(PatternObject, InitKeepsTheOldPatternWhenItFails) {
  rpattern pat(L"", ALLMATCHES, MODE_ITERATIVE);
  EXPECT_THROW(pat.init(L"(", NOFLAGS, MODE_RECURSIVE), bad_regexpr);
  EXPECT_EQ(pat.flags(), ALLMATCHES);
  EXPECT_EQ(pat.mode(), MODE_ITERATIVE);
  match_results results;
  EXPECT_TRUE(pat.match(std::wstring(L"ab"), results, 0, std::wstring::npos).matched);
  EXPECT_EQ(results.m_records.size(), 1u);  // the last of the three empty matches
}

TEST(PatternObject, SwapKeepsTextsAtTheirAddresses) {
  rpattern a(L"", IGNORECASE, MODE_RECURSIVE);
  rpattern b(L"", DOTALL, MODE_ITERATIVE);
  const std::wstring *text_a = &a.pattern_text();
  a.swap(b);
  EXPECT_EQ(&b.pattern_text(), text_a);
  EXPECT_EQ(a.flags(), DOTALL);
  EXPECT_EQ(b.mode(), MODE_RECURSIVE);
}

TEST(PatternObject, EscapeExpansionOfSubstitutionText) {
  const struct {
    std::wstring in, out;
  } cases[] = {
      {L"", L""},
      {L"x\\", L"x\\"},
      {L"a\\tb", L"a\tb"},
      {L"\\a\\e\\f\\n\\r\\v", std::wstring{7, 27, 12, 10, 13, 11}},
      {L"\\1\\$\\x", L"\\1\\$\\x"},
      {L"\\\\\\\\", L"\\\\"},
      {L"\\\\\\\\\\\\", L"\\\\\\\\"},
      {L"\\\\n", L"\\\\n"},
  };
  for (const auto &c : cases) {
    std::wstring text = c.in;
    expand_escapes(text);
    EXPECT_EQ(text, c.out) << std::string(c.in.begin(), c.in.end());
  }
}

TEST(NodeProtocol, WidthsSaturateAndGroupsMeasureAlternatives) {
  EXPECT_TRUE((node_width{2, 5} + node_width{1, width_unbounded}) == (node_width{3, width_unbounded}));
  EXPECT_TRUE((node_width{0xFFFFFFF0u, 1} + node_width{0x20, 1}) == (node_width{width_unbounded, 2}));
  EXPECT_TRUE((node_width{3, 0x10000} * node_width{0, 0x10000}) == (node_width{0, width_unbounded}));
  EXPECT_TRUE((node_width{0, 1} * node_width{5, width_unbounded}) == (node_width{0, width_unbounded}));

  graph_pattern<PIT> pat({{G(1, {S(L"a"), S(L"bc")}), G(2, {S(L"a"), {}}), A(node_spec::BOS)}}, {}, NOFLAGS,
                         MODE_RECURSIVE);
  std::vector<match_group_base<PIT> *> table;
  hidden_group_list hidden;
  width_context<PIT> wp{&table, &hidden};
  EXPECT_TRUE(pat.group(1)->width_range(wp) == (node_width{1, 2}));
  EXPECT_TRUE(pat.group(2)->width_range(wp) == (node_width{0, 1}));
  EXPECT_TRUE(pat.pattern_width() == (node_width{1, 3}));
  end_of_pattern<PIT> eop;
  EXPECT_TRUE(eop.width_range(wp) == (node_width{0, 0}));
}

TEST(NodeProtocol, DefaultQuantifierRefuses) {
  arena_allocator<char> arena(1, std::allocator<char>());
  {
    end_of_pattern<SIT> eop;
    assert_op<SIT, opwrap_of<bos_t>> anchor;
    for (sub_expr<SIT> *node : {static_cast<sub_expr<SIT> *>(&eop), static_cast<sub_expr<SIT> *>(&anchor)}) {
      try {
        node->make_quantifier(0, width_unbounded, true, arena);
        ADD_FAILURE() << "quantified";
      } catch (const bad_regexpr &e) {
        EXPECT_STREQ(e.what(), "sub-expression cannot be quantified");
      }
    }
    EXPECT_TRUE(anchor.is_assertion_node());
    EXPECT_FALSE(eop.is_assertion_node());
  }
  arena.destroy_arena();
}

TEST(NodeProtocol, StartFilterHoldsEachFirstCharacterOnce) {
  graph_pattern<SIT> pat({{G(1, {S(L"cat"), S(L"dog"), S(L"cow")})}, {G(2, {S(L"a"), {}})}}, {}, NOFLAGS,
                         MODE_RECURSIVE);
  start_hint hint{};
  ASSERT_TRUE(pat.group(1)->peek_start(hint));
  ASSERT_EQ(hint.m_count, 2u);
  EXPECT_EQ(std::wstring(hint.chars(), hint.chars() + 2), L"cd");
  EXPECT_FALSE(hint.m_lit.m_present);
  EXPECT_FALSE(pat.group(2)->peek_start(hint));  // the empty alternative gives no hint
  EXPECT_FALSE(pat.group(0)->peek_start(hint));
  // At the subject's end the filter refuses before any record is touched.
  const std::wstring subject = L"xc";
  match_param<SIT> param(subject.begin(), subject.begin(), subject.end(), nullptr, 0);
  EXPECT_FALSE(pat.group(1)->match_chain(param, subject.end()));
  EXPECT_FALSE(pat.group(1)->match_chain(param, subject.begin()));
}

// A wrapper runs a group's entry and retry steps as a node of its own.
TEST(NodeProtocol, GroupWrapperRunsTheGroupAsAMatch) {
  graph_pattern<PIT> pat({{G(1, {S(L"ab"), S(L"a")}), C(L'c')}}, {}, NOFLAGS, MODE_ITERATIVE);
  const wchar_t *s = L"acx";
  std::vector<backref_tag<PIT>> records(2);
  match_param<PIT> param(s, s, s + 3, records.data(), 2);
  match_stack stack;
  param.m_pstack = &stack;
  const group_wrapper<PIT> wrapper(pat.group(1));
  ASSERT_TRUE(run_iterative<PIT>(&wrapper, param, s));  // "ab" fails at c, "a" is retried
  EXPECT_EQ(offsets(records, s)[1], R(0, 1));
  EXPECT_TRUE(stack.empty());
  EXPECT_FALSE(run_iterative_nul<PIT>(&wrapper, param, s + 1));
  EXPECT_TRUE(stack.empty());
}

TEST(NodeProtocol, NodeHolderOwnsUntilReleased) {
  arena_allocator<char> arena(1, std::allocator<char>());
  {
    node_holder<PIT> holder(new (arena) end_of_pattern<PIT>());
    sub_expr<PIT> *same = holder.get();
    holder.reset(same);  // keeps the node it already holds
    EXPECT_EQ(holder.get(), same);
    node_holder<PIT> other(new (arena) end_of_pattern<PIT>());
    holder.reset(other);
    EXPECT_EQ(other.get(), nullptr);
    delete holder.release();
    EXPECT_EQ(holder.get(), nullptr);
  }
  arena.destroy_arena();
}

TEST(LiteralSearcher, FindsEveryOccurrenceAndNothingPastTheEnd) {
  const std::wstring lit = L"abc";
  literal_searcher exact(lit.begin(), lit.end(), nullptr);
  const std::wstring s = L"xxabcabc";
  PIT b = s.c_str(), e = b + s.size();
  EXPECT_EQ(exact.find(b, e) - b, 2);
  EXPECT_EQ(exact.find(b + 3, e) - b, 5);
  EXPECT_EQ(exact.find(b + 6, e), e);
  EXPECT_EQ(exact.find(b, b + 4), b + 4);  // would run past the end
  EXPECT_EQ(exact.find(b, b + 2), b + 2);  // shorter than the literal
  EXPECT_TRUE(exact.find(s.begin() + 1, s.end()) == s.begin() + 2);

  const std::wstring upper = L"CHARSET=", lower = L"charset=";
  literal_searcher nocase(upper.begin(), upper.end(), lower.c_str());
  const std::wstring page = L"x CharSet=utf-8 \u0143CHARSET=";
  EXPECT_EQ(nocase.find(page.begin(), page.end()) - page.begin(), 2);
  EXPECT_EQ(nocase.find(page.begin() + 3, page.end()) - page.begin(), long(page.size() - 8));

  // Punctuation in the literal is scanned for, and each hit compared whole.
  const std::wstring eq = L"ab=";
  literal_searcher anchored(eq.begin(), eq.end(), nullptr);
  const std::wstring t = L"=ab=xb=ab=";
  PIT tb = t.c_str(), te = tb + t.size();
  EXPECT_EQ(anchored.find(tb, te) - tb, 1);
  EXPECT_EQ(anchored.find(tb + 2, te) - tb, 7);
  EXPECT_EQ(anchored.find(tb + 2, te - 1), te - 1);  // the last window runs past the end
  EXPECT_EQ(anchored.find(tb, tb + 2), tb + 2);
  const std::wstring meta = L"<META", meta_lower = L"<meta";
  literal_searcher tag(meta.begin(), meta.end(), meta_lower.c_str());
  const std::wstring html = L"<a><b <MeTa x<meta";
  EXPECT_EQ(tag.find(html.begin(), html.end()) - html.begin(), 6);
  EXPECT_EQ(tag.find(html.begin() + 7, html.end()) - html.begin(), 13);
  EXPECT_TRUE(tag.find(html.begin() + 14, html.end()) == html.end());

  // A long literal is scanned for its rarest character (the capital at
  // offset 9): a hit before that offset cannot start a window, and a window
  // may end with the subject. One of common letters takes the skip table.
  const std::wstring name = L"sherlock Holmes";
  literal_searcher rare(name.begin(), name.end(), nullptr);
  const std::wstring story = L"Holmes sherlock Holme sherlock Holmes";
  EXPECT_EQ(rare.find(story.begin(), story.end()) - story.begin(), long(story.size() - name.size()));
  EXPECT_TRUE(rare.find(story.begin(), story.end() - 1) == story.end() - 1);
  const std::wstring words = L"the market then";
  literal_searcher common(words.begin(), words.end(), nullptr);
  const std::wstring news = L"the market the market then";
  EXPECT_EQ(common.find(news.begin(), news.end()) - news.begin(), 11);

  // A short literal: its first character in both forms, block by block.
  const std::wstring up = L"ABC", low = L"abc";
  literal_searcher short_nocase(up.begin(), up.end(), low.c_str());
  for (std::size_t at : {std::size_t(1), std::size_t(2046), std::size_t(2047), std::size_t(2048), std::size_t(5000)}) {
    const std::wstring text = std::wstring(at, L'x') + L"aBc" + L" Abc";
    EXPECT_EQ(short_nocase.find(text.begin(), text.end()) - text.begin(), long(at)) << at;
    EXPECT_EQ(short_nocase.find(text.begin() + long(at) + 1, text.end()) - text.begin(), long(at) + 4) << at;
    EXPECT_TRUE(short_nocase.find(text.begin(), text.end() - 5) == text.end() - 5) << at;
  }
}

// A required literal is looked for by its rarest character in each of its
// case forms; a window may not reach past the end.
TEST(RequiredLiteral, FindsTheLiteralByItsRarestCharacter) {
  const std::wstring upper = L"CHARSET=", lower = L"charset=";
  required_literal lit{upper.c_str(), lower.c_str(), std::uint32_t(upper.size())};
  const std::wstring page = L"=charset charSET= CHARSET";
  for (std::uint32_t anchor : {rarest_offset(lit.m_ptext, lit.m_pother, lit.m_len), 0u, 3u}) {
    lit.m_anchor = anchor;
    EXPECT_EQ(lit.find(page.begin(), page.end()) - page.begin(), 9) << anchor;
    EXPECT_TRUE(lit.find(page.begin() + 10, page.end()) == page.end()) << anchor;
    EXPECT_TRUE(lit.find(page.begin(), page.begin() + 16) == page.begin() + 16) << anchor;
  }
  EXPECT_EQ(rarest_offset(lit.m_ptext, lit.m_pother, lit.m_len), 7u);  // '=', of one case form
  const std::wstring request = L" HTTP/";
  EXPECT_EQ(rarest_offset(request.c_str(), nullptr, 6), 1u);  // a capital before a slash
  const std::wstring x = L"x";
  const required_literal one{x.c_str(), nullptr, 1};
  const std::wstring dna = L"acgtacgtx";
  EXPECT_EQ(one.find(dna.begin(), dna.end()) - dna.begin(), 8);
}

// The last place of a required literal, scanned for from the end in blocks
// of four, in each case form, is where a test of every place puts it: for
// every end of the range, with the literal cut by the end or by the start.
TEST(RequiredLiteral, LastPlaceIsWhereATestOfEveryPlacePutsIt) {
  const std::wstring upper = L"AB=", lower = L"ab=";
  const std::wstring page = L"=ab=xAb=aB ab==AB=ab=x" + std::wstring(9, L'y') + L"aB=";
  for (const wchar_t *other : {lower.c_str(), static_cast<const wchar_t *>(nullptr)}) {
    for (std::uint32_t anchor : {0u, 1u, 2u}) {
      const required_literal lit{other ? upper.c_str() : lower.c_str(), other, 3, anchor};
      for (std::size_t from = 0; from <= page.size(); ++from) {
        for (std::size_t to = from; to <= page.size(); ++to) {
          auto here = [&](std::size_t at) {
            for (std::size_t i = 0; i < 3; ++i)
              if (page[at + i] != lower[i] && !(other && page[at + i] == upper[i])) return false;
            return true;
          };
          std::size_t expected = to;
          for (std::size_t at = from; at + 3 <= to; ++at)
            if (here(at)) expected = at;
          const PIT b = page.c_str();
          ASSERT_EQ(lit.rfind(b + from, b + to) - b, long(expected)) << anchor << " " << from << " " << to;
        }
      }
    }
  }
}

// An all-matches loop finds what a loop of single searches finds where the
// required literals run out before the subject does: the longest one, the
// last one, or one between.
TEST(MatchDriver, AllMatchesWhereTheRequiredLiteralsRunOut) {
  const std::wstring subjects[] = {
      L"key=value; k2=v2; key=rest",
      L"x=1; y=2;z=3 ;; w=4",
      L"xx==;;; a=b; a=b; a=",
      L"a=b;\na=b;" + std::wstring(40, L' '),
      L"no literal here at all a",
      L"=;=;=;=; q=r;",
      // A match ends where the last place of a literal begins.
      L"a=;=;",
      L"a;;",
  };
  for (const wchar_t *text :
       {L"(\\w+)=(\\w+);", L"(\\w+)=(\\w*) ?;", L"\\w=\\w;|x", L"=(\\w*);", L"(\\w*);", L"(\\w*)=(\\w*);"}) {
    for (regex::match_mode mode : {regex::MODE_RECURSIVE, regex::MODE_ITERATIVE}) {
      const regex::rpattern all(text, regex::ALLMATCHES | regex::KEEPWHOLEMATCHES, mode);
      const regex::rpattern one(text, regex::NOFLAGS, mode);
      for (const std::wstring &subject : subjects) {
        regex::match_results kept, single;
        all.match(subject, kept);
        std::vector<std::pair<long, long>> expected, found;
        for (std::size_t pos = 0;;) {
          const regex::rpattern::backref_type &m = one.match(subject, single, pos);
          if (!m.matched) break;
          expected.emplace_back(m.first - subject.begin(), m.second - subject.begin());
          pos = std::size_t(m.second - subject.begin()) + (m.first == m.second ? 1 : 0);
          if (pos > subject.size()) break;
        }
        for (const regex::rpattern::backref_type &m : kept.m_records)
          found.emplace_back(m.first - subject.begin(), m.second - subject.begin());
        EXPECT_EQ(found, expected) << testing::PrintToString(std::wstring(text)) << " "
                                   << testing::PrintToString(subject);
      }
    }
  }
}

// Every match of a long subject is kept, in order, whatever the rate of
// matches along it (dense first, then sparse, then dense), as a loop of
// single searches finds them.
TEST(MatchDriver, AllMatchesKeepEveryRecordOfALongSubject) {
  std::wstring subject;
  for (int i = 0; i < 300; ++i) subject += L"ab ";
  subject += std::wstring(20000, L'-');
  for (int i = 0; i < 3000; ++i) subject += L"a b" + std::to_wstring(i) + L" ";
  const regex::rpattern all(L"\\b(\\w)(\\w*)\\b", regex::ALLMATCHES | regex::KEEPALLGROUPS, regex::MODE_RECURSIVE);
  const regex::rpattern whole(L"\\b(\\w)(\\w*)\\b", regex::ALLMATCHES | regex::KEEPWHOLEMATCHES, regex::MODE_ITERATIVE);
  const regex::rpattern one(L"\\b(\\w)(\\w*)\\b", regex::NOFLAGS, regex::MODE_RECURSIVE);
  regex::match_results kept, kept_whole, single;
  all.match(subject, kept);
  whole.match(subject, kept_whole);
  std::size_t n = 0;
  for (std::size_t pos = 0;; ++n) {
    const regex::rpattern::backref_type &m = one.match(subject, single, pos);
    if (!m.matched) break;
    const std::size_t at = std::size_t(m.first - subject.begin()), end = std::size_t(m.second - subject.begin());
    ASSERT_LT(3 * n + 2, kept.m_records.size());
    for (std::size_t g = 0; g < 3; ++g) {
      EXPECT_TRUE(kept.m_records[3 * n + g].first == single.m_records[g].first) << n << " " << g;
      EXPECT_TRUE(kept.m_records[3 * n + g].second == single.m_records[g].second) << n << " " << g;
    }
    ASSERT_LT(n, kept_whole.m_records.size());
    EXPECT_EQ(std::size_t(kept_whole.m_records[n].first - subject.begin()), at);
    EXPECT_EQ(std::size_t(kept_whole.m_records[n].second - subject.begin()), end);
    pos = end;
  }
  EXPECT_EQ(n, 300u + 6000u);
  EXPECT_EQ(kept.m_records.size(), 3 * n);
  EXPECT_EQ(kept_whole.m_records.size(), n);
}

// The records storage of an ended results object (50,000 records, 3.6 MB)
// is what the thread's next all-matches search writes into, in a new
// results object and in either keep mode, and the records are right.
TEST(MatchDriver, AllMatchesWriteIntoTheStorageAnEndedResultsLeft) {
  std::wstring subject;
  for (int i = 0; i < 50000; ++i) subject += L"ab ";
  const regex::rpattern all(L"\\w+", regex::ALLMATCHES | regex::KEEPALLGROUPS, regex::MODE_RECURSIVE);
  const regex::rpattern whole(L"(\\w)\\w", regex::ALLMATCHES | regex::KEEPWHOLEMATCHES, regex::MODE_ITERATIVE);
  const void *block = nullptr;
  {
    regex::match_results first;
    all.match(subject, first);
    ASSERT_EQ(first.m_records.size(), 50000u);
    block = first.m_records.data();
  }
  for (const regex::rpattern *pat : {&all, &whole}) {
    regex::match_results next;
    pat->match(subject, next);
    EXPECT_EQ(static_cast<const void *>(next.m_records.data()), block);
    ASSERT_EQ(next.m_records.size(), 50000u);
    EXPECT_EQ(next.group_position(0), 0u);
    EXPECT_EQ(next.group_position(49999), 3u * 49999u);
    EXPECT_EQ(next.group_length(49999), 2u);
  }
  // A search that keeps the last match only leaves the block where it is.
  const regex::rpattern last(L"\\w+", regex::ALLMATCHES, regex::MODE_RECURSIVE);
  regex::match_results one;
  last.match(subject, one);
  EXPECT_NE(static_cast<const void *>(one.m_records.data()), block);
  EXPECT_EQ(one.group_position(0), 3u * 49999u);
}

// A results object that ends after the thread's kept storage has gone (a
// thread_local made before it) frees its own records: nothing leaks and
// nothing is freed twice (the sanitizer build checks both).
TEST(MatchDriver, ResultsEndingAfterTheThreadsStorage) {
  std::wstring subject;
  for (int i = 0; i < 50000; ++i) subject += L"ab ";
  const regex::rpattern all(L"\\w+", regex::ALLMATCHES | regex::KEEPALLGROUPS, regex::MODE_RECURSIVE);
  std::size_t records = 0;
  std::thread worker([&] {
    thread_local regex::match_results late;  // made first, ends last
    late.m_records.reserve(1);
    {
      regex::match_results early;
      all.match(subject, early);
    }
    all.match(subject, late);
    records = late.m_records.size();  // late holds the block the thread kept
  });
  worker.join();
  EXPECT_EQ(records, 50000u);
}

}  // namespace
