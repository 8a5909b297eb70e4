/*
 * Turns a sequence of writer calls into XML markup. CXmlWriter tracks a state and a stack of open
 * element names, closing a pending start tag with ">" when content follows, and sends every piece
 * of text through Emit. CXmlTextWriter's Emit appends to a caller's string; CXmlFileWriter's Emit
 * encodes to UTF-16LE or UTF-8 in a file that Open creates with a byte-order mark. A start element
 * refused for a bad name makes `_refused` count nesting, so that its matching end calls are
 * swallowed rather than closing a real element.
 */
#include "utils/xml/xmlwriter.h"

#include <cwchar>

#include "platform/system/atlfile.h"
#include "platform/text/codepage.h"
#include "platform/text/debug.h"
#include "utils/base/autobuffer.h"
#include "utils/xml/xmlentity.h"

namespace pcutil {

namespace {

// A null pointer becomes an empty string, so a null version or encoding writes an empty attribute
// value.
std::wstring Wide(const wchar_t *p) { return p ? std::wstring(p) : std::wstring(); }

// Null counts as zero characters, matching the empty text the overloads substitute for it.
size_t Length(const wchar_t *p) { return p ? wcslen(p) : 0; }

// Writes the character as a hexadecimal reference with at least two digits, most significant
// first.
void AppendReference(wchar_t c, std::wstring &out) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  wchar_t digits[8];
  int n = 0;
  // Digits are collected lowest first; for a tab (9) the loop stores '9' and then, because n < 2,
  // a '0', so the output is "&#x09;" and a space gives "&#x20;".
  for (uint32_t v = static_cast<uint32_t>(c); n < 2 || v; v >>= 4) digits[n++] = kHex[v & 0xF];
  out += L"&#x";
  while (n) out.push_back(digits[--n]);
  out.push_back(L';');
}

// Text content, escaped. Its first character is written as a reference when
// the reader would skip it as white space, and its last when the reader
// would trim it, so the text reads back whole.
void EscapeContent(const wchar_t *text, size_t length, std::wstring &out) {
  // Empty text writes nothing at all.
  if (length == 0) return;
  size_t begin = 0, end = length;
  if (XmlIsSpace(text[0])) {
    AppendReference(text[0], out);
    begin = 1;
  }
  const wchar_t last = text[length - 1];
  // `end > begin` keeps a one-character text already written as a reference from being written
  // twice: " " gives one "&#x20;".
  const bool protectLast = end > begin && (last == L' ' || last == L'\t' || last == L'\r' || last == L'\n');
  if (protectLast) --end;
  if (end > begin) XmlEscape(std::wstring(text + begin, end - begin), out);
  if (protectLast) AppendReference(last, out);
}

}  // namespace

// The writer rules: a call made in a state that does not admit it writes
// nothing but still moves to the state it leads to, so the caller's later
// calls keep their meaning. Text, CDATA and child elements are admitted in
// any order inside an open element (mixed content), so a tree read from a
// document is written back whole and well-formed.

void CXmlWriter::NameStack::Push(const wchar_t *name, size_t length) {
  // All names share one string, back to back; `starts_` keeps each one's offset, so Pop truncates
  // to the last offset.
  starts_.push_back(names_.size());
  names_.append(name, length);
}

void CXmlWriter::NameStack::Pop() {
  names_.resize(starts_.back());
  starts_.pop_back();
}

// Needs a non-empty stack; WriteEndElement checks before calling it.
const wchar_t *CXmlWriter::NameStack::Back(size_t &length) const {
  length = names_.size() - starts_.back();
  return names_.data() + starts_.back();
}

void CXmlWriter::NameStack::clear() {
  names_.clear();
  starts_.clear();
}

void CXmlWriter::WriteStartDocument(const std::wstring &version, const std::wstring &encoding) {
  // Writes nothing while a refusal is pending; the version and encoding are emitted unescaped.
  if (_refused) return;
  ASSERT(_state == XML_WRITER_STATE_DOCUMENT);
  EmitText(L"<?xml version=\"");
  EmitText(version);
  EmitText(L"\" encoding=\"");
  EmitText(encoding);
  EmitText(L"\"?>");
  _state = XML_WRITER_STATE_CONTENT;
}

void CXmlWriter::WriteStartDocument(const wchar_t *version, const wchar_t *encoding) {
  WriteStartDocument(Wide(version), Wide(encoding));
}

void CXmlWriter::StartElement(const wchar_t *name, size_t length) {
  // Each nested start made under a refusal deepens the count, so its own WriteEndElement only
  // decrements it.
  if (_refused) {
    ++_refused;
    return;
  }
  if (!XmlIsName(name, length)) {
    ASSERT(!"an element name must be a well-formed XML name");
    // Set to 1 so the refused element's own end call is swallowed too.
    _refused = 1;
    return;
  }
  // After text the element is mixed content of the open element.
  if (_state == XML_WRITER_STATE_ELEMENT_START) EmitText(L">");
  EmitText(L"<");
  Emit(name, length);
  // The name is kept for the end tag; ELEMENT_START leaves the tag open for attributes.
  _elementStack.Push(name, length);
  _state = XML_WRITER_STATE_ELEMENT_START;
}

void CXmlWriter::WriteStartElement(const std::wstring &name) { StartElement(name.data(), name.size()); }

void CXmlWriter::WriteStartElement(const wchar_t *name) { StartElement(name ? name : L"", Length(name)); }

void CXmlWriter::WriteEndElement() {
  if (_refused) {
    --_refused;
    return;
  }
  ASSERT(_elementStack.size());
  if (_elementStack.empty()) return;
  // Nothing was written since the start tag, so the element closes itself.
  if (_state == XML_WRITER_STATE_ELEMENT_START) {
    EmitText(L" />");
  } else {
    size_t length;
    const wchar_t *name = _elementStack.Back(length);
    EmitText(L"</");
    Emit(name, length);
    EmitText(L">");
  }
  _elementStack.Pop();
  _state = XML_WRITER_STATE_CONTENT;
}

// Closes a pending start tag; at top level, with no element open, it returns false and the caller
// drops its content.
bool CXmlWriter::BeginContent() {
  if (_state == XML_WRITER_STATE_ELEMENT_START) {
    EmitText(L">");
    return true;
  }
  return !_elementStack.empty();
}

void CXmlWriter::Text(const wchar_t *text, size_t length) {
  if (_refused) return;
  if (BeginContent()) {
    std::wstring escaped;
    EscapeContent(text, length, escaped);
    EmitText(escaped);
  } else {
    ASSERT(!"text outside an element");
  }
  // The state still moves to TEXT when the text was dropped, as the writer rules require.
  _state = XML_WRITER_STATE_TEXT;
}

void CXmlWriter::WriteString(const std::wstring &text) { Text(text.data(), text.size()); }

void CXmlWriter::WriteString(const wchar_t *text) { Text(text ? text : L"", Length(text)); }

void CXmlWriter::ElementString(const wchar_t *name, size_t nameLength, const wchar_t *text, size_t textLength) {
  if (_refused) return;
  // A bad name writes nothing here but does not set `_refused`, as there is no end call to match.
  if (!XmlIsName(name, nameLength)) {
    ASSERT(!"an element name must be a well-formed XML name");
    return;
  }
  if (_state == XML_WRITER_STATE_ELEMENT_START) EmitText(L">");
  EmitText(L"<");
  Emit(name, nameLength);
  // The ">" of the start tag, the escaped text and "</" are emitted in one call.
  std::wstring content(L">");
  EscapeContent(text, textLength, content);
  content += L"</";
  EmitText(content);
  Emit(name, nameLength);
  EmitText(L">");
  // The element is complete, so the stack is left unchanged and the state is CONTENT.
  _state = XML_WRITER_STATE_CONTENT;
}

void CXmlWriter::WriteElementString(const wchar_t *name, const wchar_t *text) {
  ElementString(name ? name : L"", Length(name), text ? text : L"", Length(text));
}

void CXmlWriter::WriteElementString(const std::wstring &name, const std::wstring &text) {
  ElementString(name.data(), name.size(), text.data(), text.size());
}

void CXmlWriter::Attribute(const wchar_t *name, size_t nameLength, const wchar_t *value, size_t valueLength) {
  if (_refused) return;
  if (!XmlIsName(name, nameLength)) {
    ASSERT(!"an attribute name must be a well-formed XML name");
    return;
  }
  ASSERT(_state == XML_WRITER_STATE_ELEMENT_START);
  EmitText(L" ");
  Emit(name, nameLength);
  // The value is escaped with XmlEscape and placed between double quotes.
  std::wstring quoted(L"=\"");
  XmlEscape(std::wstring(value, valueLength), quoted);
  quoted.push_back(L'"');
  EmitText(quoted);
}

void CXmlWriter::WriteAttributeString(const wchar_t *name, const wchar_t *value) {
  Attribute(name ? name : L"", Length(name), value ? value : L"", Length(value));
}

void CXmlWriter::WriteAttributeString(const std::wstring &name, const std::wstring &value) {
  Attribute(name.data(), name.size(), value.data(), value.size());
}

// The text is emitted unescaped; only a pending start tag is closed first.
void CXmlWriter::WriteRaw(const wchar_t *text) {
  if (_refused) return;
  if (_state == XML_WRITER_STATE_ELEMENT_START) EmitText(L">");
  if (text) Emit(text, wcslen(text));
  _state = XML_WRITER_STATE_TEXT;
}

// A section cannot hold "]]>", so each one ends the section after its "]]"
// and a new section begins with its ">".
void CXmlWriter::CDataSection(const wchar_t *text, size_t length) {
  if (_refused) return;
  if (BeginContent()) {
    EmitText(L"<![CDATA[");
    size_t from = 0;
    // For "a]]>b" a match is found at i = 1: "a]]" is emitted, the section ends and a new one
    // begins, and from = 3 leaves ">b", giving "<![CDATA[a]]]]><![CDATA[>b]]>".
    for (size_t i = 0; i + 2 < length; ++i) {
      if (text[i] == L']' && text[i + 1] == L']' && text[i + 2] == L'>') {
        Emit(text + from, i + 2 - from);
        EmitText(L"]]><![CDATA[");
        from = i + 2;
      }
    }
    Emit(text + from, length - from);
    EmitText(L"]]>");
  } else {
    ASSERT(!"CDATA outside an element");
  }
  _state = XML_WRITER_STATE_TEXT;
}

// Only a pointer to `output` is kept, so the string must outlive the writer.
CXmlTextWriter::CXmlTextWriter(std::wstring &output) : _output(&output) {}

void CXmlTextWriter::Emit(const wchar_t *text, size_t length) { _output->append(text, length); }

void CXmlTextWriter::WriteCData(const std::wstring &text) { CDataSection(text.data(), text.size()); }

void CXmlTextWriter::WriteCData(const CString &text) { CDataSection(text.str().data(), text.str().size()); }

void CXmlTextWriter::WriteElementCData(const wchar_t *name, const CString &text) {
  WriteStartElement(name);
  WriteCData(text);
  WriteEndElement();
}

struct CXmlFileWriter::Output {
  CAtlFile file;
  CAutoBuffer buffer;  // UTF-8 conversion buffer; only grows
};

CXmlFileWriter::CXmlFileWriter() = default;
CXmlFileWriter::~CXmlFileWriter() = default;

HRESULT CXmlFileWriter::Open(const wchar_t *path, int encoding) {
  ASSERT(encoding != XML_ENCODING_UNKNOWN);
  // An unsupported encoding closes any open file and leaves `_encoding` unchanged.
  if (encoding != XML_ENCODING_UTF16 && encoding != XML_ENCODING_UTF8) {
    if (_output) _output->file.Close();
    return E_INVALIDARG;
  }
  _encoding = encoding;
  // The Output is created once and reused by later Open calls, keeping its grown buffer.
  if (!_output) _output = std::make_unique<Output>();
  const HRESULT hr = _output->file.Create(path, GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (FAILED(hr)) return hr;
  static const BYTE kUtf16Bom[] = {0xFF, 0xFE};
  static const BYTE kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
  // State and stack are reset only once the file exists; the result of writing the byte-order mark
  // is what Open returns.
  _state = XML_WRITER_STATE_DOCUMENT;
  _elementStack.clear();
  return encoding == XML_ENCODING_UTF16 ? _output->file.Write(kUtf16Bom, sizeof kUtf16Bom)
                                        : _output->file.Write(kUtf8Bom, sizeof kUtf8Bom);
}

void CXmlFileWriter::Emit(const wchar_t *text, size_t length) {
  // Without an open file, everything emitted is discarded.
  if (!_output || !_output->file.IsOpen() || length == 0) return;
  if (_encoding == XML_ENCODING_UTF16) {
    // Characters beyond U+FFFF become surrogate pairs.
    const std::string bytes = WideToUtf16Le(text, length);
    _output->file.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
    return;
  }
  ASSERT(_encoding == XML_ENCODING_UTF8);
  // The conversion API takes an int length, so longer text is not written.
  if (_encoding != XML_ENCODING_UTF8 || length > 0x7FFFFFFF) return;
  const int src = static_cast<int>(length);
  // The first call only measures the UTF-8 size; the buffer is reallocated only when it is
  // smaller, and the second call converts into it.
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text, src, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  if (_output->buffer.GetSize() < needed && !_output->buffer.Alloc(static_cast<DWORD>(needed))) return;
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, src, reinterpret_cast<LPSTR>(_output->buffer.GetData()),
                                    _output->buffer.GetSize(), nullptr, nullptr);
  if (n > 0) _output->file.Write(_output->buffer.GetData(), static_cast<DWORD>(n));
}

}  // namespace pcutil
