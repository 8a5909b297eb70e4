// Process-wide start of curl and OpenSSL, below both the transfer engine and
// the trust store, which each need them before their first call.
#include <curl/curl.h>
#include <openssl/crypto.h>

#include <mutex>

#include "platform/inet/wininet_internal.h"

namespace wininet {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    // exit() may run while worker threads are inside a TLS exchange; OpenSSL's
    // own exit-time cleanup would free its state under them, so it is left out.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

}  // namespace wininet
