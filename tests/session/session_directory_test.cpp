#include "platform/errors.h"
#include "session/session_directory.h"
#include "tests/support/session_fixture.h"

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

void Touch(const fs::path& path) {
    WriteBytes(path, Bytes{0});
}

TEST(UnitFileListTest, ListsPlainUnitFilesSortedWithoutRegardToCase) {
    const TempDir dir;
    for (const char* name : {"b.vct", "A.vct", "c.VCT", "a.vct", "_x.vct", "r.vct", "d.vctx",
                             "e.vc", "vct", "f.txt", ".h.vct", "x.vcu"}) {
        Touch(dir / name);
    }
    fs::permissions(dir / "r.vct", fs::perms::owner_read);
    fs::create_directory(dir / "x.vct");
    fs::create_symlink(dir / "b.vct", dir / "link.vct");
    fs::create_symlink(dir / "missing", dir / "dangling.vct");

    UnitFileList list;
    list.ChooseSessionDirectory(dir.Path().string());
    // '_' sorts before letters once case is ignored; 'A' and 'a' tie and byte order decides.
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"_x.vct", "A.vct", "a.vct", "b.vct", "c.VCT", "r.vct"}));
    EXPECT_EQ(fs::current_path(), dir.Path());
    EXPECT_EQ(list.Directory(), dir.Path().string());
}

TEST(UnitFileListTest, CaseFreeOrderIsTotal) {
    const TempDir dir;
    // Written in reverse of the order expected: prefixes first, then case-free letters, and
    // names that differ only in case in byte order.
    const std::vector<std::string> expected = {"_.vct",   "ab.vct",  "aB1.vct",
                                               "ABC.vct", "Abc.vct", "Abc.vct~.vct",
                                               "b.vct",   "Z.vct",   "z.vct"};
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

// On a case-sensitive file system 'Battle' and 'BATTLE' are two folders.
TEST(UnitFileListTest, SameDirectoryComparesCase) {
    const TempDir dir;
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

TEST(UndoFileTest, DeleteRemovesOnlyTheUndoFileAndPassesOverAMissingOne) {
    const TempDir dir;
    fs::current_path(dir.Path());
    Touch(dir / "T.vct");
    Touch(dir / "T.vcu");
    session::DeleteUndoFile("T.vct");
    EXPECT_FALSE(fs::exists(dir / "T.vcu"));
    EXPECT_TRUE(fs::exists(dir / "T.vct"));
    EXPECT_NO_THROW(session::DeleteUndoFile("T.vct"));
}

} // namespace
