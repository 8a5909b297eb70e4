/*
 * Checks Html2Ubb, which rewrites HTML into bracketed UBB markup, against expected outputs. Three
 * tables of fixed cases cover the tag rules, text that must pass through as given, and malformed
 * HTML; each row is compared as a CString, and the HTML is printed when a row fails. A fourth test
 * builds random fragments from the pieces the rules search for. It compares each result with the
 * same rules written as JScript and run in a script control. The last test converts a long input
 * of unclosed tags and checks only that conversion ends and how its result starts.
 */
#include "utils/text/html2ubb.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/system/scriptcontrol.h"
#include "platform/text/codepage.h"
#include "tests/support/print_cstring.h"
#include "tests/utils/text/html2ubb_reference.h"

namespace {

// One row of a table: the HTML input and the exact UBB text Html2Ubb must return for it. Both are
// wide literals, and ubb is wrapped in a CString before the comparison.
struct Case {
  const wchar_t *html;
  const wchar_t *ubb;
};

// Font attributes become one tag each and close in the order they opened, as in the
// color-then-size row. A mailto anchor collapses to its lower-cased address with no markup. Face
// attributes, unknown tags and stray closing tags leave nothing behind.
TEST(Html2UbbTest, ConvertsTagsByTheRules) {
  const Case cases[] = {
      {L"<b>x</b><br>", L"[b]x[/b]\r\n"},
      {L"<a href=\"page.htm\">here</a>", L"[url=page.htm]here[/url]"},
      {L"<A HREF=\"mailto:Bob\">write to me</A>", L"bob"},
      {L"<font color=red size=3>x</font>", L"[color=red][size=3]x[/color][/size]"},
      {L"<font color=\"red\" size=\"3\">x</font>", L"[color=red][size=3]x[/color][/size]"},
      // Closing tags take the flags of their own opening tag when nested.
      {L"<font size=2>a<font color=blue>b</font>c</font>", L"[size=2]a[color=blue]b[/color]c[/size]"},
      {L"<font face=\"Arial\">x</font>", L"x"},
      {L"x</font>y", L"xy"},  // a closing tag without an opening one
      // Anchors are taken in order, mail and link mixed.
      {L"<a href=\"p.htm\">p</a> or <a href='mailto:Ann@Example.org'>mail</a>",
       L"[url=p.htm]p[/url] or ann@example.org"},
      {L"<span style=\"color:#ff0000\">red</span>", L"[color=#ff0000]red[/color]"},
      {L"<div class=\"htmlcode\">int a;</div>", L"[code]int a;[/code]"},
      {L"<I>i</I><u>u</u><strong>s</strong><big>g</big>", L"[i]i[/i][u]u[/u][b]s[/b][b]g[/b]"},
      {L"<img src=\"a.png\" border=\"0\">", L"[img]a.png[/img]"},
      {L"<img src='b.gif'>", L"[img]b.gif[/img]"},
      {L"<ul><li>a<li>b</ul><ol type=\"1\"><li>c</ol>", L"[list][*]a[*]b[/list][list=1][*]c[/list]"},
      {L"<blockquote>q</blockquote><code>c</code><pre class=\"x\">p</pre>",
       L"[quote]q[/quote][code]c[/code][code]p[/code]"},
      {L"<script type=\"text/javascript\">go()</script>", L"[code2]go()[/code2]"},
      {L"<table><tr><td>1</td><th>2</th></tr></table>", L"\r\n 1  2  "},
      {L"<p align=\"center\">a<br/>b<p>c", L"\r\na\r\nb\r\nc"},
      {L"<a href=\"x.htm\" target=\"_blank\" title=\"t\">go</a>", L"[url=x.htm]go[/url]"},
      {L"<em>e</em><unknown attr=1>", L"e"},
      {L"&lt;b&gt; &amp;amp; &quot;q&quot;&nbsp;&ldquo;x&rdquo;", L"<b> &amp; \"q\" “x”"},
  };
  // EXPECT rather than ASSERT lets every row run, so each failing row reports its own HTML.
  for (const Case &c : cases) EXPECT_EQ(Html2Ubb(c.html), CString(c.ubb)) << c.html;
}

// Quotes, apostrophes, a trailing backslash and a character outside the basic plane must come back
// exactly as given. CR and LF are dropped and " = " becomes "=", as the rules do for any text, not
// because of how the text is handed over.
TEST(Html2UbbTest, InputTextReachesTheScriptUnchanged) {
  const Case cases[] = {
      // Line ends disappear; only tags make breaks.
      {L"a\r\nb\nc\rd", L"abcd"},
      // Quotes and apostrophes survive the hand-over.
      {L"it's \"fine\"", L"it's \"fine\""},
      // Backslashes are text, not escapes, and one at the end is no error.
      {L"C:\\new\\table \\", L"C:\\new\\table \\"},
      {L"'); ret = 1; ('", L"'); ret=1; ('"},  // " = " closes up by the rules
      // Characters beyond the basic plane come back whole.
      {L"<b>价格 \U0001F600</b>", L"[b]价格 \U0001F600[/b]"},
      {L"", L""},
  };
  for (const Case &c : cases) EXPECT_EQ(Html2Ubb(c.html), CString(c.ubb)) << c.html;
}

// Malformed HTML where the patterns' own reading shows: a tag's text runs to
// its first '>', a closing tag formed by removing another one counts, and an
// address may carry tags of its own.
TEST(Html2UbbTest, MalformedHtmlByThePatterns) {
  // The "a < b" row shows that a tag runs to its first '>': "<br <p x>" is read as one <p> tag
  // that gives a line break, leaving "<br " as text. The img row shows that an unquoted src yields
  // no image markup, and only the caption survives.
  const Case cases[] = {
      {L"</fo</font>nt><font color=red>x</font>", L"[/color][color=red]x"},
      {L"<a hr<a href=mailto:></a>ef=x>y</a> <a href=z>w</a>", L"[url=x]y[/url] w"},
      {L"<a href=mailto:>Z<a href=mailto:Bob>1</<a href=mailto:></a>a>2", L"Zbob2"},
      {L"<a href=\"mailto:Ann <b>x</b></a> and <a href=\"p.htm\">p</a>", L"ann p[/url]"},
      {L"<a href=\"mailto:x<a href=\"q\">in</a></a>!", L"[url=mailto:xx<a href=q[/url]!"},
      {L"<span style=\"color:red>x</span> y</span>", L"[color=red]x</span] y[/color]"},
      {L"<img src=a.png> caption \"q\"", L" caption \"q\""},
      {L"<div<div class=\"htmlcode\">c</div>", L"[code]c[/code]"},
      {L"a < b <br <p x> c", L"a < b <br \r\n c"},
  };
  for (const Case &c : cases) EXPECT_EQ(Html2Ubb(c.html), CString(c.ubb)) << c.html;
}

// The conversion against its rules written as plain patterns, on random
// fragments made of the pieces the rules look for.
TEST(Html2UbbTest, SameAsThePlainPatterns) {
  // The pieces are tag openings, attribute names, quotes and halves of tags, so random joins form
  // broken and nested tags. The non-ASCII letters include ones with unusual case mappings, such as
  // the Kelvin sign, long s and dotless i, so case-blind matching must agree with JScript's.
  static const wchar_t *const kPieces[] = {L"<",
                                           L">",
                                           L"<a href",
                                           L"<A HREF=",
                                           L"mailto:",
                                           L"MAILTO:",
                                           L"</a>",
                                           L"</A>",
                                           L"<font",
                                           L"<FONT ",
                                           L"</font>",
                                           L"</FONT>",
                                           L"</fo",
                                           L"nt>",
                                           L"<a hr",
                                           L"ef",
                                           L" face=",
                                           L" size=",
                                           L" color=",
                                           L"color=",
                                           L"\"",
                                           L"'",
                                           L" ",
                                           L"x",
                                           L"Bob",
                                           L"=",
                                           L" = ",
                                           L"<span",
                                           L" style=\"color:",
                                           L"</span>",
                                           L"<div",
                                           L" class=\"htmlcode\">",
                                           L"</div>",
                                           L"<img",
                                           L" src=",
                                           L"<br",
                                           L"/>",
                                           L"<p",
                                           L"<script",
                                           L"</script>",
                                           L"<param name=movie",
                                           L" value=",
                                           L"<ul",
                                           L"<ol",
                                           L"<li>",
                                           L"<b>",
                                           L"<td",
                                           L"<tr",
                                           L"<pre",
                                           L"<textarea",
                                           L"&amp;",
                                           L"\u00df",
                                           L"\u212a",
                                           L"\u0131",  // dotless i: upper case I
                                           L"\u017f",  // long s: upper case S
                                           L"\ufb00",  // ff ligature: upper case FF
                                           L"\u00e9",
                                           L"\u4ef7\u683c",
                                           L"\uff41",  // fullwidth a
                                           L"red",
                                           L"3",
                                           L" border=",
                                           L" title=",
                                           L"\t",
                                           L"</",
                                           L"a",
                                           L"/",
                                           L"<i>",
                                           L"<strong>",
                                           L"<code>",
                                           L"</a",
                                           L">x</a>",
                                           L"<a href=\"p\">",
                                           L"<a href=mailto:"};
  // A fixed seed produces the same 500 inputs on every run, so any failure can be reproduced.
  std::mt19937 random(20261212);
  CScriptControl reference;
  // ASSERT stops the test if the script control cannot be created, because every comparison below
  // depends on it.
  ASSERT_TRUE(reference.CreateDispatch(L"MSScriptControl.ScriptControl"));
  reference.SetLanguage(L"JScript");
  // The global exists before the reference code is added, and each round replaces only its value.
  // The input therefore reaches JScript as data and is never spliced into the code passed to Eval.
  reference.SetGlobalText("html2UbbInput", L"");
  reference.AddCode(testsupport::kHtml2UbbReference);
  for (int round = 0; round < 500; ++round) {
    CString html;
    // random() % 60 is 0 to 59, so each fragment has between 1 and 60 pieces.
    const int count = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) html += kPieces[random() % std::size(kPieces)];
    reference.SetGlobalText("html2UbbInput", html);
    // ASSERT ends the loop at the first mismatch, and the input is printed as UTF-8 so the
    // non-ASCII pieces can be read.
    ASSERT_EQ(Html2Ubb(html), reference.Eval(L"html2Ubb(html2UbbInput)")) << WideToMultiByte(CP_UTF8, html.str());
  }
}

// 200 KB of tags that are never closed: the plain patterns gave up with the
// engine's step limit.
TEST(Html2UbbTest, LargeMalformedHtmlConverts) {
  CString html;
  // Each repeat opens span, div and img without closing them and leaves the src quote open, so no
  // pattern finds its end. The loop stops once the text reaches 200 × 1024 characters.
  while (html.GetLength() < 200 * 1024)
    html += L"<span style=\"color:red\">a <div class=\"htmlcode\">b <img src=\"e.png ";
  CString ubb;
  ASSERT_NO_THROW(ubb = Html2Ubb(html));
  // The unclosed tags produce no markup, so the first eight characters are just the plain text of
  // the first two repeats, "a b " twice.
  EXPECT_EQ(ubb.Left(8), CString(L"a b a b "));
}

}  // namespace
