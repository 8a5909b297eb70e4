// CReplacementFile: new content for a file, written beside it and put in its
// place only once whole. It is the platform's replacement file
// (platform/system/replacementfile.h, which states the contract), shared
// with the platform's own FTP download.
#pragma once

#include "platform/system/replacementfile.h"

namespace pcutil {

using CReplacementFile = platform::ReplacementFile;

}  // namespace pcutil
