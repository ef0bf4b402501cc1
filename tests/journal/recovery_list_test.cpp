// The list of every unit a damaged record names past ten: made new beside the record set aside,
// never over a file that is there nor through a link; on the disk before the notice names it;
// gone again, and no name of it told, where it could not be written whole or the record could
// not be given its name beside it. Each hostile folder is a record of our own writer, its
// checksums valid, which holds what no run writes: one entry too few for the tray's positions.
#include "journal/journal_format.h"
#include "journal/journal_reader.h"
#include "journal/recovery.h"
#include "platform/errors.h"
#include "tests/support/other_program.h"
#include "tests/support/recording_hook.h"
#include "tests/support/recovered_notice.h"
#include "tests/support/recovery_fixture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using platform::FileOp;

const std::string Aside = Journal + ".damaged";
const std::string List = Aside + ".txt";

class RecoveryListTest : public RecoveryFixture {
protected:
    void SetUp() override {
        RecoveryFixture::SetUp();
        AddTenTrayUnits();
        start = TakeSnapshot(dir.Path());
        unitFiles = session::UnitFileList();
        unitFiles.ChooseSessionDirectory(Folder());
        RunAndCrashAt(FileOp::Write, 13); // twelve of the fourteen tray units dealt
        std::vector<journal::TJournalEntry> entries = JournalEntries();
        ASSERT_EQ(entries.size(), 14u);
        entries.pop_back(); // a unit not dealt: the positions left do not go round
        record = journal::EncodeJournal(entries);
        ASSERT_EQ(journal::ParseJournal(record).State, journal::TJournalState::Damaged);
        WriteBytes(dir / Journal, record);
        for (const auto& [name, bytes] : TakeSnapshot(dir.Path())) {
            if (start.contains(name) && start.at(name) != bytes) {
                dealt.insert(name);
            }
        }
        ASSERT_EQ(dealt.size(), 12u);
        crashed = TakeSnapshot(dir.Path());
    }

    // Opens the folder; every notice told, the hook's calls marked where each was told.
    std::vector<std::string> Recover(RecordingHook& hook, std::string& error) {
        std::vector<std::string> told;
        try {
            journal::RecoverSession(Folder(), [&](const journal::TNotice& notice) {
                told.push_back(notice.Text);
                toldAt.push_back(hook.ops.size());
            });
        } catch (const platform::Exception& e) {
            error = e.what();
        }
        return told;
    }

    // The name a notice gives the record set aside, and the list it names; empty where none.
    static std::string Between(const std::string& text, const std::string& before,
                               const std::string& after) {
        const std::size_t at = text.find(before);
        if (at == std::string::npos) {
            return "";
        }
        const std::size_t from = at + before.size();
        return text.substr(from, text.find(after, from) - from);
    }
    static std::string RecordNamed(const std::string& text) {
        return Between(text, "the record was set aside as ", ". ");
    }
    static std::string ListNamed(const std::string& text) {
        return Between(text, ", all listed in ", ". ");
    }

    std::multiset<std::string> Listed(const std::string& name) const {
        return ListedNames(dir / name);
    }

    // Where every unit is named by the notice itself: no list, and every dealt unit in its words.
    void ExpectEveryUnitNamed(const std::string& notice) const {
        EXPECT_EQ(notice.find("all listed in"), std::string::npos) << notice;
        EXPECT_NE(notice.find(" These 12 units may still be mixed: "), std::string::npos) << notice;
        for (const std::string& name : dealt) {
            EXPECT_NE(notice.find(name), std::string::npos) << name << ": " << notice;
        }
    }

    // The folder holds what it held after the crash, the record moved to `aside` (none: at its
    // name) and the list `list` (none: no list) made beside it; nothing else new or changed.
    void ExpectFolder(const Snapshot& was, const std::string& aside, const std::string& list) {
        Snapshot expected = was;
        if (!aside.empty()) {
            expected.erase(Journal);
            expected[aside] = record;
        }
        Snapshot now = TakeSnapshot(dir.Path());
        if (!list.empty()) {
            ASSERT_TRUE(now.contains(list)) << list;
            EXPECT_FALSE(was.contains(list))
                << "a list is never written over a name that was there";
            EXPECT_EQ(Listed(list), std::multiset<std::string>(dealt.begin(), dealt.end()));
            now.erase(list);
        }
        EXPECT_EQ(Difference(now, expected), "");
    }

    Snapshot start;   // before the run
    Snapshot crashed; // the damaged record in place
    Bytes record;
    std::set<std::string> dealt;
    std::vector<std::size_t> toldAt; // the hook's count of calls when each notice was told
};

// A name of the list or of the record set aside is taken, by anything: nothing there is
// written, cut, followed or deleted; the record and its list take the next name together.
TEST_F(RecoveryListTest, ListIsMadeNewBesideTheRecordWhateverHoldsItsName) {
    TempDir outside;
    const Bytes theirs{'t', 'h', 'e', 'i', 'r', 's', '\n'};
    const struct {
        const char* what;
        std::function<bool()> make; // false where this system cannot make the case
        bool stamped;               // both names taken: the record and list are stamped
    } cases[] = {
        {"nothing at either name", [] { return true; }, false},
        {"a file at the list's name",
         [&] {
             WriteBytes(dir / List, theirs);
             return true;
         },
         true},
        {"a second name of a unit at the list's name",
         [&] {
             std::error_code failed;
             fs::create_hard_link(dir / "u3.vct", dir / List, failed);
             return !failed;
         },
         true},
        {"a second name of a file outside the folder at the list's name",
         [&] {
             WriteBytes(outside / "diary.txt", theirs);
             std::error_code failed;
             fs::create_hard_link(outside / "diary.txt", dir / List, failed);
             return !failed;
         },
         true},
        {"a link to a file outside the folder at the list's name",
         [&] {
             WriteBytes(outside / "diary.txt", theirs);
             return MakeLink(outside / "diary.txt", dir / List);
         },
         true},
        {"a link to no file at the list's name",
         [&] { return MakeLink(outside / "made-through-the-link.txt", dir / List); }, true},
        {"a folder at the list's name",
         [&] {
             fs::create_directory(dir / List);
             return true;
         },
         true},
        {"a file at the record's name, the list's free",
         [&] {
             WriteBytes(dir / Aside, theirs);
             return true;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restore(crashed);
        for (const auto& entry : fs::directory_iterator(outside.Path())) {
            fs::remove_all(entry.path());
        }
        if (!c.make()) {
            std::cout << "left out here: " << c.what << "\n";
            continue;
        }
        const Snapshot was = TakeSnapshot(dir.Path());
        const Snapshot outsideWas = TakeSnapshot(outside.Path());
        RecordingHook hook;
        std::string error;
        const std::vector<std::string> told = Recover(hook, error);
        EXPECT_EQ(error, "");
        ASSERT_EQ(told.size(), 1u);
        const std::string aside = RecordNamed(told[0]);
        const std::string list = ListNamed(told[0]);
        EXPECT_NE(told[0].find(" These 12 units may still be mixed: "), std::string::npos)
            << told[0];
        EXPECT_EQ(list, aside + ".txt") << told[0];
        if (c.stamped) {
            EXPECT_TRUE(aside.starts_with(Aside + "-")) << told[0];
        } else {
            EXPECT_EQ(aside, Aside) << told[0];
        }
        ExpectFolder(was, aside, list);
        EXPECT_EQ(Difference(TakeSnapshot(outside.Path()), outsideWas), "")
            << "a file outside the folder was written through a name in it";
    }
}

// The list cannot be made, written whole or put on the disk, or the record cannot be given its
// name beside it: nothing of the list is left, and no word names it.
TEST_F(RecoveryListTest, ListThatCannotBeMadeWholeIsNeverLeftUnnamed) {
    const struct {
        const char* what;
        FileOp op;
        std::size_t at;
        std::optional<platform::InjectedError> error;
        const char* on; // the name the call is expected to be made on
        bool setAside;  // the record is still set aside, the notice naming every unit
    } cases[] = {
        {"its making refused", FileOp::Create, 1, std::nullopt, ".txt", true},
        {"its write refused, the disk full", FileOp::Write, 1, platform::InjectedError::DiskFull,
         ".txt", true},
        {"its write refused", FileOp::Write, 1, std::nullopt, ".txt", true},
        {"its sync refused", FileOp::Sync, 1, std::nullopt, ".txt", true},
        {"the folder's sync refused before the notice", FileOp::Sync, 2, std::nullopt, ".", true},
        {"the record's second name refused", FileOp::JournalLink, 1, std::nullopt, Journal.c_str(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restore(crashed);
        RecordingHook hook;
        if (c.error) {
            hook.FailWith(c.op, c.at, *c.error);
        } else {
            hook.Fail(c.op, c.at);
        }
        std::string error;
        const std::vector<std::string> told = Recover(hook, error);
        const auto failed =
            std::find_if(hook.ops.begin(), hook.ops.end(), [&, seen = 0u](const auto& op) mutable {
                return op.first == c.op && ++seen == c.at;
            });
        ASSERT_NE(failed, hook.ops.end());
        EXPECT_TRUE(failed->second.ends_with(c.on)) << failed->second;
        if (c.setAside) {
            EXPECT_EQ(error, "");
            ASSERT_EQ(told.size(), 1u);
            ExpectEveryUnitNamed(told[0]);
            EXPECT_EQ(RecordNamed(told[0]), Aside) << told[0];
            ExpectFolder(crashed, Aside, "");
        } else {
            EXPECT_TRUE(told.empty());
            EXPECT_NE(error.find("could not be set aside as " + Aside + " ("), std::string::npos)
                << error;
            ExpectFolder(crashed, "", "");
        }
    }
}

// The list is on the disk, its bytes and its name, before the notice names it, and the record
// leaves its own name only after; where the folder gives no file a second name (FAT) too, there
// the record is moved once told.
TEST_F(RecoveryListTest, ListIsOnTheDiskBeforeTheNoticeNamesIt) {
    for (const bool secondNames : {true, false}) {
        SCOPED_TRACE(secondNames ? "a folder with second names" : "a folder without");
        Restore(crashed);
        toldAt.clear();
        RecordingHook hook;
        if (!secondNames) {
            hook.FailWith(FileOp::JournalLink, 1, platform::InjectedError::NotSupported);
        }
        std::string error;
        const std::vector<std::string> told = Recover(hook, error);
        EXPECT_EQ(error, "");
        ASSERT_EQ(told.size(), 1u);
        ASSERT_EQ(ListNamed(told[0]), List) << told[0];
        ExpectFolder(crashed, Aside, List);
        const auto first = [&](FileOp op, const std::string& name) {
            const auto at = std::find(hook.ops.begin(), hook.ops.end(), std::pair(op, name));
            EXPECT_NE(at, hook.ops.end()) << name;
            return static_cast<std::size_t>(at - hook.ops.begin());
        };
        const std::size_t made = first(FileOp::Create, List);
        const std::size_t written = first(FileOp::Write, List);
        const std::size_t synced = first(FileOp::Sync, List);
        const std::size_t linked = first(FileOp::JournalLink, Journal);
        const std::size_t folderSynced = first(FileOp::Sync, ".");
        const std::size_t moved =
            first(secondNames ? FileOp::JournalRemove : FileOp::Rename, Journal);
        EXPECT_LT(made, written);
        EXPECT_LT(written, synced);
        EXPECT_LT(synced, linked);
        EXPECT_LT(linked, folderSynced);
        EXPECT_LT(folderSynced, toldAt[0]) << "told before the list's name is on the disk";
        EXPECT_LE(toldAt[0], moved) << "the record left its name before the notice";
    }
}

// Where the folder gives no file a second name, the record is told set aside, then moved: an
// opening stopped dead between the two leaves the list the notice named, and the next one
// tells the same words again, of the same list, and moves the record to the name they give.
TEST_F(RecoveryListTest, ListToldBeforeTheRecordMovedIsToldAgainInTheSameWords) {
    std::string told;
    {
        RecordingHook hook;
        hook.FailWith(FileOp::JournalLink, 1, platform::InjectedError::NotSupported);
        hook.CrashAt(FileOp::Rename, 1);
        try {
            journal::RecoverSession(Folder(),
                                    [&](const journal::TNotice& notice) { told = notice.Text; });
        } catch (const SimulatedCrash&) {
        }
    }
    ASSERT_EQ(ListNamed(told), List) << told;
    EXPECT_EQ(ReadBytes(dir / Journal), record);
    EXPECT_EQ(RecoveredNotice(Folder()), told);
    ExpectFolder(crashed, Aside, List);
    EXPECT_EQ(RecoveredNotice(Folder()), "");
}

// Stopped dead once the record had its second name, before the notice or after it: the next
// opening tells it under that name, with the list beside it, in the same words; no other name
// is given either.
TEST_F(RecoveryListTest, RecordThatHasItsNameAlreadyIsToldUnderItWithItsList) {
    for (const auto& [what, op, at] : {std::tuple("before the notice", FileOp::Sync, 2),
                                       std::tuple("after the notice", FileOp::JournalRemove, 1)}) {
        SCOPED_TRACE(what);
        Restore(crashed);
        std::vector<std::string> told;
        {
            RecordingHook hook;
            hook.CrashAt(op, static_cast<std::size_t>(at));
            try {
                journal::RecoverSession(
                    Folder(), [&](const journal::TNotice& notice) { told.push_back(notice.Text); });
            } catch (const SimulatedCrash&) {
            }
        }
        ASSERT_TRUE(fs::exists(dir / Aside));
        ASSERT_TRUE(fs::exists(dir / List));
        const std::string again = RecoveredNotice(Folder());
        EXPECT_EQ(RecordNamed(again), Aside) << again;
        EXPECT_EQ(ListNamed(again), List) << again;
        if (!told.empty()) {
            EXPECT_EQ(again, told[0]) << "told again, in the same words";
        }
        ExpectFolder(crashed, Aside, List);
    }
}

// A list that must go again and cannot be deleted is left whole, and named by the error; the
// next opening names it too, as the list of the same names it is.
TEST_F(RecoveryListTest, ListThatCannotBeTakenAwayIsNamedByTheError) {
    std::string error;
    {
        RecordingHook hook;
        hook.Fail(FileOp::JournalLink, 1);
        hook.Fail(FileOp::Delete, 1);
        EXPECT_TRUE(Recover(hook, error).empty());
    }
    EXPECT_NE(error.find("could not be set aside as " + Aside + " ("), std::string::npos) << error;
    EXPECT_TRUE(error.ends_with(" may still be mixed are listed in " + List)) << error;
    EXPECT_EQ(Listed(List), std::multiset<std::string>(dealt.begin(), dealt.end()));
    const std::string again = RecoveredNotice(Folder());
    EXPECT_EQ(ListNamed(again), List) << again;
    EXPECT_EQ(RecordNamed(again), Aside) << again;
    ExpectFolder(crashed, Aside, List);
}

// Where the list must go again, only the file that was made goes: should its name lead to
// another file meanwhile, that file stays. On Windows the list is held without sharing until
// the notice names it, so no one can move it meanwhile.
TEST_F(RecoveryListTest, ListTakenAwayAgainIsOnlyTheFileThatWasMade) {
    const Bytes theirs{'t', 'h', 'e', 'i', 'r', 's'};
    RecordingHook hook;
    hook.Fail(FileOp::JournalLink, 1);
    bool moved = false;
    hook.At(FileOp::JournalLink, 1, [&](const std::string&) {
        std::error_code failed;
        fs::rename(dir / List, dir / "moved.txt", failed);
        moved = !failed;
        if (moved) {
            WriteBytes(dir / List, theirs);
        }
    });
    std::string error;
    const std::vector<std::string> told = Recover(hook, error);
    EXPECT_TRUE(told.empty());
    EXPECT_NE(error.find("could not be set aside as " + Aside + " ("), std::string::npos) << error;
#ifdef _WIN32
    EXPECT_FALSE(moved) << "the list was not held";
    EXPECT_FALSE(fs::exists(dir / List));
#else
    ASSERT_TRUE(moved);
    EXPECT_EQ(ReadBytes(dir / List), theirs) << "another's file deleted or written";
#endif
}

} // namespace
