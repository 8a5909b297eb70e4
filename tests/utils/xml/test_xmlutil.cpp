// The XML tree helpers: merging trees and reading typed values.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/assert_recorder.h"
#include "tests/utils/xml/xmltree_fixture.h"
#include "utils/xml/xml.h"

using namespace pcutil;
using xmltest::Xml;

namespace {

// --- MergeXmlNode ----------------------------------------------------------------

TEST(XmlMerge, TreesMergeByNameAndSourceStaysUnchanged) {
  // Each case holds a destination, a source and the destination's expected markup after the merge,
  // written with double quotes and " />" for an empty element. Elements are matched by name: in
  // "deep merge" b keeps k='1', gains j='2' and c's "old" becomes "new". In the text case the
  // source's y is appended first, and then the text "t" replaces the whole content.
  const struct {
    const char *what;
    const wchar_t *destination, *source, *merged;
  } cases[] = {
      {"attribute overwritten, text replaced, others kept", L"<cfg a='0' b='2'><x>1</x><y/></cfg>",
       L"<cfg a='1'><x>5</x></cfg>", L"<cfg a=\"1\" b=\"2\"><x>5</x><y /></cfg>"},
      {"missing child appended at the end", L"<cfg><x/></cfg>", L"<cfg><z q='1'><w/></z></cfg>",
       L"<cfg><x /><z q=\"1\"><w /></z></cfg>"},
      {"comments are not merged", L"<cfg><x/></cfg>", L"<cfg><!--c--><y/></cfg>", L"<cfg><x /><y /></cfg>"},
      {"text wipes what earlier children merged", L"<cfg><x/></cfg>", L"<cfg><y/>t</cfg>", L"<cfg>t</cfg>"},
      {"deep merge", L"<r><a><b k='1'><c>old</c></b></a></r>", L"<r><a><b j='2'><c>new</c></b></a></r>",
       L"<r><a><b k=\"1\" j=\"2\"><c>new</c></b></a></r>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto destination = LoadXmlRoot(c.destination);
    auto source = LoadXmlRoot(c.source);
    testsupport::AssertRecorder asserts;  // sources with text and elements break the writer rules
    // The source is written out before the merge, so the check after it shows that MergeXmlNode
    // leaves the source as it was.
    const std::wstring before = Xml(source.get());
    MergeXmlNode(destination.get(), source.get());
    EXPECT_EQ(Xml(destination.get()), c.merged);
    EXPECT_EQ(Xml(source.get()), before);
  }
}

// A loaded value or text may hold U+0000 (&#x0;), which the writer writes
// back: merged attributes, appended children and a replaced element keep it.
TEST(XmlMerge, ValuesAndTextsHoldingUPlus0000StayWhole) {
  // U+0000 is loaded from &#x0; and written back as &#x00;, so each expected string checks that
  // the character survived and where it ended up. In the second case the destination has two x
  // children, so the name is ambiguous; as the root has no parent, its whole content, attributes
  // included, becomes a copy of the source's.
  const struct {
    const char *what;
    const wchar_t *destination, *source, *merged;
  } cases[] = {
      {"attributes merged, a text replaced, a child appended", L"<cfg a='0' b='1'><x>old</x></cfg>",
       L"<cfg a='x&#x0;y'><x>t&#x0;u</x><n t='1&#x0;2' k='v'/></cfg>",
       L"<cfg a=\"x&#x00;y\" b=\"1\"><x>t&#x00;u</x><n t=\"1&#x00;2\" k=\"v\" /></cfg>"},
      {"an ambiguous name replaces the content in place", L"<cfg><x/><x/></cfg>",
       L"<cfg q='a&#x0;b' r='s'><x>1</x></cfg>", L"<cfg q=\"a&#x00;b\" r=\"s\"><x>1</x></cfg>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto destination = LoadXmlRoot(c.destination);
    auto source = LoadXmlRoot(c.source);
    MergeXmlNode(destination.get(), source.get());
    EXPECT_EQ(Xml(destination.get()), c.merged);
  }
}

// Text wipes only the children merged before it: "t" replaces x, then z is appended after the
// text, so the first child is a text node and its next sibling is z.
TEST(XmlMerge, TextThenElementsKeepsTheElementsAfterTheText) {
  auto destination = LoadXmlRoot(L"<cfg><x/></cfg>");
  auto source = LoadXmlRoot(L"<cfg>t<z/></cfg>");
  MergeXmlNode(destination.get(), source.get());
  CXmlNode *first = destination->GetFirstChild();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->AsText(), nullptr);
  ASSERT_NE(first->GetNextSibling(), nullptr);
  EXPECT_STREQ(first->GetNextSibling()->GetValue(), L"z");
}

// The two x children make x ambiguous inside cfg, so cfg is not merged: it is removed, a copy of
// the source is appended to root after <after/>, and a='0' and <y/> are lost.
TEST(XmlMerge, AmbiguousNameReplacesTheDestinationAtTheEndOfItsParent) {
  auto root = LoadXmlRoot(L"<root><cfg a='0'><x>1</x><x>2</x><y/></cfg><after/></root>");
  auto source = LoadXmlRoot(L"<cfg b='1'><x>9</x></cfg>");
  MergeXmlNode(root->GetFirstChild(), source.get());
  EXPECT_EQ(Xml(root.get()), L"<root><after /><cfg b=\"1\"><x>9</x></cfg></root>");

  // One level down the replacement ends only the inner merge; the outer one
  // goes on with its next child.
  auto outer = LoadXmlRoot(L"<r><cfg><x/><x/></cfg><k>0</k></r>");
  auto change = LoadXmlRoot(L"<r><cfg><x>1</x></cfg><k>5</k><n/></r>");
  // Trace: merging cfg finds two x, so cfg moves to the end of r, giving k then cfg; the outer
  // merge then sets k to 5 and appends n, giving k, cfg, n.
  MergeXmlNode(outer.get(), change.get());
  EXPECT_EQ(Xml(outer.get()), L"<r><k>5</k><cfg><x>1</x></cfg><n /></r>");
}

TEST(XmlMerge, AmbiguousNameWithoutParentReplacesTheContentInPlace) {
  auto destination = LoadXmlRoot(L"<cfg a='0' old='1'><x>1</x><x>2</x></cfg>");
  auto source = LoadXmlRoot(L"<cfg a='1'><x>9</x></cfg>");
  // With no parent to append to, the destination keeps its place but loses old='1' and both x
  // children; only a='1' and the single x remain.
  MergeXmlNode(destination.get(), source.get());
  EXPECT_EQ(Xml(destination.get()), L"<cfg a=\"1\"><x>9</x></cfg>");
}

TEST(XmlMerge, MergingATreeIntoItselfOrItsPartsIsSafe) {
  auto tree = LoadXmlRoot(L"<r a='1'><x>t</x><y><z/></y></r>");
  const std::wstring before = Xml(tree.get());
  // Merging a node into itself changes nothing.
  MergeXmlNode(tree.get(), tree.get());
  EXPECT_EQ(Xml(tree.get()), before);

  MergeXmlNode(tree.get(), tree->FindFirstChild(L"x"));  // the source's text replaces all
  EXPECT_EQ(Xml(tree.get()), L"<r a=\"1\">t</r>");

  auto other = LoadXmlRoot(L"<r><y><q/></y></r>");
  // Here the destination lies inside the source: y has no child named y, so a copy of the source's
  // y is appended, and that copy holds only q, not itself.
  MergeXmlNode(other->FindFirstChild(L"y"), other.get());
  EXPECT_EQ(Xml(other.get()), L"<r><y><q /><y><q /></y></y></r>");

  // A null destination or source is accepted; the calls only have to return.
  MergeXmlNode(nullptr, tree.get());
  MergeXmlNode(tree.get(), nullptr);
}

// --- GetXmlNodeValue -------------------------------------------------------------

TEST(XmlNodeValue, BoolIsTrueOnlyForTrueInAnyCase) {
  // Only "true" in any letter case gives true; a leading space, "yes", "1" and empty text give
  // false, and the call still succeeds.
  const struct {
    const wchar_t *text;
    bool value;
  } cases[] = {{L"true", true}, {L"TRUE", true}, {L"True", true}, {L" true", false},
               {L"yes", false}, {L"1", false},   {L"", false}};
  for (const auto &c : cases) {
    CXmlElement e(L"e");
    e.AppendChild(new CXmlText(c.text));
    // The output starts at the opposite of the expected value, so each case proves that the call
    // wrote it.
    bool value = !c.value;
    EXPECT_TRUE(GetXmlNodeValue(&e, value));
    EXPECT_EQ(value, c.value) << testing::PrintToString(std::wstring(c.text));
  }
}

TEST(XmlNodeValue, IntegersFromTextAndCData) {
  auto cfg = LoadXmlRoot(
      L"<cfg><hex>ff</hex><dec>12abc</dec><neg><![CDATA[-1]]></neg>"
      L"<big>99999999999</big><low>-99999999999</low></cfg>");
  int i = 0;
  // Base 16 reads "ff" as 255; in base 10 "12abc" stops at the first non-digit and gives 12.
  EXPECT_TRUE(GetXmlNodeValue(cfg->FindFirstChild(L"hex"), i, 16));
  EXPECT_EQ(i, 255);
  EXPECT_TRUE(GetXmlNodeValue(cfg->FindFirstChild(L"dec"), i, 10));
  EXPECT_EQ(i, 12);
  DWORD u = 0;
  // The CDATA "-1" read into an unsigned DWORD wraps to 0xFFFFFFFF.
  EXPECT_TRUE(GetXmlNodeValue(cfg->FindFirstChild(L"neg"), u, 10));
  EXPECT_EQ(u, 0xFFFFFFFFu);
  __int64 wide = 0;
  EXPECT_TRUE(GetXmlNodeValue(cfg->FindFirstChild(L"neg"), wide, 10));
  EXPECT_EQ(wide, -1);  // sign-extended
  EXPECT_TRUE(GetXmlNodeValue(cfg->FindFirstChild(L"big"), wide, 10));
  EXPECT_EQ(wide, 2147483647);  // saturates at 32 bits in the 64-bit form too
  // Below the 32-bit range the value clamps to -2147483648.
  EXPECT_TRUE(GetXmlNodeValue(cfg->FindFirstChild(L"low"), i, 10));
  EXPECT_EQ(i, -2147483647 - 1);
  // The third 32-bit form, long: the same saturated value.
  long l = 0;
  EXPECT_TRUE(GetXmlNodeValue(cfg->FindFirstChild(L"hex"), l, 16));
  EXPECT_EQ(l, 255L);
  EXPECT_TRUE(GetXmlNodeValue(cfg->FindFirstChild(L"big"), l, 10));
  EXPECT_EQ(l, 2147483647L);
  EXPECT_TRUE(GetXmlNodeValue(cfg->FindFirstChild(L"neg"), l, 10));
  EXPECT_EQ(l, -1L);
  long long longer = 0;
  EXPECT_TRUE(GetXmlNodeValue(cfg->FindFirstChild(L"low"), longer, 10));
  EXPECT_EQ(longer, -2147483647LL - 1);
  CString text;
  // The string form returns the raw text, sign included.
  EXPECT_TRUE(GetXmlNodeValue(cfg->FindFirstChild(L"neg"), text));
  EXPECT_EQ(text, L"-1");
}

TEST(XmlNodeValue, NoTextFirstLeavesTheOutputAndStillSucceeds) {
  // c starts with a comment, e has no child and n starts with an element, so no text comes first;
  // each form returns true with its preset output untouched, which lets a caller preset a default.
  auto cfg = LoadXmlRoot(L"<cfg><c><!--note-->5</c><e/><n><x>1</x></n></cfg>");
  for (const wchar_t *name : {L"c", L"e", L"n"}) {
    CString text = L"keep";
    int i = 7;
    bool b = true;
    __int64 wide = 7;
    CXmlNode *node = cfg->FindFirstChild(name);
    EXPECT_TRUE(GetXmlNodeValue(node, text));
    EXPECT_TRUE(GetXmlNodeValue(node, i, 10));
    EXPECT_TRUE(GetXmlNodeValue(node, b));
    EXPECT_TRUE(GetXmlNodeValue(node, wide, 10));
    EXPECT_EQ(text, L"keep");
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(b);
    EXPECT_EQ(wide, 7);
  }
}

TEST(XmlNodeValue, NullNodeIsAnError) {
  CString text = L"keep";
  int i = 7;
  // A null node fails and leaves the outputs as they were.
  EXPECT_FALSE(GetXmlNodeValue(nullptr, text));
  EXPECT_FALSE(GetXmlNodeValue(nullptr, i, 10));
  EXPECT_EQ(text, L"keep");
  EXPECT_EQ(i, 7);
}

// --- XmlTextToInt ----------------------------------------------------------------

TEST(XmlTextToInt, TellsARealZeroFromNoNumber) {
  // loose is XmlTextToInt's result and strict is XmlTextToIntStrict's. Both accept "0", "000",
  // "-7", empty text and "12abc" (giving 12), and both refuse "abc", "-0", "+0" and "0x". Only the
  // loose form accepts white space around the digits, as in " 0 " and "\t0\n".
  const struct {
    const wchar_t *text;
    int base;
    bool loose, strict;
    int value;
  } cases[] = {
      {L"0", 10, true, true, 0},      {L" 0 ", 10, true, false, 0}, {L" 0", 10, true, false, 0},
      {L"000", 10, true, true, 0},    {L"", 10, true, true, 0},     {L"abc", 10, false, false, 0},
      {L"12abc", 10, true, true, 12}, {L"-0", 10, false, false, 0}, {L"+0", 10, false, false, 0},
      {L"\t0\n", 10, true, false, 0}, {L"ff", 16, true, true, 255}, {L"0x", 10, false, false, 0},
      {L"-7", 10, true, true, -7},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    // The output is reset to 99 before each call because both forms write it even when they return
    // false: "abc" leaves 0.
    int value = 99;
    EXPECT_EQ(XmlTextToInt(CString(c.text), value, c.base), c.loose);
    EXPECT_EQ(value, c.value);
    value = 99;
    EXPECT_EQ(XmlTextToIntStrict(CString(c.text), value, c.base), c.strict);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
