// The busy state's counting, the same on every backend: nested TBusy objects, boxes that lift
// it, and a pulse at most every few hundredths of a second.
#include "platform/forms/busy.h"

#include "platform/forms/forms.h"

#include <chrono>

namespace platform {

namespace {

constexpr auto PulseInterval = std::chrono::milliseconds(40);

struct BusyState {
    int depth = 0;  // TBusy objects alive
    int lifted = 0; // boxes up among them
    std::chrono::steady_clock::time_point lastPulse;
};

BusyState& State() {
    static BusyState state;
    return state;
}

// The windows are repainted at once, so that what the user did last (a box answered, a folder
// opened, the window shown) shows before the work starts.
void Start() {
    busy::Engage();
    busy::Drain();
    State().lastPulse = std::chrono::steady_clock::now();
}

} // namespace

bool busy::Engaged() {
    return State().depth > 0 && State().lifted == 0;
}

TBusy::TBusy() {
    if (State().depth++ == 0 && State().lifted == 0) {
        Start();
    }
}

TBusy::~TBusy() {
    if (--State().depth == 0 && State().lifted == 0) {
        busy::Disengage();
    }
}

void TBusy::Pulse() {
    if (!busy::Engaged()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - State().lastPulse >= PulseInterval) {
        busy::Drain();
        State().lastPulse = std::chrono::steady_clock::now();
    }
}

busy::Lifted::Lifted() : wasEngaged_(Engaged()) {
    if (wasEngaged_) {
        Disengage();
    }
    ++State().lifted;
}

busy::Lifted::~Lifted() {
    --State().lifted;
    if (wasEngaged_) {
        Start();
    }
}

} // namespace platform
