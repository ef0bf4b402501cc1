// For the file services' backends: tells the test hook, if one is set, what is about to reach
// the OS (true when the hook makes it fail); and closes a held file's handle.
#pragma once

#include "platform/files.h"

#include <cstdint>

namespace platform {

[[nodiscard]] bool NoticeFileOperation(FileOp op, const std::string& name);

// Closes a handle THeldFile or TLockedFile holds (never the -1 of none).
void CloseFileHandle(std::intptr_t handle);

} // namespace platform
