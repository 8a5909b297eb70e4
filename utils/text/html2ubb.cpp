/*
 * Converts HTML to UBB code by running a JScript program in the Windows Script Control. The seven
 * script parts below are joined in order into one program, whose last line calls html2Ubb on the
 * global input and stores the answer in `ret`. html2Ubb applies its rules in a fixed sequence, and
 * each rule works on the text the one before left. do_font and do_anchor only record tags, into
 * the globals fontclose and anchorlist, while the text still holds the original markup.
 * do_fontclose and do_anchors spend those lists late, after the attribute rules have rewritten the
 * opening tags, and use the Pieces list so that each one-by-one replacement touches only the text
 * near its tag.
 */
#include "utils/text/html2ubb.h"

#include "platform/system/scriptcontrol.h"

namespace {

// The conversion program. The fragment arrives in the global `html2UbbInput`
// and the result is left in the global `ret`.
//
// The rules are regular-expression replacements, but a pattern that searches
// on from every place it could start (to the next '>', the next closing tag or
// the end) takes time that grows with the square of the input on malformed
// HTML, and one rewrite of the whole text per FONT tag or anchor does so on
// any HTML. Those rules are scans that find exactly the pattern's matches:
// each start is decided from the next or last place of a few fixed texts, and
// the one-by-one replacements work on the text cut before every '<'.
// tests/utils/text/test_html2ubb.cpp compares them with the plain patterns.

// A record of a scanned tag: its position and the attribute flags.
const wchar_t kItem[] =
    LR"js(
function item(pos, font, face, size, color) {
  this.pos = pos; this.font = font; this.face = face; this.size = size; this.color = color;
}
var fontlist = [], fontclose = [], anchorlist = [];
)js";

// Finder can reuse its answer whenever from <= i <= found, because no needle starts in [from,
// found); with found at -1 the answer stays right for any i at or after from. For ">" in "a>b>c",
// next(0) searches and gives 1, next(1) reuses 1, and next(2) searches again and gives 3.
// caseClasses turns /<br>/gi into /<[bB][rR]>/, keeping g and m but dropping i. scanReplace
// resumes its search for `lead` at the match end, so matches never overlap; after a failed attempt
// it resumes one place further. replaceBeforeTail on "a<b>c<d" with ends ">" replaces only in
// "a<b>" and appends "c<d" unchanged.
const wchar_t kScan[] =
    LR"js(
// The first position of `needle` at or after a position. Answers from the
// last search while they are still right, so forward queries cost linear time in all.
function Finder(text, needle) { this.text = text; this.needle = needle; this.from = -1; this.found = -1; }
Finder.prototype.next = function (i) {
  if (this.from < 0 || i < this.from || (this.found >= 0 && i > this.found)) {
    this.from = i;
    this.found = this.text.indexOf(this.needle, i);
  }
  return this.found;
};

// Letters A-Z in lower case and nothing else, so positions stay and a
// search in the copy finds what a case-blind pattern finds in the text.
function lowerAscii(s) { return s.replace(/[A-Z]+/g, function (m) { return m.toLowerCase(); }); }

// The engine converts the case of a character beyond ASCII by decoding its
// packed tables character by character, which costs some fifty times a plain
// scan: CJK text would pay that once for every case-blind pattern. These two
// give the same results without asking the engine about characters that have
// no case.
//
// s.toUpperCase(), converting only the runs of characters outside the blocks
// that have no case (ASCII other than a-z, punctuation, CJK, kana, Hangul);
// a character's upper case does not depend on its neighbours.
function upperCase(s) {
  return s.replace(/[^\x00-\x60\x7b-\x7f\u2000-\u206f\u2e80-\u2fdf\u3000-\u9fff\uac00-\ud7a3\uff01-\uff20\uff5b-\uffef]+/g,
                   function (m) { return m.toUpperCase(); });
}
// The same pattern without the case-blind flag, each ASCII letter written as
// the class of its two cases. A case-blind pattern of ASCII characters
// matches exactly that: no character beyond ASCII takes an ASCII letter as
// its case. Classes in the pattern hold no ranges.
function caseClasses(re) {
  if (!re.ignoreCase) return re;
  var src = re.source, out = "", inClass = false, i, c, l, u;
  for (i = 0; i < src.length; i++) {
    c = src.charAt(i);
    l = c.toLowerCase(); u = c.toUpperCase();
    if (c === "\\") {
      out += c + src.charAt(++i);
    } else if (inClass) {
      inClass = c !== "]";
      out += l !== u && c < "\x80" ? l + u : c;
    } else if (c === "[") {
      inClass = true;
      out += c;
    } else {
      out += l !== u && c < "\x80" ? "[" + l + u + "]" : c;
    }
  }
  return new RegExp(out, (re.global ? "g" : "") + (re.multiline ? "m" : ""));
}

// A global replace in which a match can start only where `low` (the
// lower-case copy of t) holds `lead`: `attempt(s)` gives the match at s as
// {end, text} or null, as the pattern would.
function scanReplace(t, low, lead, attempt) {
  var out = [], pos = 0, s = low.indexOf(lead), m;
  while (s >= 0) {
    m = attempt(s);
    if (m) {
      out.push(t.substring(pos, s), m.text);
      pos = m.end;
      s = low.indexOf(lead, pos);
    } else {
      s = low.indexOf(lead, s + 1);
    }
  }
  out.push(t.substring(pos));
  return out.join("");
}

// A global replace of a pattern whose every match ends at a character of
// `ends`: the text after the last of those cannot hold a match, so it is not
// searched (from each start there, the pattern would search to the end).
function replaceBeforeTail(t, ends, re, rep) {
  var last = -1, i, k;
  for (i = 0; i < ends.length; i++) { k = t.lastIndexOf(ends.charAt(i)); if (k > last) last = k; }
  if (last < 0) return t;
  return t.substring(0, last + 1).replace(caseClasses(re), rep) + t.substring(last + 1);
}
)js";

// Every function scans a lowerAscii copy, whose positions equal those of t because only A-Z
// change, and it takes its output text from t, so letter case is kept. The offsets added are the
// lengths of fixed texts: 5 for "<span", 13 for `style="color:`, 7 for "</span>", 4 for "<div", 16
// for `class="htmlcode"` just before the tag's '>', 6 for "</div>", 17 for "<param name=movie", 6
// for "value=", 3 for "<br", and 4 for "<img" and for "src=". In do_span, e < q + 14 means C would
// be empty once it is cut at lastGt, so that start gives no match.
const wchar_t kTagRules[] =
    LR"js(
// <span ...style="color:C...>T</span> -> [color=C]T[/color], as the pattern
// /<span[^>]*?style="color:([^\s"']+)[^>]*>([\s\S]*?)<\/span>/gi matches:
// C is the longest run of characters other than white space and quotes after
// which a '>' still comes before the last "</span>"; T ends at the first
// "</span>" after the '>' that follows C.
function do_span(t) {
  var low = lowerAscii(t), lastClose = low.lastIndexOf("</span>");
  if (lastClose < 0) return t;
  var lastGt = lastClose > 0 ? low.lastIndexOf(">", lastClose - 1) : -1;
  var tagEnd = new Finder(low, ">"), colorEnd = new Finder(low, ">"), close = new Finder(low, "</span>");
  var style = new Finder(low, "style=\"color:"), run = /[^\s"']*/g;
  return scanReplace(t, low, "<span", function (s) {
    var g0 = tagEnd.next(s + 5), q = style.next(s + 5), e, g, z;
    while (q >= 0 && (g0 < 0 || q < g0)) {
      run.lastIndex = q + 13;
      if (run.exec(t)[0].length > 0) {
        e = Math.min(run.lastIndex, lastGt);
        if (e < q + 14) return null;
        g = colorEnd.next(e);
        z = close.next(g + 1);
        return {end: z + 7, text: "[color=" + t.substring(q + 13, e) + "]" + t.substring(g + 1, z) + "[/color]"};
      }
      q = style.next(q + 1);
    }
    return null;
  });
}

// <div ...class="htmlcode">T</div> -> [code]T[/code], as
// /<div[^>]*class="htmlcode">([\s\S]*?)<\/div>/gi matches.
function do_div(t) {
  var low = lowerAscii(t), tagEnd = new Finder(low, ">"), close = new Finder(low, "</div>");
  return scanReplace(t, low, "<div", function (s) {
    var g0 = tagEnd.next(s + 4), z;
    if (g0 < 0 || g0 - 16 < s + 4 || low.substring(g0 - 16, g0 + 1) !== "class=\"htmlcode\">") return null;
    z = close.next(g0 + 1);
    return z < 0 ? null : {end: z + 6, text: "[code]" + t.substring(g0 + 1, z) + "[/code]"};
  });
}

// <param name=movie ... value= -> <movie=, up to the last "value=" before
// the tag's '>', as /<param name=movie[^>]*value=/gi matches.
function do_param(t) {
  var low = lowerAscii(t), tagEnd = new Finder(low, ">"), value = new Finder(low, "value=");
  return scanReplace(t, low, "<param name=movie", function (s) {
    var g0 = tagEnd.next(s + 17), end = g0 < 0 ? low.length : g0, v = value.next(s + 17), last = -1;
    while (v >= 0 && v + 6 <= end) { last = v; v = value.next(v + 1); }
    return last < 0 ? null : {end: last + 6, text: "<movie="};
  });
}

// <br .../> -> CR LF, as /<br[^>]*\/>/gi matches.
function do_brslash(t) {
  var low = lowerAscii(t), tagEnd = new Finder(low, ">");
  return scanReplace(t, low, "<br", function (s) {
    var g0 = tagEnd.next(s + 3);
    return g0 < 0 || g0 - 1 < s + 3 || t.charAt(g0 - 1) !== "/" ? null : {end: g0 + 1, text: "\r\n"};
  });
}

// <img ...src=U<quote>...> -> [img]U[/img], as
// /<img[^>]*?src=([^"]*?)"[^>]*>/gi matches (with ' for the apostrophe form):
// U runs from the first "src=" inside the tag to the next quote, and the
// match ends at the first '>' after that quote.
function do_img(t, quote) {
  var low = lowerAscii(t), tagEnd = new Finder(low, ">"), src = new Finder(low, "src=");
  var quotes = new Finder(low, quote), end = new Finder(low, ">");
  return scanReplace(t, low, "<img", function (s) {
    var g0 = tagEnd.next(s + 4), q = src.next(s + 4), e, g1;
    if (q < 0 || (g0 >= 0 && q >= g0)) return null;
    e = quotes.next(q + 4);
    if (e < 0) return null;
    g1 = end.next(e + 1);
    return g1 < 0 ? null : {end: g1 + 1, text: "[img]" + t.substring(q + 4, e) + "[/img]"};
  });
}
)js";

// The open array works as a stack: opening tags are pushed in text order up to each closing tag,
// and the closing tag takes the flags of the top one. For <font color=red><font
// size=3>x</font></font>, the first closing tag gets SIZE only and the second COLOR only, so
// do_fontclose later writes "[/size]" and then "[/color]". A closing tag with no opening tag
// before it keeps all flags false and is later replaced by nothing. The flags come from indexOf
// over the whole tag text, attribute values included. The '>' is optional in the pattern, so an
// unclosed tag is still counted.
const wchar_t kDoFont[] =
    LR"js(
// Opening FONT tags with their FACE, SIZE and COLOR flags; each closing FONT
// tag takes the flags of the latest unpaired opening tag before it.
function do_font(text) {
  var upper = upperCase(text), m, re, next = 0, open = [], o;
  fontlist = []; fontclose = [];
  re = /<FONT\b[^>]*>?/g;
  while ((m = re.exec(upper)) != null) {
    var tag = m[0];
    fontlist.push(new item(m.index, true, tag.indexOf("FACE") >= 0, tag.indexOf("SIZE") >= 0, tag.indexOf("COLOR") >= 0));
  }
  re = /<\/FONT>/g;
  while ((m = re.exec(upper)) != null) {
    // The opening tags before this one that are still unpaired, latest on top.
    while (next < fontlist.length && fontlist[next].pos < m.index) open.push(fontlist[next++]);
    var found = new item(m.index, false, false, false, false);
    if (open.length > 0) {
      o = open.pop();
      o.font = false;
      found.face = o.face; found.size = o.size; found.color = o.color;
    }
    fontclose.push(found);
  }
}
)js";

const wchar_t kDoAnchor[] =
    LR"js(
// Anchors in order: mail anchors keep their address in `font`, link anchors
// hold null there.
function do_anchor(text) {
  var upper = upperCase(text), pos = 0, start, end, tagEnd = new Finder(upper, ">"), mail = new Finder(upper, "MAILTO:");
  anchorlist = [];
  while ((start = upper.indexOf("<A HREF", pos)) >= 0) {
    end = tagEnd.next(start);
    if (end < 0) end = upper.length;
    var address = null, m = mail.next(start);
    if (m >= 0 && m + 7 <= end) {
      address = upper.substring(start, end).replace("<A HREF=MAILTO:", "").replace("\"", "").replace("'", "").toLowerCase();
    }
    anchorlist.push(new item(start, address, false, false, false));
    pos = start + 1;
  }
}
)js";

// "x<b>y</font>z" splits into "x", "<b>y" and "</font>z"; piece 0 is never live. absorb stops at 8
// characters, one more than "</font>" and "<a href", the longest texts that is() tests. Pieces
// that replaceSpan makes in place of live piece 5 get the keys [5,1] and [5,2], which before()
// puts after piece 5 and before piece 6. do_anchors writes "[url" over the 7 characters of "<a
// href" and "[/url]" over the 4 of "</a>". The Heap orders by before(), so do_anchors pops the
// first mail anchor in the text; entries for which isMail no longer holds are dropped when they
// reach the top.
const wchar_t kPieces[] =
    LR"js(
// The text cut before every '<', for the rules that replace, one after
// another, the first remaining tag of a kind: every such tag starts a piece.
// A live piece starts with its '<'; a piece whose '<' was replaced is dead,
// its text part of the live piece before it. `next`/`prev` link the live
// pieces, `after` every piece in text order (-1 ends both). A replacement
// that brings '<' of its own adds pieces, ordered by `key`: a new piece's key
// is the key of the piece it replaces followed by its own number. A short
// live piece takes in the dead pieces after it, so that its first
// characters, which the joining may have changed, are in its own text.
function Pieces(t) {
  var i, n;
  this.text = t.split("<");
  n = this.text.length;
  this.alive = []; this.prev = []; this.next = []; this.after = []; this.key = [];
  for (i = 0; i < n; i++) {
    if (i > 0) this.text[i] = "<" + this.text[i];
    this.alive[i] = i > 0;
    this.prev[i] = i - 1;
    this.next[i] = this.after[i] = i + 1 < n ? i + 1 : -1;
  }
}
// The first live piece after the text before the first '<'.
Pieces.prototype.first = function () { return this.next[0]; };
// Whether live piece i starts with the lower-case tag `tag`.
Pieces.prototype.is = function (i, tag) {
  return i > 0 && this.alive[i] && lowerAscii(this.text[i].substring(0, tag.length)) === tag;
};
// Whether piece a comes before piece b in the text (-1, the end, after all).
Pieces.prototype.before = function (a, b) {
  if (b < 0) return a >= 0;
  if (a < 0) return false;
  var ka = this.key[a] || [a], kb = this.key[b] || [b], i;
  for (i = 0; i < ka.length && i < kb.length; i++) if (ka[i] !== kb[i]) return ka[i] < kb[i];
  return ka.length < kb.length;
};
// Live piece i dies, its text now `text` (which holds no '<'); returns the
// live piece before it.
Pieces.prototype.kill = function (i, text) {
  var p = this.prev[i], n = this.next[i];
  this.text[i] = text;
  this.alive[i] = false;
  this.next[p] = n;
  if (n >= 0) this.prev[n] = p;
  this.absorb(p);
  return p;
};
// A short live piece p takes in the dead pieces that follow it.
Pieces.prototype.absorb = function (p) {
  var x;
  while (this.text[p].length < 8 && (x = this.after[p]) >= 0 && !this.alive[x]) {
    this.text[p] += this.text[x];
    this.text[x] = "";
    this.after[p] = this.after[x];
  }
};
// Replaces live piece k, the dead pieces after it and the first `length`
// characters of the live piece c after them by `text`. Its '<' start new
// live pieces in their place; returns their numbers.
Pieces.prototype.replaceSpan = function (k, c, length, text) {
  var parts = text.split("<"), p = this.prev[k], n = this.next[c], x, i, last = k, made = [];
  for (x = this.after[k]; x !== c; x = this.after[x]) this.text[x] = "";
  var rest = this.text[c].substring(length), base = this.key[c] || [c];
  this.text[k] = parts[0];
  this.text[c] = parts.length > 1 ? "" : rest;
  this.alive[k] = this.alive[c] = false;
  this.next[p] = n;
  if (n >= 0) this.prev[n] = p;
  for (i = 1; i < parts.length; i++) {
    x = this.text.length;
    this.text[x] = "<" + parts[i] + (i + 1 === parts.length ? rest : "");
    this.alive[x] = true;
    this.key[x] = base.concat([i]);
    // In text order after the last piece placed; among the live ones between p and n.
    this.after[x] = this.after[last];
    this.after[last] = x;
    last = x;
    this.prev[x] = made.length ? made[made.length - 1] : p;
    this.next[this.prev[x]] = x;
    this.next[x] = n;
    if (n >= 0) this.prev[n] = x;
    made.push(x);
  }
  this.absorb(p);
  return made;
};
Pieces.prototype.join = function () {
  var out = [], x;
  for (x = 0; x >= 0; x = this.after[x]) out.push(this.text[x]);
  return out.join("");
};

// Each closing FONT tag of do_font, in order, replaces the first closing FONT
// tag still in the text.
function do_fontclose(t) {
  var pieces = new Pieces(t), at = pieces.first(), i, p, rep;
  for (i = 0; i < fontclose.length; i++) {
    while (at >= 0 && !pieces.is(at, "</font>")) at = pieces.next[at];
    if (at < 0) break;
    rep = (fontclose[i].color ? "[/color]" : "") + (fontclose[i].size ? "[/size]" : "");
    p = pieces.kill(at, rep + pieces.text[at].substring(7));
    // A removal can join the piece before into a closing tag of its own.
    at = pieces.is(p, "</font>") ? p : pieces.next[p];
  }
  return pieces.join();
}

// A binary heap of piece numbers, first in the text on top.
function Heap(pieces) { this.a = []; this.pieces = pieces; }
Heap.prototype.push = function (x) {
  var a = this.a, i = a.length, p;
  a.push(x);
  while (i > 0 && this.pieces.before(x, a[p = (i - 1) >> 1])) { a[i] = a[p]; i = p; }
  a[i] = x;
};
Heap.prototype.pop = function () {
  var a = this.a, top = a[0], x = a.pop(), i = 0, c, n = a.length;
  if (n === 0) return top;
  while ((c = 2 * i + 1) < n) {
    if (c + 1 < n && this.pieces.before(a[c + 1], a[c])) c++;
    if (!this.pieces.before(a[c], x)) break;
    a[i] = a[c]; i = c;
  }
  a[i] = x;
  return top;
};

// The anchors of do_anchor, in order: a link anchor turns the first remaining
// "<a href" into "[url" and the first remaining closing A tag into "[/url]";
// a mail anchor replaces the first remaining text from "<a href" to a closing
// A tag with no '<' between by its address.
function do_anchors(t) {
  var pieces = new Pieces(t), open = pieces.first(), close = open, mails = new Heap(pieces), i, k, c, p, a, made;
  function isOpen(x) { return pieces.is(x, "<a href"); }
  function isClose(x) { return pieces.is(x, "</a>"); }
  function isMail(x) { return isOpen(x) && isClose(pieces.next[x]); }
  // Piece x died and p is the live piece before it now: no cursor stays on x.
  function moved(x, p) {
    if (open === x) open = pieces.next[p];
    if (close === x) close = pieces.next[p];
  }
  // Live piece x has a new neighbour or new first characters.
  function changed(x) {
    if (isOpen(x) && pieces.before(x, open)) open = x;
    if (isClose(x) && pieces.before(x, close)) close = x;
    if (isMail(x)) mails.push(x);
    if (isClose(x) && isMail(pieces.prev[x])) mails.push(pieces.prev[x]);
  }
  for (k = pieces.first(); k >= 0; k = pieces.next[k]) if (isMail(k)) mails.push(k);
  for (i = 0; i < anchorlist.length; i++) {
    a = anchorlist[i].font;
    if (a == null) {
      while (open >= 0 && !isOpen(open)) open = pieces.next[open];
      if (open >= 0) {
        k = open;
        p = pieces.kill(k, "[url" + pieces.text[k].substring(7));
        moved(k, p);
        changed(p);
      }
      while (close >= 0 && !isClose(close)) close = pieces.next[close];
      if (close >= 0) {
        k = close;
        p = pieces.kill(k, "[/url]" + pieces.text[k].substring(4));
        moved(k, p);
        changed(p);
      }
    } else {
      while (mails.a.length > 0 && !isMail(mails.a[0])) mails.pop();
      if (mails.a.length === 0) continue;
      k = mails.pop();
      c = pieces.next[k];
      p = pieces.prev[k];
      made = pieces.replaceSpan(k, c, 4, a);
      moved(k, p);
      moved(c, p);
      changed(p);
      for (var j = 0; j < made.length; j++) changed(made[j]);
    }
  }
  return pieces.join();
}
)js";

// The order of the rules matters. Span and div run first, while `style="` and `class="` still hold
// their quotes, and do_font records its flags before the FONT attributes are rewritten. SCRIPT
// becomes TEXTAREA and then [code2], so script text is kept as code. <font size="3" color="red">
// becomes [size=3"][color=red"> through `=["']`, "<font size=" and " color=", and the ">" and
// `['"]\]` rules at the end make it [size=3][color=red]. The remaining tags are removed before '>'
// turns into ']'. "&amp;" is decoded last, so "&amp;lt;" gives "&lt;", not "<".
const wchar_t kHtml2Ubb[] =
    LR"js(
function html2Ubb(bbcodetext) {
  var t = bbcodetext, i;
  t = do_span(t);
  t = do_div(t);
  do_font(t);
  t = replaceBeforeTail(t, ">", /<script[^>]*>/gi, "<textarea>");
  t = t.replace(caseClasses(/<\/script>/gi), "</textarea>");
  t = t.replace(/ = /g, "=");
  t = t.replace(/=["']/g, "=");
  t = do_param(t);
  var names = ["border", "target", "classid", "id", "name", "style", "class", "alt", "title"];
  for (i = 0; i < names.length; i++) {
    t = replaceBeforeTail(t, "\"'>", new RegExp(" " + names[i] + "=[^\"'>]*[\"'>]", "gi"), "");
  }
  do_anchor(t);
  t = t.replace(caseClasses(/<br>/gi), "\r\n");
  t = do_brslash(t);
  t = t.replace(caseClasses(/<p>/gi), "\r\n");
  t = replaceBeforeTail(t, ">", /<p\s[^>]*>/gi, "\r\n");
  t = t.replace(caseClasses(/<code>/gi), "[code]");
  t = t.replace(caseClasses(/<\/code>/gi), "[/code]");
  t = t.replace(caseClasses(/<blockquote>/gi), "[quote]");
  t = t.replace(caseClasses(/<\/blockquote>/gi), "[/quote]");
  t = replaceBeforeTail(t, ">", /<ul(\s[^>]*)?>/gi, "[list]");
  t = t.replace(caseClasses(/<\/ul>/gi), "[/list]");
  t = replaceBeforeTail(t, ">", /<ol(\s[^>]*)?>/gi, "[list=1]");
  t = t.replace(caseClasses(/<\/ol>/gi), "[/list]");
  t = t.replace(caseClasses(/<li>/gi), "[*]");
  t = do_img(t, "\"");
  t = do_img(t, "'");
  t = t.replace(caseClasses(/<big>/gi), "[b]");
  t = t.replace(caseClasses(/<\/big>/gi), "[/b]");
  t = t.replace(caseClasses(/<b>/gi), "[b]");
  t = t.replace(caseClasses(/<\/b>/gi), "[/b]");
  t = t.replace(caseClasses(/<u>/gi), "[u]");
  t = t.replace(caseClasses(/<\/u>/gi), "[/u]");
  t = t.replace(caseClasses(/<i>/gi), "[i]");
  t = t.replace(caseClasses(/<\/i>/gi), "[/i]");
  t = replaceBeforeTail(t, "\"'>", /<font face[^"'>]*["'>]/gi, "<FONT");
  t = replaceBeforeTail(t, "\"'", / face=[^"']*["']/gi, "");
  t = replaceBeforeTail(t, ">", /<pre(\s[^>]*)?>/gi, "[code]");
  t = t.replace(caseClasses(/<\/pre>/gi), "[/code]");
  t = replaceBeforeTail(t, ">", /<textarea(\s[^>]*)?>/gi, "[code2]");
  t = t.replace(caseClasses(/<\/textarea>/gi), "[/code2]");
  t = t.replace(caseClasses(/<strong>/gi), "[b]");
  t = t.replace(caseClasses(/<\/strong>/gi), "[/b]");
  t = replaceBeforeTail(t, ">", /<tr(\s[^>]*)?>/gi, "\r\n");
  t = replaceBeforeTail(t, ">", /<t[dh](\s[^>]*)?>/gi, " ");
  t = t.replace(caseClasses(/<\/t[rdh]>/gi), " ");
  t = t.replace(caseClasses(/<font size=/gi), "[size=");
  t = t.replace(caseClasses(/<font color=/gi), "[color=");
  t = t.replace(caseClasses(/ color=/gi), "][color=");
  t = t.replace(caseClasses(/ size=/gi), "][size=");
  t = do_fontclose(t);
  t = do_anchors(t);
  t = replaceBeforeTail(t, ">", /<[^>]*>/g, "");
  t = t.replace(/>/g, "]");
  t = t.replace(/['"]\]/g, "]");
  t = t.replace(/&nbsp;/g, " ");
  t = t.replace(/&lt;/g, "<");
  t = t.replace(/&gt;/g, ">");
  t = t.replace(/&amp;/g, "&");
  t = t.replace(/&quot;/g, "\"");
  t = t.replace(/&ldquo;/g, "\u201c");
  t = t.replace(/&rdquo;/g, "\u201d");
  return t;
}
var ret = html2Ubb(html2UbbInput);
)js";

}  // namespace

CString Html2Ubb(const CString &html) {
  CString script;
  // The parts form one program, which a single AddCode adds, so its last line runs with every part
  // present.
  for (const wchar_t *part : {kItem, kScan, kTagRules, kDoFont, kDoAnchor, kPieces, kHtml2Ubb}) script += part;

  CScriptControl control;
  // Without the control, no conversion runs and the empty string is returned.
  if (!control.CreateDispatch(L"MSScriptControl.ScriptControl")) return CString();
  control.SetLanguage(L"JScript");

  // Line ends carry no meaning in HTML; the breaks come from the tags.
  CString input = html;
  // "\r\n" goes first so that each pair is removed as one, and the lone CR and LF follow. They are
  // removed, not turned into spaces, so the words on either side of a line end join.
  input.Replace(L"\r\n", L"");
  input.Replace(L"\n", L"");
  input.Replace(L"\r", L"");
  // The global must be set before AddCode, because adding the code runs its top level, which reads
  // html2UbbInput and assigns ret.
  control.SetGlobalText("html2UbbInput", input);
  control.AddCode(script);
  // Reads back the global that the program's last line set.
  return control.Eval(L"ret");
}
