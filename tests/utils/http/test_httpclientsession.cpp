// The HTTP client session against real HTTP and HTTPS servers on loopback.
#include "utils/http/httpclientsession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/inet/wininet.h"
#include "platform/system/registry.h"
#include "platform/text/codepage.h"
#include "tests/support/deadline.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scoped_env.h"

using pcutil::CHttpClientSession;
using pcutil::HTTP_REQUEST_METHOD_GET;
using pcutil::HTTP_REQUEST_METHOD_POST;
using pcutil::HTTP_REQUEST_METHOD_POST_MULTIPART;
using testsupport::LoopbackServer;
using testsupport::SupportScript;
using testsupport::TempDir;

namespace {

// Writes data to a scratch file named "gzip-input" in dir and returns what the gzip command prints
// for it. The default "-n" leaves out the original name and time stamp, so the output depends only
// on the data. Passing "" keeps the name in the header, which named.gz uses. Every call rewrites
// the same scratch file, so calls must not overlap. If popen fails, the result is an empty string.
std::string GzipTool(const TempDir &dir, const std::string &data, const std::string &options = "-n") {
  std::string in = dir.Write("gzip-input", data);
  FILE *p = popen(("gzip -c " + options + " '" + in + "'").c_str(), "r");
  std::string out;
  char buf[65536];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

// Builds n bytes of deterministic text from an 18-character alphabet (ten digits, a blank, six
// letters, a newline). Each step of a linear congruential generator seeded with 7 picks one
// character. Every call starts from the same seed, so Pattern(777) equals the first 777 bytes of
// Pattern(30000).
std::string Pattern(size_t n) {
  std::string s;
  s.reserve(n);
  unsigned seed = 7;
  while (s.size() < n) {
    // Bits 16 and up of the 32-bit state choose the character; the low bits of such a generator
    // repeat in short cycles.
    seed = seed * 1103515245u + 12345u;
    s += "0123456789 abcdef\n"[(seed >> 16) % 18];
  }
  return s;
}

// Holds the fixtures the whole suite shares: served files, certificates, and the servers. Members
// are built in declaration order, so certs exists before https reads its path. They are destroyed
// in reverse order, so the servers stop before their directories go.
struct World {
  TempDir files;
  TempDir certs;
  std::unique_ptr<LoopbackServer> http, http2;
  testsupport::HttpsTestServers https{certs.path()};
  std::string big;  // exactly the 1,048,576-byte limit
};
// Set only between SetUpTestSuite and TearDownTestSuite; fixture tests reach the servers through
// it.
World *g_world = nullptr;

class HttpSession : public ::testing::Test {
 protected:
  // Runs once before the first HttpSession test. It writes every file the /file route serves,
  // starts the two plain servers, and trusts the test authority for the HTTPS servers.
  static void SetUpTestSuite() {
    g_world = new World;
    World &w = *g_world;
    const TempDir &f = w.files;
    // b is the 777-byte prefix of a, since Pattern always starts from the same seed.
    std::string a = Pattern(30000), b = Pattern(777);
    f.Write("a.txt", a);
    f.Write("one.gz", GzipTool(f, a));
    // Two gzip members back to back. The test expects a reader to go on past the first member's
    // end and return a + b.
    f.Write("two.gz", GzipTool(f, a) + GzipTool(f, b));
    f.Write("named.gz", GzipTool(f, a, ""));  // carries the file name
    std::string badCrc = GzipTool(f, a);
    // A gzip stream ends with a 4-byte CRC-32 followed by a 4-byte length. Size minus 6 is
    // therefore a byte inside the CRC, and flipping bit 0x40 there leaves the deflate data intact
    // but the check wrong.
    badCrc[badCrc.size() - 6] ^= 0x40;
    f.Write("badcrc.gz", badCrc);
    std::string whole = GzipTool(f, a);
    // Dropping the last 100 bytes removes the 8-byte trailer and part of the compressed data.
    f.Write("truncated.gz", whole.substr(0, whole.size() - 100));
    w.big = Pattern(0x100000);
    f.Write("limit.gz", GzipTool(f, w.big));
    // One byte past big's length: this inflates to 1,048,577 bytes, just over the size that
    // limit.gz reaches exactly.
    f.Write("over.gz", GzipTool(f, w.big + "x"));
    // The explicit length 5 keeps the NUL in the middle; the text tests check how each getter
    // treats it.
    f.Write("nul.txt", std::string("ab\0cd", 5));
    f.Write("empty.txt", "");
    f.Write("utf8.txt", "caf\xC3\xA9 \xE4\xB8\xAD");
    f.Write("double.txt", "caf\xC3\x83\xC2\xA9");                            // UTF-8 of the UTF-8 bytes of "café"
    f.Write("big5.txt", "\xA4\xA4\xA4\xE5");                                 // 中文 in Big5
    f.Write("gbk.html", "<html><meta charset=gbk>\xD6\xD0\xCE\xC4</html>");  // 中文 in GBK
    // The first server serves the directory f under /file. The second gets no root and exists to
    // be a different host:port for the connection-reuse test.
    w.http =
        std::make_unique<LoopbackServer>(SupportScript("httpserver.py"), std::vector<std::string>{"--root", f.path()});
    w.http2 = std::make_unique<LoopbackServer>(SupportScript("httpserver.py"), std::vector<std::string>{});
    // Adds the test authority's CA file to the trusted set, so that only the deliberately bad
    // HTTPS servers fail verification.
    InternetSetExtraTrustedCaFile(w.https.trusted->caFile());
  }
  static void TearDownTestSuite() {
    // Passing the empty path clears the extra trust, so it does not outlive the suite.
    InternetSetExtraTrustedCaFile("");
    delete g_world;
    g_world = nullptr;
  }
  // Every fixture test uses the main server, so a server that failed to start stops each test here
  // with its own error text.
  void SetUp() override { ASSERT_TRUE(g_world->http->ok()) << g_world->http->error(); }

  // Builds the URL as narrow text and widens it one byte per character, so host and path must be
  // ASCII. The host parameter lets one server be reached as "localhost" as well as 127.0.0.1.
  static std::wstring Url(const LoopbackServer &s, const std::string &path, bool https = false,
                          const char *host = "127.0.0.1") {
    std::string u = std::string(https ? "https://" : "http://") + host + ":" + std::to_string(s.port()) + path;
    return std::wstring(u.begin(), u.end());
  }
  static std::wstring HttpUrl(const std::string &path) { return Url(*g_world->http, path); }
};

// The request as the echo route returns it: request line, headers, blank line, body.
std::string EchoedBody(const std::string &echo) {
  // Returns "" when no blank line is found. Otherwise it returns everything after the first
  // "\n\n", so the header lines must be separated by a single "\n".
  size_t at = echo.find("\n\n");
  return at == std::string::npos ? std::string() : echo.substr(at + 2);
}

bool Saw(const std::string &echo, const std::string &line) {
  return echo.find("\n" + line + "\n") != std::string::npos;
}

TEST(CrackUrl, SplitsSchemeHostPortAndObject) {
  struct Case {
    const wchar_t *url, *scheme, *host;
    INTERNET_PORT port;
    const wchar_t *object;
  } cases[] = {
      {L"http://host/a/b", L"http", L"host", 80, L"/a/b"},
      {L"HTTPS://host/x", L"HTTPS", L"host", 443, L"/x"},
      {L"https://host:8443/x", L"https", L"host", 8443, L"/x"},
      {L"http://host:8080/a?b=1", L"http", L"host", 8080, L"/a?b=1"},
      {L"host/path", L"http", L"host", 80, L"/path"},
      {L"http://host", L"http", L"host", 80, L"(unchanged)"},
      {L"ftp://host/x", L"ftp", L"host", 1234, L"/x"},  // other schemes leave the port as it was
      // A query or fragment right after the authority stays with the path "/".
      {L"http://host?x=1", L"http", L"host", 80, L"/?x=1"},
      {L"http://host:8080?u=/plain", L"http", L"host", 8080, L"/?u=/plain"},
      {L"http://host#top", L"http", L"host", 80, L"/#top"},
      // User information is no part of the host.
      {L"http://user:pw@host:81/p", L"http", L"host", 81, L"/p"},
      {L"http://user@host/p", L"http", L"host", 80, L"/p"},
      // A port is 1 to 65535 in digits; anything else is no port (0).
      {L"http://host:65535/x", L"http", L"host", 65535, L"/x"},
      {L"http://host:65616/x", L"http", L"host", 0, L"/x"},  // not 80 modulo 2^16
      {L"http://host:0/x", L"http", L"host", 0, L"/x"},
      {L"http://host:80x/x", L"http", L"host", 0, L"/x"},
      {L"http://host:-80/x", L"http", L"host", 0, L"/x"},
      {L"http://host:/x", L"http", L"host", 80, L"/x"},  // empty: the scheme's port
      {L"http://[::1]:8080/x", L"http", L"[::1]", 8080, L"/x"},
  };
  // Each case starts from preset outputs, a port of 1234 and an object of "(unchanged)". The table
  // can therefore show which outputs CrackUrl leaves alone: the port for a non-http scheme, the
  // object for a URL with no path.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.url);
    CString scheme, host, object = L"(unchanged)";
    INTERNET_PORT port = 1234;
    CHttpClientSession::CrackUrl(c.url, scheme, host, port, object);
    EXPECT_EQ(scheme, c.scheme);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(object, c.object);
  }
}

// Counts the steps of the request road it reaches.
class ObservedSession : public CHttpClientSession {
 public:
  // Counts every OpenRequest that Request reaches and then does the base class's work unchanged.
  BOOL OpenRequest(BOOL post, const CString &object, LPCWSTR *accept) override {
    ++opened;
    return CHttpClientSession::OpenRequest(post, object, accept);
  }
  // When throwInSend is set, throws before any GET goes out, so the test can see how Request copes
  // with an exception from inside itself.
  BOOL SendGetRequest(const CString &object) override {
    if (throwInSend) throw std::runtime_error("send failed");
    return CHttpClientSession::SendGetRequest(object);
  }
  int opened = 0;
  bool throwInSend = false;
};

// ftp is rejected before OpenRequest, so opened stays 0 and no handle is opened.
TEST_F(HttpSession, OtherSchemesFailBeforeAnyHandle) {
  ObservedSession s;
  EXPECT_FALSE(s.Request(L"ftp://127.0.0.1/x"));
  EXPECT_EQ(s.opened, 0);
}

// The session and InternetOpenUrlW (under GetUrlText and the downloads) read
// a URL's user information alike, so the server sees the same credentials
// from both.
TEST_F(HttpSession, UserInformationIsReadAsOpenUrlReadsIt) {
  auto authorization = [](const std::string &echo) {
    const size_t at = echo.find("\nAuthorization: ");
    return at == std::string::npos ? std::string("<none>") : echo.substr(at + 1, echo.find('\n', at + 1) - at - 1);
  };
  // The samples cover an escaped '@', an escaped ':' in the user name, a broken escape, a user
  // with no password, and a multibyte escape.
  for (const char *info : {"u:p%40ss", "u%3Ax:p+s%20", "u:%zz%4", "u", "u:%E4%BB%B7"}) {
    SCOPED_TRACE(info);
    const std::wstring url =
        L"http://" + std::wstring(info, info + std::strlen(info)) + L"@" + HttpUrl("/echo").substr(7);
    CHttpClientSession s;
    ASSERT_TRUE(s.Request(url.c_str())) << GetLastError();
    // A separate direct session of its own gives the reference answer without going through
    // CHttpClientSession.
    HINTERNET session = InternetOpenW(L"T", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET r = InternetOpenUrlW(session, url.c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(r, nullptr) << GetLastError();
    std::string viaOpenUrl;
    char buf[1000];
    DWORD n = 0;
    while (InternetReadFile(r, buf, sizeof buf, &n) && n > 0) viaOpenUrl.append(buf, n);
    InternetCloseHandle(r);
    InternetCloseHandle(session);
    EXPECT_EQ(authorization(s.GetResponseBody()), authorization(viaOpenUrl));
    // Without this check, two readers that both sent no credentials would pass the comparison
    // above.
    EXPECT_NE(authorization(viaOpenUrl), "<none>");
  }
}

// The exception thrown from SendGetRequest must not leave Request; the test expects FALSE and an
// empty body.
TEST_F(HttpSession, ExceptionWhileSendingFailsTheRequest) {
  ObservedSession s;
  s.throwInSend = true;
  EXPECT_FALSE(s.Request(HttpUrl("/status/200").c_str()));
  EXPECT_TRUE(s.GetResponseBody().empty());
}

// The table shows where the line falls: 300 still counts as success, while 404 and 500 fail with
// an empty body but keep their status code. Redirects are followed, and the status of the final
// answer is the one reported.
TEST_F(HttpSession, StatusDecidesTheResult) {
  struct Case {
    std::string path;
    BOOL ok;
    int status;
  } cases[] = {
      {"/status/200", TRUE, 200},
      {"/status/300", TRUE, 300},
      {"/status/404", FALSE, 404},
      {"/status/500", FALSE, 500},
      {"/redirect?to=/status/200", TRUE, 200},
      {"/redirect?code=301&to=/status/404", FALSE, 404},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    CHttpClientSession s;
    EXPECT_EQ(s.Request(HttpUrl(c.path).c_str()), c.ok);
    EXPECT_EQ(s.GetStatusCode(), c.status);
    // On success the body is the server's "status N" text; on failure no body is kept.
    EXPECT_EQ(s.GetResponseBody(), c.ok ? "status " + std::to_string(c.status) : "");
    if (c.ok) {
      EXPECT_EQ(s.GetRawResponseHeaders().Left(9), L"HTTP/1.1 ");
      EXPECT_EQ(s.GetResponseHeaders()->GetStatusCode(), c.status);
    }
  }
}

// The same 30,000 bytes are sent with a Content-Length and then chunked. The body must match in
// both cases, but a length is reported only when the server sent one.
TEST_F(HttpSession, BodyWithLengthOrChunked) {
  std::string a = testsupport::ReadFileBytes(g_world->files.File("a.txt"));
  for (const char *path : {"/file/a.txt", "/file/a.txt?chunked=1"}) {
    SCOPED_TRACE(path);
    CHttpClientSession s;
    ASSERT_TRUE(s.Request(HttpUrl(path).c_str()));
    EXPECT_EQ(s.GetResponseBody(), a);
    auto length = s.GetResponseHeaders()->GetContentLength();
    EXPECT_EQ(length.m_bHasValue, std::string(path).find("chunked") == std::string::npos);
    if (length.m_bHasValue) {
      EXPECT_EQ(length.get(), static_cast<__int64>(a.size()));
    }
  }
}

TEST_F(HttpSession, SetCookieValuesJoinTheCookieText) {
  CHttpClientSession s;
  // The preset text is kept, and the received cookies are appended directly after it with no
  // separator.
  s.SetCookie(L"pre=0");
  // The query asks the test server for two Set-Cookie headers, as the expected cookie text shows.
  // Each value is appended to the cookie text followed by ';'.
  ASSERT_TRUE(s.Request(HttpUrl("/status/200?h=Set-Cookie:a%3D1%3B%20path%3D%2F&h=Set-Cookie:b%3D2").c_str()));
  EXPECT_EQ(s.GetCookie(), L"pre=0a=1; path=/;b=2;");
  auto a = s.GetResponseHeaders()->GetCookie(L"a");
  ASSERT_TRUE(a.m_bHasValue);
  EXPECT_EQ(a.get().strPath, L"/");
  // Cookies taken before a failing status stay.
  CHttpClientSession failing;
  EXPECT_FALSE(failing.Request(HttpUrl("/status/404?h=Set-Cookie:c%3D3").c_str()));
  EXPECT_EQ(failing.GetCookie(), L"c=3;");
}

// A plain request carries Host, Accept and a fixed User-Agent, and no Referer or Cookie line
// unless one was set.
TEST_F(HttpSession, RequestHeadersAsTheServerSawThem) {
  CHttpClientSession s;
  ASSERT_TRUE(s.Request(HttpUrl("/echo").c_str()));
  std::string seen = s.GetResponseBody();
  EXPECT_NE(seen.find("GET /echo HTTP/1.1\n"), std::string::npos) << seen;
  EXPECT_TRUE(Saw(seen, "Host: 127.0.0.1")) << seen;
  EXPECT_TRUE(Saw(seen, "Accept: */*")) << seen;
  EXPECT_TRUE(Saw(seen,
                  "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; Trident/4.0; QQDownload 665; .NET "
                  "CLR 2.0.50727; .NET CLR 3.0.04506.30; .NET CLR 3.0.04506.648; .NET CLR 3.5.21022; InfoPath.2)"))
      << seen;
  EXPECT_EQ(seen.find("Referer"), std::string::npos);
  EXPECT_EQ(seen.find("Cookie"), std::string::npos);

  CHttpClientSession t;
  t.SetAgentName(L"Tickora-Test/2.0");
  t.SetReferrer(L"http://ref.example/page");
  t.SetCookie(L"Cookie: k=v");
  // Saw needs an exact line, so the expected "X-Extra: 1" shows that the blanks around the text
  // are trimmed; the call returns TRUE.
  EXPECT_TRUE(t.AddRequestHeader(L"  X-Extra: 1  "));
  t.AddRequestHeader(L"X-Extra: 2");  // ADD_IF_NEW: the first one stays
  // A trailing CRLF is accepted, and the flag makes this an addition instead of the default
  // only-if-new.
  t.AddRequestHeader(L"X-Other: yes\r\n", HTTP_ADDREQ_FLAG_ADD);
  ASSERT_TRUE(t.Request(HttpUrl("/echo").c_str()));
  seen = t.GetResponseBody();
  EXPECT_TRUE(Saw(seen, "User-Agent: Tickora-Test/2.0")) << seen;
  EXPECT_TRUE(Saw(seen, "Referer: http://ref.example/page")) << seen;
  // The cookie text already starts with "Cookie: ", and the server sees it once, not as "Cookie:
  // Cookie: k=v".
  EXPECT_TRUE(Saw(seen, "Cookie: k=v")) << seen;
  EXPECT_TRUE(Saw(seen, "X-Extra: 1")) << seen;
  EXPECT_EQ(seen.find("X-Extra: 2"), std::string::npos) << seen;
  EXPECT_TRUE(Saw(seen, "X-Other: yes")) << seen;
  // GetCookie returns the text exactly as it was set, prefix included.
  EXPECT_EQ(t.GetCookie(), L"Cookie: k=v");
}

// One session is reused across host names, servers and schemes. Each request must carry exactly
// one Host line, naming the host of its own URL.
TEST_F(HttpSession, ReusedSessionTalksToEachHostAsItself) {
  ASSERT_TRUE(g_world->http2->ok());
  ASSERT_TRUE(g_world->https.good->ok()) << g_world->https.good->error();
  CHttpClientSession s;
  struct Step {
    std::wstring url;
    const char *host;
  } steps[] = {
      {Url(*g_world->http, "/echo"), "127.0.0.1"},
      {Url(*g_world->http, "/echo", false, "localhost"), "localhost"},  // same port, other host name
      {Url(*g_world->http2, "/echo"), "127.0.0.1"},                     // other server
      {Url(*g_world->https.good, "/echo", true), "127.0.0.1"},          // https after http
      {Url(*g_world->http2, "/echo"), "127.0.0.1"},                     // and back
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(std::string(step.url.begin(), step.url.end()));
    ASSERT_TRUE(s.Request(step.url.c_str(), HTTP_REQUEST_METHOD_GET, FALSE));
    std::string seen = s.GetResponseBody();
    EXPECT_TRUE(Saw(seen, std::string("Host: ") + step.host)) << seen;
    // When the first and last "Host:" are found at the same place, the echo holds exactly one such
    // line.
    EXPECT_EQ(seen.find("Host:"), seen.rfind("Host:")) << seen;
  }
  // A Host line the caller stored stays in force.
  CHttpClientSession v;
  // A Host header the caller added replaces the one derived from the URL.
  v.AddRequestHeader(L"Host: virtual.example");
  ASSERT_TRUE(v.Request(HttpUrl("/echo").c_str()));
  EXPECT_TRUE(Saw(v.GetResponseBody(), "Host: virtual.example")) << v.GetResponseBody();
}

// Bodies are inflated when Content-Encoding names gzip in any case. Data that is not gzip passes
// through unchanged, and "identity" leaves the compressed bytes as they are. A bad CRC, a cut-off
// stream or output past the limit fails the request with an empty body.
TEST_F(HttpSession, GzipBodies) {
  std::string a = testsupport::ReadFileBytes(g_world->files.File("a.txt"));
  std::string b = Pattern(777);
  struct Case {
    const char *file;
    const char *encoding;
    BOOL ok;
    std::string body;
  } cases[] = {
      {"one.gz", "gzip", TRUE, a},
      {"one.gz", "GZIP", TRUE, a},
      {"two.gz", "gzip", TRUE, a + b},
      {"named.gz", "gzip", TRUE, a},
      {"limit.gz", "gzip", TRUE, g_world->big},
      {"a.txt", "gzip", TRUE, a},  // not gzip at all: passed through
      {"one.gz", "identity", TRUE, testsupport::ReadFileBytes(g_world->files.File("one.gz"))},
      {"badcrc.gz", "gzip", FALSE, ""},
      {"truncated.gz", "gzip", FALSE, ""},
      {"over.gz", "gzip", FALSE, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << c.encoding);
    CHttpClientSession s;
    // The h= query asks the test server to send a Content-Encoding header of the given value with
    // the file.
    EXPECT_EQ(s.Request(HttpUrl(std::string("/file/") + c.file + "?h=Content-Encoding:" + c.encoding).c_str()), c.ok);
    // EXPECT_TRUE with the size instead of EXPECT_EQ keeps megabyte bodies out of the failure
    // message.
    EXPECT_TRUE(s.GetResponseBody() == c.body) << s.GetResponseBody().size() << " bytes";
  }
}

// The header object taken after the first request still reports gzip once a second request has
// replaced the session's headers.
TEST_F(HttpSession, EachResponseHasItsOwnHeaders) {
  CHttpClientSession s;
  ASSERT_TRUE(s.Request(HttpUrl("/file/one.gz?h=Content-Encoding:gzip").c_str(), HTTP_REQUEST_METHOD_GET, FALSE));
  auto first = s.GetResponseHeaders();
  // The same bytes without a content coding arrive as they are.
  ASSERT_TRUE(s.Request(HttpUrl("/file/one.gz").c_str()));
  EXPECT_EQ(s.GetResponseBody(), testsupport::ReadFileBytes(g_world->files.File("one.gz")));
  EXPECT_EQ(s.GetResponseHeaders()->GetContentEncoding(), L"");
  EXPECT_EQ(first->GetContentEncoding(), L"gzip");
}

// Charset names are matched regardless of case and surrounding blanks, and "UTF8" counts as UTF-8.
// An empty name or HTTP_CHARSET_AUTODETECT finds GBK from the page's meta tag. For double.txt read
// as iso-8859-1, the test expects a single é, not one character per byte.
TEST_F(HttpSession, TextConversionByCharsetName) {
  struct Case {
    const char *file;
    const wchar_t *charset;
    const wchar_t *text;
  } cases[] = {
      {"utf8.txt", L"utf-8", L"caf\u00E9 \u4E2D"},
      {"utf8.txt", L"utf-8 ", L"caf\u00E9 \u4E2D"},
      {"utf8.txt", L"UTF-8", L"caf\u00E9 \u4E2D"},
      {"utf8.txt", L" Utf-8\t", L"caf\u00E9 \u4E2D"},
      {"utf8.txt", L"UTF8", L"caf\u00E9 \u4E2D"},
      {"double.txt", L"iso-8859-1", L"caf\u00E9"},
      {"big5.txt", L"big5", L"\u4E2D\u6587"},
      {"big5.txt", L" BIG5 ", L"\u4E2D\u6587"},
      {"gbk.html", HTTP_CHARSET_AUTODETECT, L"<html><meta charset=gbk>\u4E2D\u6587</html>"},
      {"gbk.html", L"gbk", L"<html><meta charset=gbk>\u4E2D\u6587</html>"},
      {"gbk.html", L"", L"<html><meta charset=gbk>\u4E2D\u6587</html>"},
      {"nul.txt", L"utf-8", L"ab cd"},
      {"nul.txt", L"gb2312", L"ab cd"},
      {"empty.txt", L"utf-8", L""},
      {"empty.txt", L"big5", L""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " [" << c.charset << "]");
    CHttpClientSession s;
    ASSERT_TRUE(s.Request(HttpUrl(std::string("/file/") + c.file).c_str()));
    EXPECT_EQ(s.GetResponseText(c.charset), c.text);
  }
  // The NUL bytes become blanks in the text only: the body stays as it came,
  // whatever getter ran before.
  CHttpClientSession s;
  ASSERT_TRUE(s.Request(HttpUrl("/file/nul.txt").c_str()));
  EXPECT_EQ(s.GetResponseUtf8Text(), L"ab");
  for (const wchar_t *charset : {L"utf-8", L"gb2312", L"iso-8859-1", L"big5"}) {
    SCOPED_TRACE(testing::Message() << charset);
    EXPECT_EQ(s.GetResponseText(charset), L"ab cd");
    EXPECT_EQ(s.GetResponseBody(), std::string("ab\0cd", 5));
    EXPECT_EQ(s.GetResponseUtf8Text(), L"ab");
  }
}

// Only the certificate signed by the trusted authority, for the right name and still valid, is
// accepted; each of the others fails with no body.
TEST_F(HttpSession, HttpsChecksTheCertificate) {
  struct Case {
    const char *name;
    LoopbackServer *server;
    BOOL ok;
  } cases[] = {
      {"trusted authority", g_world->https.good.get(), TRUE},
      {"wrong host name", g_world->https.wrongName.get(), FALSE},
      {"expired", g_world->https.expired.get(), FALSE},
      {"unknown authority", g_world->https.unknownCa.get(), FALSE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.server->ok()) << c.server->error();
    CHttpClientSession s;
    EXPECT_EQ(s.Request(Url(*c.server, "/status/200", true).c_str()), c.ok);
    EXPECT_EQ(s.GetResponseBody(), c.ok ? "status 200" : "");
  }
}

TEST_F(HttpSession, SilentServerFailsWithinTheTimeout) {
  testsupport::SilentListener silent;
  ASSERT_GT(silent.port(), 0);
  // Shortened defaults let the silent listener fail quickly. EXPECT_FALSE does not return early,
  // so the reset to 0, 0 below always runs.
  InternetSetDefaultTimeouts(2000, 200);
  CHttpClientSession s;
  EXPECT_FALSE(s.Request((L"http://127.0.0.1:" + std::to_wstring(silent.port()) + L"/").c_str()));
  InternetSetDefaultTimeouts(0, 0);
}

// Four threads run three sessions each, 12 requests in all. (t + i) % 2 alternates HTTP and HTTPS,
// so every thread uses both schemes. The watchdog bounds the test if a request hangs.
TEST_F(HttpSession, SessionsOnSeveralThreadsAtOnce) {
  std::atomic<int> ok{0};
  testsupport::Watchdog watchdog(std::chrono::seconds(60), "12 requests on four threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        CHttpClientSession s;
        bool https = (t + i) % 2 == 1;
        std::wstring url = https ? Url(*g_world->https.good, "/status/200", true) : HttpUrl("/status/200");
        // A request counts only if it succeeded and returned the expected body; ok is atomic
        // because all four threads add to it.
        if (s.Request(url.c_str()) && s.GetResponseBody() == "status 200") ++ok;
      }
    });
  }
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(ok.load(), 12);
}

// Requests the test server counted for key (routes /flaky and /hang).
int Received(const std::string &key) {
  std::string url = g_world->http->Url("/count?key=" + key);
  CHttpClientSession s;
  if (!s.Request(std::wstring(url.begin(), url.end()).c_str())) return -1;
  return std::atoi(s.GetResponseBody().c_str());
}

// A further attempt only for a request that could not be delivered, against
// servers that count what reaches them: the body of a POST arrives once.
TEST_F(HttpSession, OnlyUndeliveredRequestsAreSentAgain) {
  // A GET is tried at most three times, as "fail=9" shows: three arrivals, then the error of the
  // last attempt. A GET that reached the server and timed out is not repeated, and no POST is
  // repeated, so the server counts each of them once.
  struct Case {
    const char *name;
    std::string key, route;
    pcutil::HTTP_REQUEST_METHOD method;
    BOOL ok;
    DWORD error;
    int received;
  } cases[] = {
      {"GET closed twice without an answer", "g1", "/flaky?fail=2", HTTP_REQUEST_METHOD_GET, TRUE, 0, 3},
      {"GET closed every time", "g2", "/flaky?fail=9", HTTP_REQUEST_METHOD_GET, FALSE,
       ERROR_INTERNET_CONNECTION_ABORTED, 3},
      {"GET reset after reading the request", "g3", "/flaky?fail=9&reset=1", HTTP_REQUEST_METHOD_GET, FALSE,
       ERROR_INTERNET_CONNECTION_RESET, 3},
      {"GET sent and timed out", "g4", "/hang?", HTTP_REQUEST_METHOD_GET, FALSE, ERROR_INTERNET_TIMEOUT, 1},
      {"POST answered only on the second connection", "p1", "/flaky?fail=1", HTTP_REQUEST_METHOD_POST, FALSE,
       ERROR_INTERNET_CONNECTION_ABORTED, 1},
      {"POST reset after reading the request", "p2", "/flaky?fail=1&reset=1", HTTP_REQUEST_METHOD_POST, FALSE,
       ERROR_INTERNET_CONNECTION_RESET, 1},
      {"POST sent and timed out", "p3", "/hang?", HTTP_REQUEST_METHOD_POST, FALSE, ERROR_INTERNET_TIMEOUT, 1},
      {"multipart POST answered only on the second connection", "m1", "/flaky?fail=1",
       HTTP_REQUEST_METHOD_POST_MULTIPART, FALSE, ERROR_INTERNET_CONNECTION_ABORTED, 1},
  };
  InternetSetDefaultTimeouts(0, 800);  // the time-out that ends an attempt, well within the deadline
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CHttpClientSession s;
    s.SetTimeout(10000);  // a request that hangs fails its case instead of the suite
    // Every case carries the same form argument; it goes out as a body only for the POST methods.
    s.AddPostArgument(L"form", L"once");
    // Routes that end in '?' take "key=" directly; the others already have a parameter and need
    // '&'.
    const std::string sep = c.route.back() == '?' ? "" : "&";
    EXPECT_EQ(s.Request(HttpUrl(c.route + sep + "key=" + c.key).c_str(), c.method), c.ok);
    if (!c.ok) {
      // Checked only on failure, since GetLastError is not reset on success.
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(Received(c.key), c.received);
  }
  InternetSetDefaultTimeouts(0, 0);
}

// Attempts that each fail slowly, and a body that drips, share one deadline.
TEST_F(HttpSession, AllOfARequestStaysWithinOneDeadline) {
  struct Case {
    const char *name;
    std::string path;
    int received;  // -1: not counted
  } cases[] = {
      {"attempts reset after a second each", "/flaky?key=d1&fail=9&reset=1&delay=1", 2},
      {"a body dripped a byte a second", "/drip?part=body", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The result lives in shared state that the lambda owns a copy of, so its write stays valid
    // whenever the lambda finishes.
    auto error = std::make_shared<DWORD>(0);
    std::wstring url = HttpUrl(c.path);
    ASSERT_TRUE(testsupport::FinishesWithin(std::chrono::seconds(20), [url, error] {
      CHttpClientSession s;
      s.SetTimeout(1500);
      *error = s.Request(url.c_str()) ? ERROR_SUCCESS : GetLastError();
    })) << "the request did not end at its deadline";
    EXPECT_EQ(*error, (DWORD)ERROR_INTERNET_TIMEOUT);
    if (c.received >= 0) {
      EXPECT_EQ(Received("d1"), c.received);
    }
  }
}

// After a failed Request, GetLastError names what went wrong.
TEST_F(HttpSession, EachFailureNamesItsCause) {
  testsupport::SilentListener silent;
  testsupport::RefusingPort refusing;
  // A DNS label may hold at most 63 characters, so a 70-letter label is invalid as written.
  const std::wstring unresolvable = L"http://" + std::wstring(70, L'a') + L".example/";  // refused before any lookup
  auto local = [](int port) { return L"http://127.0.0.1:" + std::to_wstring(port) + L"/"; };
  const World &w = *g_world;
  struct Case {
    const char *name;
    std::wstring url;
    DWORD error;
  } cases[] = {
      {"no answer in time", local(silent.port()), ERROR_INTERNET_TIMEOUT},
      {"connection refused", local(refusing.port()), ERROR_INTERNET_CANNOT_CONNECT},
      {"name not resolved", unresolvable, ERROR_INTERNET_NAME_NOT_RESOLVED},
      {"closed without an answer", HttpUrl("/flaky?key=e1&fail=9"), ERROR_INTERNET_CONNECTION_ABORTED},
      {"reset without an answer", HttpUrl("/flaky?key=e2&fail=9&reset=1"), ERROR_INTERNET_CONNECTION_RESET},
      {"body cut short", HttpUrl("/short"), ERROR_INTERNET_CONNECTION_ABORTED},
      {"no HTTP answer", HttpUrl("/garbage"), ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"answer cut inside its header", HttpUrl("/cut"), ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"header line of 200,000 bytes", HttpUrl("/longheader?n=200000"), ERROR_HTTP_INVALID_HEADER},
      {"400 header lines of 1,000 bytes", HttpUrl("/many?n=400&name=X-Fill&pad=1000"), ERROR_HTTP_INVALID_HEADER},
      {"10 MB of header lines", HttpUrl("/many?n=10000&name=X-Fill&pad=1000"), ERROR_HTTP_INVALID_HEADER},
      {"two different lengths", HttpUrl("/lengths?v=5&v=11"), ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"an unasked switch of protocols", HttpUrl("/upgrade"), ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"certificate for another name", Url(*w.https.wrongName, "/status/200", true),
       ERROR_INTERNET_SEC_CERT_CN_INVALID},
      {"expired certificate", Url(*w.https.expired, "/status/200", true), ERROR_INTERNET_SEC_CERT_DATE_INVALID},
      {"unknown authority", Url(*w.https.unknownCa, "/status/200", true), ERROR_INTERNET_INVALID_CA},
      {"gzip body over the limit", HttpUrl("/file/over.gz?h=Content-Encoding:gzip"), ERROR_INTERNET_DECODING_FAILED},
      {"gzip body with a bad CRC", HttpUrl("/file/badcrc.gz?h=Content-Encoding:gzip"), ERROR_INTERNET_DECODING_FAILED},
      {"gzip body cut short", HttpUrl("/file/truncated.gz?h=Content-Encoding:gzip"), ERROR_INTERNET_DECODING_FAILED},
      {"status above 300", HttpUrl("/status/404"), ERROR_INTERNET_EXTENDED_ERROR},
      {"scheme other than http", L"ftp://127.0.0.1/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CHttpClientSession s;
    // One second bounds the silent listener and the slow cases, so the table finishes quickly.
    s.SetTimeout(1000);
    // Clearing the error first means that a stale code from an earlier case cannot satisfy the
    // check below.
    SetLastError(0);
    EXPECT_FALSE(s.Request(c.url.c_str()));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_TRUE(s.GetResponseBody().empty());
  }
}

// However many lines the header holds, the request ends by its deadline,
// and every cookie is kept: the values join the cookie text and the header
// record holds them. 20,000 Set-Cookie lines of one letter each fill the
// 300 KiB a header may take. The lines that arrive in time get a deadline
// that a busy machine and the sanitizer build's slower code still meet; the
// lines that drip over two seconds meet a shorter one.
TEST_F(HttpSession, ManyHeaderLinesStayWithinTheDeadline) {
  std::wstring cookies;
  // The expected cookie text: one letter per cookie, cycling a to z, each followed by ';', in the
  // order the lines arrive.
  for (int i = 0; i < 20000; ++i) cookies += std::wstring(1, static_cast<wchar_t>(L'a' + i % 26)) + L";";
  constexpr DWORD kInTime = 5000, kDripping = 1500;
  struct Case {
    const char *name;
    std::string path;
    DWORD deadlineMs;
    DWORD error;  // ERROR_SUCCESS: the request succeeds
    bool cookies;
  } cases[] = {
      {"20,000 Set-Cookie lines", "/many?n=20000&short=1", kInTime, ERROR_SUCCESS, true},
      {"20,000 other lines", "/many?n=20000&short=1&name=X-Line", kInTime, ERROR_SUCCESS, false},
      {"20,000 Set-Cookie lines over two seconds", "/many?n=20000&short=1&every=0.1", kDripping, ERROR_INTERNET_TIMEOUT,
       false},
      {"20,500 Set-Cookie lines, over the limit", "/many?n=20500&short=1", kInTime, ERROR_HTTP_INVALID_HEADER, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    struct Result {
      DWORD error = 0;
      std::wstring cookies;
      bool firstFound = false;
    };
    // The lambda writes the whole result into shared state, and the test reads it only after
    // FinishesWithin returns.
    auto result = std::make_shared<Result>();
    const std::wstring url = HttpUrl(c.path);
    const DWORD deadlineMs = c.deadlineMs;
    // The deadline and what it takes to end a request (closing it, the
    // sanitizer build's slower code) must not meet.
    ASSERT_TRUE(testsupport::FinishesWithin(std::chrono::milliseconds(deadlineMs + 1000), [url, result, deadlineMs] {
      CHttpClientSession s;
      s.SetTimeout(deadlineMs);
      result->error = s.Request(url.c_str()) ? ERROR_SUCCESS : GetLastError();
      result->cookies = s.GetCookie().GetString();
      // The one-letter cookies have no '=', so they are looked up under the empty name; the test
      // expects the first of them, "a".
      auto first = s.GetResponseHeaders()->GetCookie(L"");
      result->firstFound = first.m_bHasValue && first.get().strValue == L"a";
    })) << "the request did not end at its deadline";
    EXPECT_EQ(result->error, c.error);
    if (c.cookies) {
      EXPECT_TRUE(result->cookies == cookies) << result->cookies.size() << " characters";
      EXPECT_TRUE(result->firstFound);
    }
  }
}

// A text meant for one header value that holds CR, LF or NUL fails the
// request before anything is sent (the server counts nothing), as does a
// header block that would carry a second request; the texts stay as given.
TEST_F(HttpSession, HeaderTextsThatWouldAddLinesFailTheRequest) {
  const CString crlf(L"x\r\nX-Injected: 1");
  // The explicit length keeps the embedded NUL in the text; a plain C string would end at it.
  const CString withNul(std::wstring(L"x\0X-Injected: 1", 16).c_str(), 16);
  struct Case {
    const char *name;
    std::function<void(CHttpClientSession &)> set;
    pcutil::HTTP_REQUEST_METHOD method;
    DWORD error;
  } cases[] = {
      {"agent", [&](CHttpClientSession &s) { s.SetAgentName(crlf); }, HTTP_REQUEST_METHOD_GET, ERROR_INVALID_PARAMETER},
      {"agent with NUL", [&](CHttpClientSession &s) { s.SetAgentName(withNul); }, HTTP_REQUEST_METHOD_GET,
       ERROR_INVALID_PARAMETER},
      {"referrer", [&](CHttpClientSession &s) { s.SetReferrer(crlf); }, HTTP_REQUEST_METHOD_GET,
       ERROR_INVALID_PARAMETER},
      {"referer line", [&](CHttpClientSession &s) { s.AddRefererHeader(crlf); }, HTTP_REQUEST_METHOD_GET,
       ERROR_INVALID_PARAMETER},
      {"cookie", [&](CHttpClientSession &s) { s.SetCookie(crlf); }, HTTP_REQUEST_METHOD_GET, ERROR_INVALID_PARAMETER},
      {"cookie with NUL", [&](CHttpClientSession &s) { s.SetCookie(withNul); }, HTTP_REQUEST_METHOD_GET,
       ERROR_INVALID_PARAMETER},
      {"cookie line", [&](CHttpClientSession &s) { s.SetCookie(L"Cookie: a=1\nX-Injected: 1"); },
       HTTP_REQUEST_METHOD_GET, ERROR_INVALID_PARAMETER},
      {"content type", [&](CHttpClientSession &s) { s.SetContentType(crlf); }, HTTP_REQUEST_METHOD_POST,
       ERROR_INVALID_PARAMETER},
      {"boundary", [&](CHttpClientSession &s) { s.SetBoundary(crlf); }, HTTP_REQUEST_METHOD_POST_MULTIPART,
       ERROR_INVALID_PARAMETER},
      {"a second request after the header lines",
       [&](CHttpClientSession &s) {
         // The blank line would end the header and start a smuggled GET under key i0.
         // AddRequestHeader accepts the text, and Request then fails with
         // ERROR_HTTP_INVALID_HEADER.
         EXPECT_TRUE(s.AddRequestHeader(L"X-A: 1\r\n\r\nGET /flaky?key=i0 HTTP/1.1\r\nHost: x"));
       },
       HTTP_REQUEST_METHOD_GET, ERROR_HTTP_INVALID_HEADER},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A separate key for each case (i1, i2, ...) keeps the server's counts apart, so a count of 0
    // shows that nothing of this case arrived.
    const std::string key = "i" + std::to_string(++n);
    CHttpClientSession s;
    c.set(s);
    SetLastError(0);
    EXPECT_FALSE(s.Request(HttpUrl("/flaky?key=" + key).c_str(), c.method));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(Received(key), 0);
  }
  // The request the header tried to smuggle never reached the server either.
  EXPECT_EQ(Received("i0"), 0);

  // The texts are kept as given; a cookie or referer text is dropped with
  // the stored lines, and the session works again.
  CHttpClientSession s;
  // The stored text is returned unchanged, but each Request fails until ClearRequestHeaders drops
  // it.
  s.SetCookie(crlf);
  EXPECT_EQ(s.GetCookie(), crlf);
  EXPECT_FALSE(s.Request(HttpUrl("/echo").c_str()));
  s.ClearRequestHeaders();
  // A text of several complete lines is accepted as more than one header.
  EXPECT_TRUE(s.AddRequestHeader(L"X-One: 1\r\nX-Two: 2"));  // whole lines, more than one
  ASSERT_TRUE(s.Request(HttpUrl("/echo").c_str()));
  const std::string seen = s.GetResponseBody();
  EXPECT_TRUE(Saw(seen, "X-One: 1")) << seen;
  EXPECT_TRUE(Saw(seen, "X-Two: 2")) << seen;
  EXPECT_EQ(seen.find("Injected"), std::string::npos) << seen;
}

TEST_F(HttpSession, FormPostAsTheServerReceivedIt) {
  CHttpClientSession s;
  s.AddPostArgument(L"a", L"1");
  s.AddPostArgument(L"b", L"x y");
  // -1 is sent as the unsigned 32-bit value 4294967295.
  s.AddPostArgument(L"n", -1);
  ASSERT_TRUE(s.Request(HttpUrl("/echo").c_str(), HTTP_REQUEST_METHOD_POST, FALSE));
  std::string seen = s.GetResponseBody();
  EXPECT_NE(seen.find("POST /echo HTTP/1.1\n"), std::string::npos) << seen;
  EXPECT_TRUE(Saw(seen, "Content-Type: application/x-www-form-urlencoded")) << seen;
  // "a=1&b=x y&n=4294967295" has 3 + 1 + 5 + 1 + 12 = 22 bytes. The blank in "x y" is sent
  // unescaped.
  EXPECT_TRUE(Saw(seen, "Content-Length: 22")) << seen;
  EXPECT_EQ(EchoedBody(seen), "a=1&b=x y&n=4294967295");

  // The same session posting a shorter body sends that body's length.
  s.ClearPostArguments();
  s.AddPostRawData(std::string("raw\0bytes", 9));
  s.SetContentType(L"application/octet-stream");
  ASSERT_TRUE(s.Request(HttpUrl("/echo").c_str(), HTTP_REQUEST_METHOD_POST, TRUE));
  seen = s.GetResponseBody();
  EXPECT_TRUE(Saw(seen, "Content-Length: 9")) << seen;
  EXPECT_TRUE(Saw(seen, "Content-Type: application/octet-stream")) << seen;
  // The NUL inside the raw data arrives intact, so the body is sent by its length, not as a C
  // string.
  EXPECT_EQ(EchoedBody(seen), std::string("raw\0bytes", 9));
}

TEST_F(HttpSession, MultipartPostAsTheServerReceivedIt) {
  CHttpClientSession s;
  s.SetBoundary(L"BOUND");
  s.AddPostArgument(L"n", L"v\u00E9");
  // Bytes 0x00 and 0xFF check that the binary part is copied byte for byte.
  const BYTE data[] = {0x00, 0x01, 0xFF, 'z'};
  s.AddPostBinaryRefArgument(L"file", L"f.txt", data, sizeof data);
  ASSERT_TRUE(s.Request(HttpUrl("/echo").c_str(), HTTP_REQUEST_METHOD_POST_MULTIPART));
  std::string seen = s.GetResponseBody();
  std::string expected =
      "--BOUND\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\nv\xC3\xA9\r\n"
      "--BOUND\r\nContent-Disposition: form-data; name=file;filename=\"f.txt\"\r\nContent-Type: \r\n\r\n" +
      std::string("\x00\x01\xFFz", 4) + "\r\n--BOUND--\r\n";
  EXPECT_TRUE(Saw(seen, "Content-Type: multipart/form-data; boundary=BOUND")) << seen;
  // The announced length must equal the size of the exact expected body.
  EXPECT_TRUE(Saw(seen, "Content-Length: " + std::to_string(expected.size()))) << seen;
  EXPECT_EQ(EchoedBody(seen), expected);
}

// A URL is sent as written or fails: a character the ANSI code page lacks
// is refused (escaped, it goes out as written), a port outside 1 to 65535
// is refused, a query right after the authority stays a query of "/", and
// user information is sent as credentials, never in the Host line.
TEST_F(HttpSession, UrlIsSentAsWrittenOrFails) {
  const std::string base = "http://127.0.0.1:" + std::to_string(g_world->http->port());
  auto wide = [](const std::string &s) { return std::wstring(s.begin(), s.end()); };
  // Refused cases: a character outside the ANSI code page in the path or in the query, a port
  // pushed 65536 past the real one, port 0, a port with letters after it, and an empty host.
  const std::wstring refused[] = {
      {wide(base) + L"/echo/a\U0001F600b?q=1"},
      {wide(base) + L"/echo?v=a\U0001F600b"},
      {L"http://127.0.0.1:" + std::to_wstring(g_world->http->port() + 65536) + L"/echo"},
      {L"http://127.0.0.1:0/echo"},
      {wide(base) + L"x/echo"},
      {L"http:///echo"},
  };
  for (const std::wstring &url : refused) {
    SCOPED_TRACE(testing::Message() << url);
    CHttpClientSession s;
    EXPECT_FALSE(s.Request(url.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_INVALID_URL);
  }
  struct Sent {
    std::wstring url;
    std::string requestLine;
    const char *authorization;  // NULL: none sent
  } sent[] = {
      {wide(base + "/echo?v=a%F0%9F%98%80b"), "GET /echo?v=a%F0%9F%98%80b HTTP/1.1", nullptr},
      {wide(base) + L"/echo?v=\u4E2D", "GET /echo?v=%D6%D0 HTTP/1.1", nullptr},  // in the code page: its bytes
      {wide(base + "?echo=1&x=1"), "GET /?echo=1&x=1 HTTP/1.1", nullptr},
      {wide("http://user:p%40w@" + base.substr(7) + "/echo"), "GET /echo HTTP/1.1", "Basic dXNlcjpwQHc="},
      {wide("http://user@" + base.substr(7) + "/echo"), "GET /echo HTTP/1.1", "Basic dXNlcjo="},
  };
  for (const Sent &c : sent) {
    SCOPED_TRACE(testing::Message() << c.url);
    CHttpClientSession s;
    ASSERT_TRUE(s.Request(c.url.c_str())) << GetLastError();
    const std::string seen = s.GetResponseBody();
    // rfind(x, 0) == 0 means the echo begins with that request line.
    EXPECT_EQ(seen.rfind(c.requestLine + "\n", 0), 0u) << seen;
    EXPECT_TRUE(Saw(seen, "Host: 127.0.0.1")) << seen;
    // The credential texts are compared as the server received them.
    if (c.authorization)
      EXPECT_TRUE(Saw(seen, std::string("Authorization: ") + c.authorization)) << seen;
    else
      EXPECT_EQ(seen.find("Authorization"), std::string::npos) << seen;
  }
  // "?u=/echo" is a query of "/", not the path /echo.
  CHttpClientSession s;
  // The query belongs to "/", which the test server answers with 404, so the request fails.
  EXPECT_FALSE(s.Request(wide(base + "?u=/echo").c_str()));
  EXPECT_EQ(s.GetStatusCode(), 404);
}

// Form and multipart POSTs redirected with 303 go on as GETs that announce no
// body (the server reads an announced body on any method, so a stray length
// would hang it); 307 posts again. The connection the redirect left then
// serves the session's next request.
TEST_F(HttpSession, RedirectedPostsAnnounceOnlyTheBodyTheySend) {
  // A 5-second default bounds each step: a body length announced on a redirected GET would
  // otherwise leave the server waiting.
  InternetSetDefaultTimeouts(0, 5000);
  for (auto method : {HTTP_REQUEST_METHOD_POST, HTTP_REQUEST_METHOD_POST_MULTIPART}) {
    SCOPED_TRACE(method);
    CHttpClientSession s;
    s.AddPostArgument(L"a", L"1");
    ASSERT_TRUE(s.Request(HttpUrl("/redirect?code=303&to=/echo").c_str(), method, FALSE)) << GetLastError();
    std::string seen = s.GetResponseBody();
    EXPECT_EQ(seen.rfind("GET /echo HTTP/1.1\n", 0), 0u) << seen;
    // No "Content-" header at all: neither a length nor a type is left over from the POST.
    EXPECT_EQ(seen.find("Content-"), std::string::npos) << seen;
    EXPECT_EQ(EchoedBody(seen), "");
    // After 307 the same method and body go out again; the echoed body must still hold the
    // argument "a".
    ASSERT_TRUE(s.Request(HttpUrl("/redirect?code=307&to=/echo").c_str(), method, FALSE)) << GetLastError();
    seen = s.GetResponseBody();
    EXPECT_EQ(seen.rfind("POST /echo HTTP/1.1\n", 0), 0u) << seen;
    EXPECT_NE(EchoedBody(seen).find("a"), std::string::npos) << seen;
    // The session's next plain GET must succeed after the redirected requests.
    ASSERT_TRUE(s.Request(HttpUrl("/echo?next=1").c_str(), HTTP_REQUEST_METHOD_GET, TRUE)) << GetLastError();
    EXPECT_EQ(s.GetResponseBody().rfind("GET /echo?next=1 HTTP/1.1\n", 0), 0u) << s.GetResponseBody();
  }
  InternetSetDefaultTimeouts(0, 0);
}

// A body limit fails a body that brings or announces more, in any framing and
// counted as received (a gzip body before it is inflated), and drops the
// connection at once: the server's writes fail long before its 64 MiB are
// out, while the session is still open. A body at the limit, and any body
// without a limit, arrives whole.
TEST_F(HttpSession, BodyLimitBoundsWhatARequestTakes) {
  // 256 KiB is 262,144 bytes; 64 MiB is the flood the server would write if nothing stopped it.
  constexpr DWORD kLimit = 256 * 1024;
  constexpr long long kFlood = 64ll << 20;
  std::string noise(400000, '\0');
  unsigned seed = 11;
  // Pseudo-random bytes hardly compress, so their gzip form is larger than the limit, which the
  // ASSERT checks.
  for (char &c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  const std::string packed = GzipTool(g_world->files, noise);
  g_world->files.Write("noise.gz", packed);
  ASSERT_GT(packed.size(), kLimit);
  struct Case {
    const char *name;
    std::string path;
    DWORD limit;
    size_t body;  // bytes of a body that arrives; 0: the request fails
    const char *flood;
  } cases[] = {
      {"endless by the connection", "/flood?key=b1&n=" + std::to_string(kFlood), kLimit, 0, "b1"},
      {"endless in chunks", "/flood?key=b2&chunked=1&n=" + std::to_string(kFlood), kLimit, 0, "b2"},
      {"announced over the limit", "/flood?key=b3&length=1&n=" + std::to_string(kFlood), kLimit, 0, "b3"},
      {"gzip, compressed over the limit", "/file/noise.gz?h=Content-Encoding:gzip", kLimit, 0, nullptr},
      {"at the limit by the connection", "/flood?key=b4&n=" + std::to_string(kLimit), kLimit, kLimit, nullptr},
      {"at the limit in chunks", "/flood?key=b5&chunked=1&n=" + std::to_string(kLimit), kLimit, kLimit, nullptr},
      {"at the limit announced", "/flood?key=b6&length=1&n=" + std::to_string(kLimit), kLimit, kLimit, nullptr},
      {"gzip, compressed within the limit", "/file/noise.gz?h=Content-Encoding:gzip", kLimit * 2, noise.size(),
       nullptr},
      {"no limit: 8 MiB", "/flood?key=b7&n=" + std::to_string(8 << 20), 0, 8 << 20, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CHttpClientSession s;
    // A long time-out keeps the 8 MiB case without a limit from failing on time instead of size.
    s.SetTimeout(60000);
    s.SetBodyLimit(c.limit);
    SetLastError(0);
    // The third argument is FALSE here as in the other reads of large bodies. A request succeeds
    // exactly when the case expects a body.
    EXPECT_EQ(s.Request(HttpUrl(c.path).c_str(), HTTP_REQUEST_METHOD_GET, FALSE), c.body > 0);
    if (c.body == 0) {
      // Every failure caused by the limit reports ERROR_INSUFFICIENT_BUFFER and leaves no body.
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
      EXPECT_TRUE(s.GetResponseBody().empty());
    } else {
      EXPECT_EQ(s.GetResponseBody().size(), c.body);
    }
    if (c.flood) {
      std::string end = testsupport::FloodEnd(*g_world->http, c.flood);
      EXPECT_NE(end.find(" cut"), std::string::npos) << "how the server's flood ended: " << end;
      // The server must have stopped with " cut" after writing under 48 MiB, which shows that the
      // connection was dropped early.
      EXPECT_LT(std::atoll(end.c_str()), 48ll << 20) << end;
    }
  }
}

// In two-step mode Request returns once the headers have arrived. ReadResponseChunk then appends
// to body and returns 0 at the end. The bytes stay gzip even though the header says gzip, and
// CloseHandles ends the request.
TEST_F(HttpSession, TwoStepReadHandsOutTheRawBody) {
  CHttpClientSession s;
  s.SetTwoStepRequest(TRUE);
  ASSERT_TRUE(s.Request(HttpUrl("/file/one.gz?h=Content-Encoding:gzip").c_str(), HTTP_REQUEST_METHOD_GET, FALSE));
  std::string body;
  int n;
  while ((n = s.ReadResponseChunk(body)) > 0) {
  }
  EXPECT_EQ(n, 0);
  EXPECT_EQ(body, testsupport::ReadFileBytes(g_world->files.File("one.gz")));
  EXPECT_EQ(s.GetRawResponseHeaders().Left(9), L"HTTP/1.1 ");
  EXPECT_EQ(s.GetResponseHeaders()->GetContentEncoding(), L"gzip");
  s.CloseHandles();
}

TEST(HttpBodies, UrlEncodedBodyIsSentAsStored) {
  CHttpClientSession s;
  std::string body = "stale";
  // The output is replaced, not appended to: with no arguments the old "stale" becomes "".
  s.BuildUrlEncodedBody(body);
  EXPECT_EQ(body, "");
  s.AddPostArgument(L"a", L"1");
  s.AddPostArgument(L"b", L"x y");
  s.BuildUrlEncodedBody(body);
  EXPECT_EQ(body, "a=1&b=x y");
  EXPECT_EQ(s.GetPostArgumentsText(), L"a=1&b=x y");

  CHttpClientSession raw;
  raw.AddPostArgument(L"k", L"v");
  // Raw data follows the arguments after '&' and is sent as UTF-8.
  raw.AddPostRawData(CString(L"R\u00E9"));
  raw.BuildUrlEncodedBody(body);
  EXPECT_EQ(body, "k=v&R\xC3\xA9");
}

TEST(HttpBodies, MultipartTextPartHasNoSizeLimit) {
  CHttpClientSession s;
  std::wstring big(5000, L'x');
  s.AddPostArgument(L"n", big.c_str());
  std::string body;
  // 5,000 characters go out whole, framed by the given boundary "B".
  s.BuildMultipartBody(body, L"B");
  EXPECT_EQ(body,
            "--B\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n" + std::string(5000, 'x') + "\r\n--B--\r\n");
}

TEST(HttpSessionSettings, ReserveTimeoutAndProxyString) {
  CHttpClientSession s;
  // The default reserve is 102,400 bytes. A smaller value is ignored, and a larger one is taken
  // and reserved in the body's capacity.
  EXPECT_EQ(s.GetBodyReserve(), 102400u);
  s.SetBodyReserve(100);
  EXPECT_EQ(s.GetBodyReserve(), 102400u);
  s.SetBodyReserve(200000);
  EXPECT_EQ(s.GetBodyReserve(), 200000u);
  EXPECT_GE(s.GetResponseBody().capacity(), 200000u);

  pcutil::THttpProxyConfig proxy;
  EXPECT_EQ(proxy.nAccessType, INTERNET_OPEN_TYPE_PRECONFIG);
  proxy.strHost = L"proxy.example";
  proxy.strPort = L"3128";
  EXPECT_EQ(proxy.GetProxyString(), L"http://proxy.example:3128");
}

TEST_F(HttpSession, ProxyAccessSendsThroughTheProxy) {
  // The loopback server stands in for the proxy: it sees the absolute URL.
  CHttpClientSession s;
  pcutil::THttpProxyConfig proxy;
  proxy.nAccessType = INTERNET_OPEN_TYPE_PROXY;
  proxy.strHost = L"127.0.0.1";
  proxy.strPort = std::to_wstring(g_world->http->port()).c_str();
  s.SetProxyConfig(proxy);
  ASSERT_TRUE(s.Request(L"http://origin.example/echo"));
  EXPECT_EQ(s.GetResponseBody().rfind("GET http://origin.example", 0), 0u) << s.GetResponseBody();

  // Names without a dot bypass the proxy ("<local>"): a dead proxy does not matter.
  int dead;
  {
    // The listener is destroyed at the end of this block, leaving a port that no longer answers.
    testsupport::SilentListener gone;
    dead = gone.port();
  }
  CHttpClientSession local;
  proxy.strPort = std::to_wstring(dead).c_str();
  local.SetProxyConfig(proxy);
  // Going through the dead proxy would fail, so success shows that the dotless name went directly.
  ASSERT_TRUE(local.Request(Url(*g_world->http, "/echo", false, "localhost").c_str()));
  EXPECT_EQ(local.GetResponseBody().rfind("GET /echo HTTP/1.1\n", 0), 0u) << local.GetResponseBody();
}

// The program's registry entry wins; else the desktop's MIME database
// answers by the name.
// The default (preconfigured) access goes through the proxy the system
// reports, also when only the capitals spelling names it.
TEST_F(HttpSession, PreconfiguredAccessUsesTheSystemProxy) {
  // The other spellings are cleared so that only the capital HTTP_PROXY names the loopback server
  // as the proxy.
  testsupport::ScopedEnvSet env;
  for (const char *name : {"http_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) env.Set(name, nullptr);
  env.Set("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(g_world->http->port())).c_str());
  CHttpClientSession s;
  ASSERT_TRUE(s.Request(L"http://origin.example/echo")) << GetLastError();
  EXPECT_EQ(s.GetResponseBody().rfind("GET http://origin.example/echo HTTP/1.1\n", 0), 0u) << s.GetResponseBody();
}

TEST(MimeType, FromTheRegistryElseTheDesktopsDatabase) {
  TempDir config;
  // An empty config directory keeps the user's own MIME settings out of the answers.
  testsupport::ScopedEnv home("XDG_CONFIG_HOME", config.path());
  for (const auto &[extension, type] :
       {std::pair{L".tkx", L"text/x-tickora"}, std::pair{L".gif", L"image/x-own-gif"}}) {
    HKEY key = nullptr;
    // Writes a "Content Type" value under each extension's key; .gif gets a type of its own so the
    // registry's answer can be told from the database's.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, extension, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              (LONG)ERROR_SUCCESS);
    RegSetValueExW(key, L"Content Type", 0, REG_SZ, reinterpret_cast<const BYTE *>(type),
                   static_cast<DWORD>((std::wcslen(type) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  struct Case {
    const wchar_t *name, *type;
  } const cases[] = {
      {L"notes.tkx", L"text/x-tickora"},  // registered only here
      {L"a.gif", L"image/x-own-gif"},     // the registry wins over the database
      {L"a.png", L"image/png"},
      {L"A.PNG", L"image/png"},
      {L"a.html", L"text/html"},
      {L"page.htm", L"text/html"},
      {L"photo.jpeg", L"image/jpeg"},
      {L"notes.txt", L"text/plain"},
      {L"data.json", L"application/json"},
      {L"archive.tar.gz", L"application/x-compressed-tar"},
      {L"a.b.png", L"image/png"},  // the registry is asked for ".b.png", the database for the name
      {L"/some/folder/a.png", L"image/png"},
      {L"Makefile", L"text/x-makefile"},  // a whole name the database knows
      {L"notes.unknown", L"application/octet-stream"},
      {L"noextension", L"application/octet-stream"},
      {L".tkx", L"application/octet-stream"},  // a leading '.': the default at once
      {L".png", L"application/octet-stream"},
      {L"", L"application/octet-stream"},
  };
  // The expected types show that the registry is asked first and the desktop database second, with
  // application/octet-stream for anything neither knows.
  for (const Case &c : cases) EXPECT_EQ(CHttpClientSession::GetMimeType(c.name), c.type) << c.name;
}

}  // namespace
