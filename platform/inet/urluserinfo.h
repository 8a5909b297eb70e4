// The user information of a URL ("scheme://user:password@host/"), read one
// way by everything that takes credentials from a URL: InternetOpenUrlW, the
// HTTP client session and the proxy settings.
#pragma once

#include <string>

namespace platform {

// "%" and two hex digits become that byte; everything else, '+' and a '%'
// without two hex digits after it included, stays as it is.
std::string PercentDecode(const std::string &text);

// The user name (up to the first ':') and the password (after it) of the
// user information `info`, each percent-decoded; `hasPassword` tells "u:"
// from "u".
struct UrlCredentials {
  std::string user, password;
  bool hasPassword = false;
};
UrlCredentials SplitUserInfo(const std::string &info);
// The same for wide text: the text's UTF-8 bytes are decoded, and the
// decoded bytes read as UTF-8 again.
struct UrlCredentialsW {
  std::wstring user, password;
  bool hasPassword = false;
};
UrlCredentialsW SplitUserInfo(const std::wstring &info);

}  // namespace platform
