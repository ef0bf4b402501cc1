// The undo histories a run deletes: only of units that still hold their deal, and by each unit's
// own name first.
#include "mixing/mix_holding_tray.h"
#include "platform/files/files.h"
#include "tests/support/recording_hook.h"
#include "tests/support/recovered_notice.h"
#include "tests/support/session_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using platform::FileOp;

class UndoHistoriesTest : public ::testing::Test {
protected:
    void SetUp() override { random.Seed(42); }

    void Run() {
        unitFiles.ChooseSessionDirectory(dir.Path().string());
        mixing::MixHoldingTray(
            {unitFiles,
             "Battle",
             trayPositions,
             random,
             [&](const std::string&) {
                 ++questions;
                 return true;
             },
             [&](const std::string& text) { notices.push_back(text); },
             {},
             [&](const std::string& text) { notices.push_back(Warning + text); }});
    }

    // Before a notice the warning box shows.
    static constexpr const char* Warning = "warning: ";
    int questions = 0;

    TempDir dir;
    session::UnitFileList unitFiles;
    platform::TStringList trayPositions;
    mixing::TRandomSource random;
    std::vector<std::string> notices;
};

// Another program writes a dealt unit after the deal's sync, before the undo histories go: that
// unit keeps its undo history, and the notice names it; the others lose theirs.
TEST_F(UndoHistoriesTest, DealtUnitRewrittenBeforeTheUndoDeletionsKeepsItsHistoryAndIsNamed) {
    dir.AddUnit({.Name = "a.vct", .X = 1, .Y = 2, .Hint = "Tiger|x", .Location = 0});
    dir.AddUnit({.Name = "b.vct", .X = 3, .Y = 4, .Hint = "HQ", .Location = 2});
    dir.AddUnit({.Name = "c.vct", .X = 5, .Y = 6, .Hint = "Jeep", .Location = 3});
    dir.AddUnit({.Name = "off.vct", .X = 7, .Y = 8, .Location = 1});
    RecordingHook hook;
    Bytes rewritten;
    // The first sync is the journal's folder; the second, the dealt units'.
    hook.At(FileOp::Sync, 2, [&](const std::string&) {
        rewritten = ReadBytes(dir / "b.vct");
        rewritten[100] ^= 0xFF; // a byte no deal writes
        WriteBytes(dir / "b.vct", rewritten);
    });
    Run();
    EXPECT_EQ(notices, std::vector<std::string>{
                           "Done shuffling Session Battle. One unit was changed or is held by "
                           "another program since it was mixed, and its undo history was left "
                           "alone: b.vct."});
    EXPECT_TRUE(fs::exists(dir / "b.vcu"));
    EXPECT_EQ(ReadBytes(dir / "b.vct"), rewritten) << "another program's write is kept";
    EXPECT_FALSE(fs::exists(dir / "a.vcu"));
    EXPECT_FALSE(fs::exists(dir / "c.vcu"));
    EXPECT_TRUE(fs::exists(dir / "off.vcu"));
}

// After the deal is committed, a unit cannot be read again, an undo history cannot be deleted,
// or the deletions cannot be made durable: the run is done and says so, names what was left in
// a sentence of its own, and keeps its record, so that the next opening deletes what is left.
TEST_F(UndoHistoriesTest, UndoHistoryLeftByAFailureIsNamedAndTheNextOpeningDeletesIt) {
    const struct {
        const char* what;
        FileOp op;
        const char* told; // what the sentence after "Done" says of it
    } cases[] = {
        {"a unit read again", FileOp::Read, "could not be read again"},
        {"an undo history deleted", FileOp::Delete, "could not be deleted"},
        {"the folder saved", FileOp::Sync, "could not be saved safely to disk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            fs::remove_all(entry.path());
        }
        unitFiles = session::UnitFileList();
        notices.clear();
        dir.AddUnit({.Name = "a.vct", .X = 1, .Y = 2, .Hint = "Tiger|x", .Location = 0});
        dir.AddUnit({.Name = "b.vct", .X = 3, .Y = 4, .Hint = "HQ", .Location = 2});
        dir.AddUnit({.Name = "off.vct", .X = 7, .Y = 8, .Location = 1});
        {
            RecordingHook hook;
            // From the dealt units' sync on, the run only reads units again, deletes and saves
            // the folder: the first such call of the kind fails.
            hook.At(FileOp::Sync, 2, [&](const std::string&) {
                const std::size_t next = hook.Count(c.op) + 1;
                hook.Fail(c.op, next);
            });
            Run();
        }
        ASSERT_EQ(notices.size(), 1u);
        const std::string& notice = notices[0];
        EXPECT_TRUE(notice.starts_with(std::string(Warning) + "Done shuffling Session Battle. "))
            << notice;
        EXPECT_NE(notice.find(c.told), std::string::npos) << notice;
        EXPECT_NE(notice.find("(" + IoErrorText() + ")"), std::string::npos) << notice;
        EXPECT_NE(notice.find("The record of the run (.traymixer-journal) was kept"),
                  std::string::npos)
            << notice;
        EXPECT_TRUE(fs::exists(dir / ".traymixer-journal"));
        EXPECT_EQ(testing_support::RecoveredNotice(dir.Path().string()),
                  "The last mix of session " + dir.Path().filename().string() +
                      " had finished: the undo histories it had left were deleted now.");
        EXPECT_FALSE(fs::exists(dir / "a.vcu"));
        EXPECT_FALSE(fs::exists(dir / "b.vcu"));
        EXPECT_TRUE(fs::exists(dir / "off.vcu"));
        EXPECT_FALSE(fs::exists(dir / ".traymixer-journal"));
    }
}

// An undo history no deletion removes (read-only on Windows, immutable on Linux) never blocks
// the session. The run that meets it is done and says so, keeping its record; the next opening
// tries it once more, warns that it was left and why, in words of a run that finished, lets the
// record go, and the run goes on to its question; and so on, run after run.
TEST_F(UndoHistoriesTest, UndeletableUndoHistoryNeverBlocksALaterRun) {
    dir.AddUnit({.Name = "a.vct", .X = 1, .Y = 2, .Hint = "Tiger|x", .Location = 0});
    dir.AddUnit({.Name = "b.vct", .X = 3, .Y = 4, .Hint = "HQ", .Location = 2});
    dir.AddUnit({.Name = "off.vct", .X = 7, .Y = 8, .Location = 1});
    const std::string denied = platform::InjectedErrorText(platform::InjectedError::AccessDenied);
    const std::string done =
        std::string(Warning) +
        "Done shuffling Session Battle. The undo history a.vcu could not be deleted (" + denied +
        "). The record of the run (.traymixer-journal) was kept: when the folder is next opened "
        "or MIX 'EM UP is pressed, TrayMixer tries once more to delete the undo histories of the "
        "units that still hold what the mix gave them.";
    const std::string left = "The last mix of session " + dir.Path().filename().string() +
                             " had finished. The undo history a.vcu could not be deleted (" +
                             denied +
                             ") and was left as it is. The record of the run "
                             "(.traymixer-journal) was removed; TrayMixer does not try again.";
    UndeletableFile hook("a.vcu");
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        notices.clear();
        questions = 0;
        const std::size_t journalWrites = hook.Count(FileOp::JournalWrite);
        WriteBytes(dir / "b.vcu", Bytes{'u'}); // the game gave b an undo history again
        Run();
        EXPECT_EQ(questions, 1) << "asked";
        const std::vector<std::string> expected =
            run == 1 ? std::vector<std::string>{done}
                     : std::vector<std::string>{Warning + left, done};
        EXPECT_EQ(notices, expected);
        EXPECT_GT(hook.Count(FileOp::JournalWrite), journalWrites) << "dealt";
        EXPECT_TRUE(fs::exists(dir / "a.vcu"));
        EXPECT_FALSE(fs::exists(dir / "b.vcu"));
        EXPECT_TRUE(fs::exists(dir / ".traymixer-journal")) << "kept for the next opening";
    }
    // Opened once more: told once, the record let go; then nothing more to tell.
    EXPECT_EQ(testing_support::RecoveredNotice(dir.Path().string()), left);
    EXPECT_FALSE(fs::exists(dir / ".traymixer-journal"));
    EXPECT_EQ(testing_support::RecoveredNotice(dir.Path().string()), "");
    EXPECT_TRUE(fs::exists(dir / "a.vcu"));
    EXPECT_TRUE(fs::exists(dir / "off.vcu"));
}

#ifndef _WIN32
// On a file system that tells case apart, a.vcu is the undo history of off-tray a.vct, never of
// tray unit A.vct; a case variant no unit owns goes with the tray unit.
TEST_F(UndoHistoriesTest, EachUnitsOwnUndoHistoryGoesByItsExactNameFirst) {
    dir.AddUnit({.Name = "A.vct", .X = 1, .Y = 2, .Location = 0});
    dir.AddUnit({.Name = "a.vct", .X = 3, .Y = 4, .Location = 1});
    dir.AddUnit({.Name = "T.vct", .X = 5, .Y = 6, .Location = 0, .WithUndo = false});
    WriteBytes(dir / "t.VCU", Bytes{'u'});
    Run();
    EXPECT_FALSE(fs::exists(dir / "A.vcu"));
    EXPECT_TRUE(fs::exists(dir / "a.vcu")) << "the off-tray unit's own";
    EXPECT_FALSE(fs::exists(dir / "t.VCU")) << "owned by no unit exactly: T.vct's";
}
#endif

} // namespace
