// The XML reader and tree over UTF-8 bytes against the same over the wide
// text MultiByteToWide(CP_UTF8, ...) makes of them: every node the reader
// reports (kind, value, attributes, or the error's code) and the tree
// LoadXmlRoot loads, written out, must agree. A loaded tree's clone writes
// as the tree does, its attributes merged into an empty element write as
// its own, and what a tree writes loads to a tree that writes the same. The input: a byte that picks the UTF-8 reader's
// window, then the document, read from a heap block of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/text/codepage.h"
#include "utils/xml/xml.h"

using namespace pcutil;

namespace {

[[noreturn]] void Differ(const char *what, const std::wstring &one, const std::wstring &other) {
  std::fprintf(stderr, "%s differ:\n%s\n----\n%s\n", what, WideToMultiByte(CP_UTF8, one).c_str(),
               WideToMultiByte(CP_UTF8, other).c_str());
  std::abort();
}

// Everything the reader reports, node by node, or the error that ends it.
std::wstring Trace(CXmlReader &reader) {
  std::wstring out, name, value;
  try {
    while (reader.Read()) {
      out += std::to_wstring(reader.GetNodeType()) + L":" + reader.GetValue();
      for (int i = 0, n = reader.GetAttributeCount(); i < n; ++i) {
        reader.GetAttribute(i, name, value);
        out += L" " + name + L"=" + value + L"|" + reader.GetAttribute(name.c_str());
      }
      out += L'\n';
    }
    out += L"end";
  } catch (const CXmlException &e) {
    out += L"error " + std::to_wstring(e.code);
  }
  return out;
}

// LoadXmlRoot's outcome: the tree written out, no root, or the error.
std::wstring Loaded(CXmlReader &reader, std::unique_ptr<CXmlElement> &root) {
  try {
    root = LoadXmlRoot(reader);
    return root ? root->GetXml().str() : L"no root";
  } catch (const CXmlException &e) {
    return L"error " + std::to_wstring(e.code);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  static const size_t kWindows[] = {4, 5, 7, 64, CXmlReader::kDefaultWindow};
  const size_t window = kWindows[data[0] % 5];
  const size_t length = size - 1;
  const std::unique_ptr<char[]> bytes(new char[length]);
  std::memcpy(bytes.get(), data + 1, length);
  const std::wstring wide = MultiByteToWide(CP_UTF8, bytes.get(), length);

  {
    CXmlReader fromBytes(bytes.get(), length, window), fromWide(wide);
    const std::wstring a = Trace(fromBytes), b = Trace(fromWide);
    if (a != b) Differ("the nodes of UTF-8 and wide text", a, b);
  }
  std::unique_ptr<CXmlElement> root, wideRoot;
  CXmlReader fromBytes(bytes.get(), length, window), fromWide(wide);
  const std::wstring tree = Loaded(fromBytes, root), wideTree = Loaded(fromWide, wideRoot);
  if (tree != wideTree) Differ("the trees of UTF-8 and wide text", tree, wideTree);
  if (!root) return 0;

  const std::unique_ptr<CXmlNode> clone(root->Clone());
  const std::wstring cloned = clone->GetXml().str();
  if (cloned != tree) Differ("a tree and its clone", tree, cloned);
  // Merged into an empty element of its name, the root's attributes arrive
  // whole and in order.
  CXmlElement merged(root->GetValue());
  MergeXmlNode(&merged, root.get());
  merged.RemoveAllChildren();
  clone->RemoveAllChildren();
  if (merged.GetXml().str() != clone->GetXml().str())
    Differ("the attributes of a tree and of its merge", clone->GetXml().str(), merged.GetXml().str());

  std::unique_ptr<CXmlElement> again;
  CXmlReader written(tree);
  const std::wstring reloaded = Loaded(written, again);
  if (reloaded != tree) Differ("a written tree and its reload", tree, reloaded);
  return 0;
}
