// The session journal at work in a run: written before the first unit and committed after the
// last, so that a run stopped dead at any step is undone or finished when the folder is opened;
// a journal the run finds recovered or set aside before it mixes; the lock that leaves a session
// to the run that holds it; and a run failing at a look or a read putting back what it wrote.
#include "journal/checksum.h"
#include "journal/journal_format.h"
#include "journal/journal_reader.h"
#include "journal/session_journal.h"
#include "mixing/mix_holding_tray.h"
#include "platform/ascii_case.h"
#include "platform/errors.h"
#include "platform/little_endian.h"
#include "session/session_directory.h"
#include "session/unit_record.h"
#include "tests/support/journal_samples.h"
#include "tests/support/other_program.h"
#include "tests/support/recording_hook.h"
#include "tests/support/recovered_notice.h"
#include "tests/support/recovery_fixture.h"
#include "tests/support/session_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using journal::TJournalState;
using platform::FileOp;
using session::TUnitRecord;

class SessionJournalTest : public RecoveryFixture {};

TEST_F(SessionJournalTest, RunStoppedDeadAtAnyStepIsUndoneOrFinishedWhenTheFolderIsOpened) {
    enum class Left { AsBefore, WholeRun };
    const struct {
        const char* step;
        FileOp op;
        std::size_t n;
        Left left;
        std::string notice; // the start of it
    } cases[] = {
        {"while collecting", FileOp::Read, 3, Left::AsBefore, ""},
        {"before the journal is written", FileOp::JournalWrite, 1, Left::AsBefore, ""},
        {"before the journal is durable", FileOp::JournalSync, 1, Left::AsBefore,
         "An interrupted mix of session " + Session() + " was undone"},
        {"after the journal, before the first unit", FileOp::Open, 1, Left::AsBefore,
         "An interrupted mix of session " + Session() + " was undone"},
        {"mid-deal", FileOp::Write, 3, Left::AsBefore,
         "An interrupted mix of session " + Session() + " was undone"},
        {"before the commit mark", FileOp::JournalWrite, 2, Left::AsBefore,
         "An interrupted mix of session " + Session() + " was undone"},
        {"after the commit mark, before the undo histories", FileOp::Delete, 1, Left::WholeRun,
         "An interrupted mix of session " + Session() + " was finished"},
        {"mid-undo-deletion", FileOp::Delete, 3, Left::WholeRun,
         "An interrupted mix of session " + Session() + " was finished"},
        {"before the journal is removed", FileOp::JournalRemove, 1, Left::WholeRun,
         "An interrupted mix of session " + Session() + " was finished"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        for (const auto& [name, bytes] : before) {
            WriteBytes(dir / name, bytes);
        }
        RunAndCrashAt(c.op, c.n);
        const std::string notice = testing_support::RecoveredNotice(Folder());
        EXPECT_TRUE(notice.starts_with(c.notice) && (c.notice.empty() == notice.empty())) << notice;
        EXPECT_FALSE(fs::exists(dir / Journal));
        if (c.left == Left::AsBefore) {
            EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
        } else {
            EXPECT_EQ(WholeRunProblems(), "");
        }
        EXPECT_EQ(testing_support::RecoveredNotice(Folder()), "") << "recovered once only";
        fs::remove(dir / Journal);
        for (const char* undo : {"a.vcu", "B.vcu", "c.vcu", "d.VCU", "d.vcu"}) {
            fs::remove(dir / undo);
        }
    }
}

// The journal's name cannot be taken away at the end of a run: "Done" says so with the reason,
// never alone, and the record left, emptied where it could be, is gone after the next opening.
TEST_F(SessionJournalTest, JournalThatCannotBeRemovedIsNamedAfterDone) {
    for (const bool emptied : {true, false}) {
        SCOPED_TRACE(emptied ? "emptied instead" : "not even emptied");
        Restore(before);
        unitFiles = session::UnitFileList();
        unitFiles.ChooseSessionDirectory(Folder());
        notices.clear();
        {
            RecordingHook hook;
            hook.Fail(FileOp::JournalRemove, 1, SIZE_MAX);
            if (!emptied) {
                hook.Fail(FileOp::JournalWrite, 3, SIZE_MAX); // the entries, the mark, then these
            }
            Run();
        }
        EXPECT_EQ(notices, std::vector<std::string>{
                               "Done shuffling Session " + Session() + ". The record of the run (" +
                               Journal + ") could not be removed (" + IoErrorText() +
                               "); it goes when the folder is next opened or MIX 'EM UP is "
                               "pressed."});
        ASSERT_TRUE(fs::exists(dir / Journal));
        EXPECT_EQ(fs::file_size(dir / Journal) == 0, emptied);
        const std::string recovered = testing_support::RecoveredNotice(Folder());
        EXPECT_EQ(recovered.empty(), emptied) << recovered;
        EXPECT_FALSE(fs::exists(dir / Journal));
        EXPECT_EQ(WholeRunProblems(), "");
    }
}

// What a killed run's end left at the name the journal ends under, come there during a run: an
// empty file goes and the run ends cleanly; anything else is left alone, and so is the record.
TEST_F(SessionJournalTest, RunEndingWhereItsEndedNameIsTaken) {
    const std::string ended = Journal + ".ended";
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "an empty file" : "a file with something in it");
        Restore(before);
        unitFiles = session::UnitFileList();
        unitFiles.ChooseSessionDirectory(Folder());
        if (!platform::RemovedFilesStayWhileOpen()) {
            GTEST_SKIP() << "this file system's runs end without that name";
        }
        notices.clear();
        const Bytes left = empty ? Bytes{} : Bytes{'k', 'e', 'e', 'p'};
        {
            RecordingHook hook;
            hook.At(FileOp::Rename, 1, [&](const std::string&) { WriteBytes(dir / ended, left); });
            Run();
            ASSERT_EQ(hook.Count(FileOp::Rename), empty ? 2u : 1u);
        }
        ASSERT_EQ(notices.size(), 1u);
        if (empty) {
            EXPECT_EQ(notices[0], "Done shuffling Session " + Session() + ".");
            EXPECT_FALSE(fs::exists(dir / ended));
            EXPECT_FALSE(fs::exists(dir / Journal));
        } else {
            EXPECT_NE(notices[0].find("(" + Journal + ") could not be removed"), std::string::npos)
                << notices[0];
            EXPECT_EQ(ReadBytes(dir / ended), left);
            EXPECT_EQ(testing_support::RecoveredNotice(Folder()), "");
            EXPECT_FALSE(fs::exists(dir / Journal));
            fs::remove(dir / ended);
        }
        EXPECT_EQ(WholeRunProblems(), "");
    }
}

TEST_F(SessionJournalTest, RunFindingAJournalRecoversItFirstThenMixes) {
    RunAndCrashAt(FileOp::Write, 2);
    notices.clear();
    Run();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], "An interrupted mix of session " + Session() +
                              " was undone: every unit is back where it was.");
    EXPECT_EQ(notices[1], "Done shuffling Session " + Session() + ".");
    EXPECT_EQ(WholeRunProblems(), "");
}

TEST_F(SessionJournalTest, RunFindingAForeignJournalSetsItAsideAndMixes) {
    const Bytes foreign = LaterVersionJournal();
    WriteBytes(dir / Journal, foreign);
    Run();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], "Session " + Session() + " held a record of a run (" + Journal +
                              ") that this version of TrayMixer did not write. Nothing was "
                              "changed; it was set aside as " +
                              Journal + ".foreign.");
    EXPECT_EQ(notices[1], "Done shuffling Session " + Session() + ".");
    EXPECT_EQ(ReadBytes(dir / (Journal + ".foreign")), foreign);
    fs::remove(dir / (Journal + ".foreign"));
    EXPECT_EQ(WholeRunProblems(), "");
}

TEST_F(SessionJournalTest, JournalHeldByARunIsLeftToIt) {
    RunAndCrashAt(FileOp::Write, 3);
    const Snapshot crashed = TakeSnapshot(dir.Path());
    platform::TLockedFile held;
    ASSERT_EQ(platform::TLockedFile::Open(Journal, false, held),
              platform::TLockedFile::TOpen::Held);
    EXPECT_EQ(testing_support::RecoveredNotice(Folder()), "");
    held.Close();
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), crashed), "");
    EXPECT_NE(testing_support::RecoveredNotice(Folder()), "");
}

// A look or a read that fails during a run, once or from then on: the run stops before anything
// is written, puts back what it wrote, or is done and names what it left; the session ends up
// as before or wholly mixed once the folder is opened again, and "Done" alone means wholly
// mixed at once.
TEST_F(SessionJournalTest, RunFailingAtAnyLookOrReadIsAllOrNothingAndToldTruly) {
    const std::string done = "Done shuffling Session " + Session() + ".";
    for (const FileOp op : {FileOp::Stat, FileOp::ListFiles, FileOp::Read, FileOp::HeldRead}) {
        for (std::size_t n = 1; n <= 12; ++n) {
            for (const bool lasting : {false, true}) {
                SCOPED_TRACE("operation " + std::to_string(static_cast<int>(op)) + " number " +
                             std::to_string(n) + (lasting ? " and all after it" : "") + " fails");
                Restore(before);
                unitFiles = session::UnitFileList();
                unitFiles.ChooseSessionDirectory(Folder());
                notices.clear();
                std::string error;
                bool reached = false;
                {
                    RecordingHook hook;
                    hook.At(op, n, [&reached](const std::string&) { reached = true; });
                    hook.Fail(op, n, lasting ? SIZE_MAX : n);
                    try {
                        Run();
                    } catch (const platform::Exception& e) {
                        error = e.what();
                    }
                }
                if (!reached) {
                    break; // the run makes fewer calls of this kind
                }
                if (error.empty()) {
                    ASSERT_EQ(notices.size(), 1u);
                    ASSERT_TRUE(notices[0].starts_with(done)) << notices[0];
                    if (notices[0] == done) {
                        EXPECT_EQ(WholeRunProblems(), "") << "done, and nothing else said";
                        EXPECT_FALSE(fs::exists(dir / Journal));
                    } else {
                        EXPECT_NE(notices[0].find(IoErrorText()), std::string::npos) << notices[0];
                        EXPECT_TRUE(fs::exists(dir / Journal)) << notices[0];
                    }
                } else {
                    EXPECT_EQ(error.find("changed by another program"), std::string::npos) << error;
                    EXPECT_TRUE(notices.empty());
                }
                const std::string again = testing_support::RecoveredNotice(Folder());
                EXPECT_FALSE(fs::exists(dir / Journal)) << again;
                const bool asBefore = Difference(TakeSnapshot(dir.Path()), before).empty();
                EXPECT_TRUE(asBefore || WholeRunProblems().empty())
                    << (error.empty() ? notices[0] : error) << " / " << again << " / "
                    << WholeRunProblems();
                if (!error.empty() && again.empty()) {
                    EXPECT_TRUE(asBefore) << error;
                }
            }
        }
    }
}

} // namespace
