// Pieces of the reader's text made into the tree's strings, for the loader
// (xmlelement.cpp) and its names (xmlknownnames.h).
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "platform/text/utf8decode.h"
#include "utils/xml/detail/xmlpadding.h"
#include "utils/xml/detail/xmlreader_inline.h"
#include "utils/xml/detail/xmlstore.h"
#include "utils/xml/xmlentity.h"
#include "utils/xml/xmlexception.h"

namespace pcutil {
namespace xmlload {

// Pieces of the reader's text made into objects of the tree with their
// text: as they stand (wide), decoded (UTF-8), or from what the reader
// decoded.
template <class T, class... Args>
T *MakeWithPiece(CXmlStore *store, const xmlread::Piece<wchar_t> &piece, Args &&...args) {
  return store->MakeWithText<T>(piece.text ? piece.text : piece.decoded, piece.length, std::forward<Args>(args)...);
}
template <class T, class... Args>
T *MakeWithPiece(CXmlStore *store, const xmlread::Piece<char> &piece, Args &&...args) {
  if (piece.text) return store->MakeWithUtf8Text<T>(piece.text, piece.length, std::forward<Args>(args)...);
  return store->MakeWithText<T>(piece.decoded, piece.length, std::forward<Args>(args)...);
}

// A piece as a wide text, where it can stand for itself or must be decoded
// (into `scratch`: a short piece on the stack, as names and most values are).
struct WideText {
  const wchar_t *text;
  size_t length;
};
struct Scratch {
  static constexpr size_t kShort = 64;
  wchar_t shortText[kShort + kUtf8PaddedWrite];
  std::wstring longText;
};
inline WideText Widen(const wchar_t *text, size_t length, Scratch &) { return {text, length}; }
// `text` lies in the reader's window, readable beyond the piece.
inline WideText Widen(const char *text, size_t length, Scratch &scratch) {
  static_assert(xmlpad::kDecoderRead <= xmlpad::kWindowRoom && kUtf8PaddedWrite <= xmlpad::kCharRoom,
                "the decoder's reach in the window and in the scratch");
  if (length <= Scratch::kShort) return {scratch.shortText, DecodeUtf8Padded(text, length, scratch.shortText)};
  scratch.longText.clear();
  xmlread::AppendUtf8(scratch.longText, text, length);
  return {scratch.longText.data(), scratch.longText.size()};
}
template <class Char>
inline WideText Widen(const xmlread::Piece<Char> &piece, Scratch &scratch) {
  return piece.text ? Widen(piece.text, piece.length, scratch) : WideText{piece.decoded, piece.length};
}

// The name of a loaded element or attribute, in the store. Only XML names
// are loaded: the writers write no other, so a tree loaded is a tree that
// can be written back whole. Names the load recognises came through here.
inline const wchar_t *LoadName(CXmlStore *store, const wchar_t *text, size_t length) {
  // Names of one character are not noted over wide text: the recent names
  // find them.
  if (!XmlIsName(text, length)) throw CXmlException(XML_ERROR_PARSE_ELEMENT);
  return store->Name(text, length);
}
inline const wchar_t *LoadName(CXmlStore *store, const char *text, size_t length) {
  // Mostly ASCII: widened and checked in one pass.
  Scratch scratch;
  if (length <= Scratch::kShort && xmlread::WidenAsciiName(text, length, scratch.shortText))
    return store->UnnotedName(scratch.shortText, length);
  const WideText name = Widen(text, length, scratch);
  if (!XmlIsName(name.text, name.length)) throw CXmlException(XML_ERROR_PARSE_ELEMENT);
  return store->UnnotedName(name.text, name.length);
}
// The same for a name the load has not met (KnownNames::Intern), decoded
// straight into the store when it is ASCII: no other bytes decode to an
// ASCII name, so its bytes stand for it. Any other goes to the table, as
// invalid UTF-8 of different bytes decodes to the same name.
inline const wchar_t *NewName(CXmlStore *store, const char *text, size_t length) {
  static_assert(Scratch::kShort <= CXmlStore::kShortName);
  if (const wchar_t *name = store->NewUtf8Name(text, length, [](const char *bytes, size_t n, wchar_t *chars) {
        return xmlread::WidenAsciiName(bytes, n, chars) ? n : 0;
      }))
    return name;
  return LoadName(store, text, length);
}

}  // namespace xmlload
}  // namespace pcutil
