// How far the library's reads over UTF-8 bytes reach beyond (and before)
// the position they stand at, and how far its writes of decoded characters
// reach beyond what they fill: the padding contract, once. README.md
// ("Scanners and padding") has the same as a table, with the reads by name;
// each read asserts its entry against the room it relies on.
//
// The room: the reader's window (and the buffer of values with references
// written, `_resolved`) keeps kWindowRoom bytes beyond its NUL, all NUL,
// and every position read from lies at or before that NUL, so a read of up
// to kWindowRoom bytes from any such position stays inside. Decoded
// characters go where kCharRoom characters beyond the piece's own are
// free (the store's strings, the loader's scratch, AppendUtf8's buffer).
#pragma once

#include <cstddef>

#include "platform/text/utf8decode.h"

namespace pcutil {
namespace xmlpad {

// Bytes readable beyond the NUL that ends the window's text.
inline constexpr size_t kWindowRoom = kUtf8PaddedRead;  // 48
// Characters writable beyond a decoded piece's own.
inline constexpr size_t kCharRoom = kUtf8PaddedWrite;  // 16

// Reads beyond a position (bytes from it, the position's own included).
inline constexpr size_t kWordRead = 8;                   // a name's first eight bytes in one word (KnownNames::Word)
inline constexpr size_t kBlockRead = 16;                 // sixteen bytes in one load: the scans, Learn, widening
inline constexpr size_t kNotedRead = 24;                 // a name's bytes kept whole (KnownNames::kNotedBytes)
inline constexpr size_t kReferenceRead = 10;             // "&#x", six digits and ';' from a reference's '&'
inline constexpr size_t kShortValueRead = 32;            // a value's first bytes one by one (ShortValueEnd), then on
inline constexpr size_t kDecoderRead = kUtf8PaddedRead;  // DecodeUtf8Padded beyond a piece's end
// Reads before a position.
inline constexpr size_t kTrimRead = 1;  // the byte before a text's end, while it is white space
// Writes beyond a piece's end.
inline constexpr size_t kBlockWrite = 16;  // sixteen at a time: characters widened, bytes copied (15 over at most)

}  // namespace xmlpad
}  // namespace pcutil
