// Turns an HTML fragment into bulletin-board (UBB) code: [b], [i], [u],
// [url=...], [img], [color=...], [size=...], [code], [quote], [list], line
// breaks from BR, P and TR tags; every other tag is dropped and the common
// entities are decoded. Line ends of the input are not kept.
#pragma once

#include "platform/text/cstring.h"

// The UBB text of `html`; empty when the script engine that runs the
// conversion cannot be created. A failure inside the engine throws
// COleDispatchException (platform/system/scriptcontrol.h).
//
// Time grows in proportion to the input, for malformed HTML (unclosed tags,
// stray '<') as for well-formed, for CJK text as for ASCII: a megabyte takes
// a few seconds. The one exception is the rules' own: a mail anchor's
// address is the text of its tag up to the next '>', so unclosed mail
// anchors each copy what follows.
CString Html2Ubb(const CString &html);
