// URL cracking and the HTTP header parsers on the same text: the session's
// CrackUrl (a host without '/', '?' or '#', an object that starts with one of
// them), the Set-Cookie parser (it refuses only a text of blanks), and the
// header lines a request takes (HttpAddRequestHeadersW): lines it accepts are
// given back by HttpQueryInfoW, and those given back are accepted again as
// the same lines. Nothing goes on the wire: a request is only ever built.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/inet/wininet.h"
#include "platform/text/codepage.h"
#include "utils/http/httpclientsession.h"
#include "utils/http/httpresponseheaders.h"

using namespace pcutil;

namespace {

[[noreturn]] void Fail(const char *what, const std::wstring &text) {
  std::fprintf(stderr, "%s: %s\n", what, WideToMultiByte(CP_UTF8, text).c_str());
  std::abort();
}

HINTERNET g_connect = nullptr;

// A request that is never sent, with the header lines `text` holds added:
// its request headers as HttpQueryInfoW gives them, or empty when refused.
std::wstring AddedLines(const std::wstring &text) {
  HINTERNET request = HttpOpenRequestW(g_connect, L"GET", L"/", nullptr, nullptr, nullptr, 0, 0);
  if (!request) Fail("no request", text);
  std::wstring lines;
  if (HttpAddRequestHeadersW(request, text.c_str(), static_cast<DWORD>(text.size()), HTTP_ADDREQ_FLAG_ADD)) {
    std::vector<wchar_t> buffer(4 * text.size() + 1024);
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF | HTTP_QUERY_FLAG_REQUEST_HEADERS, buffer.data(), &bytes,
                        nullptr))
      Fail("accepted header lines not given back", text);
    lines.assign(buffer.data(), bytes / sizeof(wchar_t));
  }
  InternetCloseHandle(request);
  return lines;
}

void CheckUrl(const std::wstring &text) {
  CString scheme, host, object;
  INTERNET_PORT port = 0;
  CHttpClientSession::CrackUrl(CString(text.c_str()), scheme, host, port, object);
  if (host.str().find_first_of(L"/?#") != std::wstring::npos) Fail("a host with a path", text);
  if (!object.IsEmpty() && std::wstring(L"/?#").find(object.str()[0]) == std::wstring::npos)
    Fail("an object that starts elsewhere than at '/', '?' or '#'", text);
}

void CheckCookie(const std::string &bytes) {
  THttpResponseCookie cookie;
  const std::string line = bytes.substr(0, bytes.find_first_of(std::string("\r\n\0", 3)));
  const bool blank = line.find_first_not_of(" \t") == std::string::npos;
  if (CHttpResponseHeaders::ParseSetCookie(bytes, cookie) == blank)
    Fail("a Set-Cookie refused for other than blanks", MultiByteToWide(CP_UTF8, bytes));
}

void CheckHeaderLines(const std::wstring &text) {
  const std::wstring lines = AddedLines(text);
  if (lines.empty()) return;
  // The request line, the header lines and an empty line; the header lines
  // alone go in again.
  const size_t first = lines.find(L"\r\n");
  if (first == std::wstring::npos) Fail("request headers without a request line", lines);
  const std::wstring headers = lines.substr(first + 2);
  if (headers == L"\r\n") return;
  if (AddedLines(headers) != lines) Fail("header lines given back differ when added again", text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  HINTERNET session = InternetOpenW(L"fuzz", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  g_connect =
      session ? InternetConnectW(session, L"localhost", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0) : nullptr;
  if (!g_connect) {
    std::fprintf(stderr, "url_headers: no connect handle\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const std::wstring text = MultiByteToWide(CP_UTF8, bytes);
  CheckUrl(text);
  CheckCookie(bytes);
  CheckHeaderLines(text);
  return 0;
}
