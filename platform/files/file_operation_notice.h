// For the file services' backends: tells the test hook, if one is set, what is about to reach
// the OS (true when the hook makes it fail); closes a held file's handle; lists a folder.
#pragma once

#include "platform/files/files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

[[nodiscard]] bool NoticeFileOperation(FileOp op, const std::string& name);

// Sets the system's last error as an input/output failure would: for an operation a test hook
// made fail, so that LastFailureText has words for it.
void SetHookFailure();

// Closes a handle THeldFile or TLockedFile holds (never the -1 of none).
void CloseFileHandle(std::intptr_t handle);

// An entry of the working directory that is no folder, by its name and, on Windows, its short
// 8.3 name (empty where there is none).
struct TListedFile {
    std::string Name;
    std::string ShortName;
};
// The entries of the working directory whose names match `pattern` (a "*.ext" wildcard, case
// ignored) and that are no folder; empty when it cannot be listed.
std::vector<TListedFile> ListFilesMatching(const std::string& pattern);

} // namespace platform
