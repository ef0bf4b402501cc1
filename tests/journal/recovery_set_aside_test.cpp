// A record that recovery sets aside: named by a notice only once that name holds it, at its own
// name until the notice was given, so that a recovery cut short is done and told again; and the
// units a damaged record names, named as the folder spells them.
#include "journal/journal_format.h"
#include "journal/journal_reader.h"
#include "journal/recovery.h"
#include "journal/session_journal.h"
#include "mixing/mix_holding_tray.h"
#include "platform/errors.h"
#include "tests/support/recording_hook.h"
#include "tests/support/recovered_notice.h"
#include "tests/support/session_fixture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using platform::FileOp;

using journal::Journal;

class RecoverySetAsideTest : public ::testing::Test {
protected:
    void SetUp() override {
        random.Seed(7);
        dir.AddUnit(
            {.Name = "Pioneer_3.vct", .X = 10, .Y = 20, .Hint = "Tiger|Heavy", .Location = 0});
        dir.AddUnit({.Name = "Scout_4.vct", .X = -12, .Y = 340, .Hint = "Rifles", .Location = 2});
        dir.AddUnit({.Name = "off.vct", .X = 1, .Y = 2, .Hint = "HQ", .Location = 1});
        pristine = TakeSnapshot(dir.Path());
        unitFiles.ChooseSessionDirectory(dir.Path().string());
    }

    std::string Folder() const { return dir.Path().string(); }
    void Restore(const Snapshot& snapshot) {
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            fs::remove_all(entry.path());
        }
        for (const auto& [name, bytes] : snapshot) {
            WriteBytes(dir / name, bytes);
        }
    }

    void Run() {
        mixing::MixHoldingTray({unitFiles, Folder(), trayPositions, random,
                                [](const std::string&) { return true; },
                                [this](const std::string& text) { runNotices.push_back(text); }});
    }
    // A run stopped dead just before its second unit write: one unit dealt, the other not.
    void RunStoppedAfterOneUnit() {
        RecordingHook hook;
        hook.CrashAt(FileOp::Write, 2);
        try {
            Run();
            ADD_FAILURE() << "the run went through";
        } catch (const SimulatedCrash&) {
        }
    }

    // Leaves a record of each kind recovery sets aside; its name's first part, as FreeName
    // gives it.
    std::string LeaveRecord(const std::string& kind) {
        Restore(pristine);
        if (kind == "damaged") {
            WriteBytes(dir / Journal, Bytes(64, 0xAB));
        } else {
            // Undone but for a unit another program made longer since: the record is kept.
            RunStoppedAfterOneUnit();
            const std::string dealt =
                journal::ParseJournal(ReadBytes(dir / Journal)).Entries.at(0).Name;
            Bytes longer = ReadBytes(dir / dealt);
            longer.push_back(0);
            WriteBytes(dir / dealt, longer);
        }
        return Journal + "." + kind;
    }

    // The names a notice gives a record set aside ("set aside as X.", "kept as X.").
    static std::vector<std::string> RecordNames(const std::string& text) {
        std::vector<std::string> names;
        for (const std::string said : {"set aside as ", "kept as "}) {
            for (std::size_t at = text.find(said); at != std::string::npos;
                 at = text.find(said, at + 1)) {
                const std::size_t start = at + said.size();
                const std::size_t end = text.find(". ", start);
                names.push_back(
                    text.substr(start, (end == std::string::npos ? text.size() - 1 : end) - start));
            }
        }
        return names;
    }

    // Recovers, stopping dead or failing as `arm` sets the hook; every notice checked, as it is
    // given, to name only a record that is there under that name. What was told, and the error.
    std::pair<std::vector<std::string>, std::string>
    RecoverTold(const std::function<void(RecordingHook&)>& arm) {
        std::vector<std::string> told;
        std::string error;
        RecordingHook hook;
        arm(hook);
        try {
            journal::RecoverSession(Folder(), [&](const journal::TNotice& notice) {
                told.push_back(notice.Text);
                for (const std::string& name : RecordNames(notice.Text)) {
                    EXPECT_TRUE(fs::exists(dir / name))
                        << "told before it is true: " << notice.Text;
                }
            });
        } catch (const SimulatedCrash&) {
        } catch (const platform::Exception& e) {
            error = e.what();
        }
        return {told, error};
    }

    TempDir dir;
    session::UnitFileList unitFiles;
    platform::TStringList trayPositions;
    mixing::TRandomSource random;
    std::vector<std::string> runNotices;
    Snapshot pristine;
};

// The second name cannot be made, or the old one cannot be taken away after the notice: every
// word is true, the record is at a name the words give, and the next opening ends it all.
TEST_F(RecoverySetAsideTest, NoticeNamesARecordSetAsideOnlyWhereItIs) {
    for (const std::string kind : {"damaged", "kept"}) {
        for (const FileOp step : {FileOp::JournalLink, FileOp::JournalRemove}) {
            SCOPED_TRACE(kind + (step == FileOp::JournalLink ? ", its second name refused"
                                                             : ", its own name kept"));
            const std::string aside = LeaveRecord(kind);
            const Bytes record = ReadBytes(dir / Journal);
            const Snapshot left = TakeSnapshot(dir.Path());
            const auto [told, error] =
                RecoverTold([step](RecordingHook& hook) { hook.Fail(step, 1); });

            EXPECT_EQ(ReadBytes(dir / Journal), record) << "the record stays at its name";
            if (step == FileOp::JournalLink) {
                EXPECT_FALSE(fs::exists(dir / aside));
                EXPECT_NE(error.find("could not be set aside as " + aside + " ("),
                          std::string::npos)
                    << error;
                EXPECT_NE(error.find("it stays where it is"), std::string::npos) << error;
                // What was done to the units is still told, with no name of the record.
                ASSERT_EQ(told.size(), kind == "kept" ? 1u : 0u);
                if (kind == "kept") {
                    EXPECT_TRUE(told[0].starts_with("An interrupted mix of session ")) << told[0];
                    EXPECT_TRUE(RecordNames(told[0]).empty()) << told[0];
                }
            } else {
                ASSERT_EQ(told.size(), 1u);
                EXPECT_EQ(RecordNames(told[0]), std::vector<std::string>{aside}) << told[0];
                EXPECT_EQ(ReadBytes(dir / aside), record);
                // What the next opening does: tells it again, and takes the old name away.
                EXPECT_NE(error.find(" was set aside as " + aside + ", but its old name " +
                                     Journal + " could not be removed ("),
                          std::string::npos)
                    << error;
                EXPECT_TRUE(error.ends_with("when the folder is next opened or MIX 'EM UP is "
                                            "pressed, this is told again and the old name removed"))
                    << error;
            }

            const auto [again, againError] = RecoverTold([](RecordingHook&) {});
            EXPECT_EQ(againError, "");
            ASSERT_EQ(again.size(), 1u);
            const std::vector<std::string> names = RecordNames(again[0]);
            ASSERT_EQ(names.size(), 1u) << again[0];
            EXPECT_EQ(names[0], aside) << again[0];
            if (step == FileOp::JournalRemove) {
                EXPECT_EQ(again[0], told[0]) << "told again, in the same words";
            }
            EXPECT_FALSE(fs::exists(dir / Journal));
            EXPECT_EQ(ReadBytes(dir / names[0]), record);
            // The units as the first recovery left them: the second only told again.
            Snapshot now = TakeSnapshot(dir.Path());
            Snapshot was = left;
            for (Snapshot* snapshot : {&now, &was}) {
                std::erase_if(*snapshot,
                              [](const auto& entry) { return entry.first.starts_with(Journal); });
            }
            EXPECT_EQ(Difference(now, was), "");
            EXPECT_EQ(RecoveredNotice(Folder()), "");
        }
    }
}

// Stopped dead once the notice was given, before the record left its own name: the next
// opening finds it there, recovers again without changing a unit, and tells it again in the
// same words, under the name it has already: never given another.
TEST_F(RecoverySetAsideTest, RecoveryStoppedBetweenTheTwoNamesIsToldAgain) {
    for (const std::string kind : {"damaged", "kept"}) {
        SCOPED_TRACE(kind);
        const std::string aside = LeaveRecord(kind);
        const Bytes record = ReadBytes(dir / Journal);
        const auto [told, error] =
            RecoverTold([](RecordingHook& hook) { hook.CrashAt(FileOp::JournalRemove, 1); });
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(RecordNames(told[0]), std::vector<std::string>{aside}) << told[0];
        EXPECT_EQ(error, "");
        EXPECT_EQ(ReadBytes(dir / Journal), record);
        const Snapshot stopped = TakeSnapshot(dir.Path());

        EXPECT_EQ(RecoveredNotice(Folder()), told[0]) << "told again, in the same words";
        EXPECT_FALSE(fs::exists(dir / Journal));
        EXPECT_EQ(ReadBytes(dir / aside), record);
        Snapshot was = stopped;
        was.erase(Journal);
        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), was), "")
            << "no unit changed, and no other name given, by the second recovery";
        EXPECT_EQ(RecoveredNotice(Folder()), "");
    }
}

// Where the folder's file system gives no file a second name (FAT, as on many a memory stick),
// the record is told set aside, then moved: stopped dead between the two, it is still at its
// name, and the next opening sets it aside and tells the same words again.
TEST_F(RecoverySetAsideTest, RecordIsToldThenMovedWhereTheFolderHasNoSecondNames) {
    for (const std::string kind : {"damaged", "kept"}) {
        for (const bool stopped : {false, true}) {
            SCOPED_TRACE(kind + (stopped ? ", stopped before the move" : ""));
            const std::string aside = LeaveRecord(kind);
            const Bytes record = ReadBytes(dir / Journal);
            std::vector<std::string> told;
            std::string error;
            try {
                RecordingHook hook;
                hook.FailWith(FileOp::JournalLink, 1, platform::InjectedError::NotSupported);
                if (stopped) {
                    hook.CrashAt(FileOp::Rename, 1);
                }
                journal::RecoverSession(
                    Folder(), [&](const journal::TNotice& notice) { told.push_back(notice.Text); });
            } catch (const SimulatedCrash&) {
            } catch (const platform::Exception& e) {
                error = e.what();
            }
            EXPECT_EQ(error, "");
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(RecordNames(told[0]), std::vector<std::string>{aside}) << told[0];
            if (stopped) {
                EXPECT_EQ(ReadBytes(dir / Journal), record);
                EXPECT_FALSE(fs::exists(dir / aside));
                EXPECT_EQ(RecoveredNotice(Folder()), told[0]) << "told again in the same words";
            }
            EXPECT_FALSE(fs::exists(dir / Journal));
            EXPECT_EQ(ReadBytes(dir / aside), record);
            EXPECT_EQ(RecoveredNotice(Folder()), "");
        }
    }
}

// A record left at its name and under the name it was set aside as is one file: a run that
// takes the session, recovers it and finds nothing left to keep must not empty it, nor keep it
// as its lock to write its own record into, for the name the player was given holds it.
TEST_F(RecoverySetAsideTest, RunNeverWritesIntoARecordSetAside) {
    const std::string aside = LeaveRecord("kept");
    const Bytes record = ReadBytes(dir / Journal);
    (void)RecoverTold([](RecordingHook& hook) { hook.CrashAt(FileOp::JournalRemove, 1); });
    ASSERT_TRUE(fs::exists(dir / aside));
    // The unit changed since is given its bytes from before again: nothing is left to keep.
    for (const char* name : {"Pioneer_3.vct", "Scout_4.vct"}) {
        WriteBytes(dir / name, pristine.at(name));
    }
    std::vector<std::string> told;
    {
        journal::TSessionJournal run = journal::TSessionJournal::TakeForRun(
            Folder(), [&](const journal::TNotice& notice) { told.push_back(notice.Text); });
        EXPECT_EQ(ReadBytes(dir / aside), record) << "emptied by the run";
        const std::vector<journal::TJournalEntry> entries = journal::ParseJournal(record).Entries;
        run.Write(std::span(entries).first(1));
        EXPECT_EQ(ReadBytes(dir / aside), record) << "written into by the run";
        run.End();
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(" was undone: every unit is back where it was."), std::string::npos)
        << told[0];
    EXPECT_FALSE(fs::exists(dir / Journal));
    EXPECT_EQ(ReadBytes(dir / aside), record);
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()),
                         [&] {
                             Snapshot expected = pristine;
                             expected[aside] = record;
                             return expected;
                         }()),
              "");
}

// A damaged record whose unit name reads in another case than the folder's (a bit flipped in a
// letter): where that name opens the unit (Windows), the unit is named as the folder spells it;
// where it opens nothing, it is counted, never named.
TEST_F(RecoverySetAsideTest, DamagedRecordNamesAUnitAsTheFolderSpellsIt) {
    RunStoppedAfterOneUnit();
    Bytes bytes = ReadBytes(dir / Journal);
    const std::string dealt = journal::ParseJournal(bytes).Entries.at(0).Name;
    const auto at = std::search(bytes.begin(), bytes.end(), dealt.begin(), dealt.end());
    ASSERT_NE(at, bytes.end());
    *at ^= 0x20; // "Pioneer_3.vct" reads "pioneer_3.vct"
    const std::string otherCase(at, at + static_cast<std::ptrdiff_t>(dealt.size()));
    WriteBytes(dir / Journal, bytes);

    const std::string notice = RecoveredNotice(Folder());

    EXPECT_TRUE(notice.find("is damaged") != std::string::npos) << notice;
    EXPECT_EQ(notice.find(otherCase), std::string::npos) << notice;
#ifdef _WIN32
    EXPECT_NE(notice.find("This unit may still be mixed: " + dealt + "."), std::string::npos)
        << notice;
#else
    EXPECT_NE(notice.find("One unit whose name cannot be read in it may still be mixed."),
              std::string::npos)
        << notice;
#endif
}

} // namespace
