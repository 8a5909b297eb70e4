// The XML library: a pull reader, a document tree, two writers and helpers
// over the tree, in the namespace pcutil. This header includes them all.
//
// LOADING
//   using namespace pcutil;
//   std::string bytes = ...;                 // a file's UTF-8 bytes
//   CXmlReader reader(bytes.data(), bytes.size());
//   std::unique_ptr<CXmlElement> root = LoadXmlRoot(reader);
//   if (!root) ...;                          // the text holds no element
//   for (CXmlNode *n = root->GetFirstChild(); n; n = n->GetNextSibling())
//     if (CXmlElement *e = n->AsElement()) use(e->GetValue(), e->GetAttribute(L"id"));
//
//   std::unique_ptr<CXmlElement> other = LoadXmlRoot(L"<cfg a='1'/>");  // wide text
//
//   The root is the first element; a declaration and comments may stand
//   before it, and one byte-order mark before everything. CXmlReader alone
//   reads node by node (xmlreader.h); MoveToXmlRoot and CXmlElement::ReadFrom
//   are LoadXmlRoot's two steps, for a caller that wants what was loaded
//   before an error. Texts are loaded with references decoded and white
//   space trimmed at both ends; comments are kept. A CDATA section loads as
//   a CXmlText whose CData() is true, with its content as written (not
//   trimmed); a plain text's CData() is false (the pull reader tells them
//   apart by XML_NODE_CDATA and XML_NODE_TEXT).
//
// OWNERSHIP
//   LoadXmlRoot's result owns the whole tree; the input is copied and may go
//   once the load returns (the reader needs it while it reads). A node owns
//   its children and an element its attributes: destroying a node destroys
//   its subtree, and `delete` on a node still in a tree first takes it out.
//   AppendChild and PrependChild take ownership (a node of another tree is
//   moved); RemoveChild and RemoveAllChildren destroy; Clone returns a copy
//   that the caller owns. GetValue, GetAttribute and GetText hand out the
//   node's own text: valid until that node changes or is destroyed. The
//   reader's accessors return copies. Details: xmlnode.h, xmlelement.h.
//
// ERRORS (CXmlException, thrown by value, with `code` and `message`)
//   XML_ERROR_PARSE_ELEMENT      a start, empty-element or end tag malformed,
//                                a malformed reference inside an attribute
//                                value included (<a b='&bogus;'>); a name
//                                that is not an XML name (at load)
//   XML_ERROR_PARSE_TEXT         a malformed reference in a text; text with
//                                no '<' after it
//   XML_ERROR_PARSE_COMMENT, _CDATA, _DECLARATION
//                                a comment, CDATA section or declaration
//                                malformed or not closed
//   XML_ERROR_DOCUMENT_ILLEGAL   a missing or wrong end tag; text, CDATA or an
//                                end tag before the root; a declaration inside
//                                it; nesting deeper than 1,000 elements
//   XML_ERROR_OPEN_FILE and XML_ERROR_DOCUMENT_EMPTY are never raised.
//   std::bad_alloc passes through. Writers report a broken call order by a
//   debug assertion and write nothing for it (xmlwriter.h).
//
// NOT SUPPORTED
//   Encodings other than UTF-8 bytes and wide text (decode UTF-16 first:
//   Utf16LeToWide; the declaration's encoding is not read); DTDs and
//   <!DOCTYPE> (read as a tag, mostly XML_ERROR_PARSE_ELEMENT); processing
//   instructions other than <?xml; entities beyond &amp; &lt; &gt; &quot;
//   &apos;; decimal character references (&#65;); namespaces (a:b is a plain
//   name); validation. Writers write one line without indentation, and never
//   write comments.
//
// THREADS
//   A reader, a writer and a tree are used by one thread at a time. The
//   library keeps no global state, and the memory that trees share after
//   nodes were moved between them is counted atomically, so separate trees
//   may be used by separate threads.
//
// utils/xml/README.md says how the reader, the loader and the tree's
// storage work inside.
#pragma once

#include <memory>
#include <string>

#include "platform/text/windef.h"
#include "utils/xml/xmlelement.h"
#include "utils/xml/xmlentity.h"
#include "utils/xml/xmlexception.h"
#include "utils/xml/xmlnode.h"
#include "utils/xml/xmlreader.h"
#include "utils/xml/xmlutil.h"
#include "utils/xml/xmlwriter.h"

namespace pcutil {

// Reads on to the document's root element, past a declaration and comments
// before it (white space never forms a node). TRUE with the reader on the
// root's start or empty-element tag; FALSE when nothing but those follows.
// Text, a CDATA section or an end tag before the root throws CXmlException
// XML_ERROR_DOCUMENT_ILLEGAL; the reader's own errors pass through.
BOOL MoveToXmlRoot(CXmlReader &reader);

// The root element of the document the reader stands before, loaded with
// everything in it (MoveToXmlRoot, then CXmlElement::ReadFrom); the reader
// then stands after the root's end tag. Null when the text holds no
// element. Throws what those two throw, and the part loaded before the
// error goes with the exception: a caller that wants it calls the two
// itself.
std::unique_ptr<CXmlElement> LoadXmlRoot(CXmlReader &reader);
// The same from a wide text, which need live only during the call.
std::unique_ptr<CXmlElement> LoadXmlRoot(const std::wstring &text);

}  // namespace pcutil
