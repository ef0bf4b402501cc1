// The undo histories a run deletes: only of units that still hold their deal, and by each unit's
// own name first.
#include "mixing/mix_holding_tray.h"
#include "platform/files/files.h"
#include "tests/support/recording_hook.h"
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
        mixing::MixHoldingTray({unitFiles, "Battle", trayPositions, random,
                                [](const std::string&) { return true; },
                                [&](const std::string& text) { notices.push_back(text); }});
    }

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
