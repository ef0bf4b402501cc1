// For the file services' backends: tells the test hook, if one is set, what is about to reach
// the OS.
#pragma once

#include "platform/files.h"

namespace platform {

void NoticeFileOperation(FileOp op, const std::string& name);

} // namespace platform
