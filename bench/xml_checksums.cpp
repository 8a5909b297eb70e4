/*
 * Reduces a parsed document to one Checksum value by visiting its content in document order,
 * whether it comes from our tree, a pugixml tree, a libxml2 tree or our pull reader. The three
 * tree walks share one shape: hash a node, descend into its first child if it has one, otherwise
 * climb through finished ancestors until a sibling is found, and stop on returning to the root.
 * Each piece of content is preceded by its kind marker, and the pull version uses a depth counter
 * to produce the same sequence of marks from a stream of nodes.
 */
#include "bench/xml_checksums.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace benchxml {

// Walks the tree by parent and sibling links, with no recursion or stack, so a deep tree costs no
// call depth. For <a><b/>x</a> the marks run Start a, Start b, End b, Text x, End a.
uint64_t ChecksumOurs(const pcutil::CXmlNode *root) {
  using pcutil::CXmlNode;
  Checksum sum;
  const CXmlNode *n = root;
  while (n) {
    auto *node = const_cast<CXmlNode *>(n);
    if (const pcutil::CXmlElement *e = node->AsElement()) {
      sum.Mark(Checksum::kStart);
      sum.Wide(e->GetValue());
      for (const pcutil::CXmlAttribute *a = e->GetFirstAttribute(); a; a = a->GetNext()) {
        sum.Mark(Checksum::kAttrName);
        sum.Wide(a->GetName());
        sum.Mark(Checksum::kAttrValue);
        sum.Wide(a->GetValue());
      }
      // Only an element with children descends; every other node goes straight to the climb below.
      if (n->GetFirstChild()) {
        n = n->GetFirstChild();
        continue;
      }
    } else if (node->AsText() && *n->GetValue()) {
      sum.Mark(Checksum::kText);
      sum.Wide(n->GetValue());
    } else if (node->AsComment()) {
      sum.Mark(Checksum::kComment);
      sum.Wide(n->GetValue());
    }
    // Leave n and every finished ancestor.
    for (;;) {
      if (n->Type() == CXmlNode::ELEMENT) sum.Mark(Checksum::kEnd);
      if (n == root) return sum.value();
      if (n->GetNextSibling()) {
        n = n->GetNextSibling();
        break;
      }
      n = n->GetParent();
    }
  }
  return sum.value();
}

uint64_t ChecksumPugi(const pugi::xml_node root) {
  Checksum sum;
  pugi::xml_node n = root;
  std::string text;
  while (n) {
    if (n.type() == pugi::node_element) {
      sum.Mark(Checksum::kStart);
      sum.Utf8(n.name());
      for (pugi::xml_attribute a : n.attributes()) {
        sum.Mark(Checksum::kAttrName);
        sum.Utf8(a.name());
        sum.Mark(Checksum::kAttrValue);
        sum.Utf8(a.value());
      }
      if (n.first_child()) {
        n = n.first_child();
        continue;
      }
    } else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      // Both PCDATA and CDATA go through Text(), which trims the ends and drops runs of pure white
      // space, such as indentation between elements.
      sum.Text(n.value());
    } else if (n.type() == pugi::node_comment) {
      sum.Mark(Checksum::kComment);
      sum.Utf8(n.value());
    }
    for (;;) {
      if (n.type() == pugi::node_element) sum.Mark(Checksum::kEnd);
      if (n == root) return sum.value();
      if (n.next_sibling()) {
        n = n.next_sibling();
        break;
      }
      n = n.parent();
    }
  }
  return sum.value();
}

uint64_t ChecksumLibxml2(xmlNodePtr root) {
  Checksum sum;
  xmlNodePtr n = root;
  while (n) {
    if (n->type == XML_ELEMENT_NODE) {
      sum.Mark(Checksum::kStart);
      sum.Utf8(reinterpret_cast<const char *>(n->name));
      for (xmlAttrPtr a = n->properties; a; a = a->next) {
        sum.Mark(Checksum::kAttrName);
        sum.Utf8(reinterpret_cast<const char *>(a->name));
        // An attribute's value is held in its child nodes. xmlNodeListGetString with inLine set
        // joins them into a newly allocated string, which is released with xmlFree, and a null
        // result is hashed as empty.
        xmlChar *v = xmlNodeListGetString(n->doc, a->children, 1);
        sum.Mark(Checksum::kAttrValue);
        sum.Utf8(v ? reinterpret_cast<const char *>(v) : "");
        xmlFree(v);
      }
      if (n->children) {
        n = n->children;
        continue;
      }
    } else if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      sum.Text(reinterpret_cast<const char *>(n->content));
    } else if (n->type == XML_COMMENT_NODE) {
      sum.Mark(Checksum::kComment);
      sum.Utf8(reinterpret_cast<const char *>(n->content));
    }
    for (;;) {
      if (n->type == XML_ELEMENT_NODE) sum.Mark(Checksum::kEnd);
      if (n == root) return sum.value();
      if (n->next) {
        n = n->next;
        break;
      }
      n = n->parent;
    }
  }
  return sum.value();
}

// The same content checksum as the trees, from the pull reader's nodes.
uint64_t ChecksumOursPull(pcutil::CXmlReader &reader) {
  Checksum sum;
  std::wstring name, value;
  int depth = 0;  // the trees hold what lies inside the root element
  while (reader.Read()) {
    const int type = reader.GetNodeType();
    // depth counts open start elements; an empty element arrives as one node and leaves it
    // unchanged.
    if (type == pcutil::XML_NODE_START_ELEMENT) ++depth;
    if (type == pcutil::XML_NODE_END_ELEMENT) --depth;
    if (type == pcutil::XML_NODE_START_ELEMENT || type == pcutil::XML_NODE_EMPTY_ELEMENT) {
      const std::wstring v = reader.GetValue();
      sum.Mark(Checksum::kStart);
      sum.Wide(v.data(), v.size());
      for (int i = 0; i < reader.GetAttributeCount(); ++i) {
        reader.GetAttribute(i, name, value);
        sum.Mark(Checksum::kAttrName);
        sum.Wide(name.data(), name.size());
        sum.Mark(Checksum::kAttrValue);
        sum.Wide(value.data(), value.size());
      }
      // An empty element has no end node of its own, so its End is marked here, matching the tree
      // walks' Start and End for a childless element.
      if (type == pcutil::XML_NODE_EMPTY_ELEMENT) sum.Mark(Checksum::kEnd);
    } else if (type == pcutil::XML_NODE_END_ELEMENT) {
      sum.Mark(Checksum::kEnd);
    } else if (type == pcutil::XML_NODE_TEXT || type == pcutil::XML_NODE_CDATA) {
      const std::wstring v = reader.GetValue();
      // As in ChecksumOurs, text is not trimmed; only an empty value is skipped.
      if (!v.empty()) {
        sum.Mark(Checksum::kText);
        sum.Wide(v.data(), v.size());
      }
    } else if (type == pcutil::XML_NODE_COMMENT && depth > 0) {
      const std::wstring v = reader.GetValue();
      sum.Mark(Checksum::kComment);
      sum.Wide(v.data(), v.size());
    }
  }
  return sum.value();
}

}  // namespace benchxml
