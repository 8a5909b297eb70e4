// The reading of one node by CXmlReader, inline: the reader's Read and the
// tree loader (CXmlElement::ReadFrom) each compile it into their own loop,
// so a node's kind leads straight to what is done with it and the read
// position stays in registers. Only those two include this file.
//
// Every step is written once for the two kinds of text (Char): the wide
// text, and the UTF-8 bytes, in which the markup is ASCII and found as it
// is (detail/xmlutf8.h says why that reads what the decoded text holds).
#pragma once

#include <cstring>
#include <cwchar>
#include <string>

#include "utils/xml/detail/xmlpadding.h"
#include "utils/xml/detail/xmlutf8.h"
#include "utils/xml/xmlreader.h"

namespace pcutil {

namespace xmlread {

// The first character from `p` that is not white space to the reader.
// Runs between tags are short: one character at a time.
template <class Char>
inline const Char *SkipSpace(const Char *p) {
  while (const size_t n = SpaceAt(p)) p += n;  // not the NUL
  return p;
}

// ASCII white space to the reader (IsAsciiSpace), by a table.
struct AsciiSpaces {
  bool at[256];
};
inline constexpr AsciiSpaces kAsciiSpace = [] {
  AsciiSpaces spaces{};
  spaces.at[' '] = true;
  for (unsigned c = '\t'; c <= '\r'; ++c) spaces.at[c] = true;
  return spaces;
}();

// The first character from `p` that is not white space to the reader,
// where white space may run long: between nodes, where a line break and an
// indent stand. Sixteen bytes at a time over the reader's UTF-8 window,
// which stays readable kUtf8PaddedRead bytes beyond its NUL; white space
// beyond ASCII one character at a time.
inline const wchar_t *SkipSpaceRun(const wchar_t *p) { return SkipSpace(p); }
inline const char *SkipSpaceRun(const char *p) {
  const uint32_t c = Unit(*p);
  if (!IsAsciiSpace(c)) return LeadsWideSpace(c) ? SkipSpace(p) : p;  // a text's start
  // A line break and an indent mostly: their first bytes one at a time,
  // four to a step, where the run's end is a predicted branch. The NUL
  // stops the scan.
  auto ended = [](const char *q) { return LeadsWideSpace(Unit(*q)) ? SkipSpace(q) : q; };
  ++p;
  for (int step = 0; step < 3; ++step, p += 4) {
    if (!kAsciiSpace.at[Unit(p[0])]) return ended(p);
    if (!kAsciiSpace.at[Unit(p[1])]) return ended(p + 1);
    if (!kAsciiSpace.at[Unit(p[2])]) return ended(p + 2);
    if (!kAsciiSpace.at[Unit(p[3])]) return ended(p + 3);
  }
#ifdef __SSE2__
  static_assert(xmlpad::kBlockRead <= xmlpad::kWindowRoom, "sixteen bytes from a position at or before the NUL");
  const __m128i nine = _mm_set1_epi8(9), four = _mm_set1_epi8(4), blank = _mm_set1_epi8(' ');
  for (;;) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i d = _mm_sub_epi8(v, nine);  // tab to CR: 0 to 4
    const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(_mm_min_epu8(d, four), d));
    if (const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(space)) & 0xFFFFu) {
      p += __builtin_ctz(other);
      break;
    }
    p += 16;
  }
  if (!LeadsWideSpace(Unit(*p))) return p;
#endif
  return SkipSpace(p);
}

// The bytes plain inside a name: printable ASCII other than '/', '=' and
// '>', which never end one. A table, so a byte is told by one load.
struct PlainBytes {
  bool at[256];
};
inline constexpr PlainBytes kPlainInName = [] {
  PlainBytes plain{};
  for (unsigned c = '!'; c <= '~'; ++c) plain.at[c] = c != '/' && c != '=' && c != '>';
  return plain;
}();

// SkipSpace out of the reading's loop, for the white space that rarely
// stands inside a tag (before an attribute's '=').
template <class Char>
[[gnu::noinline]] const Char *SkipSpaceBefore(const Char *p) {
  return SkipSpace(p);
}

// Within a tag: one blank at `p` and, after it, a character plain inside a
// name: the common start of the next attribute. Anything else goes the
// longer way, which reads the same.
template <class Char>
inline bool BlankBeforeName(const Char *p) {
  if (*p != ' ') return false;
  const uint32_t c = Unit(p[1]);  // at most the NUL
  if constexpr (sizeof(Char) == 1) return kPlainInName.at[c];
  return c - uint32_t{'!'} <= uint32_t{'~' - '!'} && c != '>' && c != '/';
}

// Where a name ends: the one rule for the reader's scans of element and
// attribute names and for the loader's recognition of names it knows
// (CXmlElement::KnownNames). Every name ends at the NUL and at white
// space; a start tag's name also at '>' and at "/>", an attribute's (or a
// declaration's) at '='. No character from '!' to U+00FF but '/', '=' and
// '>' ever ends one.
enum class NameOf { kElement, kAttribute };
template <NameOf kind, class Char>
inline bool EndsName(const Char *p) {
  const uint32_t c = Unit(*p);
  if constexpr (sizeof(Char) == 1) {
    if (kPlainInName.at[c]) return false;  // the common case
  } else if (c > ' ' && c < kPlain<Char> && c != '>' && c != '/' && c != '=') {
    return false;
  }
  if (c == (kind == NameOf::kElement ? '>' : '=')) return true;  // the common end
  if (c == 0 || SpaceAt(p)) return true;
  if constexpr (kind == NameOf::kElement) return c == '/' && p[1] == '>';
  return false;
}
// The first unit from `p` on that is not plain inside a name: printable
// ASCII other than '>', '/' and '=', which never ends one (EndsName's
// common case). Over a UTF-8 window sixteen bytes at a time, with no test
// of the end: the window's NUL stops the scan, and the window is readable
// kUtf8PaddedRead bytes beyond it. Out of line: only names the loader does
// not recognise come here, and inlined it costs the loader's loop more on
// large documents than the call costs on small ones.
inline const wchar_t *SkipPlainInName(const wchar_t *p) { return p; }
[[gnu::noinline]] inline const char *SkipPlainInName(const char *p) {
#ifdef __SSE2__
  static_assert(xmlpad::kBlockRead <= xmlpad::kWindowRoom, "sixteen bytes from a position at or before the NUL");
  const __m128i blank = _mm_set1_epi8(' '), gt = _mm_set1_epi8('>'), slash = _mm_set1_epi8('/'),
                eq = _mm_set1_epi8('=');
  for (;; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Compared as signed bytes: those beyond ASCII are negative, below ' '.
    const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, slash)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, eq), _mm_cmpgt_epi8(blank, v)));
    const __m128i plain = _mm_andnot_si128(ends, _mm_cmpgt_epi8(v, blank));
    if (const unsigned stop = ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFFu)
      return p + __builtin_ctz(stop);
  }
#else
  return p;
#endif
}

// The end of a name of `kind` from `p`: plain units skipped at once, the
// others tested one by one.
template <NameOf kind, class Char>
inline const Char *ScanName(const Char *p) {
  for (;; ++p) {
    p = SkipPlainInName(p);
    if (EndsName<kind>(p)) return p;
  }
}

// The end of a start tag's name from `p`.
template <class Char>
inline const Char *NameEnd(const Char *p) {
  return ScanName<NameOf::kElement>(p);
}

// The markup the reader compares (case-blind), written for either kind of
// text. In UTF-8 the markup as written is compared inline first: the
// reader's window is readable beyond its end.
inline bool StartsWith(const char *p, const char *tag, const wchar_t *) {
  return std::memcmp(p, tag, std::strlen(tag)) == 0 || XmlStartsWith(p, tag, true);
}
inline bool StartsWith(const wchar_t *p, const char *, const wchar_t *tag) { return XmlStartsWith(p, tag, true); }

}  // namespace xmlread

template <class Char>
inline void CXmlReader::Fail(int code) {
  _error = code;
  In<Char>().attributes.clear();
  SetValue(In<Char>().end, 0);
  throw CXmlException(code);
}

// Reads the next node, taking more of a UTF-8 input when the window ends
// inside it; Read is this.
template <class Char, class Names>
inline BOOL CXmlReader::ReadInline(Names &names) {
  if (_error) throw CXmlException(_error);
  const Char *at = In<Char>().p;
  return ReadNext<Char>(names, at);
}

template <class Char, class Names>
inline BOOL CXmlReader::ReadNext(Names &names, const Char *&at) {
  Text<Char> &t = In<Char>();
  if constexpr (sizeof(Char) == 1) {
    if (at > t.refillAfter) {
      Refill();
      at = t.p;
    }
  }
  for (;;) {
    try {
      const BOOL read = ReadNode<Char>(names, at);
      if (read != kMoreInput) return read;
    } catch (const WindowEnd &) {
    }
    if constexpr (sizeof(Char) == 1) {
      t.p = at;  // the node's start
      Refill();
      at = t.p;
    }
  }
}

// Each step below takes the position as `p` and keeps it in a register
// for the whole node, storing it in t.p only once the node is read, and
// returns it to the caller's `at` too: the loader's position then stays in
// a register from one node to the next rather than going through memory.
// A node that runs into the window's end is read again from its start
// (ReadNext), and one that fails leaves the reader failed.
template <class Char, class Names>
inline BOOL CXmlReader::ReadNode(Names &names, const Char *&at) {
  Text<Char> &t = In<Char>();
  if constexpr (Names::kListsAttributes) t.attributes.clear();
  const Char *p = at;
  // The position after a node read, or null for one that needs more input.
  auto read = [&at](const Char *next) {
    if (!next) return kMoreInput;
    at = next;
    return TRUE;
  };
  if (*p != '<') p = xmlread::SkipSpaceRun(p);  // nodes often follow each other directly
  if (*p == 0) {
    Ended(p);
    t.p = at = p;
    SetValue(p, 0);  // every node below sets its own value
    return FALSE;
  }
  if (*p != '<') return read(ReadText<Char>(p));
  // Only these second characters can begin a declaration, a section, a
  // comment or an end tag; anything else (or such a start that is none of
  // them) opens a start tag. All three lie below 'A', where names rarely
  // start, so a start tag is told by one test.
  if (xmlread::Unit(p[1]) < 'A') {
    if (p[1] == '/') return read(ReadEndTag<Char>(p, names));
    if (p[1] == '?' && xmlread::StartsWith(p, "<?xml", L"<?xml")) return read(ReadDeclaration<Char>(p));
    if (p[1] == '!') {
      // A comment first, as they come more often; "<!--" holds no letter,
      // so it is compared as written (p[3] is read only after a '-').
      if (p[2] == '-' && p[3] == '-')
        return read(ReadDelimited<Char>(p + 4, "-->", XML_NODE_COMMENT, XML_ERROR_PARSE_COMMENT));
      if (xmlread::StartsWith(p, "<![CDATA[", L"<![CDATA["))
        return read(ReadDelimited<Char>(p + 9, "]]>", XML_NODE_CDATA, XML_ERROR_PARSE_CDATA));
    }
  }
  return read(ReadStartTag<Char>(p, names));
}

// Text runs to the next '<' with references decoded. Its end is trimmed of
// the blanks and line breaks written there; one that a reference produced
// is content and stays (so "&#x20;" keeps a blank a writer had to protect).
template <class Char>
inline const Char *CXmlReader::ReadText(const Char *p) {
  // Most texts hold no reference and are found at once; one with a
  // reference (or the end of the text) goes to the scanner.
  Text<Char> &t = In<Char>();
  XmlScanOf<Char> scan;
  const Char *end = xmlread::FindFirstInText(p, t.end, Char('<'), Char('&'));
  if constexpr (sizeof(Char) == 1) {
    // In UTF-8 the references are written over themselves in the window
    // (the reader's own copy), so the text stays where it is. The end is
    // trimmed first: a reference ends with ';', and a blank it makes stays.
    if (*end == '&') {
      char *const text = t.window.get() + (p - t.window.get()), *last = nullptr;
      if (const char *stop = xmlread::WriteReferences(text + (end - p), t.end, last)) {
        SetValue(p, static_cast<size_t>(last - text));
        t.p = stop;
        _nodeType = XML_NODE_TEXT;
        return stop;
      }
    }
  }
  if (*end != '<') {
    _value.clear();
    end = XmlScanUntil(p, t.end, Char('<'), true, _value, scan);
  }
  if (end == nullptr) {
    if (AtWindowEnd(scan.ended)) return nullptr;
    Fail<Char>(XML_ERROR_PARSE_TEXT);
  }
  if (scan.decoded) {
    size_t length = _value.size();
    while (length > scan.literalFrom && xmlread::Trimmed(_value[length - 1])) --length;
    SetValue(static_cast<const Char *>(nullptr), length);
  } else {
    const Char *last = end;
    static_assert(xmlpad::kTrimRead == 1, "the byte before the end, never before the text");
    while (last > p && xmlread::Trimmed(last[-1])) --last;
    SetValue(p, static_cast<size_t>(last - p));
  }
  t.p = end;
  _nodeType = XML_NODE_TEXT;
  return end;
}

template <class Char>
inline const Char *CXmlReader::ReadDeclaration(const Char *p) {
  ForgetDecoded();
  p += 5;  // "<?xml"
  for (;;) {
    p = xmlread::SkipSpace(p);
    if (*p == 0) {
      Ended(p);
      Fail<Char>(XML_ERROR_PARSE_DECLARATION);
    }
    if (p[0] == '?' && p[1] == '>') {
      p += 2;
      In<Char>().p = p;
      SetValue(p, 0);
      _nodeType = XML_NODE_DECLARATION;
      return p;
    }
    NoNames none;
    p = ReadAttribute<Char>(p, XML_ERROR_PARSE_DECLARATION, none);
  }
}

template <class Char>
inline const Char *CXmlReader::ReadDelimited(const Char *begin, const char *closer, int kind, int error) {
  // The first closer: its first character found four at a time up to the
  // text's end, then the rest compared (never beyond the NUL).
  Text<Char> &t = In<Char>();
  const size_t length = std::strlen(closer);
  const Char *end = begin;
  for (;; ++end) {
    end = xmlread::FindFirst(end, t.end, Char(closer[0]), Char(closer[0]));
    if (*end == 0) {
      if (AtWindowEnd(end)) return nullptr;
      Fail<Char>(error);
    }
    size_t i = 1;
    while (i < length && end[i] == Char(closer[i])) ++i;  // stops at the NUL
    if (i == length) break;
  }
  SetValue(begin, static_cast<size_t>(end - begin));
  t.p = end + length;
  _nodeType = kind;
  return end + length;
}

template <class Char, class Names>
inline const Char *CXmlReader::ReadEndTag(const Char *p, Names &names) {
  Text<Char> &t = In<Char>();
  const Char *begin = p + 2;
  const Char *end = names.EndName(begin, t.end);
  if (end == nullptr) {
    end = begin;
    while (*end != '>' && *end != 0) ++end;  // names are short
    if (*end == 0) {
      Ended(end);
      Fail<Char>(XML_ERROR_PARSE_ELEMENT);
    }
  }
  SetValue(begin, static_cast<size_t>(end - begin));
  t.p = end + 1;
  _nodeType = XML_NODE_END_ELEMENT;
  return end + 1;
}

template <class Char, class Names>
inline const Char *CXmlReader::ReadStartTag(const Char *p, Names &names) {
  Text<Char> &t = In<Char>();
  ForgetDecoded();
  names.BeginTag();
  const Char *const name = ++p;
  if (const Char *known = names.StartName(p, t.end)) {
    p = known;
  } else {
    p = xmlread::NameEnd(p);
    Ended(p);
    if (*p == 0 || p == name) Fail<Char>(XML_ERROR_PARSE_ELEMENT);
  }
  const Char *const nameEnd = p;
  for (;;) {
    // Most attributes follow one blank, and start with a character that
    // neither ends the tag nor is white space.
    if (*p != '>') {  // most tags end right after a name or value
      if (xmlread::BlankBeforeName(p)) {
        p = ReadAttribute<Char>(p + 1, XML_ERROR_PARSE_ELEMENT, names);
        continue;
      }
      if (p[0] == '/' && p[1] == '>') {  // an empty element's end, right after a name or value
        p += 2;
        _nodeType = XML_NODE_EMPTY_ELEMENT;
        break;
      }
      p = xmlread::SkipSpace(p);
    }
    if (*p == 0) {
      Ended(p);
      Fail<Char>(XML_ERROR_PARSE_ELEMENT);
    }
    if (*p == '>') {
      ++p;
      _nodeType = XML_NODE_START_ELEMENT;
      break;
    }
    if (p[0] == '/' && p[1] == '>') {
      p += 2;
      _nodeType = XML_NODE_EMPTY_ELEMENT;
      break;
    }
    p = ReadAttribute<Char>(p, XML_ERROR_PARSE_ELEMENT, names);
  }
  t.p = p;
  SetValue(name, static_cast<size_t>(nameEnd - name));
  return p;
}

template <class Char>
CXmlReader::ValueEnd<Char> CXmlReader::ReadReferences(const Char *value, const Char *at, Char quote, int error) {
  _valuesHeld = true;
  if constexpr (sizeof(Char) == 1) {
    if (*at == '&') {
      const size_t from = _resolvedSize;  // written behind the tag's other such values
      if (const char *stop = ResolveReferences(value, at, quote)) {
        _valueOffset = from | kResolved;
        return {stop, _resolvedSize - from};
      }
    }
  }
  const size_t offset = _decoded.size();
  XmlScanOf<Char> scan;
  const Char *p = XmlScanUntil(value, In<Char>().end, quote, true, _decoded, scan);
  if (p == nullptr) {
    Ended(scan.ended);
    Fail<Char>(error);
  }
  _valueOffset = offset;
  return {p, _decoded.size() - offset};
}

template <class Char, class Names>
inline const Char *CXmlReader::ReadAttribute(const Char *const at, int error, Names &names) {
  // A name right up to '=' is the common case; anything else (white space
  // after the name, no '=') goes through the scanner.
  const Char *const limit = In<Char>().end;
  const wchar_t *known = nullptr;
  const Char *p = names.AttributeName(at, limit, known);
  const Char *nameEnd = p;
  if (p == nullptr) {
    p = xmlread::ScanName<xmlread::NameOf::kAttribute>(at);
    nameEnd = p;
    if (*p != '=') {  // white space before '=', or no '='
      p = xmlread::SkipSpaceBefore(p);
      if (*p != '=') {
        Ended(p);
        Fail<Char>(error);
      }
    }
  }
  Attribute<Char> a{at, static_cast<size_t>(nameEnd - at), nullptr, 0, 0, known};
  ++p;
  if (*p != '"' && *p != '\'') p = xmlread::SkipSpace(p);  // the value mostly follows '=' at once
  const Char quote = *p;
  if (quote != '\'' && quote != '"') {
    Ended(p);
    Fail<Char>(error);
  }
  // A value without references stays where it is; one with a reference
  // (or the end of the text) goes to the scanner.
  const Char *value = p + 1;
  p = xmlread::FindValueEnd(value, limit, quote);
  if (*p == quote) {
    a.value = value;
    a.valueLength = static_cast<size_t>(p - value);
  } else {
    const ValueEnd<Char> end = ReadReferences(value, p, quote, error);
    a.offset = _valueOffset;
    a.valueLength = end.length;
    p = end.quote;
  }
  names.TakeAttribute(*this, a);
  return p + 1;
}

}  // namespace pcutil
