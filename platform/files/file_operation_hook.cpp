/*
 * Passes each notice to the one hook set and keeps the refusal chosen for the latest injected
 * failure, for the backend to word afterwards.
 */
#include "platform/files/file_operation_notice.h"

namespace platform {

namespace {
FileOperationHook* activeHook = nullptr;
// Not cleared when a later operation goes through, so it tells something only right after
// NoticeFileOperation returned true.
std::optional<InjectedError> lastInjected;
} // namespace

bool NoticeFileOperation(FileOp op, const std::string& name) {
    if (activeHook == nullptr) {
        return false;
    }
    activeHook->Before(op, name);
    if (!activeHook->Fails(op, name)) {
        return false;
    }
    lastInjected = activeHook->FailsWith(op, name);
    return true;
}

std::string InjectedFailureText(InjectedError byDefault) {
    return InjectedErrorText(lastInjected.value_or(byDefault));
}

bool InjectedAs(InjectedError error) {
    return lastInjected == error;
}

void SetFileOperationHook(FileOperationHook* hook) {
    activeHook = hook;
}

} // namespace platform
