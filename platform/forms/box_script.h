// For the backends: every message box is recorded, and one that a test has answered in
// advance is not shown.
#pragma once

#include "platform/forms/forms.h"

#include <optional>

namespace platform::box_script {

// Records the box; the answer a test gave for it, if any.
std::optional<bool> Shown(TBoxKind kind, const std::string& title, const std::string& text);

} // namespace platform::box_script
