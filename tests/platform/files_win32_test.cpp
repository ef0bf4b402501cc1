// What the file services do with Windows' own attributes and paths.
#include "mixing/mix_holding_tray.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "session/session_directory.h"
#include "session/undo_files.h"
#include "tests/support/session_fixture.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <windows.h>
#undef DeleteFile // the ANSI macro would rename the file services' own

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::ReadBytes;
using testing_support::ReadRecord;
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

// The path with "\\?\" in front, which reaches the file of a device's name itself: how the test
// makes, reads and removes what another system left in a session folder.
fs::path Literal(const fs::path& path) {
    return fs::path(L"\\\\?\\" + fs::absolute(path).wstring());
}

// Runs `body` on a thread of its own and waits for it at most `seconds`: a call that opened a
// device would wait for the device for ever. Fails naming `what` when it did not end.
DWORD WINAPI RunBody(LPVOID body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}

void WithinSeconds(int seconds, const std::string& what, const std::function<void()>& body) {
    const HANDLE thread =
        ::CreateThread(nullptr, 0, RunBody, const_cast<std::function<void()>*>(&body), 0, nullptr);
    ASSERT_NE(thread, nullptr);
    const DWORD waited = ::WaitForSingleObject(thread, static_cast<DWORD>(seconds) * 1000);
    if (waited != WAIT_OBJECT_0) {
        ::TerminateThread(thread, 1);
        ADD_FAILURE() << what << " did not end within " << seconds << " s";
    }
    ::CloseHandle(thread);
}

// Every name Windows gives a device, in the forms a folder may hold them: any case, any
// extension, spaces before it.
std::vector<std::string> DeviceFileNames() {
    std::vector<std::string> stems = {"CON", "PRN", "AUX", "NUL"};
    for (char digit = '1'; digit <= '9'; ++digit) {
        stems.push_back(std::string("COM") + digit);
        stems.push_back(std::string("LPT") + digit);
    }
    std::vector<std::string> names;
    for (const std::string& stem : stems) {
        std::string lower = stem;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        names.push_back(stem + ".vct");
        names.push_back(lower + ".vct");
        names.push_back(stem + " .vct");
        names.push_back(lower.substr(0, 1) + stem.substr(1) + ". .tray.vct");
    }
    return names;
}

TEST(Win32FilesTest, DeviceNamesAreNeitherListedNorOpened) {
    const TempDir dir;
    const std::vector<std::string> devices = DeviceFileNames();
    ASSERT_EQ(devices.size(), 88u);
    for (const std::string& name : devices) {
        WriteBytes(Literal(dir / name), Bytes{'d', 'e', 'v'});
        WriteBytes(Literal(dir / session::UndoFileName(name)), Bytes{'u'});
    }
    // Names only like a device's are ordinary files.
    const std::vector<std::string> plain = {"COM10.vct", "CONSOLE.vct", "NULL.vct", "plain.vct"};
    for (const std::string& name : plain) {
        WriteBytes(dir / name, Bytes{'p'});
    }
    fs::current_path(dir.Path());
    WithinSeconds(60, "looking at the device names", [&] {
        session::UnitFileList list;
        list.ChooseSessionDirectory(dir.Path().string());
        std::vector<std::string> listed;
        for (std::size_t i = 0; i < list.Count(); ++i) {
            listed.push_back(list.Get(i));
        }
        EXPECT_EQ(listed, plain);
        for (const std::string& name : devices) {
            std::uint8_t buffer[8];
            EXPECT_THROW(platform::ReadFileExclusive(name, buffer), platform::EFOpenError) << name;
            EXPECT_THROW(platform::CreateFileExclusive(name, Bytes{'x'}), platform::EFCreateError)
                << name;
            platform::THeldFile held;
            EXPECT_THROW(platform::THeldFile::OpenForUpdate(name, held), platform::EFOpenError)
                << name;
            platform::TLockedFile locked;
            EXPECT_THROW(platform::TLockedFile::Open(name, false, locked), platform::EFCreateError)
                << name;
            EXPECT_FALSE(platform::DeleteFile(session::UndoFileName(name))) << name;
            EXPECT_FALSE(platform::RenameEntry(name, "moved.vct")) << name;
            EXPECT_FALSE(platform::FileState(name).PlainFile) << name;
        }
        // Their undo histories are not found, and are not deleted when named.
        const session::TUndoFiles undoFiles = session::TUndoFiles::List();
        std::vector<std::string> undoNames;
        for (const std::string& name : devices) {
            EXPECT_TRUE(undoFiles.Of(name).empty()) << name;
            undoNames.push_back(session::UndoFileName(name));
        }
        EXPECT_EQ(session::DeleteUndoFiles(undoNames).size(), undoNames.size());
    });
    for (const std::string& name : devices) {
        EXPECT_EQ(ReadBytes(Literal(dir / name)), (Bytes{'d', 'e', 'v'})) << name;
        EXPECT_EQ(ReadBytes(Literal(dir / session::UndoFileName(name))), Bytes{'u'}) << name;
    }
    EXPECT_FALSE(fs::exists(Literal(dir / "moved.vct")));
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(Literal(dir.Path()));
}

// Copies of a tray unit under a device's name lie among the units: the run deals the others
// and ends, and leaves those files and their undo histories as they were.
TEST(Win32FilesTest, RunOverUnitsNamedLikeDevicesEnds) {
    TempDir dir;
    dir.AddUnit({.Name = "a.vct", .X = 10, .Y = 20, .Hint = "Tiger|Heavy", .Location = 0});
    dir.AddUnit({.Name = "b.vct", .X = 30, .Y = 40, .Hint = "Rifles|Men", .Location = 2});
    dir.AddUnit({.Name = "c.vct", .X = 50, .Y = 60, .Hint = "Guns|Big", .Location = 3});
    const Bytes copy = ReadBytes(dir / "a.vct");
    const std::vector<std::string> devices = {"COM1.vct", "NUL .vct", "nul.vct",
                                              "LPT1.vct", "CON.vct",  "AUX.vct"};
    for (const std::string& name : devices) {
        WriteBytes(Literal(dir / name), copy);
        WriteBytes(Literal(dir / session::UndoFileName(name)), Bytes{'u'});
    }
    fs::current_path(dir.Path());
    std::vector<std::string> notices;
    WithinSeconds(60, "the run", [&] {
        session::UnitFileList unitFiles;
        unitFiles.ChooseSessionDirectory(dir.Path().string());
        EXPECT_EQ(unitFiles.Count(), 3u);
        platform::TStringList pool;
        mixing::TRandomSource random;
        random.Seed(7);
        const std::string sessionDir = dir.Path().string();
        EXPECT_NO_THROW(mixing::MixHoldingTray(
            {unitFiles, sessionDir, pool, random, [](const std::string&) { return true; },
             [&](const std::string& text) { notices.push_back(text); }}));
    });
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("Done shuffling Session ", 0), 0u) << notices[0];
    for (const char* name : {"a.vct", "b.vct", "c.vct"}) {
        EXPECT_EQ(ReadRecord(dir / name).Hint().back(), '|') << name << ": dealt, hint cut";
        EXPECT_FALSE(fs::exists(dir / session::UndoFileName(name))) << name;
    }
    for (const std::string& name : devices) {
        EXPECT_EQ(ReadBytes(Literal(dir / name)), copy) << name;
        EXPECT_EQ(ReadBytes(Literal(dir / session::UndoFileName(name))), Bytes{'u'}) << name;
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(Literal(dir.Path()));
}

// An entry is renamed through a handle to itself: a folder with what it holds; a name that is
// taken is never replaced.
TEST(Win32FilesTest, RenameEntryMovesTheEntryItselfAndReplacesNothing) {
    const TempDir dir;
    fs::create_directory(dir / ".traymixer-journal");
    WriteBytes(dir / ".traymixer-journal" / "inside", Bytes{'i'});
    WriteBytes(dir / "taken", Bytes{'t'});
    fs::current_path(dir.Path());
    EXPECT_FALSE(platform::RenameEntry(".traymixer-journal", "taken"));
    EXPECT_EQ(ReadBytes(dir / "taken"), Bytes{'t'});
    ASSERT_TRUE(platform::RenameEntry(".traymixer-journal", ".traymixer-journal.foreign"))
        << platform::LastFailureText();
    EXPECT_FALSE(fs::exists(dir / ".traymixer-journal"));
    EXPECT_EQ(ReadBytes(dir / ".traymixer-journal.foreign" / "inside"), Bytes{'i'});
    EXPECT_FALSE(platform::RenameEntry("absent", "elsewhere"));
}

// The reason a refused open gives is the system's, though throwing the refusal clears what the
// system last said.
TEST(Win32FilesTest, RefusalTellsTheSystemsReason) {
    const TempDir dir;
    fs::current_path(dir.Path());
    char text[256] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     ERROR_INVALID_NAME, 0, text, sizeof text, nullptr);
    std::string invalidName = text;
    while (!invalidName.empty() &&
           std::string("\r\n. ").find(invalidName.back()) != std::string::npos) {
        invalidName.pop_back();
    }
    ASSERT_FALSE(invalidName.empty());
    platform::TLockedFile file;
    EXPECT_THROW(platform::TLockedFile::Open("NUL.journal", true, file), platform::EFCreateError);
    EXPECT_EQ(platform::LastFailureText(), invalidName);
    std::uint8_t buffer[4];
    EXPECT_THROW(platform::ReadFileExclusive("absent.vct", buffer), platform::EFOpenError);
    EXPECT_NE(platform::LastFailureText(), invalidName) << "the reason of this refusal";
}

} // namespace
