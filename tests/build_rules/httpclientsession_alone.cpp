// Built with the tests: the HTTP client session's header declares everything
// its manual speaks of, so a caller that includes it alone can compare
// GetLastError with each error code it names.
#include "utils/http/httpclientsession.h"

bool SessionFailedWithANamedCode() {
  const DWORD named[] = {ERROR_HTTP_INVALID_HEADER,      ERROR_HTTP_INVALID_SERVER_RESPONSE, ERROR_INSUFFICIENT_BUFFER,
                         ERROR_INTERNET_DECODING_FAILED, ERROR_INTERNET_EXTENDED_ERROR,      ERROR_INTERNET_INVALID_URL,
                         ERROR_INTERNET_TIMEOUT,         ERROR_INTERNET_UNRECOGNIZED_SCHEME, ERROR_INVALID_PARAMETER};
  const DWORD error = GetLastError();
  for (DWORD code : named) {
    if (error == code) return true;
  }
  return false;
}
