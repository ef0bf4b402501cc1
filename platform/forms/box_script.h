// For the backends: a message box is recorded when a test asks for them, and one that a test has
// answered in advance is not shown.
#pragma once

#include "platform/forms/forms.h"

#include <optional>

namespace platform::box_script {

// Records the box where a test asks for them; the answer a test gave for it, if any.
std::optional<bool> Shown(TBoxKind kind, const std::string& title, const std::string& text);

} // namespace platform::box_script
