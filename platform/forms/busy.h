// For the window backends: the busy state's steps, which each backend takes its own way, and
// the lifting of it while a box is up. The counting is shared (busy.cpp).
#pragma once

namespace platform::busy {

// The busy cursor on, the user's input dropped from now on.
void Engage();
// The user's input queued meanwhile dropped, then the cursor and the input back.
void Disengage();
// Runs what has queued up for the windows (painting above all), the user's input dropped.
void Drain();

// Whether a TBusy lives and no box is up.
bool Engaged();

// The desktop's progress for the program, outside its windows: `fraction` (0 to 1) of the work
// done. Each backend puts it where its desktop shows it.
void ShowProgress(double fraction);
// The progress shown no more.
void ClearProgress();

// While one lives, a box is up: the busy state, if any, is lifted, the user's input queued
// meanwhile dropped first.
class Lifted {
public:
    Lifted();
    Lifted(const Lifted&) = delete;
    Lifted& operator=(const Lifted&) = delete;
    ~Lifted();

private:
    bool wasEngaged_;
};

} // namespace platform::busy
