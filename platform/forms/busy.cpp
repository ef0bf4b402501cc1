// The busy state's counting, the same on every backend: nested TBusy objects, boxes that lift
// it, a pulse at most every few hundredths of a second, and how far the work is.
#include "platform/forms/busy.h"

#include "platform/forms/forms.h"

#include <chrono>
#include <cstddef>
#include <utility>

namespace platform {

namespace {

constexpr auto PulseInterval = std::chrono::milliseconds(40);
// Work shorter than this shows no progress outside the window: it is over before it is seen.
constexpr auto ProgressDelay = std::chrono::seconds(1);
// The desktop is told the progress in thousandths, and only when that changes.
constexpr double ProgressSteps = 1000;

struct BusyState {
    int depth = 0;  // TBusy objects alive
    int lifted = 0; // boxes up among them
    std::chrono::steady_clock::time_point lastPulse;
    std::chrono::steady_clock::time_point started; // since the busy state began or a box went
    // How far the work is: `base` when `ahead` pulses were told to come, `since` of them come.
    bool told = false;
    double base = 0;
    std::size_t ahead = 0;
    std::size_t since = 0;
    int shown = -1; // the thousandths the desktop shows; -1 for none
};

BusyState& State() {
    static BusyState state;
    return state;
}

// A test's own clock while it sets one; the steady clock otherwise.
testing::TBusyClock& TestClock() {
    static testing::TBusyClock clock;
    return clock;
}

std::chrono::steady_clock::time_point Now() {
    const testing::TBusyClock& clock = TestClock();
    return clock ? clock() : std::chrono::steady_clock::now();
}

// From `base` to the end as the pulses told to come arrive: never back, never past 1.
double Fraction(const BusyState& state) {
    if (state.since >= state.ahead) {
        return 1;
    }
    return state.base +
           (1 - state.base) * static_cast<double>(state.since) / static_cast<double>(state.ahead);
}

// Tells the desktop how far the work is, once it has lasted long enough to be worth showing.
void ShowHowFar(std::chrono::steady_clock::time_point now) {
    BusyState& state = State();
    if (!state.told || now - state.started < ProgressDelay) {
        return;
    }
    const int step = static_cast<int>(Fraction(state) * ProgressSteps);
    if (step != state.shown) {
        state.shown = step;
        busy::ShowProgress(step / ProgressSteps);
    }
}

// The windows are repainted at once, so that what the user did last (a box answered, a folder
// opened, the window shown) shows before the work starts.
void Start() {
    busy::Engage();
    busy::Drain();
    BusyState& state = State();
    state.lastPulse = state.started = Now();
    state.told = false; // the work after a box tells its own pulses
}

// However the work ended (done, an error, a box up), the desktop shows no progress for it.
void Stop() {
    if (State().shown >= 0) {
        State().shown = -1;
        busy::ClearProgress();
    }
    busy::Disengage();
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
        Stop();
    }
}

void TBusy::Pulse() {
    if (!busy::Engaged()) {
        return;
    }
    BusyState& state = State();
    ++state.since;
    const auto now = Now();
    if (now - state.lastPulse >= PulseInterval) {
        ShowHowFar(now);
        busy::Drain();
        state.lastPulse = Now();
    } else if (state.told && state.since == state.ahead) {
        ShowHowFar(now); // the end, reached between two repaints, shows at once
    }
}

void TBusy::PulsesAhead(std::size_t pulses) {
    if (!busy::Engaged()) {
        return;
    }
    BusyState& state = State();
    state.base = state.told ? Fraction(state) : 0;
    state.told = true;
    state.ahead = pulses;
    state.since = 0;
}

void testing::NextPulseAtOnce() {
    State().lastPulse = Now() - PulseInterval;
}

void testing::UseBusyClock(TBusyClock clock) {
    TestClock() = std::move(clock);
}

busy::Lifted::Lifted() : wasEngaged_(Engaged()) {
    if (wasEngaged_) {
        Stop();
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
