// Compiled only by the build-rule test: a target outside the HTTP library that
// includes one of its detail headers must fail to build.
#include "utils/http/detail/charsetdetect.h"
