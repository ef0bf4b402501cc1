#include "platform/files/file_operation_notice.h"

namespace platform {

namespace {
FileOperationHook* activeHook = nullptr;
}

bool NoticeFileOperation(FileOp op, const std::string& name) {
    if (activeHook == nullptr) {
        return false;
    }
    activeHook->Before(op, name);
    return activeHook->Fails(op, name);
}

void SetFileOperationHook(FileOperationHook* hook) {
    activeHook = hook;
}

} // namespace platform
