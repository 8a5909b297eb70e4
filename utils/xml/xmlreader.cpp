#include "utils/xml/xmlreader.h"

#include <cstring>
#include <cwchar>
#include <type_traits>
#include <utility>

#include "platform/text/debug.h"
#include "platform/text/utf8decode.h"
#include "utils/xml/detail/xmlreader_inline.h"
#include "utils/xml/detail/xmlutf8.h"

namespace pcutil {

// A byte-order mark before the document (U+FEFF, EF BB BF in UTF-8) is
// skipped, once: files written with one load as they were written.
CXmlReader::CXmlReader(const std::wstring &source) : _source(&source) {
  _wide.p = _wide.value = source.c_str() + (!source.empty() && source[0] == 0xFEFF);
  _wide.end = source.c_str() + source.size();
  ASSERT(_wide.p);
}

CXmlReader::CXmlReader(const char *utf8, size_t length, size_t window)
    : _isUtf8(true), _bytes(utf8), _bytesLeft(utf8 ? length : 0), _windowBytes(window < 4 ? 4 : window) {
  ASSERT(utf8 || length == 0);
  if (_bytesLeft >= 3 && std::memcmp(_bytes, "\xEF\xBB\xBF", 3) == 0) {
    _bytes += 3;
    _bytesLeft -= 3;
  }
  static const char kNothing = '\0';
  _utf8.p = _utf8.end = _utf8.value = &kNothing;
  Refill();
}

const char *CXmlReader::ResolveReferences(const char *value, const char *at, char quote) {
  // The values of one tag lie in the window and none grows with its
  // references written: room for the window holds them all.
  if (_resolvedRoom < _utf8.windowSize) {
    std::unique_ptr<char[]> more(new char[_utf8.windowSize + kUtf8PaddedRead]);
    if (_resolvedSize) std::memcpy(more.get(), _resolved.get(), _resolvedSize);
    _resolved = std::move(more);
    _resolvedRoom = _utf8.windowSize;
  }
  char *end = nullptr;
  const char *stop = xmlread::CopyWithReferences(value, at, _utf8.end, quote, _resolved.get() + _resolvedSize, end);
  if (!stop) return nullptr;
  std::memset(end, 0, kUtf8PaddedRead);  // the decoder reads beyond: nothing undefined there
  _resolvedSize = static_cast<size_t>(end - _resolved.get());
  return stop;
}

void CXmlReader::Refill() {
  // Room for at least half a window, or for as many bytes again as a node
  // that did not fit, so a long node is read again only a few times; the
  // window shrinks back once such a node is behind. Four bytes of room at
  // least, so a window cut back to a character's start still grows.
  Text<char> &t = _utf8;
  const size_t kept = static_cast<size_t>(t.end - t.p);
  size_t size = kept < _windowBytes / 2 ? _windowBytes : 2 * kept + 1;
  if (size < kept + 5) size = kept + 5;
  // No larger than the rest of the input needs (with its NUL): a small
  // document costs its own size.
  if (size > kept + _bytesLeft + 1) size = kept + _bytesLeft + 1;
  if (size != t.windowSize) {
    // The pieces of a node are decoded where they stand, by a decoder
    // that reads a little beyond them: the window has that much more.
    std::unique_ptr<char[]> window(new char[size + kUtf8PaddedRead]);
    std::memset(window.get() + size, 0, kUtf8PaddedRead);
    std::memcpy(window.get(), t.p, kept);
    t.window = std::move(window);
    t.windowSize = size;
  } else {
    std::memmove(t.window.get(), t.p, kept);
  }
  char *w = t.window.get();
  size_t taken = _bytesLeft < size - 1 - kept ? _bytesLeft : size - 1 - kept;
  if (taken) std::memcpy(w + kept, _bytes, taken);
  if (taken < _bytesLeft) {
    // The window never ends inside a character while more input follows:
    // the white space test beyond ASCII looks two bytes ahead of a lead.
    const unsigned char *b = reinterpret_cast<const unsigned char *>(w + kept);
    for (size_t back = 1; back <= 3 && back <= taken; ++back) {
      const unsigned lead = b[taken - back];
      if (lead < 0xC0) continue;
      const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (length > back) taken -= back;
      break;
    }
  }
  _bytes += taken;
  _bytesLeft -= taken;
  t.p = w;
  t.end = w + kept + taken;
  *const_cast<char *>(t.end) = '\0';
  SetValue(t.end, 0);
  // Read takes more before a node that begins in the window's last
  // sixteenth; never once the input is all taken (p never passes the end).
  const size_t margin = _windowBytes / 16;
  if (!_bytesLeft)
    t.refillAfter = t.end;
  else
    t.refillAfter = static_cast<size_t>(t.end - w) > margin ? t.end - margin : w;
}

void CXmlReader::Append(std::wstring &out, const char *text, size_t length) { xmlread::AppendUtf8(out, text, length); }

std::wstring CXmlReader::GetValue() const {
  std::wstring value;
  if (_isUtf8)
    Append(value, ValuePiece<char>());
  else
    Append(value, ValuePiece<wchar_t>());
  return value;
}

void CXmlReader::GetAttribute(int index, std::wstring &name, std::wstring &value) const {
  if (index < 0 || index >= GetAttributeCount()) return;
  auto copy = [&](const auto &a) {
    name.clear();
    Append(name, a.name, a.nameLength);
    value.clear();
    Append(value, AttributePiece(a));
  };
  if (_isUtf8)
    copy(_utf8.attributes[index]);
  else
    copy(_wide.attributes[index]);
}

std::wstring CXmlReader::GetAttribute(const wchar_t *name) const {
  if (name == nullptr) return std::wstring();
  const size_t length = wcslen(name);
  std::wstring value, decoded;
  auto find = [&](const auto &attributes) {
    for (const auto &a : attributes) {
      const wchar_t *n = nullptr;
      if constexpr (std::is_same_v<std::decay_t<decltype(*a.name)>, wchar_t>) {
        n = a.name;
        if (a.nameLength != length) continue;
      } else {
        decoded.clear();
        Append(decoded, a.name, a.nameLength);
        if (decoded.size() != length) continue;
        n = decoded.data();
      }
      if (wmemcmp(n, name, length) == 0) {
        Append(value, AttributePiece(a));
        return;
      }
    }
  };
  if (_isUtf8)
    find(_utf8.attributes);
  else
    find(_wide.attributes);
  return value;
}

// Every part of reading a node is inlined into this one function (flatten),
// so the position and the node's pieces stay in registers from one part of
// a tag to the next instead of passing through memory at every call: about
// a tenth of the time of a tree build.
[[gnu::flatten]] BOOL CXmlReader::Read() {
  NoNames none;
  return _isUtf8 ? ReadInline<char>(none) : ReadInline<wchar_t>(none);
}

}  // namespace pcutil
