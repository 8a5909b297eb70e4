// Writing a whole buffer through a file handle of the platform's file layer.
#pragma once

#include "platform/system/replacementfile.h"

namespace pcutil {

// platform::WriteAll: all `size` bytes, or false with the error code in GetLastError.
using platform::WriteAll;

}  // namespace pcutil
