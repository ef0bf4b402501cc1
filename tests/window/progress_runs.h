// Runs through the main window as each backend's test of the progress outside the window needs
// them: one long enough to show it (a disk slow enough that a few hundred units take seconds),
// the same ending in an error, and one too short to show anything.
#pragma once

#include "tests/window/window_fixture.h"

#include <chrono>
#include <thread>

namespace window_testing {

// Every file operation waits a while, as on a slow disk.
class SlowDisk : public RecordingHook {
public:
    void Before(platform::FileOp op, const std::string& name) override {
        RecordingHook::Before(op, name);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
};

class ProgressRunTest : public WindowTest {
protected:
    static constexpr int LongRunUnits = 200;

    // The form of a run, made and opened on the session, before MIX 'EM UP is pressed.
    virtual void Opened(TForm1&) {}

    // A run of seconds, done, or with `failingWrite` refused so that the run ends in its error
    // once it has lasted more than a second.
    void LongRun(std::size_t failingWrite = 0) {
        WriteMoreUnits(LongRunUnits);
        TForm1 form;
        form.DirectoryListBox1.OpenDirectory(session.string());
        Opened(form);
        SlowDisk disk;
        if (failingWrite > 0) {
            disk.Fail(platform::FileOp::Write, failingWrite);
        }
        platform::testing::ShownBoxes().clear();
        platform::testing::AnswerNextBoxes({true, true});
        const auto start = std::chrono::steady_clock::now();
        form.Button1.Click();
        ASSERT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
        const auto& boxes = platform::testing::ShownBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes.back().Kind,
                  failingWrite > 0 ? platform::TBoxKind::Error : platform::TBoxKind::Notice)
            << boxes.back().Text;
    }

    // A run of four units, over in a moment.
    void ShortRun() {
        TForm1 form;
        form.DirectoryListBox1.OpenDirectory(session.string());
        Opened(form);
        platform::testing::ShownBoxes().clear();
        platform::testing::AnswerNextBoxes({true, true});
        const auto start = std::chrono::steady_clock::now();
        form.Button1.Click();
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
        ASSERT_FALSE(platform::testing::ShownBoxes().empty());
        EXPECT_EQ(platform::testing::ShownBoxes().back().Kind, platform::TBoxKind::Notice);
    }
};

} // namespace window_testing
