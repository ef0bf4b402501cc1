// Recovery of what a run left in its session when the folder is opened: the journal followed to
// undo or finish the run, units another program changed since left and named, journals that are
// torn, short, damaged, foreign or no file at all dropped or set aside, recovery itself killed or
// failing, and the notices that say what was done.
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
#include <map>
#include <optional>
#include <set>
#include <sstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using journal::TJournalState;
using platform::FileOp;
using session::TUnitRecord;

// What can stand where the journal goes and is no file: a folder with a file in it, a link to a
// file "target" in `outside` and one to nothing there, and, where the system has them, a FIFO.
// Each is made at a path, or answers false where this system cannot make it.
struct TOddEntry {
    const char* what;
    std::function<bool(const fs::path&)> make;
};
std::vector<TOddEntry> OddEntries(const fs::path& outside) {
    return {
        {"a folder",
         [](const fs::path& path) {
             fs::create_directory(path);
             WriteBytes(path / "inside", Bytes{'i'});
             return true;
         }},
        {"a link to a file elsewhere",
         [outside](const fs::path& path) { return MakeLink(outside / "target", path); }},
        {"a link to nowhere",
         [outside](const fs::path& path) { return MakeLink(outside / "none", path); }},
#ifndef _WIN32
        {"a FIFO", [](const fs::path& path) { return ::mkfifo(path.c_str(), 0644) == 0; }},
#endif
    };
}

class RecoveryTest : public RecoveryFixture {
protected:
    // The session as it was, with `entry` where the journal goes: what a snapshot reads of it
    // there, or nothing where this system cannot make it.
    std::optional<Bytes> WithOddEntry(const TOddEntry& entry) {
        Restore(before);
        if (!entry.make(dir / Journal)) {
            return std::nullopt;
        }
        return TakeSnapshot(dir.Path()).at(Journal);
    }
    // The session's units listed anew from `start`, a run stopped dead with twelve of its
    // fourteen tray units written, and its record damaged in the last entry's checksum: the
    // record as damaged, and the units the run had dealt.
    struct TDamagedRun {
        Bytes Record;
        std::vector<std::string> Dealt;
    };
    TDamagedRun CrashWithADamagedRecord(const Snapshot& start) {
        unitFiles = session::UnitFileList();
        unitFiles.ChooseSessionDirectory(Folder());
        RunAndCrashAt(FileOp::Write, 13);
        TDamagedRun run{ReadBytes(dir / Journal), {}};
        run.Record.back() ^= 0x01;
        WriteBytes(dir / Journal, run.Record);
        for (const auto& [name, bytes] : TakeSnapshot(dir.Path())) {
            if (start.contains(name) && start.at(name) != bytes) {
                run.Dealt.push_back(name);
            }
        }
        return run;
    }
    // A run's two notices where it found an odd entry at the journal's name: set aside, then done.
    void ExpectSetAsideThenDone() const {
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[0], "Session " + Session() +
                                  " held a folder, a link or another special file named " +
                                  Journal +
                                  ", where TrayMixer keeps the record of a run. Nothing was "
                                  "changed; it was set aside as " +
                                  Journal + ".foreign.");
        EXPECT_EQ(notices[1], "Done shuffling Session " + Session() + ".");
    }
};

TEST_F(RecoveryTest, UnitChangedByAnotherProgramSinceIsLeftAndNamed) {
    RunAndCrashAt(FileOp::Write, 3); // two units dealt
    const journal::TParsedJournal journal = journal::ParseJournal(ReadBytes(dir / Journal));
    ASSERT_EQ(journal.State, TJournalState::Uncommitted);
    const std::string changedName = journal.Entries[0].Name;
    Bytes changed = ReadBytes(dir / changedName);
    changed[100] ^= 0xFF; // a byte of the game's own, changed by the game
    WriteBytes(dir / changedName, changed);

    const Bytes journalBytes = ReadBytes(dir / Journal);
    EXPECT_EQ(testing_support::RecoveredNotice(Folder()),
              "An interrupted mix of session " + Session() +
                  " was undone, but for one unit that was changed, moved or removed since, "
                  "which was left as it is: " +
                  changedName + ". The record of the run was kept as " + Journal + ".kept.");
    Snapshot expected = before;
    expected[changedName] = changed;
    expected[Journal + ".kept"] = journalBytes;
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), expected), "");
}

TEST_F(RecoveryTest, TornJournalIsDroppedAndNothingWritten) {
    RunAndCrashAt(FileOp::Open, 1);
    const Bytes whole = ReadBytes(dir / Journal);
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{5}, std::size_t{19}, std::size_t{30}, whole.size() - 1}) {
        WriteBytes(dir / Journal, Bytes(whole.begin(), whole.begin() + length));
        RecordingHook hook;
        EXPECT_EQ(testing_support::RecoveredNotice(Folder()), "") << length;
        EXPECT_EQ(hook.Count(FileOp::Write), 0u) << length;
        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "") << length;
    }
}

// A journal is cut short only while it is written, before any unit is; one that is short and
// yet names a unit holding its dealt bytes was cut since, and is not dropped.
TEST_F(RecoveryTest, ShortJournalWhoseUnitsWereDealtIsSetAsideNotDropped) {
    RunAndCrashAt(FileOp::Write, 3); // two units dealt
    const std::vector<journal::TJournalEntry> entries = JournalEntries();
    ASSERT_EQ(entries.size(), 4u);
    const Bytes whole = ReadBytes(dir / Journal);
    const Bytes cut(whole.begin(), whole.end() - 1);
    WriteBytes(dir / Journal, cut);
    const Snapshot crashed = TakeSnapshot(dir.Path());
    EXPECT_EQ(testing_support::RecoveredNotice(Folder()),
              "The record of the last run of session " + Session() + " (" + Journal +
                  ") is damaged, so what that run did could not be checked. Nothing was "
                  "changed; the record was set aside as " +
                  Journal + ".damaged. These 2 units may still be mixed: " + entries[0].Name +
                  " and " + entries[1].Name +
                  ". Check them when the session is loaded into Tavrel; a copy of the session "
                  "made before that run puts them back as they were.");
    Snapshot expected = crashed;
    expected.erase(Journal);
    expected[Journal + ".damaged"] = cut;
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), expected), "");
}

// An opening looks at the journal's name once to find a record there or none; only after an odd
// entry was set aside, when a run may have made its record at the name since, does it look again.
TEST_F(RecoveryTest, OpeningLooksAtTheJournalsNameOnceUnlessItSetSomethingAside) {
    const struct {
        const char* what;
        std::function<void()> make;
        std::size_t looks; // at the journal's name before it is opened, or to the end
    } cases[] = {
        {"nothing there", [] {}, 1},
        {"an empty record", [&] { WriteBytes(dir / Journal, {}); }, 1},
        {"a folder", [&] { fs::create_directory(dir / Journal); }, 2},
    };
    for (const auto& c : cases) {
        c.make();
        std::vector<std::string> told;
        {
            RecordingHook hook;
            journal::RecoverSession(
                Folder(), [&](const journal::TNotice& notice) { told.push_back(notice.Text); });
            std::size_t looks = 0;
            for (const auto& [op, name] : hook.ops) {
                if (op == FileOp::Lock) {
                    break;
                }
                looks += op == FileOp::Stat && name == Journal ? 1 : 0;
            }
            EXPECT_EQ(looks, c.looks) << c.what;
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / Journal))) << c.what;
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            if (entry.path().filename().string().starts_with(Journal)) {
                fs::remove_all(entry.path());
            }
        }
    }
}

TEST_F(RecoveryTest, JournalNotToFollowIsSetAsideAndNothingWritten) {
    const Snapshot start = TakeSnapshot(dir.Path());
    const auto journalFor = [](const std::string& name) {
        return journal::EncodeJournal(std::vector<journal::TJournalEntry>{
            {"a.vct", 1, {{4, 10, 11}}}, {name, 1, {{4, 11, 10}}}});
    };
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
#ifdef _WIN32
        // A name that opens a device here; on POSIX an ordinary unit's.
        {"a reserved device name", journalFor("NUL.vct")},
#endif
        {"a folder part", journalFor("../x.vct")},
        {"positions no deal gives",
         journal::EncodeJournal(std::vector<journal::TJournalEntry>{{"a.vct", 1, {{4, 10, 11}}}})},
        {"garbage", Bytes(64, 0xAB)},
        {"a byte beyond the record of a unit that is there",
         journal::EncodeJournal(std::vector<journal::TJournalEntry>{{"a.vct", 1, {{2000, 1, 2}}}})},
        {"a later version", LaterVersionJournal()},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / Journal, c.bytes);
        RecordingHook hook;
        const bool foreign = std::string(c.what) == "a later version";
        const std::string notice = testing_support::RecoveredNotice(Folder());
        EXPECT_TRUE(notice.starts_with(
            foreign ? "Session " + Session() + " held a record of a run (" + Journal +
                          ") that this version of TrayMixer did not write. Nothing was changed; "
                          "it was set aside as " +
                          Journal + ".foreign."
                    : "The record of the last run of session " + Session() + " (" + Journal +
                          ") is damaged, so what that run did could not be checked. Nothing was "
                          "changed; the record was set aside as " +
                          Journal + ".damaged."))
            << c.what << ": " << notice;
        EXPECT_EQ(hook.Count(FileOp::Open) + hook.Count(FileOp::Write), 0u) << c.what;
        const std::string asideAs = Journal + (foreign ? ".foreign" : ".damaged");
        EXPECT_EQ(ReadBytes(dir / asideAs), c.bytes) << c.what;
        fs::remove(dir / asideAs);
        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), start), "") << c.what;
    }
}

TEST_F(RecoveryTest, RecoveryThatCannotFinishKeepsTheJournalAndSaysSo) {
    RunAndCrashAt(FileOp::Write, 3);
    const journal::TParsedJournal journal = journal::ParseJournal(ReadBytes(dir / Journal));
    ASSERT_FALSE(journal.Entries.empty());
    {
        HeldByOther holder(dir / journal.Entries[0].Name);
        try {
            testing_support::RecoveredNotice(Folder());
            ADD_FAILURE() << "the recovery went through";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Message(), "An interrupted mix of session " + Session() +
                                       " could not be undone yet: Cannot open file " +
                                       journal.Entries[0].Name + " (" +
                                       std::string(platform::HeldByAnotherProgram) +
                                       "). Nothing is lost: its record was kept. Close the "
                                       "program that uses its files or free the disk, then "
                                       "open the folder again or press MIX 'EM UP");
        }
    }
    EXPECT_TRUE(fs::exists(dir / Journal));
    EXPECT_NE(testing_support::RecoveredNotice(Folder()), "");
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
}

// The name under which undo histories are found: ASCII case ignored, as Windows does.
void EraseUndoFileOf(Snapshot& snapshot, const std::string& unit) {
    const std::string undo = platform::AsciiFolded(session::UndoFileName(unit));
    std::erase_if(snapshot,
                  [&](const auto& entry) { return platform::AsciiFolded(entry.first) == undo; });
}

// Another program changes one unit after a run died. Whatever it did, that unit is left as it
// is and named, every other unit is rolled back (or, after the commit, finished), and the
// journal is kept under another name, since it still holds that unit's bytes from before.
TEST_F(RecoveryTest, UnitChangedAfterACrashIsLeftAndNamedEveryOtherRecovered) {
    TempDir outside;
    const struct {
        const char* what;
        std::function<bool(const fs::path&, const journal::TJournalEntry&)> change;
    } ways[] = {
        {"one byte longer",
         [](const fs::path& path, const auto&) {
             Bytes bytes = ReadBytes(path);
             bytes.push_back(0);
             WriteBytes(path, bytes);
             return true;
         }},
        {"one byte shorter",
         [](const fs::path& path, const auto&) {
             Bytes bytes = ReadBytes(path);
             bytes.pop_back();
             WriteBytes(path, bytes);
             return true;
         }},
        {"gone", [](const fs::path& path, const auto&) { return fs::remove(path); }},
        {"a link to a copy elsewhere",
         [&](const fs::path& path, const auto&) {
             WriteBytes(outside / "copy.vct", ReadBytes(path));
             fs::remove(path);
             return MakeLink(outside / "copy.vct", path);
         }},
        {"a folder",
         [](const fs::path& path, const auto&) {
             fs::remove(path);
             return fs::create_directory(path);
         }},
#ifndef _WIN32
        {"a FIFO",
         [](const fs::path& path, const auto&) {
             fs::remove(path);
             return ::mkfifo(path.c_str(), 0644) == 0;
         }},
#endif
        {"another value at a byte the deal writes",
         [](const fs::path& path, const journal::TJournalEntry& entry) {
             Bytes bytes = ReadBytes(path);
             const journal::TDealtByte& dealt = entry.Bytes.back(); // a view flag, 1 or 0
             bytes[dealt.Offset] = 7;
             WriteBytes(path, bytes);
             return dealt.Before != 7 && dealt.After != 7;
         }},
        {"a hint byte the deal does not write",
         [](const fs::path& path, const auto&) {
             Bytes bytes = ReadBytes(path);
             bytes[TUnitRecord::HintOffset + 200] ^= 0xFF;
             WriteBytes(path, bytes);
             return true;
         }},
        {"a byte outside the dealt fields",
         [](const fs::path& path, const auto&) {
             Bytes bytes = ReadBytes(path);
             bytes[100] ^= 0xFF;
             WriteBytes(path, bytes);
             return true;
         }},
    };
    const struct {
        const char* when;
        FileOp op;
        std::size_t n;
        std::size_t unit; // which entry of the journal is changed
    } crashes[] = {
        {"mid-deal, a unit already dealt", FileOp::Write, 3, 0},
        {"mid-deal, a unit the deal never reached", FileOp::Write, 3, 3},
        {"after the commit", FileOp::Delete, 1, 1},
    };
    for (const auto& crash : crashes) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(crash.when) + ": " + way.what);
            Restore(before);
            RunAndCrashAt(crash.op, crash.n);
            const bool committed = crash.op == FileOp::Delete;
            const Bytes journal = ReadBytes(dir / Journal);
            const std::vector<journal::TJournalEntry> entries = JournalEntries();
            ASSERT_EQ(entries.size(), 4u);
            const journal::TJournalEntry& target = entries[crash.unit];
            const Snapshot crashed = TakeSnapshot(dir.Path());
            if (!way.change(dir / target.Name, target)) {
                continue; // no links for this user here
            }
            const Snapshot changed = TakeSnapshot(dir.Path());

            const std::string notice = testing_support::RecoveredNotice(Folder());

            Snapshot expected = committed ? crashed : before;
            if (committed) {
                for (const auto& entry : entries) {
                    if (entry.Name != target.Name) {
                        EraseUndoFileOf(expected, entry.Name);
                    }
                }
            }
            expected.erase(Journal);
            expected.erase(target.Name);
            if (changed.contains(target.Name)) {
                expected[target.Name] = changed.at(target.Name);
            }
            expected[Journal + ".kept"] = journal;
            EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), expected), "");
            EXPECT_EQ(notice,
                      "An interrupted mix of session " + Session() +
                          (committed ? " was finished, but for one unit that no longer holds "
                                       "what the mix gave it, which was left as it is: "
                                     : " was undone, but for one unit that was changed, moved "
                                       "or removed since, which was left as it is: ") +
                          target.Name + ". The record of the run was kept as " + Journal +
                          ".kept.");
            EXPECT_EQ(testing_support::RecoveredNotice(Folder()), "") << "recovered once only";
        }
    }
}

// A unit a journal names whose file was given a second name after the run died (a backup of
// the session by hard links, a copy by `cp -al`) is never written through it: where it would be
// put back it is left as it is and named, the record kept; where nothing needs writing it is
// recovered as any other. The file under its other name stays as it was, and every other unit
// is recovered.
TEST_F(RecoveryTest, UnitWithASecondNameIsNeverWrittenThroughIt) {
    TempDir outside;
    const struct {
        const char* when;
        FileOp op;
        std::size_t n;
        std::size_t unit; // which entry's unit gets a second name
    } crashes[] = {
        {"mid-deal, a unit already dealt", FileOp::Write, 3, 0},
        {"mid-deal, a unit the deal never reached", FileOp::Write, 3, 3},
        {"after the commit", FileOp::Delete, 1, 1},
    };
    for (const auto& crash : crashes) {
        SCOPED_TRACE(crash.when);
        Restore(before);
        fs::remove_all(outside.Path());
        fs::create_directory(outside.Path());
        RunAndCrashAt(crash.op, crash.n);
        const bool committed = crash.op == FileOp::Delete;
        const bool dealt = crash.unit == 0 || committed;
        const Bytes journal = ReadBytes(dir / Journal);
        const std::vector<journal::TJournalEntry> entries = JournalEntries();
        ASSERT_EQ(entries.size(), 4u);
        const std::string target = entries[crash.unit].Name;
        if (!MakeSecondName(dir / target, outside / "backup.vct")) {
            GTEST_SKIP() << "this file system makes no hard links";
        }
        const Snapshot crashed = TakeSnapshot(dir.Path());
        const Snapshot outsideWas = TakeSnapshot(outside.Path());
        ASSERT_EQ(crashed.at(target) != before.at(target), dealt);

        RecordingHook hook;
        const std::string notice = testing_support::RecoveredNotice(Folder());
        for (const auto& [op, name] : hook.ops) {
            EXPECT_FALSE(op == FileOp::Write && name == target) << "written through: " << name;
        }
        Snapshot expected = before;
        std::string told = "An interrupted mix of session " + Session() +
                           " was undone: every unit is back where it was.";
        if (committed) {
            expected = crashed;
            expected.erase(Journal);
            for (const auto& entry : entries) {
                EraseUndoFileOf(expected, entry.Name);
            }
            told = "An interrupted mix of session " + Session() +
                   " was finished: the undo histories of its mixed units were deleted.";
        } else if (dealt) {
            expected[target] = crashed.at(target);
            expected[Journal + ".kept"] = journal;
            told = "An interrupted mix of session " + Session() +
                   " was undone, but for one unit that was changed, moved or removed since, "
                   "which was left as it is: " +
                   target + ". The record of the run was kept as " + Journal + ".kept.";
        }
        EXPECT_EQ(notice, told);
        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), expected), "");
        EXPECT_EQ(Difference(TakeSnapshot(outside.Path()), outsideWas), "");
        EXPECT_EQ(testing_support::RecoveredNotice(Folder()), "") << "recovered once only";
    }
}

TEST_F(RecoveryTest, CommittedRunWhoseUnitsWerePutBackKeepsEveryUndoHistory) {
    RunAndCrashAt(FileOp::Delete, 1);
    const Bytes journal = ReadBytes(dir / Journal);
    for (const auto& [name, bytes] : before) {
        WriteBytes(dir / name, bytes); // the units as they were before the run, by hand
    }
    EXPECT_EQ(testing_support::RecoveredNotice(Folder()),
              "An interrupted mix of session " + Session() +
                  " was not finished: none of its units holds what the mix gave it any more, "
                  "so they were left as they are: a.vct, B.vct, c.VCT and d.vct. The record of "
                  "the run was kept as " +
                  Journal + ".kept.");
    Snapshot expected = before;
    expected[Journal + ".kept"] = journal;
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), expected), "");
}

// A second mix of a mixed session: units already face down with their hints cut, the game having
// made their undo histories again. A unit that draws its own position back has an entry that
// changes no byte; it holds its deal whatever the draw, so a run killed at any undo deletion is
// finished and nobody named.
TEST_F(RecoveryTest, SecondMixKilledAtEachUndoDeletionIsFinishedNamingNobody) {
    const auto undoAgain = [this] {
        for (const char* undo : {"a.vcu", "B.vcu", "c.vcu", "d.VCU"}) {
            WriteBytes(dir / undo, Bytes{'u'});
        }
    };
    Run(); // the first mix
    undoAgain();
    const Snapshot mixed = TakeSnapshot(dir.Path());
    for (std::size_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE("killed at undo deletion " + std::to_string(n));
        Restore(mixed);
        RunAndCrashAt(FileOp::Delete, n);
        EXPECT_EQ(testing_support::RecoveredNotice(Folder()),
                  "An interrupted mix of session " + Session() +
                      " was finished: the undo histories of its mixed units were deleted.");
        EXPECT_EQ(WholeRunProblems(), "");
    }
    // A single unit on the tray always draws its own position back.
    Restore(mixed);
    for (const char* name : {"B.vct", "c.VCT", "d.vct"}) {
        fs::remove(dir / name);
    }
    unitFiles = session::UnitFileList();
    unitFiles.ChooseSessionDirectory(Folder());
    RunAndCrashAt(FileOp::Delete, 1);
    const std::vector<journal::TJournalEntry> solo = JournalEntries();
    ASSERT_EQ(solo.size(), 1u);
    EXPECT_TRUE(solo[0].Bytes.empty());
    EXPECT_EQ(testing_support::RecoveredNotice(Folder()),
              "An interrupted mix of session " + Session() +
                  " was finished: the undo histories of its mixed units were deleted.");
    EXPECT_FALSE(fs::exists(dir / "a.vcu"));
    EXPECT_EQ(ReadBytes(dir / "a.vct"), mixed.at("a.vct"));
}

// The undo histories of a finished run are gone, and then its journal's commit mark is cut, or an
// older copy of the journal, from before the commit, is put back as a backup would restore it:
// the gone undo histories show that the run was committed. It is finished, never undone.
TEST_F(RecoveryTest, CommitShownByAGoneUndoHistoryIsFinished) {
    RunAndCrashAt(FileOp::JournalRemove, 1); // every undo history deleted, the journal left
    const Bytes committed = ReadBytes(dir / Journal);
    const Snapshot finished = TakeSnapshot(dir.Path());
    ASSERT_EQ(journal::ParseJournal(committed).State, TJournalState::Committed);
    const auto mark = journal::CommitMark();
    for (const std::size_t cut : {std::size_t{1}, mark.size()}) {
        SCOPED_TRACE(cut == 1 ? "the mark's last byte lost" : "a copy from before the commit");
        Restore(finished);
        WriteBytes(dir / Journal,
                   Bytes(committed.begin(), committed.end() - static_cast<std::ptrdiff_t>(cut)));
        const std::string notice = testing_support::RecoveredNotice(Folder());
        EXPECT_EQ(notice, "An interrupted mix of session " + Session() +
                              " was finished: the undo histories of its mixed units were deleted.");
        EXPECT_EQ(WholeRunProblems(), "");
        EXPECT_FALSE(fs::exists(dir / Journal));
    }
    // A unit not dealt says the deal never ended: the run is undone, and the undo histories the
    // player lost are named rather than said to be back.
    Restore(finished);
    WriteBytes(dir / Journal, Bytes(committed.begin(),
                                    committed.end() - static_cast<std::ptrdiff_t>(mark.size())));
    WriteBytes(dir / "a.vct", before.at("a.vct"));
    const std::string notice = testing_support::RecoveredNotice(Folder());
    EXPECT_TRUE(notice.starts_with("An interrupted mix of session " + Session() +
                                   " was undone: every unit is back where it was. The undo "
                                   "histories of these"))
        << notice;
    for (const char* unit : {"B.vct", "c.VCT", "d.vct"}) {
        EXPECT_NE(notice.find(unit), std::string::npos) << unit << ": " << notice;
    }
}

// Recovery itself killed, or failing, at each of its own writing calls, then the folder opened
// again: nothing is left half mixed, what the first said is true of the files, and the
// second opening finishes the work and tells it, or has nothing left to tell.
TEST_F(RecoveryTest, RecoveryKilledOrFailingAtEachOfItsCallsIsDoneAgainAndToldTruly) {
    enum class Left { AsBefore, WholeRun };
    const struct {
        const char* what;
        FileOp op;
        std::size_t n;
        Left left;
        const char* done; // how a notice of the recovery starts
    } runs[] = {
        {"killed mid-deal", FileOp::Write, 3, Left::AsBefore, " was undone"},
        {"killed at the first undo deletion", FileOp::Delete, 1, Left::WholeRun, " was finished"},
    };
    // The calls that write, and those that only look or read: a look or a read that fails is
    // no answer, and what recovery then does or says must be what it would have done without.
    const FileOp steps[] = {FileOp::Open,      FileOp::Write,        FileOp::Sync,
                            FileOp::Delete,    FileOp::JournalSync,  FileOp::JournalRemove,
                            FileOp::Rename,    FileOp::JournalWrite, FileOp::Stat,
                            FileOp::ListFiles, FileOp::Read,         FileOp::WholePlainRead,
                            FileOp::HeldRead,  FileOp::JournalRead};
    enum class Fault { Kill, FailOnce, FailFromThenOn };
    for (const auto& run : runs) {
        Restore(before);
        RunAndCrashAt(run.op, run.n);
        const std::string clean = testing_support::RecoveredNotice(Folder());
        for (const FileOp step : steps) {
            for (std::size_t n = 1; n <= 3; ++n) {
                for (const Fault fault : {Fault::Kill, Fault::FailOnce, Fault::FailFromThenOn}) {
                    SCOPED_TRACE(std::string(run.what) + ", recovery " +
                                 (fault == Fault::Kill       ? "killed"
                                  : fault == Fault::FailOnce ? "failing once"
                                                             : "failing from then on") +
                                 " at call " + std::to_string(n) + " of kind " +
                                 std::to_string(static_cast<int>(step)));
                    Restore(before);
                    RunAndCrashAt(run.op, run.n);
                    std::vector<std::string> told;
                    std::vector<std::string> notices;
                    const auto tell = [&](const journal::TNotice& notice) {
                        told.push_back(notice.Text);
                        notices.push_back(notice.Text);
                    };
                    bool reached = false;
                    {
                        RecordingHook hook;
                        if (fault == Fault::Kill) {
                            hook.At(step, n, [&reached](const std::string&) {
                                reached = true;
                                throw SimulatedCrash{};
                            });
                        } else {
                            hook.At(step, n, [&reached](const std::string&) { reached = true; });
                            hook.Fail(step, n, fault == Fault::FailOnce ? n : SIZE_MAX);
                        }
                        try {
                            journal::RecoverSession(Folder(), tell);
                        } catch (const SimulatedCrash&) {
                        } catch (const platform::Exception& error) {
                            told.push_back(error.what());
                        }
                    }
                    const std::string mix = "An interrupted mix of session " + Session();
                    const std::string record = "the record of the last run of session " + Session();
                    for (const std::string& text : told) {
                        EXPECT_TRUE(text.starts_with(mix) || text.starts_with("The record of") ||
                                    text.starts_with("Cannot open " + record) ||
                                    text.starts_with("Cannot look for " + record) ||
                                    text.starts_with("Cannot read " + record))
                            << text;
                    }
                    // A notice given is the one a recovery that failed at nothing gives, but
                    // that an undo history that cannot be deleted is left and named: the record
                    // goes all the same.
                    std::vector<std::string> undoLeft;
                    for (const std::string& text : notices) {
                        if (step != FileOp::Delete || fault == Fault::Kill || text == clean) {
                            EXPECT_EQ(text, clean);
                            continue;
                        }
                        EXPECT_TRUE(text.starts_with(mix + " was finished. ")) << text;
                        EXPECT_TRUE(text.ends_with(" The record of the run (.traymixer-journal) "
                                                   "was removed; TrayMixer does not try again."))
                            << text;
                        for (const char* undo : {"a.vcu", "B.vcu", "c.vcu", "d.VCU", "d.vcu"}) {
                            if (text.find(undo) != std::string::npos) {
                                undoLeft.push_back(undo);
                            }
                        }
                        EXPECT_FALSE(undoLeft.empty()) << text;
                    }
                    for (const std::string& undo : undoLeft) {
                        EXPECT_TRUE(fs::exists(dir / undo)) << undo << " told left, and gone";
                        fs::remove(dir / undo); // the rest is the whole run
                    }
                    if (!reached) {
                        continue; // recovery never made that call
                    }
                    // Whatever the first recovery did, the next opening finishes it.
                    std::string again;
                    try {
                        again = testing_support::RecoveredNotice(Folder());
                    } catch (const platform::Exception& error) {
                        ADD_FAILURE() << "the second opening failed: " << error.what();
                    }
                    if (fs::exists(dir / Journal)) {
                        ADD_FAILURE() << "the journal is still there after: " << again;
                    }
                    if (run.left == Left::AsBefore) {
                        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
                    } else {
                        EXPECT_EQ(WholeRunProblems(), "");
                    }
                    // Told at least once, in the words of what happened.
                    told.push_back(again);
                    const bool toldDone =
                        std::any_of(told.begin(), told.end(), [&](const std::string& text) {
                            return text.starts_with(mix + run.done);
                        });
                    EXPECT_TRUE(toldDone) << (told.empty() ? "" : told.front()) << " / " << again;
                    EXPECT_EQ(testing_support::RecoveredNotice(Folder()), "");
                }
            }
        }
    }
}

// Damage that turns a dealt unit's name in the journal into the name of another unit of the
// session, under a damaged header: the dealt unit is still counted among those that may be mixed,
// never taken for the other unit.
TEST_F(RecoveryTest, DamagedNameThatNamesAnotherUnitHidesNoDealtUnit) {
    // u1, u3, ... on the tray; u0, u2, ... off it, so in no entry of the journal.
    for (int i = 0; i < 8; ++i) {
        dir.AddUnit({.Name = "u" + std::to_string(i) + ".vct",
                     .X = 100 + i,
                     .Y = i,
                     .Hint = "Unit",
                     .Location = i % 2 == 0 ? 1 : 0});
    }
    const Snapshot start = TakeSnapshot(dir.Path());
    std::size_t tried = 0;
    for (std::size_t written = 1; written <= 4; ++written) {
        SCOPED_TRACE(std::to_string(written) + " units written");
        Restore(start);
        unitFiles = session::UnitFileList();
        unitFiles.ChooseSessionDirectory(Folder());
        RunAndCrashAt(FileOp::Write, written + 1);
        Bytes journal = ReadBytes(dir / Journal);
        const std::vector<journal::TJournalEntry> entries = JournalEntries();
        // The first of the u-units written: its name turned by one bit into an off-tray unit's.
        const auto hit = std::find_if(entries.begin(), entries.begin() + written,
                                      [](const auto& e) { return e.Name.starts_with("u"); });
        if (hit == entries.begin() + written) {
            continue;
        }
        const std::string name = hit->Name;
        const auto at = std::search(journal.begin() + 24, journal.end(), name.begin(), name.end());
        ASSERT_NE(at, journal.end());
        *(at + 1) ^= 0x01;   // u1 -> u0, u3 -> u2, ...
        journal[12] ^= 0x40; // and the header's count
        WriteBytes(dir / Journal, journal);
        const std::string notice = testing_support::RecoveredNotice(Folder());
        std::size_t dealt = 0;
        for (const auto& [unit, bytes] : TakeSnapshot(dir.Path())) {
            dealt += start.contains(unit) && start.at(unit) != bytes ? 1 : 0;
        }
        ASSERT_EQ(dealt, written);
        const bool named = notice.find(name) != std::string::npos;
        std::size_t told = 0;
        if (const std::size_t these = notice.find(" These "); these != std::string::npos) {
            told = std::stoul(notice.substr(these + 7));
        } else if (notice.find(" This unit may still be mixed") != std::string::npos ||
                   notice.find(" One unit whose name") != std::string::npos) {
            told = 1;
        }
        EXPECT_GE(told, dealt) << "every dealt unit named or counted: " << notice;
        EXPECT_FALSE(named && told == 0) << notice;
        ++tried;
    }
    EXPECT_GT(tried, 0u);
}

// A name a journal holds that no file here can have (longer than a name may be; on Windows, not
// UTF-8) tells no more than one that cannot be read, in a whole journal as in a damaged one: the
// record is set aside as damaged, once, and the next opening finds nothing to do. Only the tests'
// own writer of journals makes them, so every checksum holds.
TEST_F(RecoveryTest, NameNoFileHereCanHaveIsCountedAsUnreadAndItsRecordSetAsideOnce) {
    struct Case {
        const char* what;
        std::string name;
        bool headerDamaged;
    };
    std::vector<Case> cases = {{"too long, whole", std::string(300, 'a') + ".vct", false},
                               {"too long, damaged header", std::string(300, 'a') + ".vct", true}};
#ifdef _WIN32
    cases.push_back({"not UTF-8, whole", "\xFF\xFE.vct", false});
    cases.push_back({"not UTF-8, damaged header", "\xFF\xFE.vct", true});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restore(before);
        Bytes journal = journal::EncodeJournal(
            std::vector<journal::TJournalEntry>{{c.name, 0x12345678u, {}, false}});
        if (c.headerDamaged) {
            journal[HeaderSize - 1] ^= 0x80; // the header's checksum
        }
        WriteBytes(dir / Journal, journal);
        EXPECT_EQ(RecoveredNotice(Folder()),
                  "The record of the last run of session " + Session() +
                      " (.traymixer-journal) is damaged, so what that run did could not be "
                      "checked. Nothing was changed; the record was set aside as "
                      ".traymixer-journal.damaged. One unit whose name cannot be read in it may "
                      "still be mixed. Check it when the session is loaded into Tavrel; a copy of "
                      "the session made before that run puts it back as it was.");
        Snapshot after = TakeSnapshot(dir.Path());
        EXPECT_EQ(after[Journal + ".damaged"], journal);
        after.erase(Journal + ".damaged");
        EXPECT_EQ(Difference(after, before), "");
        EXPECT_EQ(RecoveredNotice(Folder()), "") << "told once";
    }
}

#ifndef _WIN32
// On POSIX a name Windows gives a device is an ordinary unit: the list gives it, a run deals it,
// and its journal is followed like any other, so a run killed at any of its unit writes is
// undone whole.
TEST_F(RecoveryTest, UnitsNamedLikeWindowsDevicesAreRecoveredLikeAnyOther) {
    const char* const devices[] = {"nul.vct", "CON.vct", "COM1.vct", "CONIN$.vct",
                                   "lpt\xC2\xB9.vct"};
    for (const char* name : devices) {
        dir.AddUnit({.Name = name, .X = 50, .Y = 60, .Hint = "Odd|name", .Location = 0});
    }
    const Snapshot start = TakeSnapshot(dir.Path());
    for (std::size_t n = 1; n <= 9; ++n) {
        SCOPED_TRACE("killed at unit write " + std::to_string(n));
        Restore(start);
        unitFiles = session::UnitFileList();
        unitFiles.ChooseSessionDirectory(Folder());
        ASSERT_EQ(unitFiles.Count(), 11u) << "every odd name is listed";
        RunAndCrashAt(FileOp::Write, n);
        EXPECT_EQ(testing_support::RecoveredNotice(Folder()),
                  "An interrupted mix of session " + Session() +
                      " was undone: every unit is back where it was.");
        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), start), "");
    }
}
#endif

// A run stopped between its commit mark's write and its sync, on a file system that kept the
// journal's new size but not the mark's bytes: zeros where the mark goes are no mark, and the
// run is undone whole.
TEST_F(RecoveryTest, CommitMarkThatReachedTheDiskAsZerosIsNoMark) {
    for (const std::ptrdiff_t kept : {0, 3}) {
        SCOPED_TRACE(std::to_string(kept) + " bytes of the mark kept, the rest zeros");
        Restore(before);
        unitFiles = session::UnitFileList();
        unitFiles.ChooseSessionDirectory(Folder());
        RunAndCrashAt(FileOp::JournalSync, 2); // the mark written, not yet synced
        Bytes journal = ReadBytes(dir / Journal);
        ASSERT_TRUE(std::equal(journal.end() - 8, journal.end(), "Commit!\n"));
        std::fill(journal.end() - 8 + kept, journal.end(), 0);
        WriteBytes(dir / Journal, journal);
        EXPECT_EQ(testing_support::RecoveredNotice(Folder()),
                  "An interrupted mix of session " + Session() +
                      " was undone: every unit is back where it was.");
        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
    }
}

// A damaged record of a run that had dealt more units than a notice names: ten are named, and
// every one of them is in a list beside the record set aside, which the notice names.
TEST_F(RecoveryTest, DamagedRecordOfMoreUnitsThanANoticeNamesListsThemAll) {
    AddTenTrayUnits();
    const TDamagedRun run = CrashWithADamagedRecord(TakeSnapshot(dir.Path()));
    const std::set<std::string> dealt(run.Dealt.begin(), run.Dealt.end());
    const Bytes& journal = run.Record;
    ASSERT_EQ(dealt.size(), 12u);
    const std::string notice = testing_support::RecoveredNotice(Folder());
    EXPECT_NE(notice.find(" These 12 units may still be mixed: "), std::string::npos) << notice;
    EXPECT_NE(notice.find(" and 2 more, all listed in .traymixer-journal.damaged.txt."),
              std::string::npos)
        << notice;
    const std::multiset<std::string> listed = ListedNames(dir / ".traymixer-journal.damaged.txt");
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), dealt);
    EXPECT_EQ(listed.size(), dealt.size()) << "a name listed twice";
    EXPECT_EQ(ReadBytes(dir / ".traymixer-journal.damaged"), journal) << "set aside untouched";
}

// Units whose names would act on a terminal or a box, as each system lets a folder hold them,
// with the words that name them. Windows takes no control character below DEL in a name, and a
// backslash is its separator.
struct TNameShown {
    std::string Name;
    std::string Shown;
};
std::vector<TNameShown> HostileUnitNames() {
    std::vector<TNameShown> names = {
        {"rtl\xe2\x80\xaegpj.vct", "rtl<U+202E>gpj.vct"},
        {"iso\xe2\x81\xa6late.vct", "iso<U+2066>late.vct"},
        {"del\x7f.vct", "del<U+007F>.vct"},
        {"csi\xc2\x9b"
         "2J.vct",
         "csi<U+009B>2J.vct"},
        {"par\xe2\x80\xa9.vct", "par<U+2029>.vct"},
    };
    if (platform::PathSeparator() == '/') {
        names.insert(names.end(), {{"esc\x1b]0;pwned\x07.vct", "esc<U+001B>]0;pwned<U+0007>.vct"},
                                   {"cr\rDone.vct", "cr<U+000D>Done.vct"},
                                   {"lf\nsecond.vct", "lf<U+000A>second.vct"},
                                   {"back\\slash.vct", "back\\slash.vct"}});
    }
    return names;
}

// The list beside a damaged record holds one line for each unit, each name as the notice shows
// it: a line break in a name makes no second name, and no name in the notice acts on the box.
TEST_F(RecoveryTest, DamagedRecordListsAndNamesUnitsAsTheyAreShown) {
    const std::vector<TNameShown> hostile = HostileUnitNames();
    std::map<std::string, std::string> shown = {
        {"a.vct", "a.vct"}, {"B.vct", "B.vct"}, {"c.VCT", "c.VCT"}, {"d.vct", "d.vct"}};
    int i = 0;
    for (const TNameShown& name : hostile) {
        dir.AddUnit({.Name = name.Name, .X = 100 + i, .Y = i, .Hint = "Unit|x", .Location = 0});
        shown[name.Name] = name.Shown;
        ++i;
    }
    for (; i < 10; ++i) { // as many units on the tray on either system
        const std::string name = "u" + std::to_string(i) + ".vct";
        dir.AddUnit({.Name = name, .X = 100 + i, .Y = i, .Hint = "Unit|x", .Location = 0});
        shown[name] = name;
    }
    std::multiset<std::string> dealt;
    for (const std::string& name : CrashWithADamagedRecord(TakeSnapshot(dir.Path())).Dealt) {
        dealt.insert(shown.at(name));
    }
    ASSERT_EQ(dealt.size(), 12u);
    const std::string notice = testing_support::RecoveredNotice(Folder());
    EXPECT_NE(notice.find(" and 2 more, all listed in .traymixer-journal.damaged.txt."),
              std::string::npos)
        << notice;
    std::size_t named = 0;
    for (const std::string& name : dealt) {
        named += notice.find(" " + name) != std::string::npos;
    }
    EXPECT_EQ(named, 10u) << notice;
    for (const TNameShown& name : hostile) {
        if (name.Name != name.Shown) {
            EXPECT_EQ(notice.find(name.Name), std::string::npos) << name.Shown << " in " << notice;
        }
    }
    EXPECT_EQ(ListedNames(dir / ".traymixer-journal.damaged.txt"), dealt);
}

// A damaged record is set aside only under a name the system said is free: where a look at a
// name fails, the record stays at its name and the words say why; a name already taken is
// never taken again.
TEST_F(RecoveryTest, DamagedRecordIsSetAsideOnlyUnderANameSeenToBeFree) {
    const Bytes garbage{'n', 'o', 't', ' ', 'o', 'u', 'r', 's'};
    const Bytes taken{'t', 'a', 'k', 'e', 'n'};
    for (std::size_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE("the look at a name number " + std::to_string(n) + " fails");
        Restore(before);
        WriteBytes(dir / Journal, garbage);
        WriteBytes(dir / (Journal + ".damaged"), taken);
        std::string told;
        {
            RecordingHook hook;
            hook.Fail(FileOp::Stat, n);
            try {
                told = testing_support::RecoveredNotice(Folder());
            } catch (const platform::Exception& error) {
                EXPECT_NE(std::string(error.what()).find(IoErrorText()), std::string::npos)
                    << error.what();
                EXPECT_EQ(ReadBytes(dir / Journal), garbage) << "the record stays at its name";
            }
        }
        EXPECT_EQ(ReadBytes(dir / (Journal + ".damaged")), taken) << told;
        if (!told.empty()) {
            EXPECT_FALSE(fs::exists(dir / Journal));
            const std::size_t at = told.find("set aside as " + Journal + ".damaged-");
            ASSERT_NE(at, std::string::npos) << told;
            const std::string name = told.substr(at + 13, told.find(". ", at) - at - 13);
            EXPECT_EQ(ReadBytes(dir / name), garbage) << told;
        }
    }
}

// One bit flipped anywhere in the journal of a run that died mid-deal or after its commit: the
// journal is set aside, never removed, nothing is written, and the notice names the units that
// may still be mixed, as far as their entries can still be read.
TEST_F(RecoveryTest, JournalWithABitFlippedAnywhereIsSetAsideWithANotice) {
    for (const bool committed : {false, true}) {
        Restore(before);
        RunAndCrashAt(committed ? FileOp::Delete : FileOp::Write, committed ? 1 : 3);
        const Bytes journal = ReadBytes(dir / Journal);
        const std::vector<journal::TJournalEntry> entries = JournalEntries();
        ASSERT_EQ(entries.size(), 4u);
        std::vector<std::size_t> ends; // where each entry ends
        for (std::size_t i = 1; i <= entries.size(); ++i) {
            ends.push_back(journal::EncodeJournal(std::span(entries).first(i)).size());
        }
        const std::size_t dealtUnits = committed ? 4 : 2;
        const Snapshot crashed = TakeSnapshot(dir.Path());
        for (std::size_t at = 0; at < journal.size(); ++at) {
            const std::size_t hit = static_cast<std::size_t>(
                std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
            SCOPED_TRACE((committed ? "committed, byte " : "byte ") + std::to_string(at) +
                         (at < HeaderSize        ? " of the header"
                          : hit < entries.size() ? " of entry " + std::to_string(hit)
                                                 : " of the commit mark"));
            Restore(crashed);
            Bytes flipped = journal;
            flipped[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
            WriteBytes(dir / Journal, flipped);
            RecordingHook hook;

            const std::string notice = testing_support::RecoveredNotice(Folder());

            EXPECT_EQ(hook.Count(FileOp::Write) + hook.Count(FileOp::Delete), 0u);
            Snapshot now = TakeSnapshot(dir.Path());
            const auto aside = std::find_if(now.begin(), now.end(), [](const auto& entry) {
                return entry.first.starts_with(Journal + ".");
            });
            ASSERT_NE(aside, now.end()) << "removed: " << notice;
            EXPECT_EQ(aside->second, flipped);
            EXPECT_NE(notice.find(aside->first + "."), std::string::npos) << notice;
            now.erase(aside);
            Snapshot expected = crashed;
            expected.erase(Journal);
            EXPECT_EQ(Difference(now, expected), "");
            EXPECT_EQ(notice.find("did not write"), std::string::npos) << "ours: " << notice;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const bool named = notice.find(entries[i].Name) != std::string::npos;
                const std::size_t start = i == 0 ? HeaderSize : ends[i - 1];
                // A name stays readable unless the flip fell in it or in its length.
                const bool readable = i != hit || at >= start + 2 + entries[i].Name.size();
                if (i >= dealtUnits) {
                    EXPECT_FALSE(named) << entries[i].Name << " was never dealt: " << notice;
                } else if (readable) {
                    EXPECT_TRUE(named) << entries[i].Name << " may still be mixed: " << notice;
                }
            }
        }
    }
}

TEST_F(RecoveryTest, SomethingOtherThanAFileWhereTheJournalGoesIsSetAsideAndTheRunGoesOn) {
    TempDir outside;
    WriteBytes(outside / "target", Bytes{'t'});
    for (const TOddEntry& entry : OddEntries(outside.Path())) {
        SCOPED_TRACE(entry.what);
        const std::optional<Bytes> made = WithOddEntry(entry);
        if (!made) {
            continue;
        }
        notices.clear();
        Run();
        ASSERT_NO_FATAL_FAILURE(ExpectSetAsideThenDone());
        EXPECT_EQ(TakeSnapshot(dir.Path()).at(Journal + ".foreign"), *made);
        fs::remove_all(dir / (Journal + ".foreign"));
        EXPECT_EQ(WholeRunProblems(), "");
        EXPECT_EQ(ReadBytes(outside / "target"), Bytes{'t'});
    }
}

// The run takes its lock by making the journal where nothing is at its name, and looks at the
// name only where that finds something: an entry made there while the question is asked, after
// the opening looked, is set aside all the same, and nothing it points to is made or opened.
TEST_F(RecoveryTest, OddEntryMadeWhileTheQuestionIsAskedIsSetAsideByTheRun) {
    TempDir outside;
    WriteBytes(outside / "target", Bytes{'t'});
    for (const TOddEntry& c : OddEntries(outside.Path())) {
        SCOPED_TRACE(c.what);
        Restore(before);
        bool made = false;
        notices.clear();
        mixing::MixHoldingTray({unitFiles, Folder(), trayPositions, random,
                                [&](const std::string&) {
                                    made = c.make(dir / Journal);
                                    return true;
                                },
                                [this](const std::string& text) { notices.push_back(text); }});
        if (!made) {
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSetAsideThenDone());
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / (Journal + ".foreign"))));
        fs::remove_all(dir / (Journal + ".foreign"));
        EXPECT_EQ(WholeRunProblems(), "");
        EXPECT_EQ(ReadBytes(outside / "target"), Bytes{'t'});
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "none")));
    }
}

TEST_F(RecoveryTest, OddEntryThatCannotBeSetAsideIsLeftAndTheErrorSaysWhatToDo) {
    fs::create_directory(dir / Journal);
    WriteBytes(dir / Journal / "inside", Bytes{'i'});
    const Snapshot start = TakeSnapshot(dir.Path());
    RecordingHook hook;
    hook.Fail(FileOp::Rename, 1, SIZE_MAX); // as a folder that may not be renamed
    try {
        testing_support::RecoveredNotice(Folder());
        ADD_FAILURE() << "it was set aside";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(), "Session " + Session() +
                                   " holds a folder, a link or another special file named " +
                                   Journal +
                                   ", where TrayMixer keeps the record of a run, and it could "
                                   "not be set aside (" +
                                   IoErrorText() +
                                   "). Remove it or give it another name, then open the folder "
                                   "again or press MIX 'EM UP");
    }
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), start), "");
    EXPECT_EQ(ReadBytes(dir / Journal / "inside"), Bytes{'i'});
}

// An opening stopped at its rename of an odd entry while another opening sets that entry aside
// and a run starts: the first moves only the entry it looked at, so the run's record stays at
// its name, and its words are true: nothing to tell of an entry someone else set aside, the
// run's record recovered where that run died, and no error.
TEST_F(RecoveryTest, OddEntrySetAsideMeanwhileByAnotherOpeningIsLeftToIt) {
    TempDir outside;
    WriteBytes(outside / "target", Bytes{'t'});
    // What the other opening's run does once it has set the entry aside.
    enum class TOther { NoRun, Holds, Dies };
    const std::string firstName = Journal + ".foreign";
    for (const TOddEntry& entry : OddEntries(outside.Path())) {
        for (const TOther other : {TOther::NoRun, TOther::Holds, TOther::Dies}) {
            // The names the two openings choose: alike, or apart, as when the other one looks
            // a second later and the first free name is stamped.
            for (const bool apart : {false, true}) {
                for (const bool firstIsRun : {false, true}) {
                    if (firstIsRun && other == TOther::Holds) {
                        continue; // told as another run at work, by the lock: not this case
                    }
                    SCOPED_TRACE(std::string(entry.what) + (apart ? ", names apart" : "") +
                                 (other == TOther::NoRun   ? ", no run"
                                  : other == TOther::Holds ? ", a run holding its record"
                                                           : ", a run that died") +
                                 (firstIsRun ? ", the first a run" : ", the first an opening"));
                    const std::optional<Bytes> entryBytes = WithOddEntry(entry);
                    if (!entryBytes) {
                        continue;
                    }
                    const Bytes& made = *entryBytes;
                    std::vector<std::string> otherNotices;
                    std::optional<journal::TSessionJournal> held;
                    Bytes record;
                    std::string firstTold;
                    std::string otherAside;
                    {
                        RecordingHook hook;
                        hook.At(FileOp::Rename, 1, [&](const std::string&) {
                            if (apart) {
                                WriteBytes(dir / firstName, Bytes{'o'});
                            }
                            const auto tell = [&](const journal::TNotice& notice) {
                                otherNotices.push_back(notice.Text);
                            };
                            journal::RecoverSession(Folder(), tell);
                            if (apart) {
                                fs::remove(dir / firstName);
                            }
                            for (const auto& [name, bytes] : TakeSnapshot(dir.Path())) {
                                if (name.starts_with(firstName) && bytes == made) {
                                    otherAside = name;
                                }
                            }
                            if (other == TOther::Holds) {
                                held.emplace(journal::TSessionJournal::TakeForRun(Folder(), tell));
                                const std::vector<journal::TJournalEntry> written = {
                                    {.Name = "a.vct", .BeforeChecksum = 1, .Bytes = {{4, 10, 11}}}};
                                held->Write(written);
                                record = journal::EncodeJournal(written);
                            } else if (other == TOther::Dies) {
                                hook.CrashAt(FileOp::Write, 3);
                                // A list and a deal of its own: the first may be a run too.
                                session::UnitFileList otherFiles;
                                otherFiles.ChooseSessionDirectory(Folder());
                                platform::TStringList otherPositions;
                                mixing::TRandomSource otherRandom;
                                otherRandom.Seed(9);
                                try {
                                    mixing::MixHoldingTray({otherFiles, Folder(), otherPositions,
                                                            otherRandom,
                                                            [](const std::string&) { return true; },
                                                            [](const std::string&) {}});
                                    ADD_FAILURE() << "the other run went through";
                                } catch (const SimulatedCrash&) {
                                }
                                record = ReadBytes(dir / Journal);
                            }
                        });
                        try {
                            if (firstIsRun) {
                                notices.clear();
                                Run();
                                for (const std::string& notice : notices) {
                                    firstTold += (firstTold.empty() ? "" : "\n\n") + notice;
                                }
                            } else {
                                firstTold = RecoveredNotice(Folder());
                            }
                        } catch (const platform::Exception& error) {
                            ADD_FAILURE() << "raised: " << error.Message();
                        }
                        ASSERT_GT(hook.Count(FileOp::Rename), 1u) << "the other opening never came";
                    }
                    // The other opening set the entry aside and told it so.
                    ASSERT_EQ(otherNotices.size(), 1u);
                    EXPECT_EQ(otherNotices[0],
                              "Session " + Session() +
                                  " held a folder, a link or another special file named " +
                                  Journal +
                                  ", where TrayMixer keeps the record of a run. Nothing was "
                                  "changed; it was set aside as " +
                                  otherAside + ".");
                    ASSERT_NE(otherAside, "");
                    if (held) {
                        held->Keep(); // let go, left at its name: read as it is there
                    }
                    const Snapshot now = TakeSnapshot(dir.Path());
                    EXPECT_EQ(now.at(otherAside), made);
                    const std::string undone = "An interrupted mix of session " + Session() +
                                               " was undone: every unit is back where it was.";
                    const std::string done = "Done shuffling Session " + Session() + ".";
                    switch (other) {
                    case TOther::NoRun:
                        EXPECT_EQ(firstTold, firstIsRun ? done : "");
                        break;
                    case TOther::Holds:
                        // Untouched at its name, still held by its run.
                        EXPECT_EQ(firstTold, "");
                        EXPECT_EQ(now.at(Journal), record);
                        fs::remove(dir / Journal);
                        break;
                    case TOther::Dies:
                        // The record the other run left is followed, not set aside.
                        EXPECT_EQ(firstTold, firstIsRun ? undone + "\n\n" + done : undone);
                        break;
                    }
                    EXPECT_FALSE(now.contains(Journal) && other != TOther::Holds);
                    // Nothing else set aside, and the session whole.
                    for (const auto& [name, bytes] : now) {
                        EXPECT_TRUE(!name.starts_with(Journal + ".") || name == otherAside)
                            << name << " was made";
                    }
                    held.reset();
                    fs::remove_all(dir / otherAside);
                    if (firstIsRun) {
                        EXPECT_EQ(WholeRunProblems(), "");
                    } else {
                        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
                    }
                    EXPECT_EQ(ReadBytes(outside / "target"), Bytes{'t'});
                }
            }
        }
    }
}

// The names a journal is set aside under are never reused, however many are taken: the first
// name, a time stamp, then a count after it.
TEST_F(RecoveryTest, SetAsideNamesNeverRunOut) {
    const auto stamp = [](std::chrono::system_clock::time_point when) {
        const auto seconds = std::chrono::floor<std::chrono::seconds>(when);
        const auto day = std::chrono::floor<std::chrono::days>(seconds);
        const std::chrono::year_month_day date(day);
        const std::chrono::hh_mm_ss time(seconds - day);
        char text[32];
        std::snprintf(text, sizeof text, "%04d%02u%02u-%02d%02d%02d", int(date.year()),
                      unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                      int(time.minutes().count()), int(time.seconds().count()));
        return std::string(text);
    };
    std::set<std::string> taken = {Journal + ".foreign"};
    const auto now = std::chrono::system_clock::now();
    for (int second = 0; second < 3; ++second) {
        const std::string stamped =
            Journal + ".foreign-" + stamp(now + std::chrono::seconds(second));
        taken.insert(stamped);
        for (int n = 2; n < 120; ++n) {
            taken.insert(stamped + "-" + std::to_string(n));
        }
    }
    for (const std::string& name : taken) {
        WriteBytes(dir / name, Bytes{'o', 'l', 'd'});
    }
    std::set<std::string> asideNames;
    for (std::uint8_t k = 0; k < 3; ++k) {
        const Bytes foreign(40, k);
        WriteBytes(dir / Journal, foreign);
        EXPECT_NE(testing_support::RecoveredNotice(Folder()), "");
        EXPECT_FALSE(fs::exists(dir / Journal));
        for (const auto& [name, bytes] : TakeSnapshot(dir.Path())) {
            if (name.starts_with(Journal + ".") && !taken.contains(name) &&
                !asideNames.contains(name)) {
                EXPECT_EQ(bytes, foreign) << name;
                asideNames.insert(name);
            }
        }
        EXPECT_EQ(asideNames.size(), k + 1u);
    }
    for (const std::string& name : taken) {
        EXPECT_EQ(ReadBytes(dir / name), (Bytes{'o', 'l', 'd'})) << name << " was replaced";
    }
}

} // namespace
