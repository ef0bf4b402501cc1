// A folder's recovery as the player reads it: the notices it gave, in order, one paragraph each.
#pragma once

#include "journal/recovery.h"

#include <string>

namespace testing_support {

inline std::string RecoveredNotice(const std::string& folder) {
    std::string text;
    journal::RecoverSession(folder, [&text](const journal::TNotice& notice) {
        text += (text.empty() ? "" : "\n\n") + notice.Text;
    });
    return text;
}

} // namespace testing_support
