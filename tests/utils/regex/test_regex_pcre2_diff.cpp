// Differential test: patterns generated from a seed over the constructs that
// this engine, PCRE2 and Perl treat alike, each matched over generated
// subjects; the first match with every group, and the list of all matches,
// must agree with PCRE2 or, where PCRE2 differs, with Perl (the tie-break:
// only a disagreement with both fails). PCRE2 runs its 32-bit interpreter
// (one code unit per character, as wchar_t here) without UTF, UCP or JIT,
// with LF as the only newline; this engine runs with EXPANDESCAPES so \n \t
// mean control characters in all three. Every case also runs recursively,
// iteratively and over a NUL-terminated pointer subject, and those must
// agree on every group. Where a group loop can repeat an empty body the
// engines end it by different rules, so such patterns compare the whole
// match only, or only where it begins (generator::agreement).
//
// The test always runs the fixed seed, and every seed listed in the
// environment variable TICKORA_REGEX_SEEDS ("7", "1,5,9" or "1-100"); a
// failure names its seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "perl_oracle.h"
#include "regex_run.h"

#ifdef TICKORA_HAVE_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>
#endif

namespace {

using regex_test::match_spans;
using regex_test::road;
using regex_test::span;
using regex_test::spans_text;

// Small deterministic generator: the same cases on every machine.
class generator {
 public:
  explicit generator(std::uint32_t seed) : m_rng(seed) {}

  unsigned pick(unsigned n) { return unsigned(m_rng() % n); }
  bool chance(unsigned percent) { return pick(100) < percent; }

  // The characters a pattern and its subjects use besides ASCII: none,
  // U+00E9 and U+00C9 (where this engine and PCRE2 classify as ASCII does,
  // and so does Perl on text of single bytes), or characters from U+0100 up
  // (which this engine classifies and folds as Perl's Unicode rules do,
  // while PCRE2 without UCP does neither).
  enum alphabet { ascii_only, latin1, wide };

  // How much of a match the three engines are bound to agree on.
  enum agreement {
    all_groups,
    // A group loop repeats a body that can match empty. This engine ends
    // such a loop after the second empty iteration in a row and counts
    // the first one; Perl and PCRE2 end it after the first and keep other
    // captures (each by its own rule), so only the whole match compares.
    whole_match,
    // Such a loop also has a maximum count, which the counted empty
    // iteration uses up: the loop can end elsewhere ("(?:\b|.){1,3}(?!^)"
    // over abc: this engine (0,2), PCRE2 (0,1), Perl (0,3)). The same ends
    // remain reachable in all three, only in another order, so where a
    // match begins still compares; the list of all matches does not.
    match_start
  };

  // A pattern; free_spacing makes it insert blanks and comments between
  // its items, as the x flag lets it.
  std::wstring pattern(bool free_spacing) {
    m_opened = 0;
    m_closed.clear();
    m_empty_capture.assign(1, false);
    m_agreement = all_groups;
    m_free_spacing = free_spacing;
    const unsigned k = pick(10);
    m_alphabet = k < 6 ? ascii_only : k < 8 ? latin1 : wide;
    return alternation(0).text;
  }
  agreement last_agreement() const { return m_agreement; }
  alphabet last_alphabet() const { return m_alphabet; }

  std::wstring subject() {
    static const wchar_t ascii[] = L"aabbcAB1 _-\n.\t";
    static const wchar_t latin[] = L"\u00e9\u00c9";
    static const wchar_t high[] = L"\u0100\u0101\u03a9\u03c9\u4e2d";
    std::wstring s;
    const unsigned len = pick(11);
    for (unsigned i = 0; i < len; ++i) {
      if (m_alphabet == latin1 && chance(30))
        s += latin[pick(2)];
      else if (m_alphabet == wide && chance(30))
        s += high[pick(5)];
      else
        s += ascii[pick(sizeof ascii / sizeof ascii[0] - 1)];
    }
    return s;
  }

 private:
  // Generated text, and whether it can match the empty text (where in
  // doubt: yes).
  struct piece {
    std::wstring text;
    bool can_be_empty;
  };

  struct count {
    std::wstring text;
    unsigned min, max;  // max 0: unbounded
  };

  piece alternation(unsigned depth) {
    piece p = sequence(depth);
    while (chance(depth == 0 ? 25 : 30)) {
      const piece next = sequence(depth);
      p.text += L"|" + next.text;
      p.can_be_empty = p.can_be_empty || next.can_be_empty;
    }
    return p;
  }

  piece sequence(unsigned depth) {
    piece p{L"", true};
    const unsigned n = 1 + pick(4);
    for (unsigned i = 0; i < n; ++i) {
      const piece next = item(depth);
      p.text += next.text;
      p.can_be_empty = p.can_be_empty && next.can_be_empty;
      if (m_free_spacing && chance(40)) p.text += blank();
    }
    return p;
  }

  // Free-spacing filler between items: blanks, a line break, a comment.
  std::wstring blank() {
    static const wchar_t *const forms[] = {L" ", L"  ", L"\n", L" # note\n", L"\t"};
    return forms[pick(5)];
  }

  // An atom that matches one character, with a quantifier.
  piece single(const std::wstring &atom) {
    const count q = quantifier();
    return {atom + q.text, q.min == 0};
  }

  piece item(unsigned depth) {
    static const wchar_t *const literals[] = {L"a", L"b", L"c", L"A", L"1", L"_", L"-", L" ", L"ab", L"ba"};
    static const wchar_t *const latin_literals[] = {L"\u00e9", L"\u00c9", L"a\u00e9"};
    static const wchar_t *const wide_literals[] = {L"\u0100", L"\u0101\u03c9", L"\u4e2d", L"\u03a9"};
    static const wchar_t *const quoted[] = {L"\\Qa.b\\E", L"\\Q*+\\E", L"\\Q(a\\E",
                                            L"\\Q[x]\\E", L"\\Q$\\E",  L"\\Qa|b\\E"};
    // Rarer items first: quoting, inline case switches, empty-bodied loops.
    switch (pick(20)) {
      case 0:
        return {quoted[pick(6)], false};
      case 1:
        // Perl 5.36 lets a switch in a branch of a conditional act beyond
        // the conditional ("B" =~ /(?i)(?(?=x)(?-i)z)b/ fails there).
        if (m_condition_branch) break;
        // Case folding from U+0100 up is where Perl would have to break
        // the tie, and Perl 5.36 errs there too often: ASCII and Latin-1 only.
        if (m_alphabet == wide) return {L"(?-i)", true};
        return {chance(50) ? L"(?i)" : L"(?-i)", true};
      case 2:
        if (depth < 2) return empty_body_loop();
        break;
      default:
        break;
    }
    static const wchar_t *const escapes[] = {L"\\.", L"\\-", L"\\*", L"\\(", L"\\x61", L"\\n",  L"\\t", L"\\d", L"\\w",
                                             L"\\s", L"\\D", L"\\W", L"\\S", L"\\e",   L"\\cA", L"\\0", L"\\_"};
    static const wchar_t *const classes[] = {L"[abc]",  L"[^a]",  L"[a-c]",       L"[\\d_]",
                                             L"[^\\s]", L"[A-Z]", L"[[:alpha:]]", L"[[:digit:]b]",
                                             L"[]a]",   L"[a-]",  L"[^-a\\n]",    L"[\\w.]"};
    static const wchar_t *const anchors[] = {L"^", L"$", L"\\A", L"\\z", L"\\Z", L"\\b", L"\\B"};
    // Fixed-width bodies: PCRE2 takes no other look-behind.
    static const wchar_t *const behind[] = {L"a", L"ab", L"[ab]", L"\\d", L" ", L"\\w\\w"};
    switch (pick(depth < 2 ? 12 : 7)) {
      case 0:
      case 1: {
        // Under free spacing a blank is skipped: the escaped form stays.
        std::wstring lit = literals[pick(10)];
        if (m_alphabet == latin1 && chance(30)) lit = latin_literals[pick(3)];
        (void)wide_literals;  // Perl 5.36 errs on too many of them in patterns: subjects only
        return single(m_free_spacing && lit == L" " ? std::wstring(L"\\ ") : lit);
      }
      case 2:
        return single(escapes[pick(17)]);
      case 3:
        return single(classes[pick(12)]);
      case 4:
        return single(L".");
      case 5:
        return {anchors[pick(7)], true};
      case 6: {
        // A back-reference to a group closed before it; the group around
        // it keeps a following digit out of its number.
        if (m_closed.empty()) return {L"a", false};
        const unsigned number = m_closed[pick(unsigned(m_closed.size()))];
        return repeated({L"(?:\\" + std::to_wstring(number) + L")", m_empty_capture[number]}, m_closed.size(), false);
      }
      case 7:
      case 8: {
        static const wchar_t *const opens[] = {L"(", L"(", L"(?:", L"(?i:", L"(?-i:", L"(?s:", L"(?>"};
        // No captures where the two engines keep different records:
        // inside negative look-arounds and inside conditions.
        const unsigned k = m_nocapture ? 2 + pick(5) : pick(7);
        const unsigned number = k < 2 ? open_group() : 0;
        const std::size_t inner = m_closed.size();
        const unsigned opened = m_opened;
        const bool condition_branch = m_condition_branch;
        m_condition_branch = false;
        piece g = alternation(depth + 1);
        m_condition_branch = condition_branch;
        g.text = opens[k] + g.text + L")";
        if (number) close_group(number, g.can_be_empty);
        return chance(30) ? repeated(g, inner, m_opened != opened) : g;
      }
      case 9: {
        const bool positive = chance(50);
        if (!positive) ++m_nocapture;
        std::wstring a = (positive ? L"(?=" : L"(?!") + lead() + L"(?:" + alternation(depth + 1).text + L"))";
        if (!positive) --m_nocapture;
        return {a, true};
      }
      case 10:
        return {std::wstring(chance(50) ? L"(?<=" : L"(?<!") + behind[pick(6)] + L")", true};
      default: {
        piece c;
        // Perl 5.36 also errs on repeated conditionals whose condition is
        // a look-ahead: only group conditions are repeated.
        const bool group_condition = !m_closed.empty() && chance(50);
        const std::size_t inner = m_closed.size();
        const unsigned opened = m_opened;
        if (group_condition)
          c.text = L"(?(" + std::to_wstring(m_closed[pick(unsigned(m_closed.size()))]) + L")";
        else {
          ++m_nocapture;
          c.text = std::wstring(chance(50) ? L"(?(?=" : L"(?(?!") + lead() + sequence(depth + 1).text + L")";
          --m_nocapture;
        }
        const bool condition_branch = m_condition_branch;
        m_condition_branch = true;
        const piece yes = sequence(depth + 1);
        c.text += yes.text;
        c.can_be_empty = true;  // without a second branch
        if (chance(70)) {
          const piece no = sequence(depth + 1);
          c.text += L"|" + no.text;
          c.can_be_empty = yes.can_be_empty || no.can_be_empty;
        }
        m_condition_branch = condition_branch;
        c.text += L")";
        return group_condition && chance(20) ? repeated(c, inner, m_opened != opened) : c;
      }
    }
    return {L"a", false};
  }

  unsigned open_group() {
    m_empty_capture.push_back(false);
    return ++m_opened;
  }
  void close_group(unsigned number, bool can_be_empty) {
    m_empty_capture[number] = can_be_empty;
    m_closed.push_back(number);
  }

  // A group, a back-reference or a conditional with a group quantifier;
  // nested_captures: capturing groups were opened inside the body.
  piece repeated(piece body, std::size_t inner, bool nested_captures) {
    const count q = group_quantifier();
    // From U+0100 up only Perl classifies as this engine does, and Perl
    // 5.36 loses the captures of a group inside a repeated group of fixed
    // width when a later iteration fails ("(([\w.]){2}){0,2}\." over
    // xy.A leaves group 2 unset; PCRE2 and this engine give (1,2)).
    if (nested_captures && m_alphabet == wide && m_agreement == all_groups) m_agreement = whole_match;
    return loop(std::move(body), q, inner);
  }

  // When the body can match empty and can run more than once, the
  // captures made inside it (the groups closed since `inner`) have no
  // value the three engines share: nothing after it refers to them.
  piece loop(piece body, const count &q, std::size_t inner) {
    if (body.can_be_empty && q.max != 1) {
      if (m_agreement == all_groups) m_agreement = whole_match;
      if (q.max != 0) m_agreement = match_start;
      m_closed.resize(inner);
    }
    return {body.text + q.text, body.can_be_empty || q.min == 0};
  }

  // The first atom of a look-ahead body: one that consumes, for Perl 5.36
  // answers wrongly for look-aheads whose body can match empty
  // ("x" =~ /(?=a?)./ fails there), and Perl breaks the ties.
  std::wstring lead() {
    static const wchar_t *const atoms[] = {L"a", L"b", L"[ab]", L".", L"\\w", L"\\s", L"-"};
    return atoms[pick(7)];
  }

  // A loop whose body can match empty, with a minimum of at most one
  // (above it the engine's rule for empty iterations is its own).
  piece empty_body_loop() {
    static const wchar_t *const bodies[] = {L"(a|)", L"(?:a?)", L"(b*)", L"(?:|ab)", L"(a?b?)", L"(?:\\d*)"};
    static const count loops[] = {{L"*", 0, 0}, {L"+", 1, 0},     {L"*?", 0, 0},  {L"+?", 1, 0},
                                  {L"?", 0, 1}, {L"{0,2}", 0, 2}, {L"{1,}", 1, 0}};
    std::wstring body = bodies[pick(6)];
    const std::size_t inner = m_closed.size();
    if (body[1] != L'?') {
      if (m_nocapture)
        body = L"(?:" + body.substr(1);
      else
        close_group(open_group(), true);
    }
    return loop({body, true}, loops[pick(7)], inner);
  }

  // Loops of groups stay short: nested unbounded loops over optional
  // bodies backtrack exponentially in any backtracking engine.
  count group_quantifier() {
    static const count forms[] = {{L"?", 0, 1},     {L"??", 0, 1},     {L"{2}", 2, 2},
                                  {L"{0,2}", 0, 2}, {L"{1,2}?", 1, 2}, {L"{1,3}", 1, 3}};
    return forms[pick(6)];
  }

  // A quantifier for a single atom (none half the time) and its minimum.
  count quantifier() {
    static const count simple[] = {{L"*", 0, 0},  {L"+", 1, 0},  {L"?", 0, 1},
                                   {L"*?", 0, 0}, {L"+?", 1, 0}, {L"??", 0, 1}};
    const unsigned k = pick(100);
    if (k < 55) return {L"", 1, 1};
    if (k < 85) return simple[pick(6)];
    // No maximum of 0: Perl 5.36 lets a character above 255 under /i
    // match once through "{0}".
    const unsigned n = pick(3), m = n + pick(3) + (n == 0 ? 1 : 0);
    std::wstring q = L"{" + std::to_wstring(n);
    switch (pick(3)) {
      case 0:
        if (n == 0) q += L",1";
        break;
      case 1:
        q += L",";
        break;
      default:
        q += L"," + std::to_wstring(m);
        break;
    }
    q += L"}";
    if (chance(30)) q += L"?";
    return {q, n, 1};
  }

  std::mt19937 m_rng;
  unsigned m_opened = 0;              // capturing groups opened so far
  std::vector<unsigned> m_closed;     // numbers of the groups closed so far that may be referred to
  std::vector<bool> m_empty_capture;  // by group number: the group can capture the empty text
  unsigned m_nocapture = 0;           // inside a body that must not capture
  bool m_condition_branch = false;    // directly in a branch of a conditional
  agreement m_agreement = all_groups;
  bool m_free_spacing = false;
  alphabet m_alphabet = ascii_only;
};

// Small patterns over a and b whose back-references may name any group:
// one closed before, the group around them, a later one or none at all.
// Groups are repeated at most once (? and ??), where the engines' rules for
// empty and repeated iterations cannot differ, so every group compares.
class backref_generator {
 public:
  explicit backref_generator(std::uint32_t seed) : m_rng(seed) {}

  std::wstring pattern() {
    m_groups = 0;
    return alternation(0);
  }
  std::wstring subject() {
    std::wstring s;
    for (unsigned n = pick(7); n > 0; --n) s += L"ab"[pick(2)];
    return s;
  }

 private:
  unsigned pick(unsigned n) { return unsigned(m_rng() % n); }

  std::wstring alternation(unsigned depth) {
    std::wstring text = sequence(depth);
    if (pick(4) == 0) text += L"|" + sequence(depth);
    return text;
  }
  std::wstring sequence(unsigned depth) {
    std::wstring text;
    for (unsigned n = 1 + pick(3); n > 0; --n) text += item(depth);
    return text;
  }
  std::wstring item(unsigned depth) {
    static const wchar_t *const atom_counts[] = {L"", L"", L"", L"?", L"*", L"+", L"{2}", L"*?"};
    static const wchar_t *const group_counts[] = {L"", L"", L"", L"?", L"??"};
    switch (pick(depth < 3 ? 7 : 4)) {
      case 0:
      case 1:
        return std::wstring(1, L"ab."[pick(3)]) + atom_counts[pick(8)];
      case 2:
      case 3:
        return L"\\" + std::to_wstring(1 + pick(3)) + atom_counts[pick(8)];
      default: {
        const bool capturing = pick(4) != 0;
        if (capturing) ++m_groups;
        return (capturing ? L"(" : L"(?:") + alternation(depth + 1) + L")" + group_counts[pick(5)];
      }
    }
  }

  std::mt19937 m_rng;
  unsigned m_groups = 0;
};

std::string printable(const std::wstring &s) {
  std::string out;
  for (wchar_t c : s) {
    if (c == L'\n') {
      out += "\\n";
    } else if (c == L'\t') {
      out += "\\t";
    } else if (c < 0x20 || c > 0x7e) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\x{%x}", unsigned(c));
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

#ifdef TICKORA_HAVE_PCRE2

// PCRE2's answer for one pattern over many subjects.
class pcre2_oracle {
 public:
  pcre2_oracle(const std::wstring &pattern, unsigned flags) {
    m_context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(m_context, PCRE2_NEWLINE_LF);
    std::u32string text(pattern.begin(), pattern.end());
    std::uint32_t options = 0;
    if (flags & regex::IGNORECASE) options |= PCRE2_CASELESS;
    if (flags & regex::LINEANCHORS) options |= PCRE2_MULTILINE;
    if (flags & regex::DOTALL) options |= PCRE2_DOTALL;
    if (flags & regex::FREESPACING) options |= PCRE2_EXTENDED;
    // Its start-up analysis is not what is under test, and PCRE2 10.42
    // errs in it: "(?=a)(?:x|)a" finds no match in "a1".
    options |= PCRE2_NO_START_OPTIMIZE;
    int error = 0;
    PCRE2_SIZE offset = 0;
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options, &error, &offset, m_context);
    if (m_code) m_data = pcre2_match_data_create_from_pattern(m_code, nullptr);
  }
  ~pcre2_oracle() {
    pcre2_match_data_free(m_data);
    pcre2_code_free(m_code);
    pcre2_compile_context_free(m_context);
  }
  pcre2_oracle(const pcre2_oracle &) = delete;
  pcre2_oracle &operator=(const pcre2_oracle &) = delete;

  bool ok() const { return m_code != nullptr; }

  // False when PCRE2 gave up (match limit): the case is not compared.
  bool match(const std::wstring &subject, match_spans &out) const {
    std::u32string text(subject.begin(), subject.end());
    const int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, m_data, nullptr);
    out.clear();
    if (rc == PCRE2_ERROR_NOMATCH) return true;
    if (rc < 0) return false;
    std::uint32_t groups = 0;
    pcre2_pattern_info(m_code, PCRE2_INFO_CAPTURECOUNT, &groups);
    const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(m_data);
    for (std::uint32_t i = 0; i <= groups; ++i) {
      span s;
      if (int(i) < rc && ov[2 * i] != PCRE2_UNSET) {
        s.begin = long(ov[2 * i]);
        s.end = long(ov[2 * i + 1]);
      }
      out.push_back(s);
    }
    return true;
  }

  // The whole matches of a global search: after an empty match the same
  // place is tried once more for a non-empty one, then the next place.
  // False when the list is not comparable.
  bool all_matches(const std::wstring &subject, std::vector<span> &out) const {
    std::u32string text(subject.begin(), subject.end());
    out.clear();
    PCRE2_SIZE start = 0;
    std::uint32_t options = 0;
    while (start <= text.size()) {
      const int rc =
          pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, options, m_data, nullptr);
      if (rc == PCRE2_ERROR_NOMATCH) {
        if (!options) return true;
        options = 0;
        ++start;
        continue;
      }
      if (rc < 0) return false;
      const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(m_data);
      out.push_back(span{long(ov[0]), long(ov[1])});
      options = ov[0] == ov[1] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
      start = ov[1];
    }
    return true;
  }

 private:
  pcre2_compile_context *m_context = nullptr;
  pcre2_code *m_code = nullptr;
  pcre2_match_data *m_data = nullptr;
};

std::vector<span> engine_all_matches(const std::wstring &pattern, unsigned flags, const std::wstring &subject) {
  const regex::rpattern pat(pattern, regex::pattern_flags(flags) | regex::ALLMATCHES | regex::KEEPWHOLEMATCHES,
                            regex::MODE_RECURSIVE);
  regex::match_results results;
  pat.match(subject, results, 0, std::wstring::npos);
  std::vector<span> out;
  for (const auto &r : results.m_records)
    out.push_back(span{long(r.first - subject.begin()), long(r.second - subject.begin())});
  return out;
}

// A disagreement with PCRE2, kept until Perl has been asked.
struct disagreement {
  std::uint32_t seed;
  std::wstring pattern;
  unsigned flags;
  std::wstring subject;
  bool global;                     // all matches, else the first match
  generator::agreement agreement;  // how much of the match compares
  bool unicode;                    // Perl applies its Unicode rules
  std::string road;
  match_spans engine;  // first match
  match_spans pcre2;
  std::vector<span> engine_all;
  std::vector<span> pcre2_all;
};

std::string perl_flags(unsigned flags, bool unicode) {
  std::string f = unicode ? "u" : "";
  if (flags & regex::IGNORECASE) f += 'i';
  if (flags & regex::LINEANCHORS) f += 'm';
  if (flags & regex::DOTALL) f += 's';
  if (flags & regex::FREESPACING) f += 'x';
  return f;
}

// The part of a first match that the three engines are bound to share.
match_spans comparable(const match_spans &m, generator::agreement a) {
  if (m.empty() || a == generator::all_groups) return m;
  if (a == generator::whole_match) return {m[0]};
  return {span{m[0].begin, m[0].begin}};
}

struct run_counts {
  unsigned compared = 0, matched = 0, global = 0, ties = 0;
};

// Runs one seed: every case that disagrees with PCRE2 goes to `ties`.
void run_seed(std::uint32_t seed, std::vector<disagreement> &ties, run_counts &counts) {
  generator gen(seed);
  const unsigned kPatterns = 4000, kSubjects = 8;
  const unsigned flag_bits[] = {regex::IGNORECASE, regex::LINEANCHORS, regex::DOTALL, regex::FREESPACING};
  for (unsigned n = 0; n < kPatterns; ++n) {
    unsigned flags = regex::EXPANDESCAPES;
    for (unsigned bit : flag_bits)
      if (gen.chance(bit == regex::FREESPACING ? 15 : 25)) flags |= bit;
    const std::wstring pattern = gen.pattern((flags & regex::FREESPACING) != 0);
    if (gen.last_alphabet() == generator::wide) flags &= ~unsigned(regex::IGNORECASE);
    const generator::agreement agreement = gen.last_agreement();
    const bool unicode = gen.last_alphabet() == generator::wide;
    const pcre2_oracle oracle(pattern, flags);
    if (!oracle.ok()) {
      ADD_FAILURE() << "seed " << seed << ": PCRE2 refused generated pattern '" << printable(pattern) << "'";
      continue;
    }
    for (unsigned k = 0; k < kSubjects; ++k) {
      std::wstring subject = gen.subject();
      // '^' under LINEANCHORS also holds after a final line feed here.
      if ((flags & regex::LINEANCHORS) && !subject.empty() && subject.back() == L'\n') subject += L'a';
      match_spans expected;
      if (!oracle.match(subject, expected)) continue;
      expected = comparable(expected, agreement);
      bool compiles = true;
      match_spans first_road;
      for (road r : regex_test::every_road) {
        match_spans got;
        try {
          got = regex_test::run_first_match(pattern, regex::pattern_flags(flags), subject, r);
          // The roads of this engine agree on every group, whatever the oracles share.
          if (r == road::string_recursive)
            first_road = got;
          else if (!(got == first_road))
            ADD_FAILURE() << "seed " << seed << ": pattern '" << printable(pattern) << "' flags " << flags
                          << " subject '" << printable(subject) << "': " << regex_test::road_name(r) << " gives "
                          << spans_text(got) << ", string/recursive " << spans_text(first_road);
        } catch (const regex::search_budget_exceeded &) {
          // Abandoned on its step budget, as PCRE2 on its match limit: not
          // compared, unless another road answered.
          if (r != road::string_recursive)
            ADD_FAILURE() << "seed " << seed << ": pattern '" << printable(pattern) << "' flags " << flags
                          << " subject '" << printable(subject) << "': " << regex_test::road_name(r)
                          << " spends its step budget where string/recursive answers";
          compiles = false;
          break;
        } catch (const std::exception &e) {
          ADD_FAILURE() << "seed " << seed << ": '" << printable(pattern) << "' fails: " << e.what();
          compiles = false;
          break;
        }
        got = comparable(got, agreement);
        if (!(got == expected)) {
          ties.push_back({seed,
                          pattern,
                          flags,
                          subject,
                          false,
                          agreement,
                          unicode,
                          regex_test::road_name(r),
                          got,
                          expected,
                          {},
                          {}});
          break;
        }
      }
      if (!compiles) break;
      std::vector<span> every;
      if (agreement != generator::match_start && oracle.all_matches(subject, every)) {
        ++counts.global;
        std::vector<span> got;
        try {
          got = engine_all_matches(pattern, flags, subject);
        } catch (const regex::search_budget_exceeded &) {
          continue;
        }
        if (got != every)
          ties.push_back({seed, pattern, flags, subject, true, agreement, unicode, "all matches", {}, {}, got, every});
      }
      ++counts.compared;
      if (!expected.empty()) ++counts.matched;
    }
  }
}

// The seeds of TICKORA_REGEX_SEEDS: numbers and ranges, comma-separated.
std::vector<std::uint32_t> seeds_from_environment() {
  std::vector<std::uint32_t> seeds;
  const char *text = std::getenv("TICKORA_REGEX_SEEDS");
  if (!text) return seeds;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    if (item.empty()) continue;
    const std::size_t dash = item.find('-');
    const unsigned long first = std::stoul(item.substr(0, dash));
    const unsigned long last = dash == std::string::npos ? first : std::stoul(item.substr(dash + 1));
    for (unsigned long s = first; s <= last; ++s) seeds.push_back(std::uint32_t(s));
  }
  return seeds;
}

TEST(RegexPcre2Diff, GeneratedPatternsAgree) {
  std::vector<std::uint32_t> seeds{20260101u};
  for (std::uint32_t s : seeds_from_environment()) seeds.push_back(s);
  std::vector<disagreement> ties;
  run_counts counts;
  for (std::uint32_t seed : seeds) run_seed(seed, ties, counts);

  // Perl breaks the ties, all in one run.
  std::vector<std::string> requests;
  for (const disagreement &d : ties)
    requests.push_back(d.global ? regex_test::global_request(d.pattern, d.subject, perl_flags(d.flags, d.unicode))
                                : regex_test::match_request(d.pattern, d.subject, perl_flags(d.flags, d.unicode)));
  const std::vector<std::string> answers =
      requests.empty() ? std::vector<std::string>{} : regex_test::ask_perl(requests);
  unsigned failures = 0;
  for (std::size_t i = 0; i < ties.size() && failures < 30; ++i) {
    const disagreement &d = ties[i];
    bool agrees_with_perl;
    if (regex_test::perl_refused(answers[i])) {
      agrees_with_perl = false;
    } else if (d.global) {
      agrees_with_perl = regex_test::perl_all_matches(answers[i]) == d.engine_all;
    } else {
      match_spans perl = regex_test::perl_spans(answers[i]);
      perl = comparable(perl, d.agreement);
      agrees_with_perl = perl == d.engine;
    }
    if (agrees_with_perl) continue;
    ++failures;
    ADD_FAILURE() << "seed " << d.seed << ": pattern '" << printable(d.pattern) << "' flags " << d.flags << " subject '"
                  << printable(d.subject) << "' on " << d.road << ": engine "
                  << spans_text(d.global ? d.engine_all : d.engine) << ", PCRE2 "
                  << spans_text(d.global ? d.pcre2_all : d.pcre2) << ", Perl " << answers[i];
  }
  std::printf("seeds %zu, cases %u (%u matched), all-matches lists %u, ties broken by Perl %zu\n", seeds.size(),
              counts.compared, counts.matched, counts.global, ties.size() - failures);
  RecordProperty("compared", int(counts.compared));
  RecordProperty("global", int(counts.global));
  // The generator must keep producing matches, or the comparison says little.
  EXPECT_GT(counts.matched, counts.compared / 5) << counts.compared << " cases compared";
}

// Random small patterns with back-references to earlier, enclosing and
// later groups: each compiles exactly where PCRE2 compiles it (a reference
// to a group that does not exist is an error in both), every road answers
// alike, and the answer is PCRE2's or, where PCRE2 differs, Perl's.
TEST(RegexPcre2Diff, BackReferencesToAnyGroup) {
  backref_generator gen(20261212u);
  const unsigned kPatterns = 3000, kSubjects = 6;
  std::vector<disagreement> ties;
  unsigned compiled = 0, matched = 0;
  for (unsigned n = 0; n < kPatterns; ++n) {
    const std::wstring pattern = gen.pattern();
    const pcre2_oracle oracle(pattern, regex::NOFLAGS);
    bool compiles = true;
    try {
      const regex::rpattern pat(pattern, regex::NOFLAGS, regex::MODE_RECURSIVE);
    } catch (const regex::bad_regexpr &) {
      compiles = false;
    }
    EXPECT_EQ(compiles, oracle.ok()) << "pattern '" << printable(pattern) << "'";
    if (!compiles || !oracle.ok()) continue;
    ++compiled;
    for (unsigned k = 0; k < kSubjects; ++k) {
      const std::wstring subject = gen.subject();
      match_spans expected;
      if (!oracle.match(subject, expected)) continue;
      match_spans first_road;
      for (road r : regex_test::every_road) {
        const match_spans got = regex_test::run_first_match(pattern, regex::NOFLAGS, subject, r);
        if (r == road::string_recursive) {
          first_road = got;
          if (!(got == expected)) {
            disagreement d{};
            d.pattern = pattern;
            d.subject = subject;
            d.engine = got;
            d.pcre2 = expected;
            ties.push_back(d);
          }
        } else {
          EXPECT_EQ(spans_text(got), spans_text(first_road))
              << "pattern '" << printable(pattern) << "' subject '" << printable(subject) << "' on "
              << regex_test::road_name(r);
        }
      }
      if (!first_road.empty()) ++matched;
    }
  }
  std::vector<std::string> requests;
  for (const disagreement &d : ties) requests.push_back(regex_test::match_request(d.pattern, d.subject, ""));
  const std::vector<std::string> answers =
      requests.empty() ? std::vector<std::string>{} : regex_test::ask_perl(requests);
  for (std::size_t i = 0; i < ties.size(); ++i)
    EXPECT_EQ(spans_text(ties[i].engine), spans_text(regex_test::perl_spans(answers[i])))
        << "pattern '" << printable(ties[i].pattern) << "' subject '" << printable(ties[i].subject) << "', PCRE2 "
        << spans_text(ties[i].pcre2);
  std::printf("back-reference patterns %u of %u compiled, %u matches, ties broken by Perl %zu\n", compiled, kPatterns,
              matched, ties.size());
  EXPECT_GT(compiled, kPatterns / 2);
  EXPECT_GT(matched, compiled);
}

#else

TEST(RegexPcre2Diff, GeneratedPatternsAgree) { GTEST_SKIP() << "PCRE2 32-bit library not found"; }
TEST(RegexPcre2Diff, BackReferencesToAnyGroup) { GTEST_SKIP() << "PCRE2 32-bit library not found"; }

#endif

}  // namespace
