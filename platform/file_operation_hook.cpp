/*
 * Holds one process-wide hook, not owned here, and calls it ahead of a file operation; null
 * disables it.
 */
#include "platform/file_operation_notice.h"

namespace platform {

namespace {
FileOperationHook* activeHook = nullptr;
}

void NoticeFileOperation(FileOp op, const std::string& name) {
    if (activeHook != nullptr) {
        activeHook->Before(op, name);
    }
}

void SetFileOperationHook(FileOperationHook* hook) {
    activeHook = hook;
}

} // namespace platform
