#include "platform/errors.h"
#include "platform/files/files.h"
#include "session/session_directory.h"
#include "session/undo_files.h"
#include "tests/support/other_program.h"
#include "tests/support/recording_hook.h"
#include "tests/support/session_fixture.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using session::UnitFileList;

std::vector<std::string> Names(const UnitFileList& list) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        names.push_back(list.Get(i));
    }
    return names;
}

#ifdef _WIN32
// One file, whichever case its name is written in.
constexpr bool NamesDifferInCase = false;
#else
constexpr bool NamesDifferInCase = true;
#endif

void Touch(const fs::path& path) {
    WriteBytes(path, Bytes{0});
}

TEST(UnitFileListTest, ListsPlainUnitFilesSortedWithoutRegardToCase) {
    const TempDir dir;
    for (const char* name : {"b.vct", "A.vct", "c.VCT", "_x.vct", "r.vct", "d.vctx", "e.vc", "vct",
                             "f.txt", ".h.vct", "x.vcu"}) {
        Touch(dir / name);
    }
    if (NamesDifferInCase) {
        Touch(dir / "a.vct");
    }
    fs::permissions(dir / "r.vct", fs::perms::owner_read);
    Hide(dir / ".h.vct");
    fs::create_directory(dir / "x.vct");
    // Links, where they can be made, are not unit files.
    (void)(MakeLink(dir / "b.vct", dir / "link.vct") &&
           MakeLink(dir / "missing", dir / "dangling.vct"));

    // '_' sorts before letters once case is ignored; 'A' and 'a' tie and byte order decides.
    std::vector<std::string> expected = {"_x.vct", "A.vct", "b.vct", "c.VCT", "r.vct"};
    if (NamesDifferInCase) {
        expected.insert(expected.begin() + 2, "a.vct");
    }
    // Listed by the list itself, and from the one listing of the folder the directory list makes
    // (every entry, folders and undo histories among them): the same names.
    for (const bool fromListing : {false, true}) {
        SCOPED_TRACE(fromListing);
        fs::current_path(fs::temp_directory_path());
        UnitFileList list;
        if (fromListing) {
            list.ChooseSessionDirectory(dir.Path().string(),
                                        platform::EnterFolder(dir.Path().string()));
        } else {
            list.ChooseSessionDirectory(dir.Path().string());
        }
        EXPECT_EQ(Names(list), expected);
        EXPECT_EQ(fs::current_path(), dir.Path());
        EXPECT_EQ(list.Directory(), dir.Path().string());
    }
}

// A listing is taken only when it is one of the folder chosen: one of another folder, as a
// listing left over from an earlier folder would be, is passed over and the folder chosen is
// entered and listed.
TEST(UnitFileListTest, TakesAListingOfTheFolderChosenOnly) {
    const TempDir first;
    const TempDir second;
    Touch(first / "a.vct");
    Touch(second / "z.vct");
    RecordingHook hook;
    UnitFileList list;
    list.ChooseSessionDirectory(first.Path().string(),
                                platform::EnterFolder(first.Path().string()));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a.vct"}));
    EXPECT_EQ(hook.Count(platform::FileOp::EnterDirectory), 0u) << "listed once";

    list.ChooseSessionDirectory(second.Path().string(),
                                platform::EnterFolder(first.Path().string()));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"z.vct"}));
    EXPECT_EQ(fs::current_path(), second.Path());
    EXPECT_EQ(hook.Count(platform::FileOp::EnterDirectory), 1u);
}

TEST(UnitFileListTest, CaseFreeOrderIsTotal) {
    const TempDir dir;
    // Written in reverse of the order expected: prefixes first, then case-free letters, and
    // names that differ only in case in byte order; long names that differ only after their
    // sixteenth character too.
    std::vector<std::string> expected = {"_.vct",
                                         "ab.vct",
                                         "aB1.vct",
                                         "ABC.vct",
                                         "Abc.vct",
                                         "Abc.vct~.vct",
                                         "b.vct",
                                         "engineer_100060.vct",
                                         "ENGINEER_10006_LONG.vct",
                                         "Engineer_10006_Long.vct",
                                         "engineer_10006_longer.vct",
                                         "engineer_10006_~.vct",
                                         "Z.vct",
                                         "z.vct"};
    if (!NamesDifferInCase) {
        std::erase(expected, "ABC.vct");
        std::erase(expected, "ENGINEER_10006_LONG.vct");
        std::erase(expected, "Z.vct");
    }
    for (auto name = expected.rbegin(); name != expected.rend(); ++name) {
        Touch(dir / *name);
    }
    UnitFileList list;
    list.ChooseSessionDirectory(dir.Path().string());
    EXPECT_EQ(Names(list), expected);
}

TEST(UnitFileListTest, KeepsItsOrderUntilAnotherDirectoryIsChosen) {
    const TempDir first;
    const TempDir second;
    Touch(first / "a.vct");
    Touch(first / "b.vct");
    Touch(second / "z.vct");

    UnitFileList list;
    list.ChooseSessionDirectory(first.Path().string());
    list.Put(0, "b.vct");
    list.Put(1, "a.vct");
    Touch(first / "new.vct");
    list.ChooseSessionDirectory(first.Path().string());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b.vct", "a.vct"})) << "same directory";

    list.ChooseSessionDirectory(second.Path().string());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"z.vct"}));
    list.ChooseSessionDirectory(first.Path().string());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a.vct", "b.vct", "new.vct"}));
}

// On a case-sensitive file system 'Battle' and 'BATTLE' are two folders; where case is
// ignored, they are one, and choosing it again keeps the list as it is.
TEST(UnitFileListTest, SameDirectoryFollowsTheFileSystemsCase) {
    const TempDir dir;
    if (!NamesDifferInCase) {
        fs::create_directory(dir / "Battle");
        Touch(dir / "Battle" / "first.vct");
        UnitFileList list;
        list.ChooseSessionDirectory((dir / "Battle").string());
        Touch(dir / "Battle" / "later.vct");
        list.ChooseSessionDirectory((dir / "BATTLE").string());
        EXPECT_EQ(Names(list), (std::vector<std::string>{"first.vct"}));
        return;
    }
    fs::create_directory(dir / "Battle");
    fs::create_directory(dir / "BATTLE");
    Touch(dir / "Battle" / "lower.vct");
    Touch(dir / "BATTLE" / "upper.vct");
    UnitFileList list;
    list.ChooseSessionDirectory((dir / "Battle").string());
    list.ChooseSessionDirectory((dir / "BATTLE").string());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"upper.vct"}));
    EXPECT_EQ(fs::current_path(), dir / "BATTLE");
}

TEST(UnitFileListTest, DirectoryThatCannotBeEnteredKeepsListAndWorkingDirectory) {
    const TempDir dir;
    Touch(dir / "a.vct");
    UnitFileList list;
    list.ChooseSessionDirectory(dir.Path().string());
    EXPECT_THROW(list.ChooseSessionDirectory((dir / "gone").string()), platform::EInOutError);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a.vct"}));
    EXPECT_EQ(list.Directory(), dir.Path().string());
    EXPECT_EQ(fs::current_path(), dir.Path());
}

TEST(UndoFileTest, NameKeepsTheStemAndEndsInLowerCase) {
    const std::string_view cases[][2] = {
        {"Tiger.vct", "Tiger.vcu"},
        {"TIGER.VCT", "TIGER.vcu"},
        {".vct", ".vcu"},
        {"a.b.Vct", "a.b.vcu"},
    };
    for (const auto& [unit, undo] : cases) {
        EXPECT_EQ(session::UndoFileName(unit), undo);
    }
}

// Which undo files a unit has, as one listing finds them: its own name first, another case of it
// only where no unit of the folder owns that name exactly.
TEST(UndoFileTest, EachUnitHasItsOwnUndoFileFirstAndAnUnownedCaseOfIt) {
    const TempDir dir;
    fs::current_path(dir.Path());
    for (const char* name : {"A.vct", "t.vct", "T.VCU", "lone.vcu", "u.vct", "u.vcu"}) {
        Touch(dir / name);
    }
    fs::create_directory(dir / "w.vcu");
    if (NamesDifferInCase) {
        for (const char* name : {"a.vct", "A.vcu", "a.vcu", "U.VCU"}) {
            Touch(dir / name);
        }
    }
    const session::TUndoFiles undo = session::TUndoFiles::List();
    using Names = std::vector<std::string>;
    const struct {
        const char* unit;
        Names files;
    } cases[] = {
        // a.vcu is a.vct's own: never taken for A.vct's, where both exist
        {"A.vct", NamesDifferInCase ? Names{"A.vcu"} : Names{}},
        {"a.vct", NamesDifferInCase ? Names{"a.vcu"} : Names{}},
        {"t.vct", {"T.VCU"}}, // no unit is T.vct: the case variant is t.vct's
        {"w.vct", {}},        // a folder is no undo history
        {"none.vct", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(undo.Of(c.unit), c.files) << c.unit;
    }
    Names ofU = undo.Of("u.vct");
    std::sort(ofU.begin(), ofU.end());
    EXPECT_EQ(ofU, NamesDifferInCase ? (Names{"U.VCU", "u.vcu"}) : Names{"u.vcu"})
        << "its own and an unowned variant";
}

TEST(UndoFileTest, DeletingPassesOverAMissingFileAndPulsesBeforeEach) {
    const TempDir dir;
    fs::current_path(dir.Path());
    for (int i = 0; i < 300; ++i) {
        Touch(dir / ("u" + std::to_string(i) + ".vcu"));
    }
    std::vector<std::string> files;
    for (int i = 0; i < 300; i += 3) {
        files.push_back("u" + std::to_string(i) + ".vcu");
    }
    files.push_back("missing.vcu");
    std::size_t pulses = 0;
    EXPECT_EQ(session::DeleteUndoFiles(files, [&] { ++pulses; }), std::vector<std::string>{});
    EXPECT_EQ(pulses, files.size());
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        EXPECT_NE(std::stoi(entry.path().stem().string().substr(1)) % 3, 0) << entry.path();
        ++left;
    }
    EXPECT_EQ(left, 200u);
}

} // namespace
