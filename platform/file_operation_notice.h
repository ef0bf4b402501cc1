// For the file services' backends: tells the test hook, if one is set, what is about to reach
// the OS; true when the hook makes it fail.
#pragma once

#include "platform/files.h"

namespace platform {

[[nodiscard]] bool NoticeFileOperation(FileOp op, const std::string& name);

} // namespace platform
