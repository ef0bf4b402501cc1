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
    if (!activeHook->Fails(op, name)) {
        return false;
    }
    SetHookFailure();
    return true;
}

void SetFileOperationHook(FileOperationHook* hook) {
    activeHook = hook;
}

} // namespace platform
