// Runs through the main window as each backend's test of the progress outside the window needs
// them: one long enough to show it (a disk slow enough that a few hundred units take seconds),
// the same ending in an error, a recovery as long, and one too short to show anything. The
// seconds are the busy state's, on a clock of the test's own that only the file operations move:
// a run is as long on a loaded machine as on an idle one, and no test waits for it.
#pragma once

#include "tests/window/window_fixture.h"

#include <chrono>
#include <functional>
#include <utility>

namespace window_testing {

// The busy state's clock while one lives: it stands still but for what the test moves it on by.
class TestClock {
public:
    TestClock() {
        platform::testing::UseBusyClock([this] { return now_; });
    }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    ~TestClock() { platform::testing::UseBusyClock(nullptr); }

    void Advance(std::chrono::steady_clock::duration by) { now_ += by; }
    std::chrono::steady_clock::time_point Now() const { return now_; }

private:
    std::chrono::steady_clock::time_point now_;
};

// Every file operation takes `step` of the test's clock, and is told to `touched` first.
class TimedDisk : public RecordingHook {
public:
    TimedDisk(TestClock& clock, std::chrono::steady_clock::duration step,
              std::function<void()> touched = {})
        : clock_(clock), step_(step), touched_(std::move(touched)) {}
    void Before(platform::FileOp op, const std::string& name) override {
        if (touched_) {
            touched_();
        }
        RecordingHook::Before(op, name);
        clock_.Advance(step_);
    }

private:
    TestClock& clock_;
    std::chrono::steady_clock::duration step_;
    std::function<void()> touched_;
};

class ProgressRunTest : public WindowTest {
protected:
    // A slow disk's file operation outlasts the few hundredths of a second between two repaints,
    // so that every pulse of a long run tells the desktop how far the work is, and a progress at
    // its end one pulse too soon shows; a quick disk's takes a few thousandths.
    static constexpr auto SlowOperation = std::chrono::milliseconds(50);
    static constexpr auto QuickOperation = std::chrono::milliseconds(3);
    TestClock clock;
    static constexpr int LongRunUnits = 200;

    // The form of a run, made and opened on the session, before MIX 'EM UP is pressed.
    virtual void Opened(TForm1&) {}
    // A file operation of a long run or recovery, just before it reaches the disk, while the
    // progress may be shown: a test tells by these that the progress stands at its end only once
    // the work is done. The boxes here are answered without showing, where a shown one takes
    // the progress away: the operations after the notice are not told.
    virtual void Touched() {}
    std::function<void()> TouchedBefore(std::size_t boxes) {
        return [this, boxes] {
            if (platform::testing::ShownBoxes().size() == boxes) {
                Touched();
            }
        };
    }

    // A run of seconds, done, or with `failingWrite` refused so that the run ends in its error
    // once it has lasted more than a second.
    void LongRun(std::size_t failingWrite = 0) {
        WriteMoreUnits(LongRunUnits);
        TForm1 form;
        form.DirectoryListBox1.OpenDirectory(session.string());
        Opened(form);
        TimedDisk disk(clock, SlowOperation, TouchedBefore(1)); // after the question
        if (failingWrite > 0) {
            disk.Fail(platform::FileOp::Write, failingWrite);
        }
        platform::testing::ShownBoxes().clear();
        platform::testing::AnswerNextBoxes({true, true});
        const auto start = clock.Now();
        form.Button1.Click();
        ASSERT_GT(clock.Now() - start, std::chrono::milliseconds(1500));
        const auto& boxes = platform::testing::ShownBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes.back().Kind,
                  failingWrite > 0 ? platform::TBoxKind::Error : platform::TBoxKind::Notice)
            << boxes.back().Text;
    }

    // A recovery of seconds: a run of many units killed half-way through its deal, undone when
    // its folder is opened again.
    void LongRecovery() {
        WriteMoreUnits(LongRunUnits);
        TForm1 form;
        form.DirectoryListBox1.OpenDirectory(session.string());
        Opened(form);
        {
            RecordingHook hook;
            hook.CrashAt(platform::FileOp::Write, LongRunUnits / 2);
            platform::testing::AnswerNextBoxes({true});
            form.Button1.Click();
        }
        ASSERT_TRUE(fs::exists(session / ".traymixer-journal"));
        form.DirectoryListBox1.OpenDirectory((root / "Other").string());
        platform::testing::ShownBoxes().clear();
        TimedDisk disk(clock, SlowOperation, TouchedBefore(0));
        platform::testing::AnswerNextBoxes({true});
        const auto start = clock.Now();
        form.DirectoryListBox1.OpenDirectory(session.string());
        ASSERT_GT(clock.Now() - start, std::chrono::milliseconds(1500));
        const auto& boxes = platform::testing::ShownBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Kind, platform::TBoxKind::Notice) << boxes[0].Text;
        EXPECT_TRUE(boxes[0].Text.ends_with(" was undone: every unit is back where it was."))
            << boxes[0].Text;
        EXPECT_FALSE(fs::exists(session / ".traymixer-journal"));
    }

    // A run of four units on a quick disk, over in a moment.
    void ShortRun() {
        TForm1 form;
        form.DirectoryListBox1.OpenDirectory(session.string());
        Opened(form);
        platform::testing::ShownBoxes().clear();
        TimedDisk disk(clock, QuickOperation);
        platform::testing::AnswerNextBoxes({true, true});
        const auto start = clock.Now();
        form.Button1.Click();
        ASSERT_GT(clock.Now() - start, std::chrono::steady_clock::duration::zero());
        ASSERT_LT(clock.Now() - start, std::chrono::milliseconds(800));
        ASSERT_FALSE(platform::testing::ShownBoxes().empty());
        EXPECT_EQ(platform::testing::ShownBoxes().back().Kind, platform::TBoxKind::Notice);
    }
};

} // namespace window_testing
