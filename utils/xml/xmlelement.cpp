#include "utils/xml/xmlelement.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/text/debug.h"
#include "platform/text/numeric.h"
#include "utils/xml/detail/xmlattributeindex.h"
#include "utils/xml/detail/xmlknownnames.h"
#include "utils/xml/detail/xmlloadpieces.h"
#include "utils/xml/detail/xmlreader_inline.h"
#include "utils/xml/detail/xmlstore.h"
#include "utils/xml/xmlreader.h"
#include "utils/xml/xmlwriter.h"

namespace pcutil {

// --- CXmlAttribute ---------------------------------------------------------

CXmlAttribute::CXmlAttribute() : name(xmlstr::Empty()), value(xmlstr::Empty()) {}

CXmlAttribute::CXmlAttribute(const wchar_t *name, const wchar_t *value) : CXmlAttribute() {
  SetOwned(this->name, kOwnsName, name, name ? wcslen(name) : 0);
  SetOwned(this->value, kOwnsValue, value, value ? wcslen(value) : 0);
}

CXmlAttribute::~CXmlAttribute() {
  FreeOwned(name, kOwnsName);
  FreeOwned(value, kOwnsValue);
}

void CXmlAttribute::SetValue(const std::wstring &text) { SetOwned(value, kOwnsValue, text.data(), text.size()); }

// --- CXmlAttributeList -----------------------------------------------------

CXmlAttributeList::~CXmlAttributeList() {
  Index *index = GetIndex();
  if (index && index->owned) ::operator delete(index);
}

CXmlAttribute *CXmlAttributeList::GetFirst() const noexcept {
  if (Index *index = GetIndex()) return index->first;
  return reinterpret_cast<CXmlAttribute *>(bits_);
}

CXmlAttribute *CXmlAttributeList::Find(const wchar_t *name, size_t length) const {
  if (Index *index = GetIndex()) return index->Slots()[index->Slot(name, length)];
  for (CXmlAttribute *a = GetFirst(); a; a = a->next)
    if (xmlstr::Equals(a->name, name, length)) return a;
  return nullptr;
}

CXmlAttribute *CXmlAttributeList::Find(const std::wstring &name) const { return Find(name.data(), name.size()); }

CXmlAttribute *CXmlAttributeList::Find(const wchar_t *name) const { return name ? Find(name, wcslen(name)) : nullptr; }

CXmlAttributeList::Index *CXmlAttributeList::NewIndex(size_t count, CXmlStore *store) {
  size_t slots = 32;
  while (slots < count * 2) slots *= 2;
  const size_t bytes = Index::Bytes(slots);
  auto *index = static_cast<Index *>(store ? store->Allocate(bytes) : ::operator new(bytes));
  std::memset(static_cast<void *>(index), 0, bytes);
  index->mask = slots - 1;
  index->owned = store == nullptr;
  return index;
}

void CXmlAttributeList::Reindex(Index *old, size_t count, CXmlStore *store) {
  Index *index = NewIndex(count, store);
  index->first = GetFirst();
  index->last = old ? old->last : nullptr;
  for (CXmlAttribute *a = index->first; a; a = a->next) {
    index->Insert(a);
    index->last = a;
    ++index->count;
  }
  if (old && old->owned) ::operator delete(old);
  bits_ = reinterpret_cast<uintptr_t>(index) | 1;
}

void CXmlAttributeList::Append(CXmlAttribute *attribute, CXmlStore *store) {
  attribute->next = nullptr;
  attribute->storeFlags_ |= CXmlAttribute::kLinked;
  Index *index = GetIndex();
  if (!index) {
    size_t count = 1;
    CXmlAttribute *last = reinterpret_cast<CXmlAttribute *>(bits_);
    if (!last) {
      bits_ = reinterpret_cast<uintptr_t>(attribute);
      return;
    }
    for (; last->next; last = last->next) ++count;
    last->next = attribute;
    if (count + 1 > kListed) Reindex(nullptr, count + 1, store);
    return;
  }
  index->last->next = attribute;
  index->last = attribute;
  ++index->count;
  if (index->count * 2 > index->mask + 1) {
    Reindex(index, index->count, store);
  } else {
    index->Insert(attribute);
  }
}

bool CXmlAttributeList::Add(CXmlAttribute *attribute) {
  if (!attribute || (attribute->storeFlags_ & CXmlAttribute::kLinked) ||
      Find(attribute->name, xmlstr::Length(attribute->name)))
    return false;
  Append(attribute, nullptr);
  return true;
}

bool CXmlAttributeList::Remove(CXmlAttribute *attribute) {
  if (!attribute || Find(attribute->name, xmlstr::Length(attribute->name)) != attribute) return false;
  CXmlAttribute *before = nullptr;
  for (CXmlAttribute *a = GetFirst(); a != attribute; a = a->next) before = a;
  Index *index = GetIndex();
  if (before)
    before->next = attribute->next;
  else if (index)
    index->first = attribute->next;
  else
    bits_ = reinterpret_cast<uintptr_t>(attribute->next);
  if (index) {
    if (index->last == attribute) index->last = before;
    --index->count;
    index->Erase(index->Slot(attribute->name, xmlstr::Length(attribute->name)));
  }
  attribute->next = nullptr;
  attribute->storeFlags_ &= static_cast<uint8_t>(~CXmlAttribute::kLinked);
  return true;
}

CXmlAttribute *CXmlAttributeList::TakeAll() noexcept {
  CXmlAttribute *first = GetFirst();
  Index *index = GetIndex();
  if (index && index->owned) ::operator delete(index);
  bits_ = 0;
  return first;
}

// --- CXmlElement: attributes and text -----------------------------------------

CXmlElement::CXmlElement(const wchar_t *name) : CXmlNode(ELEMENT) { SetValue(name); }

CXmlElement::CXmlElement(const std::wstring &name) : CXmlNode(ELEMENT) { SetValue(name); }

CXmlElement::~CXmlElement() {
  RemoveAllChildren();
  CXmlStoreRelease released;
  for (CXmlAttribute *a = attributes.TakeAll(); a;) {
    CXmlAttribute *next = a->next;
    Destroy(a, released);
    a = next;
  }
}

void CXmlElement::PutAttribute(const wchar_t *name, size_t nameLength, const wchar_t *value, size_t valueLength,
                               CXmlStore *store, size_t &made) {
  if (CXmlAttribute *existing = attributes.Find(name, nameLength)) {
    if (store)
      existing->SetStored(existing->value, kOwnsValue, store->CopyString(value, valueLength));
    else
      existing->SetOwned(existing->value, kOwnsValue, value, valueLength);
    return;
  }
  CXmlAttribute *attribute;
  if (store) {
    attribute = store->Make<CXmlAttribute>(CXmlAttribute::Stored{}, store->Name(name, nameLength),
                                           store->CopyString(value, valueLength));
    ++made;
  } else {
    attribute = new CXmlAttribute();
    std::unique_ptr<CXmlAttribute> guard(attribute);
    attribute->SetOwned(attribute->name, kOwnsName, name, nameLength);
    attribute->SetOwned(attribute->value, kOwnsValue, value, valueLength);
    guard.release();
  }
  attributes.Append(attribute, store);
}

void CXmlElement::SetAttribute(const wchar_t *name, const wchar_t *value) {
  ASSERT(name);
  if (!name) return;
  MarkChanged();
  size_t made = 0;
  PutAttribute(name, wcslen(name), value ? value : L"", value ? wcslen(value) : 0, nullptr, made);
}

void CXmlElement::CopyAttributesFrom(const CXmlElement &source) {
  MarkChanged();
  size_t made = 0;
  for (const CXmlAttribute *a = source.GetFirstAttribute(); a; a = a->next)
    PutAttribute(a->name, xmlstr::Length(a->name), a->value, xmlstr::Length(a->value), nullptr, made);
}

const wchar_t *CXmlElement::GetAttribute(const wchar_t *name) const {
  const CXmlAttribute *attribute = attributes.Find(name);
  return attribute ? attribute->GetValue() : nullptr;
}

BOOL CXmlElement::GetAttribute(const wchar_t *name, CString &value) const {
  const wchar_t *text = GetAttribute(name);
  if (!text) return FALSE;
  value = text;
  return TRUE;
}

BOOL CXmlElement::GetAttribute(const wchar_t *name, int &value) const {
  const wchar_t *text = GetAttribute(name);
  if (!text) return FALSE;
  value = win_wcstol(text, nullptr, 10);
  return TRUE;
}

BOOL CXmlElement::GetAttribute(const wchar_t *name, long &value) const {
  const wchar_t *text = GetAttribute(name);
  if (!text) return FALSE;
  value = win_wcstol(text, nullptr, 10);
  return TRUE;
}

void CXmlElement::RemoveAttribute(const wchar_t *name) {
  CXmlAttribute *attribute = attributes.Find(name);
  if (!attribute || !attributes.Remove(attribute)) return;
  MarkChanged();
  delete attribute;
}

const wchar_t *CXmlElement::GetText() const {
  CXmlNode *first = GetFirstChild();
  return first && first->Type() == TEXT ? first->GetValue() : nullptr;
}

void CXmlElement::SetText(const wchar_t *text, bool cdata) {
  CXmlNode *first = GetFirstChild();
  if (!first) {
    AppendChild(new CXmlText(text, cdata));
    return;
  }
  ASSERT(first->Type() == TEXT);
  if (CXmlText *node = first->AsText()) {
    node->SetValue(text);
    node->SetCData(cdata);
  } else {
    PrependChild(new CXmlText(text, cdata));
  }
}

// --- CXmlElement: loading ---------------------------------------------------------

namespace {

// An end tag closes the element when it holds its name, then nothing but
// blanks, tabs and line breaks.
bool Closes(const wchar_t *tag, size_t length, const wchar_t *name) {
  const size_t n = xmlstr::Length(name);
  if (length < n || !xmlstr::SameChars(tag, name, n)) return false;
  for (size_t i = n; i < length; ++i)
    if (tag[i] != L' ' && tag[i] != L'\t' && tag[i] != L'\r' && tag[i] != L'\n') return false;
  return true;
}

// A load or copy into a store: counts what it makes and, when the store is
// new and anchored at `target`, records the run of the target's children
// it appends. Ends the build however it ends.
class Build {
 public:
  // Into `existing`, or a new store for `utf8Bytes` bytes of UTF-8 (0 for
  // unknown) anchored at `target` (null: the root the build makes).
  Build(CXmlNode *target, CXmlStore *existing, size_t utf8Bytes = 0) : target_(target) {
    if (existing) {
      store_ = existing;
      store_->ExpectUtf8(utf8Bytes);
    } else {
      store_ = CXmlStore::Create(utf8Bytes);
      store_->anchor = target;
      fresh_ = target != nullptr;
    }
  }
  ~Build() { store_->EndBuild(made); }
  Build(const Build &) = delete;
  Build &operator=(const Build &) = delete;

  CXmlStore *store() const { return store_; }
  // Notes a node just appended to `parent`.
  void Appended(const CXmlNode *parent, CXmlNode *node) {
    if (!fresh_ || parent != target_) return;
    if (!store_->firstTop) store_->firstTop = node;
    store_->lastTop = node;
  }

  size_t made = 0;

 private:
  CXmlNode *target_;
  CXmlStore *store_;
  bool fresh_ = false;
};

using xmlload::MakeWithPiece;
using xmlload::Scratch;
using xmlload::Widen;
using xmlload::WideText;

// Whether a piece of the reader's text is an XML name (XmlIsName).
template <class Char>
bool IsXmlName(const xmlread::Piece<Char> &piece) {
  Scratch scratch;
  const WideText name = Widen(piece, scratch);
  return XmlIsName(name.text, name.length);
}

}  // namespace

template <class Char>
void CXmlElement::LoadAttributes(const CXmlReader &reader) {
  Scratch nameScratch, valueScratch;
  size_t made = 0;
  for (const auto &a : reader.In<Char>().attributes) {
    const WideText name = Widen(a.name, a.nameLength, nameScratch);
    if (!XmlIsName(name.text, name.length)) throw CXmlException(XML_ERROR_PARSE_ELEMENT);
    const WideText value = Widen(reader.AttributePiece(a), valueScratch);
    PutAttribute(name.text, name.length, value.text, value.length, nullptr, made);
  }
}

void CXmlElement::ReadFrom(CXmlReader &reader) {
  if (reader._isUtf8)
    ReadContent<char>(reader, this);
  else
    ReadContent<wchar_t>(reader, this);
}

CXmlElement *CXmlElement::LoadRoot(CXmlReader &reader) {
  return reader._isUtf8 ? ReadContent<char>(reader, nullptr) : ReadContent<wchar_t>(reader, nullptr);
}

// The reading of each node is compiled into this loop (flatten and the
// inline reader), so a node's kind leads straight to the node made of it
// and the names the load knows are recognised in the text (KnownNames).
template <class Char>
[[gnu::flatten]] CXmlElement *CXmlElement::ReadContent(CXmlReader &reader, CXmlElement *into) {
  const int tag = reader.GetNodeType();
  if (into) {
    if ((tag == XML_NODE_START_ELEMENT || tag == XML_NODE_EMPTY_ELEMENT) && !reader._error &&
        !IsXmlName(reader.ValuePiece<Char>()))
      throw CXmlException(XML_ERROR_PARSE_ELEMENT);
    if (reader.GetAttributeCount()) into->MarkChanged();
    into->LoadAttributes<Char>(reader);
    if (tag != XML_NODE_START_ELEMENT) return into;
    // The content goes into a new store anchored here, or into this
    // element's own store when it lives in one.
    if (into->InStore()) into->MarkChanged();
  }
  // A reader that failed before fails here; any failure below ends the load.
  if (reader._error) throw CXmlException(reader._error);
  const size_t bytes = sizeof(Char) == 1 ? reader.BytesToRead() : 0;
  // The root a load makes, destroyed (with what was loaded) on a failure
  // once the build has counted it: declared before the build.
  std::unique_ptr<CXmlElement> root;
  Build build(into, into && into->InStore() ? CXmlStore::Of(into) : nullptr, bytes);
  CXmlStore *store = build.store();
  KnownNames<Char> names(store);
  CXmlElement *top = into;
  if (!top) {
    // The root lives in the store it anchors, with its name and attributes:
    // destroying it while the store is clean frees the store at once.
    const xmlread::Piece<Char> value = reader.ValuePiece<Char>();
    const wchar_t *name = names.Intern(value.text, value.length);
    top = store->Make<CXmlElement>(Stored{}, name);
    ++build.made;
    store->anchor = top;
    root.reset(top);
    names.BeginTag();
    for (const auto &a : reader.In<Char>().attributes) names.TakeAttribute(reader, a);
    names.AttachTo(top->attributes, build.made);
    if (tag != XML_NODE_START_ELEMENT) return root.release();
  }
  CXmlElement *current = top;
  // `open` stays null for the top element, whose end tag is compared as
  // written.
  Scratch scratch;
  int depth = 1;
  auto append = [&](CXmlNode *node) {
    ++build.made;
    current->LinkLast(node);
    if (current == top) build.Appended(current, node);  // only the top level's run is recorded
  };
  reader.In<Char>().attributes.clear();
  const Char *at = reader.In<Char>().p;  // the position, kept in a register
  // Tests in the order of how often the kinds come, rather than a switch:
  // the branches learn the document's rhythm better than one jump does.
  for (;;) {
    if (!reader.ReadNext<Char>(names, at)) throw CXmlException(XML_ERROR_DOCUMENT_ILLEGAL);
    const xmlread::Piece<Char> value = reader.ValuePiece<Char>();
    const int type = reader.GetNodeType();
    if (type == XML_NODE_START_ELEMENT || type == XML_NODE_EMPTY_ELEMENT) {
      const wchar_t *name = names.element;
      if (!name) name = names.Intern(value.text, value.length);
      auto *child = store->Make<CXmlElement>(Stored{}, name);
      append(child);
      if (depth + 1 > kMaxReadDepth) throw CXmlException(XML_ERROR_DOCUMENT_ILLEGAL);
      names.AttachTo(child->attributes, build.made);
      if (type == XML_NODE_START_ELEMENT) {
        current = child;
        names.Open(child, value.text, value.length);
        ++depth;
      }
    } else if (type == XML_NODE_END_ELEMENT) {
      if (!names.closed) {
        const WideText tag = Widen(value.text, value.length, scratch);
        if (!Closes(tag.text, tag.length, current->GetValue())) throw CXmlException(XML_ERROR_DOCUMENT_ILLEGAL);
      }
      if (current == top) {
        root.release();  // the caller owns the root a load made
        return top;
      }
      current = static_cast<CXmlElement *>(current->GetParent());
      names.Close(current != top ? current : nullptr);
      --depth;
    } else if (type == XML_NODE_TEXT || type == XML_NODE_CDATA) {
      append(MakeWithPiece<CXmlText>(store, value, CXmlText::Stored{}, type == XML_NODE_CDATA));
    } else if (type == XML_NODE_COMMENT) {
      append(MakeWithPiece<CXmlComment>(store, value, CXmlComment::Stored{}));
    } else {  // a declaration, or anything unknown
      throw CXmlException(XML_ERROR_DOCUMENT_ILLEGAL);
    }
  }
}

// --- CXmlElement: copying -------------------------------------------------------------

namespace {

template <class T>
bool Is(const CXmlNode *node) {
  return typeid(*node) == typeid(T);
}

}  // namespace

void CXmlElement::CloneChildren(CXmlElement *copy) const {
  Build build(copy, nullptr);
  CXmlStore *store = build.store();
  const CXmlNode *from = GetFirstChild();
  CXmlNode *into = copy;  // the copy of from's parent
  while (from) {
    // The node's own copy: the library's classes into the store, any other
    // class through its own Clone.
    CXmlNode *made = nullptr;
    bool descend = false;
    if (Is<CXmlElement>(from)) {
      const auto *element = static_cast<const CXmlElement *>(from);
      auto *e = store->Make<CXmlElement>(Stored{}, store->Name(from->GetValue(), element->ValueLength()));
      ++build.made;
      for (const CXmlAttribute *a = element->GetFirstAttribute(); a; a = a->next)
        e->PutAttribute(a->name, xmlstr::Length(a->name), a->value, xmlstr::Length(a->value), store, build.made);
      made = e;
      descend = from->GetFirstChild() != nullptr;
    } else if (Is<CXmlText>(from)) {
      const auto *text = static_cast<const CXmlText *>(from);
      made = store->MakeWithText<CXmlText>(from->GetValue(), text->ValueLength(), CXmlText::Stored{}, text->CData());
      ++build.made;
    } else if (Is<CXmlComment>(from)) {
      const auto *comment = static_cast<const CXmlComment *>(from);
      made = store->MakeWithText<CXmlComment>(from->GetValue(), comment->ValueLength(), CXmlComment::Stored{});
      ++build.made;
    } else {
      // Another class copies itself, outside the store: the store's nodes
      // then hold one it must not free in bulk.
      made = from->Clone();
      store->MarkDirty();
    }
    made->data = from->data;
    static_cast<CXmlElement *>(into)->LinkLast(made);
    build.Appended(into, made);
    if (descend) {
      from = from->GetFirstChild();
      into = made;
      continue;
    }
    // On to the next sibling, or up to the first ancestor that has one.
    while (from != this && !from->GetNextSibling()) {
      from = from->GetParent();
      into = into->GetParent();
    }
    from = from == this ? nullptr : from->GetNextSibling();
  }
}

CXmlNode *CXmlElement::Clone() const {
  auto copy = std::make_unique<CXmlElement>(std::wstring(GetValue(), ValueLength()));
  copy->data = data;
  copy->CopyAttributesFrom(*this);
  if (GetFirstChild()) CloneChildren(copy.get());
  return copy.release();
}

// --- CXmlElement: writing ---------------------------------------------------------------

void CXmlElement::WriteTree(CXmlTextWriter &writer, bool childrenOnly) const {
  const CXmlNode *node = childrenOnly ? GetFirstChild() : this;
  while (node) {
    if (node == this || Is<CXmlElement>(node)) {
      const auto *element = static_cast<const CXmlElement *>(node);
      writer.StartElement(node->GetValue(), element->ValueLength());
      for (const CXmlAttribute *a = element->GetFirstAttribute(); a; a = a->next)
        writer.Attribute(a->name, xmlstr::Length(a->name), a->value, xmlstr::Length(a->value));
      if (node->GetFirstChild()) {
        node = node->GetFirstChild();
        continue;
      }
      writer.WriteEndElement();
    } else {
      node->WriteTo(writer);
    }
    // On to the next sibling, closing every element left on the way up.
    for (;;) {
      if (node == this) return;
      if (node->GetNextSibling()) {
        node = node->GetNextSibling();
        break;
      }
      node = node->GetParent();
      if (node == this && childrenOnly) return;
      writer.WriteEndElement();
    }
  }
}

void CXmlElement::WriteTo(CXmlTextWriter &writer) const { WriteTree(writer, false); }

void CXmlElement::WriteChildren(CXmlTextWriter &writer) const { WriteTree(writer, true); }

// --- CXmlText ----------------------------------------------------------------

CXmlText::CXmlText(const wchar_t *text, bool cdata) : CXmlNode(TEXT) {
  SetValue(text);
  SetCData(cdata);
}

CXmlText::CXmlText(const std::wstring &text, bool cdata) : CXmlNode(TEXT) {
  SetValue(text);
  SetCData(cdata);
}

CXmlNode *CXmlText::Clone() const {
  auto *copy = new CXmlText(std::wstring(GetValue(), ValueLength()), CData());
  copy->data = data;
  return copy;
}

void CXmlText::WriteTo(CXmlTextWriter &writer) const {
  if (CData())
    writer.CDataSection(GetValue(), ValueLength());
  else
    writer.Text(GetValue(), ValueLength());
}

// --- CXmlComment -------------------------------------------------------------

CXmlComment::CXmlComment() : CXmlNode(COMMENT) {}

CXmlComment::CXmlComment(const std::wstring &content) : CXmlNode(COMMENT) { SetValue(content); }

CXmlNode *CXmlComment::Clone() const {
  auto *copy = new CXmlComment(std::wstring(GetValue(), ValueLength()));
  copy->data = data;
  return copy;
}

}  // namespace pcutil
