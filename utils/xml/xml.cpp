/*
 * Finds a document's root element and loads it: MoveToXmlRoot reads past a declaration and
 * comments, then CXmlElement::LoadRoot builds the tree from there. The wide-text overload first
 * wraps the text in a reader of its own.
 */
#include "utils/xml/xml.h"

namespace pcutil {

BOOL MoveToXmlRoot(CXmlReader &reader) {
  while (reader.Read()) {
    switch (reader.GetNodeType()) {
      case XML_NODE_START_ELEMENT:
      case XML_NODE_EMPTY_ELEMENT:
        return TRUE;
      case XML_NODE_DECLARATION:
      case XML_NODE_COMMENT:
        break;
      default:
        throw CXmlException(XML_ERROR_DOCUMENT_ILLEGAL);
    }
  }
  // Reached when the reader runs out with no element, as with a text holding only comments.
  return FALSE;
}

std::unique_ptr<CXmlElement> LoadXmlRoot(CXmlReader &reader) {
  if (!MoveToXmlRoot(reader)) return nullptr;
  return std::unique_ptr<CXmlElement>(CXmlElement::LoadRoot(reader));
}

std::unique_ptr<CXmlElement> LoadXmlRoot(const std::wstring &text) {
  CXmlReader reader(text);
  return LoadXmlRoot(reader);
}

}  // namespace pcutil
