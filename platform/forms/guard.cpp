#include "platform/errors.h"
#include "platform/forms/forms.h"

namespace platform {

void GuardedCall(const TNotifyEvent& handler) noexcept {
    if (!handler) {
        return;
    }
    try {
        try {
            handler();
        } catch (const Exception& e) {
            ErrorBox(e.Message());
        } catch (const std::exception& e) {
            ErrorBox(e.what());
        }
    } catch (...) {
        // Not even the error box could be shown; the event loop must still go on.
    }
}

} // namespace platform
