#include "journal/journal_format.h"
#include "journal/journal_reader.h"
#include "journal/recovery.h"
#include "journal/session_journal.h"
#include "mixing/mix_holding_tray.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "session/unit_record.h"
#include "tests/support/other_program.h"
#include "tests/support/recording_hook.h"
#include "tests/support/recovered_notice.h"
#include "tests/support/session_fixture.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using platform::FileOp;
using session::TUnitRecord;

#ifdef _WIN32
const std::string ExampleSessionDir = "C:\\Games\\Sessions\\Battle";
#else
const std::string ExampleSessionDir = "/games/sessions/Battle";
#endif

// A session folder with its list, pool and random source, and a run with the question answered.
class MixRunTest : public ::testing::Test {
protected:
    void SetUp() override { random.Seed(20261230); }

    void Add(const UnitSpec& spec) { dir.AddUnit(spec); }

    void Choose() { unitFiles.ChooseSessionDirectory(dir.Path().string()); }

    void Run(bool answer = true) {
        mixing::MixHoldingTray({unitFiles,
                                sessionDir,
                                trayPositions,
                                random,
                                [&](const std::string& text) {
                                    questions.push_back(text);
                                    return answer;
                                },
                                [&](const std::string& text) { notices.push_back(text); },
                                pulse,
                                {},
                                pulsesAhead});
    }

    // A session of both kinds: four on the tray (one of them at the extremes), two off it.
    void AddMixedSession() {
        Add({.Name = "a.vct", .X = 10, .Y = 20, .Hint = "Tiger|Heavy tank", .Location = 0});
        Add({.Name = "B.vct", .X = -12, .Y = 340, .Hint = "Rifles", .Location = 2});
        Add({.Name = "c.VCT", .X = INT32_MIN, .Y = INT32_MAX, .Hint = "|x", .Location = -5});
        Add({.Name = "d.vct", .X = 7, .Y = 7, .Hint = "a|b|c", .Location = 3, .WithUndo = false});
        Add({.Name = "off1.vct", .X = 1, .Y = 2, .Hint = "Off|board", .Location = 1});
        Add({.Name = "off2.vct", .X = 3, .Y = 4, .Hint = "HQ", .Location = 1});
    }

    std::vector<std::string> ListNames() const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < unitFiles.Count(); ++i) {
            names.push_back(unitFiles.Get(i));
        }
        return names;
    }

    TempDir dir;
    session::UnitFileList unitFiles;
    std::string sessionDir = ExampleSessionDir;
    platform::TStringList trayPositions;
    mixing::TRandomSource random;
    std::vector<std::string> questions;
    std::vector<std::string> notices;
    std::function<void()> pulse;                  // the run's KeepResponsive, when a test listens
    std::function<void(std::size_t)> pulsesAhead; // the run's PulsesAhead, when a test listens
};

using Position = std::pair<std::int32_t, std::int32_t>;

// The operations of a run that write, remove, rename or sync something, or open a unit to write
// it.
std::size_t WritesOf(const RecordingHook& hook) {
    std::size_t writes = 0;
    for (const FileOp op :
         {FileOp::Create, FileOp::Delete, FileOp::Open, FileOp::Write, FileOp::JournalWrite,
          FileOp::JournalSync, FileOp::JournalRemove, FileOp::Rename, FileOp::Sync}) {
        writes += hook.Count(op);
    }
    return writes;
}

TUnitRecord ReadRecordOf(const Bytes& bytes) {
    TUnitRecord record;
    std::copy_n(bytes.begin(), record.Bytes.size(), record.Bytes.begin());
    return record;
}

TEST_F(MixRunTest, DealsTrayPositionsAmongTrayUnitsAndLeavesTheRestAlone) {
    AddMixedSession();
    // An undo history found by the Windows rule of case, and one of another unit's name.
    fs::rename(dir / "a.vcu", dir / "a.VCU");
    WriteBytes(dir / "ab.vcu", Bytes{'x'});
    const Snapshot before = TakeSnapshot(dir.Path());
    Choose();
    Run();

    // Each tray unit's hint after the cut: the short hint and one bar.
    const std::map<std::string, std::string> cutHints = {
        {"a.vct", "Tiger|"}, {"B.vct", "Rifles|"}, {"c.VCT", "|"}, {"d.vct", "a|"}};
    std::multiset<Position> positionsBefore;
    std::multiset<Position> positionsAfter;
    for (const auto& [name, hint] : cutHints) {
        TUnitRecord old;
        const Bytes& oldBytes = before.at(name);
        std::copy(oldBytes.begin(), oldBytes.end(), old.Bytes.begin());
        const TUnitRecord now = ReadRecord(dir / name);
        positionsBefore.insert({old.X(), old.Y()});
        positionsAfter.insert({now.X(), now.Y()});
        EXPECT_FALSE(fs::exists(dir / session::UndoFileName(name))) << name;
        EXPECT_FALSE(fs::exists(dir / (name.substr(0, name.size() - 4) + ".VCU"))) << name;
        // Apart from the dealt fields, every byte is the unit's own.
        EXPECT_EQ(RecordBytes(now), DealtBytes(oldBytes, now.X(), now.Y(), hint)) << name;
    }
    EXPECT_EQ(positionsAfter, positionsBefore);
    for (const char* name : {"off1.vct", "off1.vcu", "off2.vct", "off2.vcu", "ab.vcu"}) {
        EXPECT_EQ(ReadBytes(dir / name), before.at(name)) << name;
    }
    EXPECT_EQ(trayPositions.Count(), 4u);
    std::vector<std::string> sortedNames = ListNames();
    std::sort(sortedNames.begin(), sortedNames.end());
    EXPECT_EQ(sortedNames, (std::vector<std::string>{"B.vct", "a.vct", "c.VCT", "d.vct", "off1.vct",
                                                     "off2.vct"}));
    EXPECT_EQ(questions, std::vector<std::string>{
                             "Are you sure you want to mix up the Holding Tray for session " +
                             ExampleSessionDir + "?"});
    EXPECT_EQ(notices, std::vector<std::string>{"Done shuffling Session Battle."});
}

TEST_F(MixRunTest, CancelChangesNothingAndTellsNothing) {
    AddMixedSession();
    const Snapshot before = TakeSnapshot(dir.Path());
    Choose();
    const std::vector<std::string> order = ListNames();
    trayPositions.Add("left|over");
    RecordingHook hook;
    Run(false);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(hook.Touching().empty()) << "no file was to be touched";
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
    EXPECT_EQ(ListNames(), order);
    EXPECT_EQ(trayPositions.Items(), std::vector<std::string>{"left|over"});
}

TEST_F(MixRunTest, EmptyFolderReadsNothingAndStillTells) {
    Choose();
    RecordingHook hook;
    Run();
    EXPECT_TRUE(hook.Touching().empty());
    EXPECT_EQ(notices, std::vector<std::string>{"Done shuffling Session Battle."});
}

TEST_F(MixRunTest, SessionWithoutTrayUnitsIsReadTwiceAndWrittenNever) {
    Add({.Name = "x.vct", .Location = 1});
    Add({.Name = "y.vct", .Location = 1});
    const Snapshot before = TakeSnapshot(dir.Path());
    Choose();
    RecordingHook hook;
    Run();
    EXPECT_EQ(hook.Count(FileOp::Read), 4u);
    for (const FileOp write :
         {FileOp::Create, FileOp::Open, FileOp::Write, FileOp::Delete, FileOp::JournalWrite}) {
        EXPECT_EQ(hook.Count(write), 0u) << "nothing is written";
    }
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(MixRunTest, SingleTrayUnitKeepsItsPositionButIsTurnedDownAndCut) {
    Add({.Name = "solo.vct", .X = -3, .Y = 9, .Hint = "Scout|Fast", .Location = 4});
    Choose();
    Run();
    const TUnitRecord now = ReadRecord(dir / "solo.vct");
    EXPECT_EQ(now.X(), -3);
    EXPECT_EQ(now.Y(), 9);
    EXPECT_EQ(now.Hint(), "Scout|");
    EXPECT_EQ(now.Bytes[1551] | now.Bytes[1553], 0);
    EXPECT_FALSE(fs::exists(dir / "solo.vcu"));
}

TEST_F(MixRunTest, EachRunDealsOnlyWhatItCollected) {
    AddMixedSession();
    Choose();
    Run();
    Run();
    EXPECT_EQ(trayPositions.Count(), 4u) << "the pool is emptied before collecting";

    TempDir other; // a second session whose tray holds a position of its own
    other.AddUnit({.Name = "z.vct", .X = 555, .Y = 666, .Location = 0});
    unitFiles.ChooseSessionDirectory(other.Path().string());
    Run();
    EXPECT_EQ(trayPositions.Items(), std::vector<std::string>{"555|666"});
    const TUnitRecord z = ReadRecord(other / "z.vct");
    EXPECT_EQ((Position{z.X(), z.Y()}), (Position{555, 666}));
    EXPECT_EQ(notices.size(), 3u);
}

TEST_F(MixRunTest, ShuffleReachesEveryDeal) {
    Add({.Name = "p.vct", .X = 1, .Location = 0, .WithUndo = false});
    Add({.Name = "q.vct", .X = 2, .Location = 0, .WithUndo = false});
    Add({.Name = "r.vct", .X = 3, .Location = 0, .WithUndo = false});
    Choose();
    std::map<std::vector<std::int32_t>, int> deals;
    for (int run = 0; run < 300; ++run) {
        Run();
        std::vector<std::int32_t> deal;
        for (const char* name : {"p.vct", "q.vct", "r.vct"}) {
            deal.push_back(ReadRecord(dir / name).X());
        }
        ++deals[deal];
    }
    EXPECT_EQ(deals.size(), 6u) << "all six deals of three units";
    for (const auto& [deal, count] : deals) {
        EXPECT_GT(count, 20) << "a deal far rarer than one in six";
    }
}

// `count` times `part`.
std::string Repeated(const std::string& part, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += part;
    }
    return text;
}

// Names outside any code page, as a player's folders hold them: accents, Greek, CJK, emoji, and
// the longest name the folder's file system holds.
std::vector<std::string> UnicodeUnitNames(const fs::path& folder) {
    return {
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA \xCE\xA9mega.vct",
        "\xCE\x9C\xCE\xAC\xCF\x87\xCE\xB7 \xCF\x83\xCF\x84\xCE\xBF "
        "\xCE\xB4\xCE\xAC\xCF\x83\xCE\xBF\xCF\x82.vct",
        "\xE6\x88\xA6\xE9\x97\x98\xE3\x82\xBB\xE3\x83\x83\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xB3.vct",
        "\xF0\x9F\x8E\xB2 dice \xF0\x9F\x8E\xAF.VCT",
        "\xC3\x89"
        "CLAIR.vct",
        LongestCjkUnitName(folder)};
}

// A session deep in folders of such names: every unit is listed, dealt, its undo history
// deleted, and the words name the session and its units exactly as the folder does.
TEST_F(MixRunTest, NamesOutsideAnyCodePageAreListedDealtAndNamed) {
    // A folder of 80 CJK characters: 240 bytes on POSIX, well inside MAX_PATH on Windows.
    const std::string last = Repeated("\xE9\x97\x98", 80);
    const fs::path folder = dir /
                            "\xC5\x81\xC3\xB3"
                            "d\xC5\xBA \xCE\xA9mega" /
                            Utf8Path("\xE6\x88\xA6\xE9\x97\x98") / Utf8Path(last);
    fs::create_directories(folder);
    const std::vector<std::string> tray = UnicodeUnitNames(folder);
    const std::string off = "\xCE\xA9"
                            "ff.vct";
    std::map<std::string, Bytes> written;
    std::uint32_t salt = 0;
    for (const std::string& name : tray) {
        written[name] = RecordBytes(MakeRecord(
            {.X = static_cast<std::int32_t>(salt), .Y = 5, .Hint = "Sh|ort", .Location = 0},
            ++salt));
    }
    written[off] = RecordBytes(MakeRecord({.Hint = "Off|board", .Location = 1}, ++salt));
    for (const auto& [name, bytes] : written) {
        WriteBytes(folder / Utf8Path(name), bytes);
        WriteBytes(folder / Utf8Path(session::UndoFileName(name)), Bytes{'u'});
    }
    sessionDir = Utf8Name(folder);
    unitFiles.ChooseSessionDirectory(sessionDir);
    std::vector<std::string> listed = ListNames();
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected = tray;
    expected.push_back(off);
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(listed, expected);

    // A read-only unit among them is named exactly in the error, and nothing changes.
    const Snapshot start = TakeSnapshot(folder);
    MakeReadOnly(folder / Utf8Path(tray[2]));
    try {
        Run();
        ADD_FAILURE() << "the run went through";
    } catch (const platform::EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + tray[2]);
    }
    EXPECT_EQ(Difference(TakeSnapshot(folder), start), "");
    fs::permissions(folder / Utf8Path(tray[2]), fs::perms::owner_write, fs::perm_options::add);

    Run();
    EXPECT_EQ(notices, std::vector<std::string>{"Done shuffling Session " + last + "."});
    EXPECT_EQ(questions.back(),
              "Are you sure you want to mix up the Holding Tray for session " + sessionDir + "?");
    for (const std::string& name : tray) {
        const TUnitRecord now = ReadRecord(folder / Utf8Path(name));
        EXPECT_EQ(RecordBytes(now), DealtBytes(written[name], now.X(), now.Y(), "Sh|")) << name;
        EXPECT_FALSE(fs::exists(folder / Utf8Path(session::UndoFileName(name)))) << name;
    }
    EXPECT_EQ(ReadBytes(folder / Utf8Path(off)), written[off]);
    EXPECT_EQ(ReadBytes(folder / Utf8Path(session::UndoFileName(off))), Bytes{'u'});
}

TEST_F(MixRunTest, QuestionAndNoticeNameTheSession) {
    const struct {
        std::string sessionDir;
        std::string notice;
    } cases[] = {
        {"", "Done shuffling Session ."},
        {"Battle", "Done shuffling Session Battle."},
#ifdef _WIN32
        {"C:\\", "Done shuffling Session ."},
        {"C:\\Games\\Battle", "Done shuffling Session Battle."},
        {"C:\\...\\Battle", "Done shuffling Session Battle."},
        {"...\\Battle", "Done shuffling Session Battle."},
        {"C:LongName", "Done shuffling Session LongName."}, // a shortened drive-root folder
        {"C:", "Done shuffling Session ."},
#else
        {"/", "Done shuffling Session ."},
        {"/home/p/Battle", "Done shuffling Session Battle."},
        {".../Battle", "Done shuffling Session Battle."},
        {"/home/p/a:b", "Done shuffling Session a:b."}, // ':' is a plain character here
#endif
    };
    Choose();
    for (const auto& c : cases) {
        sessionDir = c.sessionDir;
        questions.clear();
        notices.clear();
        Run();
        EXPECT_EQ(questions, std::vector<std::string>{
                                 "Are you sure you want to mix up the Holding Tray for session " +
                                 c.sessionDir + "?"});
        EXPECT_EQ(notices, std::vector<std::string>{c.notice});
    }
}

TEST_F(MixRunTest, PositionTextRoundTrips) {
    for (const auto& [x, y] : {Position{INT32_MIN, INT32_MAX}, {-12, 340}, {0, -1}}) {
        const std::string text = mixing::PositionText(x, y);
        EXPECT_EQ(mixing::ParsePositionText(text), (Position{x, y})) << text;
    }
    EXPECT_EQ(mixing::PositionText(-12, 340), "-12|340");
    EXPECT_EQ(mixing::PositionText(INT32_MIN, INT32_MAX), "-2147483648|2147483647");
}

TEST_F(MixRunTest, MoreThan65536UnitsStopBeforeAnyFileIsRead) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < session::MaxUnitFiles + 1; ++i) {
        names.push_back("u" + std::to_string(i) + ".vct");
    }
    fs::current_path(dir.Path());
    RecordingHook hook;
    unitFiles = session::UnitFileList(names);
    EXPECT_THROW(Run(), platform::ERangeError);
    EXPECT_TRUE(hook.Touching().empty());

    // 65536 names fit: the run goes on to read the first (missing) file.
    names.pop_back();
    unitFiles = session::UnitFileList(names);
    try {
        Run();
        ADD_FAILURE() << "the missing files were read";
    } catch (const platform::EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file u0.vct");
    }
}

// Every way a run can stop leaves every file of the session as it was.
// A session of sixty units, a third of them on the tray: enough for two faults to lie far apart
// in the list and in the deal's order, and for the deal to have written several units before
// the one it stops at.
class ManyUnitsTest : public MixRunTest {
protected:
    static constexpr int Units = 60;
    static std::string Name(int i) {
        std::string digits = std::to_string(i);
        return "u" + std::string(4 - digits.size(), '0') + digits + ".vct";
    }
    void SetUp() override {
        MixRunTest::SetUp();
        for (int i = 0; i < Units; ++i) {
            Add({.Name = Name(i), .X = i, .Y = -i, .Location = i % 3 == 0 ? 0 : 1});
        }
    }
};

TEST_F(ManyUnitsTest, PoolKeepsTheListsOrder) {
    Choose();
    Run();
    std::vector<std::string> expected;
    for (int i = 0; i < Units; i += 3) {
        expected.push_back(mixing::PositionText(i, -i));
    }
    EXPECT_EQ(trayPositions.Items(), expected);
    ASSERT_EQ(notices.size(), 1u);
}

// An off-tray unit that another program puts on the tray after it was collected leaves the pool
// with no entry for it: the deal, which reads each off-tray unit again at its turn, stops there
// with a list error before that unit is written, and whatever it wrote before is put back.
TEST_F(ManyUnitsTest, UnitTurningTrayAfterCollectingStopsTheDealThereAndAllIsPutBack) {
    const struct {
        const char* what;
        std::size_t read;                // just before this read of the run
        std::vector<std::string> turned; // these units; none: the unit about to be read
        std::size_t writesBefore;        // at least this many writes of the deal before
    } cases[] = {
        {"two units far apart, once collected", Units + 1, {Name(1), Name(50)}, 0},
        {"the first unit the deal reads again", Units + 1, {}, 0},
        {"a unit long after the deal began writing", Units + 25, {}, 5},
    };
    Choose();
    const Snapshot was = TakeSnapshot(dir.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Snapshot expected = was;
        std::set<std::string> turned(c.turned.begin(), c.turned.end());
        std::size_t writesBefore = 0;
        RecordingHook hook;
        hook.At(FileOp::Read, c.read, [&](const std::string& name) {
            writesBefore = hook.Count(FileOp::Write);
            if (turned.empty()) {
                turned.insert(name);
            }
            for (const std::string& unit : turned) {
                Bytes changed = was.at(unit);
                changed[TUnitRecord::LocationCodeOffset] = 0;
                WriteBytes(dir / unit, changed);
                expected[unit] = changed;
            }
        });
        try {
            Run();
            ADD_FAILURE() << "the run went through";
        } catch (const platform::EListError& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds");
        }
        // The deal stopped at the first turned unit of its order, having read again each
        // off-tray unit before it.
        std::size_t reads = Units;
        for (std::size_t i = 0; i < unitFiles.Count(); ++i) {
            const std::string& name = unitFiles.Get(i);
            if (!was.contains(name) || session::IsTrayUnit(ReadRecordOf(was.at(name)))) {
                continue;
            }
            ++reads;
            if (turned.contains(name)) {
                break;
            }
        }
        EXPECT_EQ(hook.Count(FileOp::Read), reads) << "the run stopped at the unit";
        EXPECT_GE(writesBefore, c.writesBefore);
        EXPECT_EQ(hook.Count(FileOp::Delete), 0u);
        EXPECT_TRUE(notices.empty());
        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), expected), "");
        for (const std::string& unit : turned) {
            WriteBytes(dir / unit, was.at(unit));
        }
    }
}

TEST_F(ManyUnitsTest, HardLinkedNamesOfOneOffTrayUnitAreEachReadAndLeftAlone) {
    // Forty more names of one off-tray unit file: each is opened, held and let go on its own.
    const fs::path target = dir / Name(1);
    for (int i = 0; i < 40; ++i) {
        std::error_code failed;
        fs::create_hard_link(target, dir / ("zz_link" + std::to_string(i) + ".vct"), failed);
        if (failed) {
            GTEST_SKIP() << "this file system makes no hard links: " << failed.message();
        }
    }
    const Snapshot was = TakeSnapshot(dir.Path());
    std::multiset<Position> trayBefore;
    for (int i = 0; i < Units; i += 3) {
        trayBefore.insert({i, -i});
    }
    Choose();
    ASSERT_EQ(unitFiles.Count(), static_cast<std::size_t>(Units) + 40);
    Run();
    ASSERT_EQ(notices.size(), 1u);
    const Snapshot now = TakeSnapshot(dir.Path());
    std::multiset<Position> trayAfter;
    for (const auto& [name, bytes] : was) {
        if (!name.ends_with(".vct")) {
            continue;
        }
        TUnitRecord unit;
        std::copy(now.at(name).begin(), now.at(name).end(), unit.Bytes.begin());
        if (session::IsTrayUnit(unit)) {
            trayAfter.insert({unit.X(), unit.Y()});
        } else {
            EXPECT_EQ(now.at(name), bytes) << name << " is off the tray and stays as it was";
        }
    }
    EXPECT_EQ(trayAfter, trayBefore);
}

TEST_F(ManyUnitsTest, WriteRefusedAmongManyPutsBackEveryUnitWritten) {
    Choose();
    const Snapshot was = TakeSnapshot(dir.Path());
    // After collecting, two tray units, far apart in the list, become read-only: the deal is
    // refused at the first of them in its order.
    int pulses = 0;
    pulse = [&] {
        if (++pulses == Units) {
            MakeReadOnly(dir / Name(27));
            MakeReadOnly(dir / Name(57));
        }
    };
    std::string message;
    try {
        Run();
    } catch (const platform::EFCreateError& e) {
        message = e.Message();
    }
    std::string first;
    for (std::size_t i = 0; i < unitFiles.Count() && first.empty(); ++i) {
        if (unitFiles.Get(i) == Name(27) || unitFiles.Get(i) == Name(57)) {
            first = unitFiles.Get(i);
        }
    }
    EXPECT_EQ(message, "Cannot create file " + first);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), was), "");
}

TEST_F(ManyUnitsTest, FirstBadFileInTheListsOrderStopsTheRun) {
    // Two files that are not one record, far apart: the one first in the list is reported,
    // and nothing is written.
    WriteBytes(dir / Name(36), Bytes(10, 0x22));
    WriteBytes(dir / Name(52), Bytes(20, 0x22));
    const Snapshot was = TakeSnapshot(dir.Path());
    Choose();
    try {
        Run();
        ADD_FAILURE() << "the run went through";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(),
                  "Unit file " + Name(36) + " is 10 bytes long, not one unit record of 1564 bytes");
    }
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), was), "");
}

class MixRunFailureTest : public MixRunTest {
protected:
    void SetUp() override {
        MixRunTest::SetUp();
        AddMixedSession();
        before = TakeSnapshot(dir.Path());
        Choose();
    }

    // Runs, expects an error of type E with `message` (followed by *name when given) and no
    // notice.
    template <class E>
    void RunExpectingError(const std::string& message, const std::string* name = nullptr) {
        try {
            Run();
            ADD_FAILURE() << "the run went through";
        } catch (const E& e) {
            EXPECT_EQ(e.Message(), message + (name != nullptr ? *name : ""));
        }
        if (name != nullptr) {
            EXPECT_FALSE(name->empty()) << "the failure was injected";
        }
        EXPECT_TRUE(notices.empty());
    }

    // The folder as `snapshot` has it, and nothing else.
    void Restore(const Snapshot& snapshot) {
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            fs::remove_all(entry.path());
        }
        for (const auto& [name, bytes] : snapshot) {
            WriteBytes(dir / name, bytes);
        }
    }

    Snapshot before;
    std::string failedName;
};

// What a failure injected into a run of the mixed session works with: the session's folder and
// list, the run's calls as they are recorded, another program's hold on a unit, the unit the
// failure fell on, and the session as the run must leave it.
struct InjectedFailure {
    const fs::path dir;
    const session::UnitFileList& unitFiles;
    RecordingHook& hook;
    HeldByOther& holder;
    std::string& failedName;
    Snapshot& expected; // as before the run, but for what the failure itself changed
    const std::vector<std::string> listBefore;
};

// A failure injected before the run, or while it collects or deals: the run stops with the
// error of that failure (its words followed by the unit it fell on, where the run's order
// chooses it), tells nothing, deletes no undo history, and leaves every file as it was but for
// what the failure itself changed.
struct InjectedFailureCase {
    const char* name;
    std::function<void(InjectedFailure&)> inject;
    const std::type_info* error;
    std::string message;
    bool followedByName = false;                            // by the unit the failure fell on
    std::function<void(const InjectedFailure&)> check = {}; // what else this failure shows
};

void PrintTo(const InjectedFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class InjectedFailureTest : public MixRunFailureTest,
                            public ::testing::WithParamInterface<InjectedFailureCase> {};

TEST_P(InjectedFailureTest, StopsTheRunAndLeavesTheSessionAsItWas) {
    const InjectedFailureCase& c = GetParam();
    RecordingHook hook;
    HeldByOther holder;
    Snapshot expected = before;
    InjectedFailure failure{dir.Path(), unitFiles, hook, holder, failedName, expected, ListNames()};
    c.inject(failure);
    try {
        Run();
        ADD_FAILURE() << "the run went through";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(typeid(e), *c.error) << e.Message();
        EXPECT_EQ(e.Message(), c.message + (c.followedByName ? failedName : ""));
    }
    if (c.followedByName) {
        EXPECT_FALSE(failedName.empty()) << "the failure was injected";
    }
    holder.Release();
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(hook.Count(FileOp::Delete), 0u) << "no undo history goes before all are saved";
    if (c.check) {
        c.check(failure);
    }
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), expected), "");
}

INSTANTIATE_TEST_SUITE_P(
    MixedSession, InjectedFailureTest,
    ::testing::Values(
        InjectedFailureCase{
            "ReadOnlyTrayUnitStopsTheDealWhereItIsMetAndAllIsPutBack",
            [](InjectedFailure& f) { MakeReadOnly(f.dir / "c.VCT"); },
            &typeid(platform::EFCreateError), "Cannot create file c.VCT", false,
            // The deal wrote every tray unit it met before c.VCT, in the shuffled order.
            [](const InjectedFailure& f) {
                std::size_t trayBefore = 0;
                for (std::size_t i = 0; i < f.unitFiles.Count() && f.unitFiles.Get(i) != "c.VCT";
                     ++i) {
                    trayBefore += f.unitFiles.Get(i).starts_with("off") ? 0 : 1;
                }
                std::size_t writtenBefore = 0;
                for (const auto& [op, name] : f.hook.ops) {
                    if (op == FileOp::Open && name == "c.VCT") {
                        break;
                    }
                    writtenBefore += op == FileOp::Write ? 1 : 0;
                }
                EXPECT_EQ(writtenBefore, trayBefore);
            }},
        InjectedFailureCase{"SaveRefusedAfterOthersSucceededPutsThemBack",
                            // The third unit file the deal writes is refused, as a full disk
                            // would refuse it.
                            [](InjectedFailure& f) {
                                f.hook.Fail(FileOp::Write, 3);
                                f.hook.At(FileOp::Write, 3,
                                          [&f](const std::string& name) { f.failedName = name; });
                            },
                            &typeid(platform::EFCreateError), "Cannot create file ", true},
        InjectedFailureCase{"UnitLockedWhileCollectingStopsBeforeAnythingChanges",
                            [](InjectedFailure& f) { f.holder.Take(f.dir / "d.vct"); },
                            &typeid(platform::EFOpenError), "Cannot open file d.vct", false,
                            [](const InjectedFailure& f) {
                                std::vector<std::string> names;
                                for (std::size_t i = 0; i < f.unitFiles.Count(); ++i) {
                                    names.push_back(f.unitFiles.Get(i));
                                }
                                EXPECT_EQ(names, f.listBefore)
                                    << "the list keeps its earlier order";
                            }},
        InjectedFailureCase{
            "UnitLockedWhileDealingPutsBackWhatWasSaved",
            // After two saves, the next unit file the deal opens is taken by another program.
            [](InjectedFailure& f) {
                f.hook.At(FileOp::Write, 2, [&f](const std::string&) {
                    f.hook.At(FileOp::Open, f.hook.Count(FileOp::Open) + 1,
                              [&f](const std::string& name) {
                                  f.holder.Take(f.dir / name);
                                  f.failedName = name;
                              });
                });
            },
            &typeid(platform::EFOpenError), "Cannot open file ", true},
        InjectedFailureCase{
            "TrayUnitLeavingTheTrayBetweenThePassesStopsTheRun",
            // After collecting, another program takes a.vct off the tray.
            [](InjectedFailure& f) {
                Bytes changed = f.expected.at("a.vct");
                changed[TUnitRecord::LocationCodeOffset] = 1;
                f.expected["a.vct"] = changed;
                f.hook.At(FileOp::Open, 1, [&f, changed](const std::string&) {
                    WriteBytes(f.dir / "a.vct", changed);
                });
            },
            &typeid(platform::EInOutError),
            "Unit file a.vct was changed by another program while the run was under way"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two units a run cannot deal, made so before it or once it has collected every unit: the run
// stops at the one its own order meets first (collect reads every unit, then the deal writes the
// tray ones in the shuffled order), in that unit's words, and every file is as it was. Over a few
// seeds each order that can occur does.
struct FirstMetCase {
    const char* name;
    bool eightUnits; // u1.vct to u8.vct, u2.vct read-only from the start; else the mixed session
    std::uint32_t seeds; // at most this many tried
    // Each unit with the words of a run that meets it first.
    std::array<std::pair<std::string, std::string>, 2> units;
    bool firstMetWhileCollecting; // the first stops the run before the deal writes anything
    // What is done to the session before the run, once it has collected every unit, and after.
    std::function<void(const fs::path&, HeldByOther&)> atStart, collected;
    std::function<void(const fs::path&, const Snapshot&)> afterwards;
    const char* gone = nullptr; // a unit the failure removes: the run does not bring it back
};

void PrintTo(const FirstMetCase& c, std::ostream* out) {
    *out << c.name;
}

class FirstMetTest : public MixRunTest, public ::testing::WithParamInterface<FirstMetCase> {};

TEST_P(FirstMetTest, RunStopsAtTheUnitItsOwnOrderMeetsFirst) {
    const FirstMetCase& c = GetParam();
    if (c.eightUnits) {
        for (int i = 1; i <= 8; ++i) {
            Add({.Name = "u" + std::to_string(i) + ".vct",
                 .X = i,
                 .Y = -i,
                 .Location = i % 4 == 1 ? 1 : 0});
        }
        MakeReadOnly(dir / "u2.vct");
    } else {
        AddMixedSession();
    }
    const Snapshot before = TakeSnapshot(dir.Path());
    Snapshot expected = before;
    if (c.gone != nullptr) {
        expected.erase(c.gone);
    }
    std::set<std::string> named;
    for (std::uint32_t seed = 1; seed <= c.seeds && named.size() < 2; ++seed) {
        random.Seed(seed);
        unitFiles = session::UnitFileList();
        Choose();
        HeldByOther holder;
        if (c.atStart) {
            c.atStart(dir.Path(), holder);
        }
        const std::size_t units = unitFiles.Count();
        std::size_t pulses = 0;
        pulse = [&] {
            if (++pulses == units && c.collected) {
                c.collected(dir.Path(), holder);
            }
        };
        std::string message;
        RecordingHook hook;
        try {
            Run();
            ADD_FAILURE() << "the run went through";
        } catch (const platform::Exception& e) {
            message = e.Message();
        }
        holder.Release();
        const std::vector<std::string> order = ListNames();
        const auto first = std::find(order.begin(), order.end(), c.units[0].first);
        const auto second = std::find(order.begin(), order.end(), c.units[1].first);
        const bool firstMet = c.firstMetWhileCollecting || first < second;
        EXPECT_EQ(message, firstMet ? c.units[0].second : c.units[1].second) << "seed " << seed;
        if (c.firstMetWhileCollecting) {
            EXPECT_EQ(hook.Count(FileOp::Write), 0u) << "stopped while collecting";
        }
        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), expected), "") << "seed " << seed;
        named.insert(message);
        if (c.afterwards) {
            c.afterwards(dir.Path(), before);
        }
    }
    EXPECT_EQ(named.size(), c.firstMetWhileCollecting ? 1u : 2u) << "both orders were tried";
    EXPECT_TRUE(notices.empty());
}

INSTANTIATE_TEST_SUITE_P(
    TwoBadUnits, FirstMetTest,
    ::testing::Values(
        // After collecting, a tray unit becomes read-only and an off-tray unit goes.
        FirstMetCase{
            "OfTwoBadUnitsTheOneTheDealMeetsFirstIsNamed",
            false,
            64,
            {{{"c.VCT", "Cannot create file c.VCT"}, {"off2.vct", "Cannot open file off2.vct"}}},
            false,
            {},
            [](const fs::path& dir, HeldByOther&) {
                MakeReadOnly(dir / "c.VCT");
                fs::remove(dir / "off2.vct");
            },
            [](const fs::path& dir, const Snapshot& before) {
                fs::permissions(dir / "c.VCT", fs::perms::owner_write, fs::perm_options::add);
                WriteBytes(dir / "off2.vct", before.at("off2.vct"));
            },
            "off2.vct"},
        // A read-only tray unit and a unit another program holds from the start: collect meets
        // the held one first.
        FirstMetCase{
            "ReadOnlyAndHeldUnitsWithOneHeldFromTheStart",
            true,
            8,
            {{{"u6.vct", "Cannot open file u6.vct"}, {"u2.vct", "Cannot create file u2.vct"}}},
            true,
            [](const fs::path& dir, HeldByOther& holder) { holder.Take(dir / "u6.vct"); },
            {},
            {}},
        // ... and one taken by the other program once every unit was collected.
        FirstMetCase{
            "ReadOnlyAndHeldUnitsWithOneTakenAfterCollecting",
            true,
            64,
            {{{"u6.vct", "Cannot open file u6.vct"}, {"u2.vct", "Cannot create file u2.vct"}}},
            false,
            {},
            [](const fs::path& dir, HeldByOther& holder) { holder.Take(dir / "u6.vct"); },
            {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MixRunFailureTest, TwoNamesOfOneTrayFileAreRefusedBeforeAnythingIsWritten) {
    // A second and a third name of the tray unit B.vct, one of them before it in the list.
    for (const char* name : {"zz.vct", "A0.vct"}) {
        std::error_code failed;
        fs::create_hard_link(dir / "B.vct", dir / name, failed);
        if (failed) {
            GTEST_SKIP() << "this file system makes no hard links: " << failed.message();
        }
    }
    before = TakeSnapshot(dir.Path());
    unitFiles = session::UnitFileList();
    Choose();
    const std::vector<std::string> order = ListNames();
    RecordingHook hook;
    RunExpectingError<platform::EInOutError>(
        "Unit files A0.vct and B.vct are one file under two names, which a run would deal twice; "
        "remove one of the names or give it a copy of its own");
    EXPECT_EQ(hook.Count(FileOp::Read), 8u) << "every unit was collected";
    for (const FileOp write : {FileOp::Open, FileOp::Write, FileOp::Delete, FileOp::JournalWrite}) {
        EXPECT_EQ(hook.Count(write), 0u) << "nothing is written";
    }
    EXPECT_EQ(ListNames(), order) << "the list keeps its order";
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
}

// A tray unit whose file has a second name the unit list does not show (outside the folder, as
// `cp -al` or a backup by hard links leaves one, or in it under a name that is no unit's) would
// be dealt under that name too: it is refused as two names on the tray are, where the deal meets
// it and before it is written, naming it; what was dealt before it is put back. The session and
// the file under its other name are as they were.
TEST_F(MixRunFailureTest, TrayUnitWithASecondNameElsewhereIsRefusedAndNothingChanges) {
    TempDir outside;
    const Snapshot session = before;
    const struct {
        const char* what;
        std::vector<std::string> named; // the tray units given a second name
        bool inFolder;                  // as NAME.bak beside it, else under its name outside
    } cases[] = {
        {"one tray unit, its second name outside", {"B.vct"}, false},
        {"every tray unit, outside: the first the deal meets",
         {"a.vct", "B.vct", "c.VCT", "d.vct"},
         false},
        {"one tray unit, its second name in the folder, no unit's", {"c.VCT"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restore(session);
        fs::remove_all(outside.Path());
        fs::create_directory(outside.Path());
        for (const std::string& name : c.named) {
            if (!MakeSecondName(dir / name, c.inFolder ? dir / (name + ".bak") : outside / name)) {
                GTEST_SKIP() << "this file system makes no hard links";
            }
        }
        const Snapshot was = TakeSnapshot(dir.Path());
        const Snapshot outsideWas = TakeSnapshot(outside.Path());
        unitFiles = session::UnitFileList();
        Choose();
        notices.clear();
        RecordingHook hook;
        std::string message;
        try {
            Run();
            ADD_FAILURE() << "the run went through";
        } catch (const platform::EInOutError& e) {
            message = e.Message();
        }
        std::string refused; // the first of them the deal held
        std::vector<std::string> written;
        for (const auto& [op, name] : hook.ops) {
            if (op == FileOp::Open && refused.empty() &&
                std::find(c.named.begin(), c.named.end(), name) != c.named.end()) {
                refused = name;
            }
            if (op == FileOp::Write) {
                written.push_back(name);
            }
        }
        EXPECT_EQ(message, "Unit file " + refused +
                               " is one file under more than one name, which a run would deal "
                               "under each of them; remove the other names or give it a copy of "
                               "its own");
        EXPECT_TRUE(notices.empty());
        for (const std::string& name : c.named) {
            EXPECT_EQ(std::count(written.begin(), written.end(), name), 0) << name << " written";
        }
        if (c.named.size() == 4) {
            EXPECT_TRUE(written.empty()) << "the first unit the deal meets is refused";
        }
        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), was), "");
        EXPECT_EQ(Difference(TakeSnapshot(outside.Path()), outsideWas), "");
    }
}

// An off-tray unit is never written: its second names, inside or outside, stop nothing, and the
// file under each stays as it was.
TEST_F(MixRunFailureTest, OffTrayUnitWithASecondNameOutsideIsLeftAloneAndTheRunGoesThrough) {
    TempDir outside;
    if (!MakeSecondName(dir / "off1.vct", outside / "off1.vct") ||
        !MakeSecondName(dir / "off2.vct", dir / "off2.bak")) {
        GTEST_SKIP() << "this file system makes no hard links";
    }
    const Snapshot outsideWas = TakeSnapshot(outside.Path());
    Run();
    EXPECT_EQ(notices, std::vector<std::string>{"Done shuffling Session Battle."});
    EXPECT_EQ(ReadBytes(dir / "off1.vct"), before.at("off1.vct"));
    EXPECT_EQ(ReadBytes(dir / "off2.bak"), before.at("off2.vct"));
    EXPECT_EQ(Difference(TakeSnapshot(outside.Path()), outsideWas), "");
    EXPECT_EQ(ReadRecord(dir / "B.vct").Bytes[1551], 0) << "the tray was dealt";
}

// A unit the deal wrote that is given a second name before the put-back reaches it (a backup by
// hard links running meanwhile) is not put back through it: left as it is and named, the
// others put back.
TEST_F(MixRunFailureTest, UnitGivenASecondNameBeforeThePutBackIsLeftAndNamed) {
    TempDir outside;
    RecordingHook hook;
    std::string linkedName;
    bool linked = false;
    Bytes dealt;
    // The third write fails; before it, the first unit dealt gets a name outside.
    hook.Fail(FileOp::Write, 3);
    hook.At(FileOp::Write, 3, [&](const std::string& name) {
        failedName = name;
        for (const auto& [op, written] : hook.ops) {
            if (op == FileOp::Write) {
                linkedName = written;
                break;
            }
        }
        dealt = ReadBytes(dir / linkedName);
        linked = MakeSecondName(dir / linkedName, outside / "backup.vct");
    });
    std::string message;
    try {
        Run();
    } catch (const platform::EInOutError& e) {
        message = e.Message();
    }
    if (!linked) {
        GTEST_SKIP() << "this file system makes no hard links";
    }
    EXPECT_EQ(message, "Cannot create file " + failedName + ". Every other unit of session " +
                           dir.Path().filename().string() +
                           " was put back as it was; this unit was changed by another program "
                           "meanwhile and was left as it is: " +
                           linkedName);
    EXPECT_NE(dealt, before.at(linkedName));
    Snapshot expected = before;
    expected[linkedName] = dealt;
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), expected), "");
    EXPECT_EQ(ReadBytes(outside / "backup.vct"), dealt) << "the other name's file is as it was";
}

TEST_F(MixRunFailureTest, TrayUnitsWithTheSameBytesInFilesOfTheirOwnAreDealt) {
    // A copy of the tray unit B.vct, byte for byte: two units, each dealt.
    WriteBytes(dir / "zz.vct", before.at("B.vct"));
    before = TakeSnapshot(dir.Path());
    unitFiles = session::UnitFileList();
    Choose();
    Run();
    EXPECT_EQ(notices, std::vector<std::string>{"Done shuffling Session Battle."});
    EXPECT_EQ(trayPositions.Count(), 5u);
    for (const char* name : {"B.vct", "zz.vct"}) {
        EXPECT_EQ(ReadRecord(dir / name).Bytes[1551], 0) << name << " was dealt";
    }
}

TEST_F(MixRunFailureTest, ReadOnlyOffTrayUnitDoesNotStopTheRun) {
    fs::permissions(dir / "off1.vct", fs::perms::owner_read);
    Run();
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(ReadBytes(dir / "off1.vct"), before.at("off1.vct"));
}

TEST_F(MixRunFailureTest, WriteCutShortIsPutBack) {
#ifdef _WIN32
    GTEST_SKIP() << "a file held without sharing cannot be written by the test meanwhile";
#endif
    RecordingHook hook;
    // The second write reaches only the first bytes of its file and fails, as a write cut short
    // by a failing disk does.
    hook.At(FileOp::Write, 2, [&](const std::string& name) {
        // The bytes the deal is writing, from its journal: the first half of them arrive.
        const journal::TParsedJournal journal =
            journal::ParseJournal(ReadBytes(dir / journal::Journal));
        ASSERT_EQ(journal.State, journal::TJournalState::Uncommitted);
        const auto entry = std::find_if(journal.Entries.begin(), journal.Entries.end(),
                                        [&](const auto& e) { return e.Name == name; });
        ASSERT_NE(entry, journal.Entries.end());
        Bytes file = ReadBytes(dir / name);
        for (std::size_t i = 0; i < entry->Bytes.size() / 2; ++i) {
            file[entry->Bytes[i].Offset] = entry->Bytes[i].After;
        }
        WriteBytes(dir / name, file);
        failedName = name;
    });
    hook.Fail(FileOp::Write, 2);
    RunExpectingError<platform::EFCreateError>("Cannot create file ", &failedName);
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
}

TEST_F(MixRunFailureTest, PutBackThatFailsSaysSoAndTheNextOpeningFinishesIt) {
    {
        RecordingHook hook;
        // From the third write on, every write fails: the put-back's too.
        hook.Fail(FileOp::Write, 3, SIZE_MAX);
        hook.At(FileOp::Write, 3, [&](const std::string& name) { failedName = name; });
        std::string message;
        try {
            Run();
        } catch (const platform::EInOutError& e) {
            message = e.Message();
        }
        // The put-back's own failure is the first unit it writes: the first one dealt.
        EXPECT_TRUE(message.starts_with("Cannot create file " + failedName + ". Session " +
                                        dir.Path().filename().string() +
                                        " could not be put back yet (Cannot create file "))
            << message;
        EXPECT_TRUE(message.ends_with("). Nothing is lost: its record of the run was kept. Close "
                                      "the program that uses its files or free the disk, then "
                                      "open the folder again or press MIX 'EM UP"))
            << message;
    }
    EXPECT_FALSE(failedName.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(fs::exists(dir / journal::Journal)) << "the journal stays";
    EXPECT_EQ(testing_support::RecoveredNotice(dir.Path().string()),
              "An interrupted mix of session " + dir.Path().filename().string() +
                  " was undone: every unit is back where it was.");
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
}

// The deal stops at its fourth unit; then a look at a unit, or a read of one, fails while what was
// dealt is put back, once or from then on. A unit is named as changed by another program only
// on bytes that were read and differ: one that could not be looked at or read stops the
// put-back with the record kept, and the next opening puts back the rest.
TEST_F(MixRunFailureTest, PutBackThatCannotLookAtOrReadAUnitBlamesNobodyAndKeepsTheRecord) {
    const std::string session = dir.Path().filename().string();
    for (const FileOp op : {FileOp::Stat, FileOp::HeldRead}) {
        for (std::size_t k = 1; k <= 3; ++k) {
            for (const bool lasting : {false, true}) {
                SCOPED_TRACE("operation " + std::to_string(static_cast<int>(op)) + ", the " +
                             std::to_string(k) + "th of the put-back" +
                             (lasting ? " and all after it" : ""));
                Restore(before);
                unitFiles = session::UnitFileList();
                Choose();
                std::string message;
                {
                    RecordingHook hook;
                    std::size_t start = 0;
                    hook.At(FileOp::Write, 4, [&](const std::string&) {
                        start = hook.Count(op);
                        hook.Fail(op, start + k, lasting ? SIZE_MAX : start + k);
                    });
                    hook.Fail(FileOp::Write, 4);
                    try {
                        Run();
                        ADD_FAILURE() << "the run went through";
                    } catch (const platform::Exception& e) {
                        message = e.Message();
                    }
                }
                EXPECT_EQ(message.find("changed by another program"), std::string::npos) << message;
                if (message.find("could not be put back yet") != std::string::npos) {
                    EXPECT_NE(message.find(IoErrorText()), std::string::npos) << message;
                    EXPECT_TRUE(fs::exists(dir / journal::Journal))
                        << "the record stays for the next opening";
                    EXPECT_EQ(testing_support::RecoveredNotice(dir.Path().string()),
                              "An interrupted mix of session " + session +
                                  " was undone: every unit is back where it was.");
                } else {
                    EXPECT_EQ(testing_support::RecoveredNotice(dir.Path().string()), "")
                        << "put back whole: " << message;
                }
                EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
            }
        }
    }
}

// The commit's sync fails after every unit was dealt and synced. The put-back first takes the
// commit mark away, so that no record saying "finished" outlives units that are back; where
// that cannot be done the units stay dealt, as the record may say. Each error says what was
// done, and the next opening finishes or undoes what is left, as the error says.
TEST_F(MixRunFailureTest, FailedCommitIsPutBackOnlyWhereTheRecordAgrees) {
    const std::string session = dir.Path().filename().string();
    const std::string syncFailed = "Cannot save the record of the run (.traymixer-journal) of "
                                   "session " +
                                   session + " safely to disk: " + IoErrorText();
    const std::string leftMixed =
        syncFailed + ". Session " + session +
        " was left mixed, since its record of the run says the run was finished and could not "
        "be changed (" +
        IoErrorText() +
        "); the undo histories go when the folder is next opened or MIX 'EM UP is pressed";
    const std::string finished = "An interrupted mix of session " + session +
                                 " was finished: the undo histories of its mixed units were "
                                 "deleted.";
    enum class Left { AsBefore, Dealt };
    const struct {
        const char* what;
        bool truncateFails; // the commit mark cannot be taken away
        bool removeFails;   // nor the journal removed or emptied
        std::string error;
        Left left;
        std::string recovered;
        std::size_t lastSyncFailing = 2; // the commit's; later ones are the put-back's
    } cases[] = {
        {"only the sync fails", false, false, syncFailed, Left::AsBefore, ""},
        {"the journal cannot be removed either", false, true,
         syncFailed + ". Every unit of session " + session +
             " was put back as it was. Its record of the run (.traymixer-journal) could not be "
             "removed (" +
             IoErrorText() + "); it goes when the folder is next opened or MIX 'EM UP is pressed",
         Left::AsBefore,
         "An interrupted mix of session " + session +
             " was undone: every unit is back where it "
             "was."},
        {"the commit mark cannot be taken away", true, true, leftMixed, Left::Dealt, finished},
        {"the mark is taken away, but not durably: it is written again", false, false, leftMixed,
         Left::Dealt, finished, 3},
        {"nor can the mark written again be made durable", false, false,
         syncFailed + ". Session " + session +
             " was left mixed, since its record of the run could not be changed safely (" +
             IoErrorText() +
             "); when the folder is next opened or MIX 'EM UP is pressed, the run is finished "
             "or undone as the record on the disk says",
         Left::Dealt,
         "An interrupted mix of session " + session +
             " was finished: the undo histories of its mixed units were deleted.",
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            fs::remove_all(entry.path());
        }
        for (const auto& [name, bytes] : before) {
            WriteBytes(dir / name, bytes);
        }
        notices.clear();
        Bytes dealt; // a.vct as the deal left it
        {
            RecordingHook hook;
            // The first makes the entries durable.
            hook.Fail(FileOp::JournalSync, 2, c.lastSyncFailing);
            hook.At(FileOp::JournalSync, 2,
                    [&](const std::string&) { dealt = ReadBytes(dir / "a.vct"); });
            if (c.truncateFails) {
                hook.Fail(FileOp::JournalWrite, 3, SIZE_MAX); // the entries, the mark, then these
            }
            if (c.removeFails) {
                hook.Fail(FileOp::JournalRemove, 1, SIZE_MAX);
                hook.Fail(FileOp::JournalWrite, 4, SIZE_MAX);
            }
            RunExpectingError<platform::EInOutError>(c.error);
        }
        EXPECT_NE(dealt, before.at("a.vct"));
        if (c.left == Left::AsBefore) {
            Snapshot now = TakeSnapshot(dir.Path());
            now.erase(journal::Journal);
            EXPECT_EQ(Difference(now, before), "");
        } else {
            EXPECT_EQ(ReadBytes(dir / "a.vct"), dealt);
            EXPECT_TRUE(fs::exists(dir / "a.vcu")) << "no undo history goes before the commit";
        }
        EXPECT_EQ(testing_support::RecoveredNotice(dir.Path().string()), c.recovered);
        EXPECT_FALSE(fs::exists(dir / journal::Journal));
        if (c.left == Left::AsBefore) {
            EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
        } else {
            EXPECT_EQ(ReadBytes(dir / "a.vct"), dealt);
            for (const char* undo : {"a.vcu", "B.vcu", "c.vcu"}) {
                EXPECT_FALSE(fs::exists(dir / undo)) << undo;
            }
            EXPECT_EQ(ReadBytes(dir / "off1.vcu"), before.at("off1.vcu"));
        }
    }
}

TEST_F(MixRunFailureTest, UnitChangedWhileThePutBackWaitsIsNamedWithTheOthersSaidPutBack) {
    RecordingHook hook;
    Bytes changed;
    std::string changedName;
    // The third write fails; just before the put-back looks at the first unit dealt, to hold it
    // and read it, another program changes a byte of the game's own in it.
    hook.Fail(FileOp::Write, 3);
    hook.At(FileOp::Write, 3, [&](const std::string& name) {
        failedName = name;
        hook.At(FileOp::Stat, hook.Count(FileOp::Stat) + 1, [&](const std::string& looked) {
            changedName = looked;
            changed = ReadBytes(dir / looked);
            changed[100] ^= 0xFF;
            WriteBytes(dir / looked, changed);
        });
    });
    std::string message;
    try {
        Run();
    } catch (const platform::EFCreateError&) {
        ADD_FAILURE() << "the change went unnoticed";
    } catch (const platform::EInOutError& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, "Cannot create file " + failedName + ". Every other unit of session " +
                           dir.Path().filename().string() +
                           " was put back as it was; this unit was changed by another program "
                           "meanwhile and was left as it is: " +
                           changedName);
    Snapshot expected = before;
    expected[changedName] = changed;
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), expected), "");
}

TEST_F(MixRunFailureTest, SecondRunOnTheSessionStopsBeforeItReadsAnything) {
    RecordingHook hook;
    std::string second;
    // While the first run deals, a second one is started on the same folder.
    hook.At(FileOp::Write, 2, [&](const std::string&) {
        session::UnitFileList otherList;
        otherList.ChooseSessionDirectory(dir.Path().string());
        platform::TStringList otherPool;
        const std::size_t readsBefore = hook.Count(FileOp::Read);
        try {
            mixing::MixHoldingTray({otherList, sessionDir, otherPool, random,
                                    [](const std::string&) { return true; },
                                    [](const std::string&) {}});
        } catch (const platform::EInOutError& e) {
            second = e.Message();
        }
        EXPECT_EQ(hook.Count(FileOp::Read), readsBefore) << "the second run read a unit";
    });
    Run();
    EXPECT_EQ(second, "Another run is working on the session in " + dir.Path().string() +
                          "; try again when it has finished");
    EXPECT_EQ(notices, std::vector<std::string>{"Done shuffling Session Battle."});
    EXPECT_FALSE(fs::exists(dir / journal::Journal));
}

TEST_F(MixRunFailureTest, FolderWhereTheJournalCannotBeMadeStopsBeforeAnyWrite) {
    RecordingHook hook;
    hook.Fail(FileOp::Lock, 1); // as a read-only folder refuses the journal
    RunExpectingError<platform::EInOutError>(
        "Session " + dir.Path().filename().string() +
        " cannot be mixed: TrayMixer could not make its record of the run (.traymixer-journal) "
        "in the folder " +
        dir.Path().string() + " (" + IoErrorText() + ")");
    // Without its journal the run may read, but stops at the first unit it would deal: the
    // list's first, a.vct.
    EXPECT_EQ(hook.Count(FileOp::Read), 1u);
    EXPECT_EQ(WritesOf(hook), 0u);
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
}

// Sessions in a folder where no journal can be made: one with nothing on the Holding Tray,
// whose run writes and deletes nothing, and ones with a unit on it, which a run would deal.
struct UnwritableCase {
    const char* what;
    std::vector<UnitSpec> units;
    bool wouldDeal;
};
const UnwritableCase UnwritableCases[] = {
    {"nothing on the tray",
     {{.Name = "a.vct", .X = 1, .Y = 2, .Hint = "HQ|Staff"}, {.Name = "b.vct", .Hint = "|"}},
     false},
    {"a tray unit last in the list",
     {{.Name = "a.vct", .X = 1, .Y = 2, .Hint = "HQ|Staff"},
      {.Name = "b.vct", .Hint = "|"},
      {.Name = "c.vct", .X = 5, .Y = 6, .Hint = "Tiger|Heavy", .Location = 0}},
     true},
    {"a lone tray unit",
     {{.Name = "a.vct", .X = 9, .Y = 9, .Hint = "Rifles", .Location = 3}},
     true},
};

// Runs `c` in a folder of its own, which `unwritable` makes so and `writable` gives back; the
// run is done or refused in today's words, and every file stays as it was.
void ExpectUnwritableCase(const UnwritableCase& c, const std::string& why,
                          const std::function<void(const fs::path&)>& unwritable,
                          const std::function<void(const fs::path&)>& writable) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    for (const UnitSpec& unit : c.units) {
        folder.AddUnit(unit);
    }
    const Snapshot before = TakeSnapshot(folder.Path());
    session::UnitFileList unitFiles;
    unitFiles.ChooseSessionDirectory(folder.Path().string());
    platform::TStringList trayPositions;
    mixing::TRandomSource random;
    random.Seed(20261231);
    std::vector<std::string> notices;
    std::string refusal;
    unwritable(folder.Path());
    try {
        mixing::MixHoldingTray({unitFiles, ExampleSessionDir, trayPositions, random,
                                [](const std::string&) { return true; },
                                [&](const std::string& text) { notices.push_back(text); }});
    } catch (const platform::EInOutError& e) {
        refusal = e.Message();
    }
    writable(folder.Path());
    if (c.wouldDeal) {
        EXPECT_TRUE(notices.empty());
        EXPECT_EQ(refusal, "Session " + folder.Path().filename().string() +
                               " cannot be mixed: TrayMixer could not make its record of the "
                               "run (.traymixer-journal) in the folder " +
                               folder.Path().string() + " (" + why + ")");
    } else {
        EXPECT_EQ(refusal, "");
        EXPECT_EQ(notices, std::vector<std::string>{"Done shuffling Session Battle."});
    }
    EXPECT_EQ(Difference(TakeSnapshot(folder.Path()), before), "");
}

TEST(UnwritableFolderTest, JournalRefusedByTheSystem) {
    for (const UnwritableCase& c : UnwritableCases) {
        std::optional<RecordingHook> hook;
        ExpectUnwritableCase(
            c, IoErrorText(),
            [&](const fs::path&) {
                hook.emplace();
                hook->Fail(FileOp::Lock, 1, SIZE_MAX);
            },
            [&](const fs::path&) {
                EXPECT_EQ(WritesOf(*hook), 0u);
                hook.reset();
            });
    }
}

// The journal is also the session's lock: where one that cannot be opened may be there, the
// session may be another run's, and even a run with nothing on the tray refuses.
TEST(UnwritableFolderTest, JournalThatMayBeThereRefusesEvenWithNothingOnTheTray) {
    const struct {
        const char* what;
        std::function<void(RecordingHook&)> meanwhile; // as the journal is refused
    } cases[] = {
        {"a journal made meanwhile",
         [](RecordingHook&) { WriteBytes(fs::current_path() / ".traymixer-journal", {}); }},
        {"the look at its name fails",
         [](RecordingHook& hook) { hook.Fail(FileOp::Stat, hook.Count(FileOp::Stat) + 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnwritableCase trayless = UnwritableCases[0];
        ASSERT_FALSE(trayless.wouldDeal);
        trayless.wouldDeal = true; // refused as a run that would deal is
        std::optional<RecordingHook> hook;
        ExpectUnwritableCase(
            trayless, IoErrorText(),
            [&](const fs::path&) {
                hook.emplace();
                hook->At(FileOp::Lock, 1, [&](const std::string&) { c.meanwhile(*hook); });
                hook->Fail(FileOp::Lock, 1, SIZE_MAX);
            },
            [&](const fs::path& folder) {
                EXPECT_EQ(WritesOf(*hook), 0u);
                hook.reset();
                fs::remove(folder / ".traymixer-journal"); // what the case made, if it did
            });
    }
}

#ifndef _WIN32
// A player's read-only copy of a session, mode 555. Root writes there all the same, so ctest
// runs this case once more as an unprivileged user.
TEST(UnwritableFolderTest, ReadOnlyFolder) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write in any folder; the test's unprivileged run covers this";
    }
    constexpr fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
    for (const UnwritableCase& c : UnwritableCases) {
        ExpectUnwritableCase(
            c, "Permission denied",
            [](const fs::path& folder) { fs::permissions(folder, readOnly); },
            [](const fs::path& folder) {
                fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
            });
    }
}
#endif

#ifndef _WIN32
TEST_F(MixRunFailureTest, FifoSwappedInForAUnitFileIsRefusedWithoutHanging) {
    // Opened without blocking, a FIFO gives nothing while collecting (not one record), and the
    // deal, which writes, refuses it as no plain file.
    const struct {
        FileOp when; // the pass in which the unit file is swapped
        std::string error;
    } cases[] = {
        {FileOp::Read, "Unit file B.vct is 0 bytes long, not one unit record of 1564 bytes"},
        {FileOp::Open, "Cannot open file B.vct"},
    };
    for (const auto& c : cases) {
        RecordingHook hook;
        hook.At(c.when, 1, [&](const std::string&) {
            fs::remove(dir / "B.vct");
            ASSERT_EQ(::mkfifo((dir / "B.vct").c_str(), 0644), 0);
        });
        notices.clear();
        try {
            Run();
            ADD_FAILURE() << "the run went through";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
        fs::remove(dir / "B.vct");
        WriteBytes(dir / "B.vct", before.at("B.vct"));
        EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
    }
}
#endif

TEST_F(MixRunFailureTest, FileThatIsNotOneRecordStopsWhileCollecting) {
    WriteBytes(dir / "short.vct", Bytes(1000, 0x22));
    const TempDir fresh;
    unitFiles.ChooseSessionDirectory(fresh.Path().string());
    unitFiles.ChooseSessionDirectory(dir.Path().string());
    before = TakeSnapshot(dir.Path());
    RecordingHook hook;
    RunExpectingError<platform::EInOutError>(
        "Unit file short.vct is 1000 bytes long, not one unit record of 1564 bytes");
    EXPECT_EQ(hook.Count(FileOp::Write), 0u);
    EXPECT_EQ(Difference(TakeSnapshot(dir.Path()), before), "");
}

// A name that would act on a terminal or a box is shown as what it is: in the error that stops
// the run, and in the question and the notice that name the session. Windows takes none of the
// control characters below DEL in a name; the others it does.
TEST_F(MixRunFailureTest, NamesInTheRunsWordsAreShownAsWhatTheyAre) {
    struct TCase {
        std::string Unit;
        std::string Shown;
    };
    std::vector<TCase> cases = {{"rtl\xe2\x80\xaegpj.vct", "rtl<U+202E>gpj.vct"},
                                {"del\x7f\xc2\x85.vct", "del<U+007F><U+0085>.vct"}};
    if (platform::PathSeparator() == '/') {
        cases.push_back(
            {"lf\nDone shuffling Session fake.vct", "lf<U+000A>Done shuffling Session fake.vct"});
        cases.push_back({"esc\x1b[2J\r\x07.vct", "esc<U+001B>[2J<U+000D><U+0007>.vct"});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Shown);
        Restore(before);
        WriteBytes(dir / c.Unit, Bytes(1000, 0x22));
        const TempDir elsewhere; // the list is made again when its folder is chosen anew
        unitFiles.ChooseSessionDirectory(elsewhere.Path().string());
        Choose();
        RunExpectingError<platform::EInOutError>(
            "Unit file " + c.Shown + " is 1000 bytes long, not one unit record of 1564 bytes");
    }
    Restore(before);
    const TempDir elsewhere;
    unitFiles.ChooseSessionDirectory(elsewhere.Path().string());
    Choose();
    sessionDir = ExampleSessionDir + "\xe2\x81\xa6"
                                     "\x1b]0;pwned\x07";
    questions.clear();
    Run();
    EXPECT_EQ(questions,
              std::vector<std::string>{"Are you sure you want to mix up the Holding Tray for "
                                       "session " +
                                       ExampleSessionDir + "<U+2066><U+001B>]0;pwned<U+0007>?"});
    EXPECT_EQ(notices, std::vector<std::string>{
                           "Done shuffling Session Battle<U+2066><U+001B>]0;pwned<U+0007>."});
}

TEST_F(MixRunFailureTest, LinkedUnitFileIsNeitherListedNorFollowed) {
    TempDir outside;
    outside.AddUnit({.Name = "victim.vct", .Location = 0});
    const Snapshot outsideBefore = TakeSnapshot(outside.Path());
    if (!MakeLink(outside / "victim.vct", dir / "link.vct") ||
        !MakeLink(outside / "victim.vcu", dir / "link.vcu")) {
        GTEST_SKIP() << "this system makes no links for this user";
    }
    const TempDir fresh;
    unitFiles.ChooseSessionDirectory(fresh.Path().string());
    unitFiles.ChooseSessionDirectory(dir.Path().string());
    Run();
    EXPECT_EQ(unitFiles.Count(), 6u);
    EXPECT_EQ(TakeSnapshot(outside.Path()), outsideBefore);
}

// What a window learns of how far a run is: every pulse comes after a count of those ahead, no
// count is outrun before the next is told, and the last one is met exactly, so that the
// progress shown reaches its end with the run (or with its put-back) and never before: once a
// count is met, no file is touched until the next count or a box (which takes the progress away,
// the work after it telling counts of its own). Every phase is counted so: the re-reads and
// deletions of undo histories, the syncs, the record's set-aside and its end.
struct PulsesAheadCase {
    const char* what;
    // Before the run listened to: a run of the mixed session killed just before this call.
    std::optional<std::pair<platform::FileOp, std::size_t>> killed;
    bool trayless = false;                   // a session with no unit on the tray
    std::optional<platform::FileOp> refused; // the run's third such call is refused
    bool recoveryAlone = false;              // only the folder opened, no run
    bool changedSince = false;               // after the kill, another program changes a dealt unit
    bool undeletable = false; // a.vcu cannot be deleted, by the run listened to and before
};

void PrintTo(const PulsesAheadCase& c, std::ostream* out) {
    *out << c.what;
}

class PulsesAheadTest : public MixRunTest, public ::testing::WithParamInterface<PulsesAheadCase> {
protected:
    static constexpr long Pulse = -1;
    static constexpr long Touch = -2; // a file operation

    // Hears the file operations among the pulses.
    class Listening : public UndeletableFile {
    public:
        Listening(PulsesAheadTest& test, bool undeletable)
            : UndeletableFile(undeletable ? "a.vcu" : "\n"), test_(test) {}
        void Before(platform::FileOp op, const std::string& name) override {
            UndeletableFile::Before(op, name);
            test_.Event(Touch);
        }

    private:
        PulsesAheadTest& test_;
    };

    void Listen() {
        pulse = [this] { Event(Pulse); };
        pulsesAhead = [this](std::size_t n) { Event(static_cast<long>(n)); };
    }

    // Boxes shown so far: the question and the notices.
    std::size_t Boxes() const { return questions.size() + notices.size() + recoveryTold; }

    void Event(long what) { told.emplace_back(what, Boxes()); }

    void ExpectCountsHold() const {
        ASSERT_FALSE(told.empty());
        long ahead = 0;
        long since = 0;
        bool counted = false; // a count was told since the last box
        bool anyCount = false;
        std::size_t boxes = 0;
        for (std::size_t i = 0; i < told.size(); ++i) {
            const auto [what, boxesThen] = told[i];
            if (boxesThen != boxes) {
                boxes = boxesThen;
                counted = false;
            }
            if (what == Touch) {
                EXPECT_FALSE(counted && since >= ahead)
                    << "at event " << i << ": a file touched once the count of " << ahead
                    << " was met";
            } else if (what == Pulse) {
                EXPECT_TRUE(anyCount) << "at event " << i << ": a pulse came before any count";
                ++since;
                EXPECT_LE(since, ahead) << "at event " << i << ": more pulses than told";
            } else {
                ahead = what;
                since = 0;
                counted = true;
                anyCount = true;
            }
        }
        EXPECT_EQ(since, ahead) << "the last count is not met";
    }

    std::vector<std::pair<long, std::size_t>> told; // a count told, Pulse or Touch; boxes then
    std::size_t recoveryTold = 0;
};

TEST_P(PulsesAheadTest, CountsHold) {
    const PulsesAheadCase& c = GetParam();
    if (c.trayless) {
        Add({.Name = "off1.vct", .X = 1, .Y = 2, .Location = 1});
        Add({.Name = "off2.vct", .X = 3, .Y = 4, .Location = 1, .WithUndo = false});
    } else {
        AddMixedSession();
        WriteBytes(dir / "a.VCU", Bytes{'v'}); // two undo histories of one unit
    }
    Choose();
    if (c.killed) {
        RecordingHook hook;
        hook.CrashAt(c.killed->first, c.killed->second);
        EXPECT_THROW(Run(), SimulatedCrash);
        Choose();
    } else if (c.undeletable && c.recoveryAlone) {
        UndeletableFile hook("a.vcu");
        Run(); // keeps its record for a.vcu
        Choose();
    }
    if (c.changedSince) {
        Bytes changed = ReadBytes(dir / "B.vct");
        changed[100] ^= 0xFF; // a byte no deal writes
        WriteBytes(dir / "B.vct", changed);
    }
    questions.clear();
    notices.clear();
    Listen();
    Listening hook(*this, c.undeletable);
    if (c.recoveryAlone) {
        journal::RecoverSession(
            dir.Path().string(), [this](const journal::TNotice&) { ++recoveryTold; }, pulse,
            pulsesAhead);
        EXPECT_FALSE(fs::exists(dir / journal::Journal)) << "recovered";
        EXPECT_EQ(recoveryTold, 1u);
    } else if (c.refused) {
        hook.Fail(*c.refused, 3);
        EXPECT_THROW(Run(), platform::Exception);
    } else {
        Run();
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back().rfind("Done shuffling", 0), 0u) << notices.back();
    }
    ExpectCountsHold();
}

INSTANTIATE_TEST_SUITE_P(
    RunsAndRecoveries, PulsesAheadTest,
    ::testing::Values(
        PulsesAheadCase{"whole run with undo histories"},
        PulsesAheadCase{"run with no unit on the tray", {}, true},
        PulsesAheadCase{
            "deal refused at its third write and put back", {}, false, platform::FileOp::Write},
        PulsesAheadCase{"run after recovering one killed while dealing",
                        std::pair{platform::FileOp::Write, std::size_t{3}}},
        PulsesAheadCase{"run after recovering one killed while deleting undo histories",
                        std::pair{platform::FileOp::Delete, std::size_t{1}}},
        PulsesAheadCase{"recovery putting back a run killed while dealing",
                        std::pair{platform::FileOp::Write, std::size_t{3}},
                        false,
                        {},
                        true},
        PulsesAheadCase{"recovery finishing a run killed after its commit",
                        std::pair{platform::FileOp::Delete, std::size_t{2}},
                        false,
                        {},
                        true},
        PulsesAheadCase{"recovery setting aside the record of a unit changed since",
                        std::pair{platform::FileOp::Write, std::size_t{3}},
                        false,
                        {},
                        true,
                        true},
        PulsesAheadCase{"recovery finishing with a unit changed since",
                        std::pair{platform::FileOp::Delete, std::size_t{1}},
                        false,
                        {},
                        true,
                        true},
        PulsesAheadCase{
            "run whose undo history cannot be deleted", {}, false, {}, false, false, true},
        PulsesAheadCase{"recovery of the record kept for an undo history that cannot be deleted",
                        {},
                        false,
                        {},
                        true,
                        false,
                        true}),
    [](const ::testing::TestParamInfo<PulsesAheadCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p) {
            if (std::isalnum(static_cast<unsigned char>(*p))) {
                name += *p;
            }
        }
        return name;
    });

} // namespace
