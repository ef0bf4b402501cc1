// The session journal: its format read back as written and never trusted, a run stopped dead
// at each step and recovered, and journals that are torn, foreign or outdated by another
// program's change.
#include "mixing/checksum.h"
#include "mixing/journal_format.h"
#include "mixing/mix_holding_tray.h"
#include "mixing/session_journal.h"
#include "platform/errors.h"
#include "session/session_directory.h"
#include "session/unit_record.h"
#include "tests/support/other_program.h"
#include "tests/support/recording_hook.h"
#include "tests/support/session_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using mixing::TJournalState;
using platform::FileOp;
using session::TUnitRecord;

// A std::string, so that the tests can join it to message texts and to the ".foreign" suffix.
const std::string Journal(mixing::JournalName);

TEST(ChecksumTest, IsCrc32cWithOrWithoutTheProcessorsInstruction) {
    const std::string check = "123456789";
    const Bytes digits(check.begin(), check.end());
    EXPECT_EQ(mixing::Crc32c(digits), 0xE3069283u); // CRC-32C's check value
    EXPECT_EQ(mixing::Crc32cPortable(digits), 0xE3069283u);
    EXPECT_EQ(mixing::Crc32c({}), 0u);
    // Every length and alignment a record and its tails can have.
    Bytes bytes(1600);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = FillerByte(i, 3);
    }
    // Starts 0 to 8 cover each offset within an eight-byte word and then the first one again. The
    // lengths sit on both sides of 4 and 8, where code that works by words changes over to single
    // bytes. The largest slice ends at 8 + 1564 = 1572, inside the 1600 bytes.
    for (std::size_t start = 0; start < 9; ++start) {
        for (std::size_t length : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 255u, 1564u}) {
            const auto part = std::span(bytes).subspan(start, length);
            EXPECT_EQ(mixing::Crc32c(part), mixing::Crc32cPortable(part)) << start << "+" << length;
        }
    }
}

// Three shapes of entry: several dealt bytes, a single one and none at all. Offsets ascend within
// an entry and names differ between entries, since the parser refuses a journal that breaks either
// rule.
std::vector<mixing::TJournalEntry> SampleEntries() {
    return {{"a.vct", 0x12345678u, {{4, 1, 2}, {8, 3, 4}, {1292, 5, 2}, {1551, 1, 0}}},
            {"Tiger.VCT", 0xCAFEF00Du, {{1553, 1, 0}}},
            {"none.vct", 7, {}}};
}

// The same entries are parsed twice, first bare and then with the commit mark appended. The mark
// changes only the state: the entries must come out equal both times, because recovery needs them
// whether it undoes or finishes a run.
TEST(JournalFormatTest, ReadsBackWhatWasWrittenCommittedOrNot) {
    std::vector<std::uint8_t> bytes = mixing::EncodeJournal(SampleEntries());
    mixing::TParsedJournal parsed = mixing::ParseJournal(bytes);
    EXPECT_EQ(parsed.State, TJournalState::Uncommitted);
    EXPECT_EQ(parsed.Entries, SampleEntries());
    const auto mark = mixing::CommitMark();
    bytes.insert(bytes.end(), mark.begin(), mark.end());
    parsed = mixing::ParseJournal(bytes);
    EXPECT_EQ(parsed.State, TJournalState::Committed);
    EXPECT_EQ(parsed.Entries, SampleEntries());
}

TEST(JournalFormatTest, EveryTornJournalIsIncompleteAndATornCommitUncommitted) {
    std::vector<std::uint8_t> bytes = mixing::EncodeJournal(SampleEntries());
    const std::size_t entriesEnd = bytes.size();
    const auto mark = mixing::CommitMark();
    bytes.insert(bytes.end(), mark.begin(), mark.end());
    // Cuts at every length short of the whole. A cut exactly at entriesEnd has all its entries and
    // no mark, so it is already Uncommitted; one byte less is Incomplete. A partly written mark
    // must not count as a commit, or a run would be finished where it has to be undone.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const auto state = mixing::ParseJournal(std::span(bytes).first(length)).State;
        EXPECT_EQ(state,
                  length < entriesEnd ? TJournalState::Incomplete : TJournalState::Uncommitted)
            << "cut at " << length;
    }
}

TEST(JournalFormatTest, NoChangedByteIsTakenForAJournalToActOnAsWritten) {
    std::vector<std::uint8_t> bytes = mixing::EncodeJournal(SampleEntries());
    const std::size_t entriesEnd = bytes.size();
    const auto mark = mixing::CommitMark();
    bytes.insert(bytes.end(), mark.begin(), mark.end());
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::vector<std::uint8_t> changed = bytes;
        // Flips one bit, which a CRC is certain to notice.
        changed[at] ^= 0x10;
        const mixing::TParsedJournal parsed = mixing::ParseJournal(changed);
        // Damage among the entries may show as Incomplete or as Foreign, depending on which byte
        // was hit. Either will do, as neither state lets recovery write the listed bytes to a
        // unit.
        if (at < entriesEnd) {
            EXPECT_TRUE(parsed.State == TJournalState::Incomplete ||
                        parsed.State == TJournalState::Foreign)
                << "byte " << at;
        } else {
            // Damage in the mark costs only the commit: the entries before it are still sound, so
            // the run can be undone.
            EXPECT_EQ(parsed.State, TJournalState::Uncommitted) << "byte " << at;
            EXPECT_EQ(parsed.Entries, SampleEntries());
        }
    }
}

TEST(JournalFormatTest, SoundJournalsHoldingWhatNoRunWritesAreForeign) {
    // Puts another version into bytes 8 to 11, lowest byte first, then recomputes the checksum
    // that bytes 16 to 19 hold over the first 16. Version 2 becomes 02 00 00 00. Without the new
    // checksum the journal would be refused as damaged, and the version check would not be
    // reached.
    const auto withVersion = [](std::uint32_t version) {
        std::vector<std::uint8_t> bytes = mixing::EncodeJournal(SampleEntries());
        for (int i = 0; i < 4; ++i) {
            bytes[8 + i] = static_cast<std::uint8_t>(version >> (8 * i));
        }
        const std::uint32_t crc = mixing::Crc32c(std::span(bytes).first(16));
        for (int i = 0; i < 4; ++i) {
            bytes[16 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        }
        return bytes;
    };
    // EncodeJournal writes what it is given, with matching checksums, so the refusal of such an
    // entry has to come from ParseJournal's checks of its content.
    const auto entry = [](std::string name, std::vector<mixing::TDealtByte> dealt) {
        return mixing::EncodeJournal(std::vector<mixing::TJournalEntry>{{name, 1, dealt}});
    };
    // Offsets 1292 to 1304 in ascending order, so that the order is not what gets this entry
    // refused.
    std::vector<mixing::TDealtByte> thirteen;
    for (std::uint16_t offset = 1292; offset < 1292 + 13; ++offset) {
        thirteen.push_back({offset, 1, 2});
    }
    // Fewer bytes than a mark after the entries are a torn commit and leave the journal
    // Uncommitted; these twenty are more than a mark, so no cut-off write explains them.
    std::vector<std::uint8_t> trailing = mixing::EncodeJournal(SampleEntries());
    trailing.insert(trailing.end(), 20, 'x');
    // Each case breaks one rule in a journal that is otherwise well formed, except the first,
    // which is plain text. The drive and backslash names are tried on Windows alone, because
    // elsewhere those characters are ordinary parts of a file name. Offset 1554 is refused
    // although its neighbour 1553 is accepted in the sample entries.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"not a journal at all", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"another version", withVersion(2)},
        {"a name with a folder", entry("../outside.vct", {})},
#ifdef _WIN32
        {"a name with a drive", entry("C:x.vct", {})},
        {"a name with a folder", entry("sub\\x.vct", {})},
#endif
        {"a name that is no unit file", entry("notes.txt", {})},
        {"a name that is the journal", entry(Journal, {})},
        {"an empty name", entry("", {})},
        {"a byte outside the dealt fields", entry("a.vct", {{0, 1, 2}})},
        {"a byte beyond the record", entry("a.vct", {{2000, 1, 2}})},
        {"the location code", entry("a.vct", {{1554, 1, 2}})},
        {"bytes out of order", entry("a.vct", {{8, 1, 2}, {4, 1, 2}})},
        {"more bytes than a deal changes", entry("a.vct", thirteen)},
        {"one unit twice", mixing::EncodeJournal(std::vector<mixing::TJournalEntry>{
                               {"a.vct", 1, {}}, {"a.vct", 2, {}}})},
        {"more after the entries than a commit mark", trailing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mixing::ParseJournal(c.bytes).State, TJournalState::Foreign) << c.what;
    }
}

// A session of four tray units and two off it, each with its undo history.
class RecoveryTest : public ::testing::Test {
protected:
    // Location 1 puts a unit off the tray; 0, 2, -5 and 3 all count as on it. The hints cover text
    // on both sides of the bar, nothing before it and no bar at all. The snapshot has to follow
    // the rename, so that it records the undo history as d.VCU.
    void SetUp() override {
        random.Seed(7);
        dir.AddUnit({.Name = "a.vct", .X = 10, .Y = 20, .Hint = "Tiger|Heavy", .Location = 0});
        dir.AddUnit({.Name = "B.vct", .X = -12, .Y = 340, .Hint = "Rifles", .Location = 2});
        dir.AddUnit({.Name = "c.VCT", .X = 5, .Y = 6, .Hint = "|x", .Location = -5});
        dir.AddUnit({.Name = "d.vct", .X = 7, .Y = 7, .Hint = "a|b", .Location = 3});
        dir.AddUnit({.Name = "off1.vct", .X = 1, .Y = 2, .Hint = "Off|board", .Location = 1});
        dir.AddUnit({.Name = "off2.vct", .X = 3, .Y = 4, .Hint = "HQ", .Location = 1});
        // An undo history in other case: found as Windows finds it.
        fs::rename(dir / "d.vcu", dir / "d.VCU");
        before = TakeSnapshot(dir.Path());
        unitFiles.ChooseSessionDirectory(dir.Path().string());
    }

    std::string Folder() const { return dir.Path().string(); }
    std::string Session() const { return dir.Path().filename().string(); }

    // Mixes the session with every question answered yes, and gathers the messages in notices. The
    // random source carries on from run to run, so repeated runs may deal differently; the checks
    // therefore must not count on a particular deal.
    void Run() {
        mixing::MixHoldingTray({unitFiles, Folder(), trayPositions, random,
                                [](const std::string&) { return true; },
                                [this](const std::string& text) { notices.push_back(text); }});
    }

    // Runs, stopping dead just before the n-th operation of kind `op`.
    void RunAndCrashAt(FileOp op, std::size_t n) {
        // The hook throws SimulatedCrash in place of the chosen operation, which leaves the folder
        // as a killed process would. With n = 3 for Write, two units have been written and the
        // third has not.
        RecordingHook hook;
        hook.CrashAt(op, n);
        try {
            Run();
            // Reached when the run had fewer than n such operations, which means that the step was
            // never tested.
            ADD_FAILURE() << "the run went through";
        } catch (const SimulatedCrash&) {
        }
    }

    // The folder holds a whole, valid run: the tray units hold the tray's positions among them,
    // face down, hint cut, undo history gone; everything else is as it was.
    std::string WholeRunProblems() const {
        // Returns the first problem found, or an empty string for a whole run. Which unit got
        // which position is left open: each unit is compared with its old record after the same
        // edits, and the positions are compared as a group at the end.
        const Snapshot now = TakeSnapshot(dir.Path());
        // Multisets, because units may share a position: a plain set would not notice that one of
        // two equal positions was lost.
        std::multiset<std::pair<std::int32_t, std::int32_t>> was, is;
        for (const char* name : {"a.vct", "B.vct", "c.VCT", "d.vct"}) {
            TUnitRecord old;
            std::copy_n(before.at(name).begin(), old.Bytes.size(), old.Bytes.begin());
            if (!now.contains(name)) {
                return std::string(name) + " is gone";
            }
            TUnitRecord dealt;
            std::copy_n(now.at(name).begin(), dealt.Bytes.size(), dealt.Bytes.begin());
            // Takes the position from the dealt record itself, so that any other differing byte
            // shows up as a fault of the deal.
            TUnitRecord expected = old;
            session::SetPosition(expected, dealt.X(), dealt.Y());
            session::ClearViewFlags(expected);
            session::CutStatusBarHint(expected);
            if (expected != dealt) {
                return std::string(name) + " is not dealt";
            }
            was.insert({old.X(), old.Y()});
            is.insert({dealt.X(), dealt.Y()});
        }
        if (was != is) {
            return "the tray's positions are not the ones it had";
        }
        // Snapshot names are compared with their case, so both spellings of d's undo history are
        // listed; erasing a name that is not there does nothing.
        Snapshot rest = before;
        for (const char* name :
             {"a.vct", "B.vct", "c.VCT", "d.vct", "a.vcu", "B.vcu", "c.vcu", "d.VCU", "d.vcu"}) {
            rest.erase(name);
        }
        // Only the tray units are taken out here, not the undo histories. One that the run failed
        // to delete therefore shows up as a difference, as does a journal left behind.
        Snapshot nowRest = now;
        for (const char* name : {"a.vct", "B.vct", "c.VCT", "d.vct"}) {
            nowRest.erase(name);
        }
        return Difference(nowRest, rest);
    }

    TempDir dir;
    session::UnitFileList unitFiles;
    platform::TStringList trayPositions;
    mixing::TRandomSource random;
    // Grows over all the runs of a test, so a test that counts messages after a crash clears it
    // first.
    std::vector<std::string> notices;
    // The folder's files by name with their bytes, taken at the end of SetUp and used as the
    // starting point of every comparison.
    Snapshot before;
};

// The cases follow the order of a run. The commit mark is the turning point: a run stopped before
// it is put back, a run stopped after it is completed. JournalWrite 1 is the writing of the
// entries and JournalWrite 2 that of the mark. A crash before JournalSync still leaves the written
// journal readable here, so it is reported as undone although no unit had been touched.
TEST_F(RecoveryTest, RunStoppedDeadAtAnyStepIsUndoneOrFinishedWhenTheFolderIsOpened) {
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
        // The case before may have left a mixed tray and deleted undo histories, so each case
        // starts by writing every file back.
        for (const auto& [name, bytes] : before) {
            WriteBytes(dir / name, bytes);
        }
        RunAndCrashAt(c.op, c.n);
        const std::string notice = mixing::RecoverSession(Folder());
        // Every string starts with an empty one, so the first half alone would accept any notice
        // where none is expected; the second half demands that both are empty or neither is.
        EXPECT_TRUE(notice.starts_with(c.notice) && (c.notice.empty() == notice.empty())) << notice;
        EXPECT_FALSE(fs::exists(dir / Journal));
        if (c.left == Left::AsBefore) {
            EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
        } else {
            EXPECT_EQ(WholeRunProblems(), "");
        }
        EXPECT_EQ(mixing::RecoverSession(Folder()), "") << "recovered once only";
        // The checks above do not stop the test when they fail, so a leftover journal is removed
        // here to keep it out of the next case. The undo histories go too, so that the next case
        // creates them anew with the exact spelling of the snapshot. Removing a missing file is no
        // error.
        fs::remove(dir / Journal);
        for (const char* undo : {"a.vcu", "B.vcu", "c.vcu", "d.VCU", "d.vcu"}) {
            fs::remove(dir / undo);
        }
    }
}

// After one write a tray position may be held twice and another by nobody. Mixing that state would
// lose the missing position for good, which is why the recovery has to come first; the order of
// the two notices and the final comparison with the original positions both show it.
TEST_F(RecoveryTest, RunFindingAJournalRecoversItFirstThenMixes) {
    RunAndCrashAt(FileOp::Write, 2);
    notices.clear();
    Run();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], "An interrupted mix of session " + Session() +
                              " was undone: every unit is back where it was.");
    EXPECT_EQ(notices[1], "Done shuffling Session " + Session() + ".");
    EXPECT_EQ(WholeRunProblems(), "");
}

TEST_F(RecoveryTest, RunFindingAForeignJournalSetsItAsideAndMixes) {
    const Bytes foreign(40, 0x5A);
    WriteBytes(dir / Journal, foreign);
    Run();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], "Session " + Session() +
                              " held a journal that this version of TrayMixer did not write. "
                              "Nothing was changed; the journal was set aside as " +
                              Journal + ".foreign.");
    EXPECT_EQ(notices[1], "Done shuffling Session " + Session() + ".");
    EXPECT_EQ(ReadBytes(dir / (Journal + ".foreign")), foreign);
    // Has to go before the check below, which would report it as a file that was not there at the
    // start.
    fs::remove(dir / (Journal + ".foreign"));
    EXPECT_EQ(WholeRunProblems(), "");
}

TEST_F(RecoveryTest, UnitChangedByAnotherProgramSinceIsLeftAndNamed) {
    RunAndCrashAt(FileOp::Write, 3); // two units dealt
    const mixing::TParsedJournal journal = mixing::ParseJournal(ReadBytes(dir / Journal));
    ASSERT_EQ(journal.State, TJournalState::Uncommitted);
    // The name comes from the journal, because the order of its entries is up to the run and not
    // to this test.
    const std::string changedName = journal.Entries[0].Name;
    Bytes changed = ReadBytes(dir / changedName);
    changed[100] ^= 0xFF; // a byte of the game's own, changed by the game
    WriteBytes(dir / changedName, changed);

    EXPECT_EQ(mixing::RecoverSession(Folder()),
              "An interrupted mix of session " + Session() +
                  " was undone: every unit is back where it was, but for these, which were "
                  "changed by another program since and were left as they are: " +
                  changedName + ".");
    // The changed unit keeps all its bytes, including whatever the run had dealt it, while every
    // other file must match the start, with no journal left.
    Snapshot expected = before;
    expected[changedName] = changed;
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), expected), "");
}

TEST_F(RecoveryTest, TornJournalIsDroppedAndNothingWritten) {
    // Stops with the journal complete and no unit opened yet. Units are opened only after the
    // journal is durable, so an incomplete one means that there is nothing to undo and it can be
    // dropped without a notice.
    RunAndCrashAt(FileOp::Open, 1);
    const Bytes whole = ReadBytes(dir / Journal);
    // The cuts leave an empty file, a few bytes, a header one byte short of its checksum's end at
    // 20, a cut beyond that, and a journal lacking its last byte.
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{5}, std::size_t{19}, std::size_t{30}, whole.size() - 1}) {
        WriteBytes(dir / Journal, Bytes(whole.begin(), whole.begin() + length));
        // Set to crash nowhere, this hook only counts operations.
        RecordingHook hook;
        EXPECT_EQ(mixing::RecoverSession(Folder()), "") << length;
        EXPECT_EQ(hook.Count(FileOp::Write), 0u) << length;
        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "") << length;
    }
}

TEST_F(RecoveryTest, ForeignJournalIsSetAsideAndNothingWritten) {
    WriteBytes(dir / "long.vct", Bytes(3000, 1));
    TempDir outside;
    outside.AddUnit({.Name = "victim.vct", .Location = 0});
    // Making a link can fail where the system does not permit it; the case is then skipped.
    const bool linked = MakeLink(outside / "victim.vct", dir / "link.vct");
    const Snapshot start = TakeSnapshot(dir.Path());
    // The odd name comes second, after an ordinary one. A recovery that checked each entry just
    // before writing it would already have opened a.vct, so the zero counts below show that all
    // entries are checked first.
    const auto journalFor = [](const std::string& name) {
        return mixing::EncodeJournal(std::vector<mixing::TJournalEntry>{{"a.vct", 1, {{4, 10, 11}}},
                                                                        {name, 1, {{4, 3, 4}}}});
    };
    // The long file and the link have acceptable names, so they can only be refused by looking at
    // the files in the folder; the other two are already refused by the parser.
    const struct {
        const char* what;
        Bytes bytes;
        bool applies;
    } cases[] = {
        {"a unit file of another length", journalFor("long.vct"), true},
        {"a link", journalFor("link.vct"), linked},
        {"a folder part", journalFor("../x.vct"), true},
        {"garbage", Bytes(64, 0xAB), true},
    };
    for (const auto& c : cases) {
        if (!c.applies) {
            continue;
        }
        WriteBytes(dir / Journal, c.bytes);
        RecordingHook hook;
        EXPECT_EQ(mixing::RecoverSession(Folder()),
                  "Session " + Session() +
                      " held a journal that this version of TrayMixer did not write. Nothing "
                      "was changed; the journal was set aside as " +
                      Journal + ".foreign.")
            << c.what;
        EXPECT_EQ(hook.Count(FileOp::Open) + hook.Count(FileOp::Write), 0u) << c.what;
        EXPECT_EQ(ReadBytes(dir / (Journal + ".foreign")), c.bytes) << c.what;
        fs::remove(dir / (Journal + ".foreign"));
        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), start), "") << c.what;
    }
}

TEST_F(RecoveryTest, RecoveryThatCannotFinishKeepsTheJournalAndSaysSo) {
    RunAndCrashAt(FileOp::Write, 3);
    const mixing::TParsedJournal journal = mixing::ParseJournal(ReadBytes(dir / Journal));
    ASSERT_FALSE(journal.Entries.empty());
    {
        // Keeps the first journalled unit in use for the length of this block; its end releases
        // the file for the second attempt.
        HeldByOther holder(dir / journal.Entries[0].Name);
        try {
            mixing::RecoverSession(Folder());
            ADD_FAILURE() << "the recovery went through";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Message(), "An interrupted mix of session " + Session() +
                                       " could not be recovered yet (Cannot open file " +
                                       journal.Entries[0].Name +
                                       "); that will be tried again when its folder is next "
                                       "opened");
        }
    }
    // The kept journal is what makes the second attempt possible: it still has the old bytes of
    // the units, and with the file free again everything goes back.
    EXPECT_TRUE(fs::exists(dir / Journal));
    EXPECT_NE(mixing::RecoverSession(Folder()), "");
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
}

TEST_F(RecoveryTest, JournalHeldByARunIsLeftToIt) {
    RunAndCrashAt(FileOp::Write, 3);
    // Includes the journal, so the comparison below also shows that recovery left it in place and
    // unaltered.
    const Snapshot crashed = TakeSnapshot(dir.Path());
    platform::TLockedFile held;
    // Stands in for a run still at work. To recovery, a journal in use means that its owner will
    // deal with it, so it returns no notice and changes nothing.
    ASSERT_EQ(platform::TLockedFile::Open(Journal, false, held),
              platform::TLockedFile::TOpen::Held);
    EXPECT_EQ(mixing::RecoverSession(Folder()), "");
    held.Close();
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), crashed), "");
    // With the lock gone the same journal belongs to a dead run, and recovery now acts on it.
    EXPECT_NE(mixing::RecoverSession(Folder()), "");
}

} // namespace
