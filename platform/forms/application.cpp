#include "platform/forms/forms.h"

#include <stdexcept>

namespace platform {

TApplication*& TApplication::Current() {
    static TApplication* current = nullptr;
    return current;
}

TApplication& TApplication::Instance() {
    if (Current() == nullptr) {
        throw std::logic_error("no application object");
    }
    return *Current();
}

} // namespace platform
