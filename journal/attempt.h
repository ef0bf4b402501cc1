// How the journal's steps meet a refusal of the file services: some are raised again in the
// words of the step, others are only tried, since the next opening does them again.
#pragma once

#include "platform/errors.h"

#include <string>

namespace journal {

// Does `step`; a refusal of the system is raised again as "WHAT: REASON".
template <class Step> void Must(const std::string& what, Step step) {
    try {
        step();
    } catch (const platform::Exception& error) {
        throw platform::EInOutError(what, error.Why());
    }
}

// Does `step`; false, with the system's words in `why` when asked, when it was refused.
template <class Step> bool Attempt(Step step, std::string* why = nullptr) {
    try {
        step();
        return true;
    } catch (const platform::Exception& error) {
        if (why != nullptr) {
            *why = error.Why();
        }
        return false;
    }
}

} // namespace journal
