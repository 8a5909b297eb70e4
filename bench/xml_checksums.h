// bench_xml's content checksums: every contender's result reduced to one
// number (names, attributes, trimmed texts, comments in document order), so
// that a contender holding other content stops the run.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <pugixml.hpp>
#include <string>

#include "platform/text/codepage.h"
#include "utils/xml/xml.h"

namespace benchxml {

// FNV-1a over code points, with a marker for each kind of content, so every
// library's result reduces to the same number when it holds the same content.

class Checksum {
 public:
  void Mark(uint32_t kind) { Add(0x110000u + kind); }
  void Add(uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      hash_ ^= (v >> (8 * i)) & 0xFF;
      hash_ *= 1099511628211ull;
    }
  }
  void Wide(const wchar_t *s, size_t n) {
    for (size_t i = 0; i < n; ++i) Add(static_cast<uint32_t>(s[i]));
  }
  void Wide(const wchar_t *s) { Wide(s, wcslen(s)); }
  void Utf8(const char *s, size_t n) {
    const std::wstring w = MultiByteToWide(CP_UTF8, s, n);
    Wide(w.data(), w.size());
  }
  void Utf8(const char *s) { Utf8(s, strlen(s)); }
  // Text trimmed of ASCII white space at both ends; nothing when empty.
  void Text(const std::string &s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return;
    const size_t e = s.find_last_not_of(" \t\r\n");
    Mark(kText);
    Utf8(s.data() + b, e + 1 - b);
  }
  uint64_t value() const { return hash_; }

  enum : uint32_t { kStart = 1, kAttrName, kAttrValue, kEnd, kText, kComment };

 private:
  uint64_t hash_ = 1469598103934665603ull;
};

// The checksum of a tree below its root (the root's content), of ours,
// pugixml's and libxml2's.
uint64_t ChecksumOurs(const pcutil::CXmlNode *root);
uint64_t ChecksumPugi(const pugi::xml_node root);
uint64_t ChecksumLibxml2(xmlNodePtr root);
// The same from our pull reader's nodes.
uint64_t ChecksumOursPull(pcutil::CXmlReader &reader);

}  // namespace benchxml
