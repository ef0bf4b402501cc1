// What the file services do with Windows' own attributes and paths.
#include "platform/errors.h"
#include "platform/files/files.h"
#include "session/session_directory.h"
#include "tests/support/session_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

void AddAttribute(const fs::path& path, DWORD attribute) {
    const DWORD attributes = ::GetFileAttributesA(path.string().c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(::SetFileAttributesA(path.string().c_str(), attributes | attribute));
}

TEST(Win32FilesTest, SearchReportsHiddenSystemAndReadOnlyAttributes) {
    const TempDir dir;
    for (const char* name : {"plain.vct", "hidden.vct", "system.vct", "ro.vct"}) {
        WriteBytes(dir / name, Bytes{1});
    }
    AddAttribute(dir / "hidden.vct", FILE_ATTRIBUTE_HIDDEN);
    AddAttribute(dir / "system.vct", FILE_ATTRIBUTE_SYSTEM);
    AddAttribute(dir / "ro.vct", FILE_ATTRIBUTE_READONLY);

    std::map<std::string, platform::TSearchRec> byName;
    for (auto& entry : platform::EnterDirectory(dir.Path().string(), "*.vct")) {
        byName[entry.Name] = entry;
    }
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_TRUE(byName["hidden.vct"].Hidden);
    EXPECT_FALSE(byName["hidden.vct"].System);
    EXPECT_TRUE(byName["system.vct"].System);
    EXPECT_FALSE(byName["system.vct"].Hidden);
    for (const char* name : {"plain.vct", "ro.vct"}) {
        EXPECT_TRUE(byName[name].PlainFile) << name;
        EXPECT_FALSE(byName[name].Hidden || byName[name].System) << name;
    }
}

// The session's unit files leave hidden and system files out and take read-only ones in.
TEST(Win32FilesTest, UnitFileListFollowsTheAttributes) {
    const TempDir dir;
    for (const char* name : {"plain.vct", "hidden.vct", "system.vct", "ro.vct", "archived.vct"}) {
        WriteBytes(dir / name, Bytes{1});
    }
    AddAttribute(dir / "hidden.vct", FILE_ATTRIBUTE_HIDDEN);
    AddAttribute(dir / "system.vct", FILE_ATTRIBUTE_SYSTEM);
    AddAttribute(dir / "ro.vct", FILE_ATTRIBUTE_READONLY);
    AddAttribute(dir / "archived.vct", FILE_ATTRIBUTE_ARCHIVE);
    session::UnitFileList list;
    list.ChooseSessionDirectory(dir.Path().string());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        names.push_back(list.Get(i));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"archived.vct", "plain.vct", "ro.vct"}));
}

// The attribute refuses the create even where the system would let a write open through (an
// administrator under some emulators), and the file keeps every byte.
TEST(Win32FilesTest, ReadOnlyAttributeRefusesCreate) {
    const TempDir dir;
    fs::current_path(dir.Path());
    const Bytes original{1, 2, 3};
    WriteBytes(dir / "ro.vct", original);
    AddAttribute(dir / "ro.vct", FILE_ATTRIBUTE_READONLY);
    EXPECT_THROW(platform::CreateFileExclusive("ro.vct", Bytes{9}), platform::EFCreateError);
    EXPECT_EQ(testing_support::ReadBytes(dir / "ro.vct"), original);
}

TEST(Win32FilesTest, DirectoriesCompareWithoutRegardToCase) {
    EXPECT_TRUE(platform::SameDirectory("C:\\Games\\Battle", "c:\\GAMES\\battle"));
    EXPECT_FALSE(platform::SameDirectory("C:\\Games\\Battle", "C:\\Games\\Battle2"));
}

struct PathCase {
    const char* Path;
    const char* Parent;
};

TEST(Win32FilesTest, ParentOfAPathStopsAtItsRoot) {
    const PathCase cases[] = {
        {"C:\\Games\\Sessions\\Battle", "C:\\Games\\Sessions"},
        {"C:\\Games", "C:\\"},
        {"C:\\", "C:\\"},
        {"\\\\server\\share\\Battle", "\\\\server\\share\\"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(platform::ParentDirectory(c.Path), c.Parent) << c.Path;
    }
    EXPECT_EQ(platform::JoinPath("C:\\", "Games"), "C:\\Games");
    EXPECT_EQ(platform::JoinPath("C:\\Games", "Battle"), "C:\\Games\\Battle");
}

} // namespace
