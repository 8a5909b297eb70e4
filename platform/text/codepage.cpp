/*
 * Converts between byte code pages and wide text behind Windows-style signatures. The public
 * functions resolve the default code pages to 936, check arguments and flags, and hand the whole
 * input to Decode or Encode. Those send UTF-8 to AppendUtf8Decoded or EncodeUtf8, convert 28591
 * byte for byte, and pass 936 and 950 to per-thread iconv descriptors. Deliver then copies the
 * finished string into the caller's buffer or reports the size it needs. The convenience forms
 * skip the checks and keep replacing invalid input; the UTF-16LE helpers join and split surrogates
 * by hand.
 */
#include "platform/text/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "platform/text/utf8decode.h"
#include "platform/text/winerror.h"

namespace {

// Written for a wide character with no UTF-8 or UTF-16 form, and for an unpaired surrogate read
// from UTF-16LE bytes.
constexpr wchar_t kReplacement = 0xFFFD;

UINT Resolve(UINT code_page) {
  if (code_page == CP_ACP || code_page == CP_OEMCP || code_page == CP_THREAD_ACP) return PLATFORM_ANSI_CODE_PAGE;
  return code_page;
}

bool Known(UINT cp) { return cp == 936 || cp == 950 || cp == 28591 || cp == CP_UTF8; }

// Reached only for 936 or 950, because Decode and Encode handle UTF-8 and 28591 themselves; every
// code page other than 950 gets "CP936".
const char *IconvName(UINT cp) { return cp == 950 ? "CP950" : "CP936"; }

// One iconv descriptor per thread and direction (descriptors keep shift
// state and are not safe to share between threads).
class IconvCache {
 public:
  ~IconvCache() {
    for (auto &row : cd_)
      for (iconv_t &cd : row)
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  // `to_wide` true: code page -> wchar_t.
  iconv_t Get(UINT cp, bool to_wide) {
    // Row 0 holds 936 and row 1 holds 950; column 1 is the direction to wchar_t.
    iconv_t &cd = cd_[cp == 950 ? 1 : 0][to_wide ? 1 : 0];
    // (iconv_t)-1 means not opened yet or a failed open, which the next Get retries. A descriptor
    // already open is reset instead, so shift state left by an earlier call does not carry over.
    if (cd == reinterpret_cast<iconv_t>(-1))
      cd = to_wide ? iconv_open("WCHAR_T", IconvName(cp)) : iconv_open(IconvName(cp), "WCHAR_T");
    else
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
  }

 private:
  // All four start as iconv_open's failure value, so the destructor closes only descriptors that
  // really opened.
  iconv_t cd_[2][2] = {{reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1)},
                       {reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1)}};
};

// Each thread builds its own cache on first use and closes its descriptors when it exits.
thread_local IconvCache t_iconv;

bool EncodeUtf8(const wchar_t *src, size_t n, bool strict, std::string &out) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = static_cast<uint32_t>(src[i]);
    // Surrogates and values above U+10FFFF have no UTF-8 form; a negative wchar_t also lands here,
    // because the cast to uint32_t makes it larger than 0x10FFFF.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      if (strict) return false;
      c = kReplacement;
    }
    char bytes[4];
    out.append(bytes, PutUtf8(c, bytes));
  }
  return true;
}

// 936/950: bytes that start no valid character become '?' and decoding goes
// on at the next byte.
bool DecodeIconv(UINT cp, const char *src, size_t n, bool strict, std::wstring &out) {
  iconv_t cd = t_iconv.Get(cp, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char *in = const_cast<char *>(src);
  size_t in_left = n;
  wchar_t chunk[256];
  while (in_left > 0) {
    char *o = reinterpret_cast<char *>(chunk);
    size_t o_left = sizeof(chunk);
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    // Whatever iconv wrote before stopping is kept. On E2BIG the chunk was full, so the loop
    // simply continues with the rest of the input.
    out.append(chunk, (sizeof(chunk) - o_left) / sizeof(wchar_t));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (strict) return false;
    // EILSEQ or a character cut off at the end (EINVAL).
    out += L'?';
    // Only one byte is skipped. For a valid lead followed by a bad trail, decoding resumes at the
    // trail byte, so the lead byte then 'A' gives "?A".
    ++in;
    --in_left;
    // Resets the shift state so the next attempt starts clean.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

bool EncodeIconv(UINT cp, const wchar_t *src, size_t n, const std::string &default_char, bool strict,
                 bool &used_default, std::string &out) {
  iconv_t cd = t_iconv.Get(cp, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char *in = reinterpret_cast<char *>(const_cast<wchar_t *>(src));
  // iconv counts input in bytes, not characters.
  size_t in_left = n * sizeof(wchar_t);
  char chunk[512];
  while (in_left > 0) {
    char *o = chunk;
    size_t o_left = sizeof(chunk);
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(chunk, sizeof(chunk) - o_left);
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (strict) return false;
    out += default_char;
    used_default = true;
    in += sizeof(wchar_t);
    in_left -= sizeof(wchar_t);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

bool Decode(UINT cp, const char *src, size_t n, bool strict, std::wstring &out) {
  switch (cp) {
    case CP_UTF8:
      return AppendUtf8Decoded(src, n, strict, out);
    case 28591:
      // Each byte is the code point of the same value; casting through unsigned char keeps 0x80 to
      // 0xFF from turning negative.
      for (size_t i = 0; i < n; ++i) out += static_cast<wchar_t>(static_cast<unsigned char>(src[i]));
      return true;
    default:
      return DecodeIconv(cp, src, n, strict, out);
  }
}

bool Encode(UINT cp, const wchar_t *src, size_t n, const std::string &default_char, bool strict, bool &used_default,
            std::string &out) {
  switch (cp) {
    case CP_UTF8:
      return EncodeUtf8(src, n, strict, out);
    case 28591:
      for (size_t i = 0; i < n; ++i) {
        // The lower bound matters because wchar_t may be signed.
        if (src[i] >= 0 && src[i] < 256) {
          out += static_cast<char>(src[i]);
        } else {
          if (strict) return false;
          out += default_char;
          used_default = true;
        }
      }
      return true;
    default:
      return EncodeIconv(cp, src, n, default_char, strict, used_default, out);
  }
}

template <class T, class Str>
int Deliver(const Str &out, T *dst, int dst_len) {
  // The result has to fit in the int return value.
  if (out.size() > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int needed = static_cast<int>(out.size());
  // A size query: nothing is written, so dst may be null.
  if (dst_len == 0) return needed;
  if (needed > dst_len) {
    // The first dst_len units are still copied before the call fails.
    std::memcpy(dst, out.data(), dst_len * sizeof(T));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), needed * sizeof(T));
  return needed;
}

}  // namespace

UINT GetACP() noexcept { return PLATFORM_ANSI_CODE_PAGE; }
UINT GetOEMCP() noexcept { return PLATFORM_ANSI_CODE_PAGE; }

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_len, LPWSTR dst, int dst_len) {
  UINT cp = Resolve(code_page);
  // -1 is the only negative src_len accepted, and dst must be non-null whenever dst_len is
  // positive.
  if (!src || src_len == 0 || src_len < -1 || dst_len < 0 || (dst_len > 0 && !dst) || !Known(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Only these two flags are taken, and UTF-8 refuses MB_PRECOMPOSED.
  if (flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS) || (cp == CP_UTF8 && (flags & MB_PRECOMPOSED))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // With -1 the terminating NUL is included, so it is converted and counted in the result.
  size_t n = src_len == -1 ? std::strlen(src) + 1 : static_cast<size_t>(src_len);
  std::wstring out;
  if (!Decode(cp, src, n, (flags & MB_ERR_INVALID_CHARS) != 0, out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return Deliver(out, dst, dst_len);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_len, LPSTR dst, int dst_len,
                        LPCSTR default_char, LPBOOL used_default) {
  UINT cp = Resolve(code_page);
  if (!src || src_len == 0 || src_len < -1 || dst_len < 0 || (dst_len > 0 && !dst) || !Known(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cp == CP_UTF8) {
    if (flags & ~WC_ERR_INVALID_CHARS) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // For UTF-8 both of these must be null.
    if (default_char || used_default) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  } else if (flags & ~(WC_NO_BEST_FIT_CHARS | WC_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t n = src_len == -1 ? std::wcslen(src) + 1 : static_cast<size_t>(src_len);
  std::string fallback = "?";
  // At most the first two bytes of default_char are used: "xyz" gives "xy".
  if (default_char && *default_char) fallback.assign(default_char, strnlen(default_char, 2));
  bool used = false;
  std::string out;
  if (!Encode(cp, src, n, fallback, (flags & WC_ERR_INVALID_CHARS) != 0, used, out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // This is written only after a successful Encode.
  if (used_default) *used_default = used ? TRUE : FALSE;
  return Deliver(out, dst, dst_len);
}

std::wstring MultiByteToWide(UINT code_page, const char *bytes, size_t length) {
  std::wstring out;
  UINT cp = Resolve(code_page);
  // The result of Decode is ignored. Without strict mode it fails only when an iconv descriptor
  // cannot be opened, which leaves the output empty.
  if (bytes && Known(cp)) Decode(cp, bytes, length, false, out);
  return out;
}

std::wstring MultiByteToWide(UINT code_page, const std::string &bytes) {
  return MultiByteToWide(code_page, bytes.data(), bytes.size());
}

std::string WideToMultiByte(UINT code_page, const wchar_t *text, size_t length) {
  std::string out;
  UINT cp = Resolve(code_page);
  bool used = false;
  // As above, an iconv_open failure leaves the output empty.
  if (text && Known(cp)) Encode(cp, text, length, "?", false, used, out);
  return out;
}

std::string WideToMultiByte(UINT code_page, const std::wstring &text) {
  return WideToMultiByte(code_page, text.data(), text.size());
}

std::wstring Utf16LeToWide(const void *bytes, size_t byte_count) {
  std::wstring out;
  if (!bytes) return out;
  const unsigned char *b = static_cast<const unsigned char *>(bytes);
  // A trailing odd byte is dropped by the integer division.
  size_t units = byte_count / 2;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = b[2 * i] | (b[2 * i + 1] << 8);
    // Testing i + 1 < units keeps a high surrogate in the last unit from reading past the end.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      uint32_t v = b[2 * i + 2] | (b[2 * i + 3] << 8);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++i;
        continue;
      }
    }
    // A low surrogate on its own, or a high one not followed by a low one, becomes U+FFFD.
    out += (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : static_cast<wchar_t>(u);
  }
  return out;
}

std::string WideToUtf16Le(const wchar_t *text, size_t length) {
  std::string out;
  if (!text) return out;
  out.reserve(length * 2);
  auto unit = [&out](uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (size_t i = 0; i < length; ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
    // For example, 0x1F600 - 0x10000 = 0xF600, which splits into D800|0x3D = D83D and DC00|0x200 =
    // DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 | (c >> 10));
      unit(0xDC00 | (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

std::string WideToUtf16Le(const std::wstring &text) { return WideToUtf16Le(text.data(), text.size()); }
