// For the file services' backends: tells the test hook, if one is set, what is about to reach
// the OS (true when the hook makes it fail); closes a held file's handle.
#pragma once

#include "platform/files/files.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

[[nodiscard]] bool NoticeFileOperation(FileOp op, const std::string& name);

// The system's words for the refusal the last operation a test hook made fail stands for
// (`byDefault` unless the hook chose one): the reason it is refused with.
std::string InjectedFailureText(InjectedError byDefault = InjectedError::InputOutput);
// Whether the last operation a test hook made fail stands for the refusal `error`.
bool InjectedAs(InjectedError error);
// The system's words for `error`, as each backend gives them.
std::string InjectedErrorText(InjectedError error);

// How much a read of a file into `buffer` waits for before it stops at a short read: all but the
// buffer's last byte, which is room to tell a longer file.
inline std::size_t AllButTheLast(std::span<const std::uint8_t> buffer) {
    return buffer.size() > 1 ? buffer.size() - 1 : buffer.size();
}

// Closes a handle THeldFile or TLockedFile holds (never the -1 of none).
void CloseFileHandle(std::intptr_t handle);

} // namespace platform
