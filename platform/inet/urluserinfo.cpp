#include "platform/inet/urluserinfo.h"

#include "platform/text/codepage.h"

namespace platform {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentDecode(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

UrlCredentials SplitUserInfo(const std::string &info) {
  UrlCredentials c;
  const size_t colon = info.find(':');
  c.user = PercentDecode(info.substr(0, colon));
  if (colon != std::string::npos) {
    c.password = PercentDecode(info.substr(colon + 1));
    c.hasPassword = true;
  }
  return c;
}

UrlCredentialsW SplitUserInfo(const std::wstring &info) {
  const UrlCredentials bytes = SplitUserInfo(WideToMultiByte(CP_UTF8, info));
  return {MultiByteToWide(CP_UTF8, bytes.user), MultiByteToWide(CP_UTF8, bytes.password), bytes.hasPassword};
}

}  // namespace platform
