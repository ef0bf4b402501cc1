// What the file services do with Windows' own attributes and paths.
#include "journal/recovery.h"
#include "mixing/mix_holding_tray.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "session/session_directory.h"
#include "session/undo_files.h"
#include "tests/support/other_program.h"
#include "tests/support/recording_hook.h"
#include "tests/support/session_fixture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <windows.h>
#undef DeleteFile // the ANSI macro would rename the file services' own

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::HeldByOther;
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
    // Listed by the unit list itself, and from the one listing the directory list makes.
    for (const bool fromListing : {false, true}) {
        SCOPED_TRACE(fromListing);
        session::UnitFileList list;
        if (fromListing) {
            list.ChooseSessionDirectory(dir.Path().string(),
                                        platform::EnterFolder(dir.Path().string()));
        } else {
            list.ChooseSessionDirectory(dir.Path().string());
        }
        std::vector<std::string> names;
        for (std::size_t i = 0; i < list.Count(); ++i) {
            names.push_back(list.Get(i));
        }
        EXPECT_EQ(names, (std::vector<std::string>{"archived.vct", "plain.vct", "ro.vct"}));
    }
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

// The entry `name` (UTF-8, as every name inside the program) of `dir`, in the system's own
// UTF-16, whatever code page the test's narrow strings would be read in.
fs::path InFolder(const TempDir& dir, const std::string& name) {
    std::wstring wide(name.size(), L'\0');
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                             static_cast<int>(name.size()), wide.data(),
                                             static_cast<int>(wide.size()));
    EXPECT_GT(length, 0) << "not UTF-8: " << name;
    wide.resize(static_cast<std::size_t>(std::max(length, 0)));
    return dir.Path() / wide;
}

// The system's words for `error`, as FormatMessage gives them, without the closing full stop.
std::string SystemWords(DWORD error) {
    char text[256] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                     text, sizeof text, nullptr);
    std::string words = text;
    while (!words.empty() && std::string("\r\n. ").find(words.back()) != std::string::npos) {
        words.pop_back();
    }
    EXPECT_FALSE(words.empty()) << "no words for error " << error;
    return words;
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

// Every stem Windows gives a device: the ports with a digit, 0 too, or a superscript one, two
// or three, and the consoles.
std::vector<std::string> DeviceStems() {
    std::vector<std::string> stems = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* port : {"COM", "LPT"}) {
        for (char digit = '0'; digit <= '9'; ++digit) {
            stems.push_back(std::string(port) + digit);
        }
        for (const char* superscript : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
            stems.push_back(std::string(port) + superscript);
        }
    }
    return stems;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Every name Windows gives a device, in the forms a folder may hold them: any case, any
// extension, spaces or dots after the stem.
std::vector<std::string> DeviceFileNames() {
    std::vector<std::string> names;
    for (const std::string& stem : DeviceStems()) {
        const std::string lower = Lower(stem);
        names.push_back(stem + ".vct");
        names.push_back(lower + ".vct");
        names.push_back(stem + " .vct");
        names.push_back(lower.substr(0, 1) + stem.substr(1) + ". .tray.vct");
    }
    return names;
}

// Names only like a device's, which are ordinary files.
const std::vector<std::string> NearDeviceNames = {
    "COM10.vct",
    "CONX.vct",
    "LPT.vct",
    "COM.vct",
    "console.vct",
    "NULL.vct",
    "CONIN.vct",
    "CONERR$.vct",
    " CON.vct",
    "xCOM1.vct",
    "COM1x.vct",
    "COM\xC2\xB4.vct",
    "LPT\xC2\xB9\xC2\xB9.vct",
    "COM\xC2\xB9x.vct",
    "plain.vct",
};

TEST(Win32FilesTest, DeviceNamesAreTheWholeReservedSet) {
    std::vector<std::string> devices = DeviceFileNames();
    EXPECT_EQ(devices.size(), 4u * (6 + 2 * (10 + 3)));
    // A stem alone, with spaces or dots and no extension, one of several dots, and behind a
    // folder part.
    for (const char* name :
         {"NUL", "con  ", "AUX..", "LPT0.x.vct", "CONIN$.vct", "conout$ . .vct", "com\xC2\xB9.vct",
          "Lpt\xC2\xB3", "C:\\Games\\nul.vct", "sub/Com7.vct"}) {
        devices.emplace_back(name);
    }
    for (const std::string& name : devices) {
        EXPECT_TRUE(platform::IsDeviceName(name)) << name;
    }
    std::vector<std::string> ordinary = NearDeviceNames;
    for (const char* name :
         {"", ".vct", "NUL_.vct", "COM\xC2.vct", "LPT\xB9.vct", "C:\\NUL\\a.vct"}) {
        ordinary.emplace_back(name);
    }
    for (const std::string& name : ordinary) {
        EXPECT_FALSE(platform::IsDeviceName(name)) << name;
    }
}

// How a refusal of a device's name must look: the exception `Error`, with the system's words for
// a name it cannot take; never an answer, never an open of the device.
template <class Error>
void ExpectRefused(const std::string& what, const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << what << ": not refused";
    } catch (const Error& e) {
        EXPECT_EQ(e.Reason(), SystemWords(ERROR_INVALID_NAME)) << what << ": " << e.what();
    } catch (const platform::Exception& e) {
        ADD_FAILURE() << what << ": the wrong refusal, " << e.what();
    }
}

TEST(Win32FilesTest, DeviceNamesAreNeitherListedNorOpened) {
    // The program's manifest gives the test the program's UTF-8 code page, in which the names of
    // the superscript ports reach the file services as the listing gives them.
    ASSERT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8));
    const TempDir dir;
    const std::vector<std::string> devices = DeviceFileNames();
    for (const std::string& name : devices) {
        WriteBytes(Literal(InFolder(dir, name)), Bytes{'d', 'e', 'v'});
        WriteBytes(Literal(InFolder(dir, session::UndoFileName(name))), Bytes{'u'});
    }
    for (const std::string& name : NearDeviceNames) {
        WriteBytes(Literal(InFolder(dir, name)), Bytes{'p'});
    }
    fs::current_path(dir.Path());
    WithinSeconds(60, "looking at the device names", [&] {
        session::UnitFileList list;
        list.ChooseSessionDirectory(dir.Path().string());
        std::set<std::string> listed;
        for (std::size_t i = 0; i < list.Count(); ++i) {
            listed.insert(list.Get(i));
        }
        EXPECT_EQ(listed, std::set<std::string>(NearDeviceNames.begin(), NearDeviceNames.end()));
        platform::TLockedFile journal;
        ASSERT_EQ(platform::TLockedFile::Open(".traymixer-journal", true, journal),
                  platform::TLockedFile::TOpen::Held);
        for (const std::string& name : devices) {
            std::uint8_t buffer[8];
            ExpectRefused<platform::EFOpenError>(
                "read " + name, [&] { (void)platform::ReadFileExclusive(name, buffer); });
            ExpectRefused<platform::EFCreateError>(
                "create " + name, [&] { platform::CreateFileExclusive(name, Bytes{'x'}); });
            ExpectRefused<platform::EFOpenError>("hold " + name, [&] {
                platform::THeldFile held;
                (void)platform::THeldFile::OpenForUpdate(name, held);
            });
            ExpectRefused<platform::EFCreateError>("lock " + name, [&] {
                platform::TLockedFile locked;
                (void)platform::TLockedFile::Open(name, false, locked);
            });
            ExpectRefused<platform::EInOutError>(
                "delete " + name, [&] { (void)platform::DeleteFile(session::UndoFileName(name)); });
            ExpectRefused<platform::EInOutError>("rename " + name,
                                                 [&] { platform::RenameEntry(name, "moved.vct"); });
            ExpectRefused<platform::EInOutError>("rename to " + name,
                                                 [&] { platform::RenameEntry("plain.vct", name); });
            ExpectRefused<platform::EInOutError>("rename the journal to " + name,
                                                 [&] { journal.Rename(name); });
            ExpectRefused<platform::EInOutError>("look at " + name,
                                                 [&] { (void)platform::FileState(name); });
            ExpectRefused<platform::EInOutError>("identify " + name,
                                                 [&] { (void)platform::FileIdentity(name); });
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
        EXPECT_EQ(ReadBytes(Literal(InFolder(dir, name))), (Bytes{'d', 'e', 'v'})) << name;
        EXPECT_EQ(ReadBytes(Literal(InFolder(dir, session::UndoFileName(name)))), Bytes{'u'})
            << name;
    }
    for (const std::string& name : NearDeviceNames) {
        EXPECT_EQ(ReadBytes(Literal(InFolder(dir, name))), Bytes{'p'}) << name;
    }
    EXPECT_TRUE(fs::exists(dir / ".traymixer-journal")) << "the journal kept its name";
    EXPECT_FALSE(fs::exists(Literal(dir / "moved.vct")));
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(Literal(dir.Path()));
}

// A session folder named like a device ("nul.session", "aux ", made on another system) is the
// folder of that name: entered, listed and named as the user gave it, absolute or relative,
// never the device; one that is not there is refused under that name.
TEST(Win32FilesTest, FolderNamedLikeADeviceIsThatFolder) {
    const TempDir dir;
    for (const char* name : {"nul.session", "aux ", "Com1"}) {
        SCOPED_TRACE(name);
        const fs::path folder = Literal(InFolder(dir, name));
        ASSERT_TRUE(fs::create_directory(folder));
        WriteBytes(folder / L"a.vct", Bytes{'a'});
        for (const std::string& given :
             {dir.Path().string() + "\\" + name, std::string(name), std::string(name) + "\\"}) {
            SCOPED_TRACE(given);
            fs::current_path(dir.Path());
            WithinSeconds(60, "entering " + given, [&] {
                platform::SetCurrentDir(given);
                EXPECT_EQ(platform::GetCurrentDir(), dir.Path().string() + "\\" + name);
                std::uint8_t buffer[8];
                EXPECT_EQ(platform::ReadFileExclusive("a.vct", buffer).Size, 1u);
                fs::current_path(dir.Path());
                const std::vector<platform::TSearchRec> entries =
                    platform::EnterDirectory(given, "*.vct");
                ASSERT_EQ(entries.size(), 1u);
                EXPECT_EQ(entries[0].Name, "a.vct");
            });
        }
        fs::current_path(dir.Path());
        EXPECT_EQ(platform::ListSubdirectories(dir.Path().string() + "\\" + name, false).size(),
                  0u);
    }
    fs::current_path(dir.Path());
    for (const std::string missing : {"con.session", "prn", "lpt9.old"}) {
        try {
            platform::SetCurrentDir(missing);
            ADD_FAILURE() << missing << " entered";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot open folder " + missing + ": ", 0), 0u)
                << e.what();
        }
    }
    EXPECT_EQ(platform::GetCurrentDir(), dir.Path().string()) << "still where it was";
    fs::current_path(fs::temp_directory_path());
    // One entry at a time, by their long forms: the run time's walk through the folder would
    // name them as devices and never end.
    for (const char* name : {"nul.session", "aux ", "Com1"}) {
        fs::remove(Literal(InFolder(dir, name)) / L"a.vct");
        fs::remove(Literal(InFolder(dir, name)));
    }
}

// Copies of a tray unit under a device's name lie among the units: the run deals the others
// and ends, and leaves those files and their undo histories as they were.
TEST(Win32FilesTest, RunOverUnitsNamedLikeDevicesEnds) {
    TempDir dir;
    dir.AddUnit({.Name = "a.vct", .X = 10, .Y = 20, .Hint = "Tiger|Heavy", .Location = 0});
    dir.AddUnit({.Name = "b.vct", .X = 30, .Y = 40, .Hint = "Rifles|Men", .Location = 2});
    dir.AddUnit({.Name = "c.vct", .X = 50, .Y = 60, .Hint = "Guns|Big", .Location = 3});
    const Bytes copy = ReadBytes(dir / "a.vct");
    ASSERT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8)) << "the program's code page";
    const std::vector<std::string> devices = {
        "COM1.vct", "NUL .vct",   "nul.vct",         "LPT1.vct",   "CON.vct",
        "AUX.vct",  "LPT0.x.vct", "com\xC2\xB9.vct", "CONIN$.vct", "conout$. .vct"};
    for (const std::string& name : devices) {
        WriteBytes(Literal(InFolder(dir, name)), copy);
        WriteBytes(Literal(InFolder(dir, session::UndoFileName(name))), Bytes{'u'});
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
        EXPECT_EQ(ReadBytes(Literal(InFolder(dir, name))), copy) << name;
        EXPECT_EQ(ReadBytes(Literal(InFolder(dir, session::UndoFileName(name)))), Bytes{'u'})
            << name;
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(Literal(dir.Path()));
}

// An entry is renamed through a handle to itself: a folder with what it holds; a name that is
// taken is never replaced, and the refusal raises.
TEST(Win32FilesTest, RenameEntryMovesTheEntryItselfAndReplacesNothing) {
    const TempDir dir;
    fs::create_directory(dir / ".traymixer-journal");
    WriteBytes(dir / ".traymixer-journal" / "inside", Bytes{'i'});
    WriteBytes(dir / "taken", Bytes{'t'});
    fs::current_path(dir.Path());
    EXPECT_THROW(platform::RenameEntry(".traymixer-journal", "taken"), platform::EInOutError);
    EXPECT_EQ(ReadBytes(dir / "taken"), Bytes{'t'});
    EXPECT_TRUE(fs::exists(dir / ".traymixer-journal" / "inside"));
    EXPECT_NO_THROW(platform::RenameEntry(".traymixer-journal", ".traymixer-journal.foreign"));
    EXPECT_FALSE(fs::exists(dir / ".traymixer-journal"));
    EXPECT_EQ(ReadBytes(dir / ".traymixer-journal.foreign" / "inside"), Bytes{'i'});
    EXPECT_THROW(platform::RenameEntry("absent", "elsewhere"), platform::EInOutError);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

// The reason a refusal gives is the system's for that refusal, though building the exception
// may clear what the system last said.
TEST(Win32FilesTest, RefusalTellsTheSystemsReason) {
    const TempDir dir;
    fs::current_path(dir.Path());
    WriteBytes(dir / "held.vct", Bytes{1});
    WriteBytes(dir / "ro.vct", Bytes{1});
    AddAttribute(dir / "ro.vct", FILE_ATTRIBUTE_READONLY);
    fs::create_directory(dir / "folder.vct");
    const HeldByOther holder(dir / "held.vct");
    std::uint8_t buffer[4];
    const struct {
        const char* what;
        std::function<void()> call;
        std::string reason;
    } cases[] = {
        {"a lock under a device's name",
         [] {
             platform::TLockedFile file;
             (void)platform::TLockedFile::Open("NUL.journal", true, file);
         },
         SystemWords(ERROR_INVALID_NAME)},
        {"a read of no file", [&] { (void)platform::ReadFileExclusive("absent.vct", buffer); },
         SystemWords(ERROR_FILE_NOT_FOUND)},
        {"a read of a file another program holds",
         [&] { (void)platform::ReadFileExclusive("held.vct", buffer); },
         std::string(platform::HeldByAnotherProgram)},
        {"a create of a file another program holds",
         [] { platform::CreateFileExclusive("held.vct", Bytes{2}); },
         std::string(platform::HeldByAnotherProgram)},
        {"a create of a read-only file", [] { platform::CreateFileExclusive("ro.vct", Bytes{2}); },
         SystemWords(ERROR_ACCESS_DENIED)},
        {"a read of a folder", [&] { (void)platform::ReadFileExclusive("folder.vct", buffer); },
         SystemWords(ERROR_ACCESS_DENIED)},
        {"a rename of no entry", [] { platform::RenameEntry("absent.vct", "elsewhere.vct"); },
         SystemWords(ERROR_FILE_NOT_FOUND)},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Reason(), c.reason) << c.what << ": " << e.what();
        }
    }
}

// Where the system would answer "none" (a folder with no match, no such entry), a look or a
// listing that failed must not give that answer: it raises, with the words of the failure.
TEST(Win32FilesTest, FailedListingOrLookRaisesInsteadOfAnsweringNone) {
    const TempDir dir;
    fs::current_path(dir.Path());
    WriteBytes(dir / "a.vct", Bytes{1});
    const struct {
        const char* what;
        platform::FileOp op;
        std::function<bool()> answersNone; // what the call says when nothing fails
    } cases[] = {
        {"a listing with no match", platform::FileOp::ListFiles,
         [] { return platform::ListFilesMatching("*.vcu").empty(); }},
        {"the undo histories of a folder with none", platform::FileOp::ListFiles,
         [] { return session::TUndoFiles::List().Of("a.vct").empty(); }},
        {"the state of no entry", platform::FileOp::Stat,
         [] { return !platform::FileState("missing.vct").Exists; }},
        {"the identity of no entry", platform::FileOp::Stat,
         [] { return !platform::FileIdentity("missing.vct").has_value(); }},
        {"a delete of no entry", platform::FileOp::Delete,
         [] { return !platform::DeleteFile("missing.vcu"); }},
        {"a session folder with no units", platform::FileOp::EnterDirectory,
         [&dir] {
             session::UnitFileList list;
             list.ChooseSessionDirectory((dir / "empty").string());
             return list.Count() == 0;
         }},
    };
    fs::create_directory(dir / "empty");
    for (const auto& c : cases) {
        fs::current_path(dir.Path());
        EXPECT_TRUE(c.answersNone()) << c.what << ": the answer when nothing fails";
        fs::current_path(dir.Path());
        testing_support::RecordingHook hook;
        hook.Fail(c.op, 1, 1000);
        try {
            (void)c.answersNone();
            ADD_FAILURE() << c.what << ": answered though the system failed";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Reason(), platform::InjectedFailureText()) << c.what << ": " << e.what();
        }
        EXPECT_GE(hook.Count(c.op), 1u) << c.what;
    }
}

// Sends this program's own calls of one system function to `replacement` while it lives, by
// the import the loader filled in for it: a test can have the system refuse as a failing disk
// would, where no hook of the file services reaches.
class TReplacedImport {
public:
    TReplacedImport(const char* function, void* replacement) {
        auto* const base = reinterpret_cast<std::uint8_t*>(::GetModuleHandleW(nullptr));
        const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* const headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports =
            headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* module =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             module->Name != 0 && slot_ == nullptr; ++module) {
            const auto* name =
                reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
            auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
            for (; name->u1.AddressOfData != 0; ++name, ++slot) {
                if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) {
                    continue;
                }
                const auto* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
                if (std::string_view(reinterpret_cast<const char*>(byName->Name)) == function) {
                    slot_ = &slot->u1.Function;
                    break;
                }
            }
        }
        if (slot_ == nullptr) {
            ADD_FAILURE() << "this program does not import " << function;
            return;
        }
        original_ = Swap(reinterpret_cast<decltype(original_)>(replacement));
    }
    TReplacedImport(const TReplacedImport&) = delete;
    TReplacedImport& operator=(const TReplacedImport&) = delete;
    ~TReplacedImport() {
        if (slot_ != nullptr) {
            (void)Swap(original_);
        }
    }
    // The system's own function, to be called for everything not refused.
    template <class Function> Function* Original() const {
        return reinterpret_cast<Function*>(original_);
    }

private:
    decltype(IMAGE_THUNK_DATA::u1.Function) Swap(decltype(IMAGE_THUNK_DATA::u1.Function) to) {
        DWORD was = 0;
        ::VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &was);
        const auto before = std::exchange(*slot_, to);
        ::VirtualProtect(slot_, sizeof *slot_, was, &was);
        return before;
    }
    decltype(IMAGE_THUNK_DATA::u1.Function)* slot_ = nullptr;
    decltype(IMAGE_THUNK_DATA::u1.Function) original_ = 0;
};

// What the attributes of one name are refused with, and the system's own function for the rest.
struct TRefusedAttributes {
    static inline std::wstring name;
    static inline DWORD error = 0;
    static inline const TReplacedImport* import = nullptr;
};

BOOL WINAPI RefusingGetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
    if (name == TRefusedAttributes::name) {
        ::SetLastError(TRefusedAttributes::error);
        return FALSE;
    }
    return TRefusedAttributes::import->Original<decltype(::GetFileAttributesExW)>()(name, level,
                                                                                    data);
}

// The attributes of `name` refused with `error` while it lives, as the system would refuse them.
class TAttributesRefused {
public:
    TAttributesRefused(const std::wstring& name, DWORD error)
        : import_("GetFileAttributesExW", reinterpret_cast<void*>(&RefusingGetFileAttributesExW)) {
        TRefusedAttributes::name = name;
        TRefusedAttributes::error = error;
        TRefusedAttributes::import = &import_;
    }
    TAttributesRefused(const TAttributesRefused&) = delete;
    TAttributesRefused& operator=(const TAttributesRefused&) = delete;
    ~TAttributesRefused() { TRefusedAttributes::name.clear(); }

private:
    TReplacedImport import_;
};

// Where the system refuses a file's attributes, what the entry is could not be told: the look
// raises with the system's words, never answering from a listing that the entry is there and no
// plain file. Only the refusal Wine gives a FIFO of its Unix system, which the folder lists, is
// taken to say that.
TEST(Win32FilesTest, RefusedAttributesAreNoAnswer) {
    const TempDir dir;
    fs::current_path(dir.Path());
    WriteBytes(dir / "a.vct", Bytes{1, 2});
    WriteBytes(dir / "held.vct", Bytes{1, 2});
    const HeldByOther holder(dir / "held.vct");
    enum class TTold { CannotLook, NoEntry, NotPlain, Plain };
    const auto words = [](TTold told) {
        constexpr const char* names[] = {"cannot look", "no entry", "not a plain file", "plain"};
        return std::string(names[static_cast<int>(told)]);
    };
    const struct {
        DWORD error;
        TTold told;
    } refusals[] = {
        {ERROR_IO_DEVICE, TTold::CannotLook},
        {ERROR_ACCESS_DENIED, TTold::CannotLook},
        {ERROR_NOT_READY, TTold::CannotLook},
        {ERROR_FILE_NOT_FOUND, TTold::NoEntry},
        {ERROR_PATH_NOT_FOUND, TTold::NoEntry},
        {ERROR_INVALID_PARAMETER, TTold::NotPlain}, // Wine's for a FIFO
    };
    // How each way of looking tells the file: by its name alone, or by the name where the open
    // that would tell it is refused (another program holds it).
    const struct {
        const char* way;
        std::string name;
        std::function<TTold(const std::string&)> look;
    } ways[] = {
        {"FileState", "a.vct",
         [](const std::string& name) {
             const platform::TFileState state = platform::FileState(name);
             return !state.Exists     ? TTold::NoEntry
                    : state.PlainFile ? TTold::Plain
                                      : TTold::NotPlain;
         }},
        {"ReadWholePlainFile", "held.vct",
         [](const std::string& name) {
             Bytes content(2);
             switch (platform::ReadWholePlainFile(name, content).Found) {
             case platform::TWholeFound::None:
                 return TTold::NoEntry;
             case platform::TWholeFound::Other:
                 return TTold::NotPlain;
             case platform::TWholeFound::Whole:
                 break;
             }
             return TTold::Plain;
         }},
    };
    for (const auto& way : ways) {
        for (const auto& refusal : refusals) {
            const std::string what =
                std::string(way.way) + " refused " + std::to_string(refusal.error);
            const TAttributesRefused refused(fs::path(way.name).wstring(), refusal.error);
            try {
                EXPECT_EQ(words(way.look(way.name)), words(refusal.told)) << what;
            } catch (const platform::EFOpenError& e) {
                // Found a plain file another program holds: not what the look is about.
                EXPECT_EQ(words(refusal.told), words(TTold::Plain)) << what << ": " << e.what();
            } catch (const platform::EInOutError& e) {
                EXPECT_EQ(words(refusal.told), words(TTold::CannotLook))
                    << what << ": " << e.what();
                EXPECT_EQ(e.Message(), "Cannot look at " + way.name + ": " + e.Reason()) << what;
                EXPECT_EQ(e.Reason(), SystemWords(refusal.error)) << what;
            }
        }
    }
}

// A name with a character no name of Windows holds names no entry, though the listing's
// wildcards would read it as a pattern that another entry matches.
TEST(Win32FilesTest, NameNoEntryMayHaveIsNone) {
    const TempDir dir;
    fs::current_path(dir.Path());
    WriteBytes(dir / "aXb.vct", Bytes{1, 2});
    for (const std::string name : {"a>b.vct", "a<b.vct", "a\"b.vct", "a|b.vct", "a?b.vct"}) {
        EXPECT_FALSE(platform::FileState(name).Exists) << name;
        Bytes content(2);
        EXPECT_EQ(platform::ReadWholePlainFile(name, content).Found, platform::TWholeFound::None)
            << name;
    }
}

// A journal whose attributes cannot be read is not taken for a folder, a link or another
// special file: the opening stops, saying the record could not be looked for, and the journal
// stays at its name.
TEST(Win32FilesTest, JournalWhoseLookFailsStaysWhereItIs) {
    const TempDir dir;
    fs::current_path(dir.Path());
    WriteBytes(dir / ".traymixer-journal", Bytes{1, 2, 3});
    std::vector<std::string> told;
    {
        const TAttributesRefused refused(L".traymixer-journal", ERROR_IO_DEVICE);
        try {
            journal::RecoverSession(dir.Path().string(), [&told](const journal::TNotice& notice) {
                told.push_back(notice.Text);
            });
            ADD_FAILURE() << "the opening went on without knowing what the journal is";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Reason(), SystemWords(ERROR_IO_DEVICE)) << e.what();
        }
    }
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_FALSE(fs::exists(dir / ".traymixer-journal.foreign"));
    ASSERT_TRUE(fs::exists(dir / ".traymixer-journal"));
    EXPECT_EQ(ReadBytes(dir / ".traymixer-journal"), (Bytes{1, 2, 3}));
}

// Names outside any code page reach the system whole whatever the code page the program runs
// in (this test runs in the program's UTF-8 one and again in the system's own): each is listed,
// read, looked at, held and written, renamed and deleted by its exact name.
TEST(Win32UnicodeNamesTest, NamesOutsideAnyCodePageAreListedOpenedAndNamedExactly) {
    const TempDir dir;
    fs::current_path(dir.Path());
    std::cout << "code page " << ::GetACP() << "\n";
    const std::vector<std::string> names = {
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA \xCE\xA9mega.vct",
        "\xCE\x9C\xCE\xAC\xCF\x87\xCE\xB7.vct",
        "\xE6\x88\xA6\xE9\x97\x98\xE3\x82\xBB\xE3\x83\x83\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xB3.vct",
        "\xF0\x9F\x8E\xB2.vct",
        testing_support::LongestCjkUnitName(dir.Path()),
    };
    std::set<std::string> made;
    for (const std::string& name : names) {
        WriteBytes(InFolder(dir, name), Bytes(1564, 'u'));
        made.insert(name);
    }
    // Half a surrogate pair: a name NTFS may hold, which no UTF-8 can carry (Wine's Unix file
    // system holds none).
    const HANDLE half = ::CreateFileW((dir.Path() / std::wstring(L"\xD800 half.vct")).c_str(),
                                      GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (half != INVALID_HANDLE_VALUE) {
        ::CloseHandle(half);
    }
    std::set<std::string> listed;
    for (const platform::TListedFile& file : platform::ListFilesMatching("*.vct")) {
        listed.insert(file.Name);
    }
    EXPECT_EQ(listed, made) << "the half pair is left out";
    std::set<std::string> entered;
    for (const platform::TSearchRec& entry : platform::EnterDirectory(dir.Path().string(), "*")) {
        if (entry.PlainFile) {
            entered.insert(entry.Name);
        }
    }
    EXPECT_EQ(entered, made);
    for (const std::string& name : names) {
        std::uint8_t buffer[1565];
        EXPECT_EQ(platform::ReadFileExclusive(name, buffer).Size, 1564u) << name;
        const platform::TFileState state = platform::FileState(name);
        EXPECT_TRUE(state.Exists && state.PlainFile && state.Size == 1564) << name;
        EXPECT_TRUE(platform::FileIdentity(name).has_value()) << name;
        platform::THeldFile held;
        ASSERT_EQ(platform::THeldFile::OpenForUpdate(name, held), platform::THeldFile::TOpen::Held)
            << name;
        held.Overwrite(Bytes(1564, 'd'));
        held = platform::THeldFile();
        EXPECT_EQ(ReadBytes(InFolder(dir, name)), Bytes(1564, 'd')) << name;
        platform::CreateFileExclusive(session::UndoFileName(name), Bytes{'n'});
        EXPECT_EQ(ReadBytes(InFolder(dir, session::UndoFileName(name))), Bytes{'n'}) << name;
        EXPECT_TRUE(platform::DeleteFile(session::UndoFileName(name))) << name;
        // The longest name has no room for more: its first character is another.
        const std::string other =
            name.size() > 200 ? "\xE9\x97\x98" + name.substr(3) : "\xCE\xB1-" + name;
        platform::RenameEntry(name, other);
        EXPECT_EQ(ReadBytes(InFolder(dir, other)), Bytes(1564, 'd')) << name;
        platform::RenameEntry(other, name);
    }
    platform::TLockedFile journal;
    ASSERT_EQ(platform::TLockedFile::Open(names[2] + ".journal", true, journal),
              platform::TLockedFile::TOpen::Held);
    journal.Rename(names[0] + ".journal");
    journal.Close();
    EXPECT_TRUE(fs::exists(InFolder(dir, names[0] + ".journal")));
    // The folder's own path, deep in such names, is entered and told back whole.
    const std::string deep = dir.Path().string() + "\\" + names[0].substr(0, names[0].size() - 4) +
                             "\\" + names[2].substr(0, names[2].size() - 4);
    fs::create_directories(InFolder(dir, deep.substr(dir.Path().string().size() + 1)));
    platform::SetCurrentDir(deep);
    EXPECT_EQ(platform::GetCurrentDir(), deep);
    EXPECT_TRUE(platform::SameDirectory(platform::ParentDirectory(platform::GetCurrentDir()),
                                        dir.Path().string() + "\\" +
                                            names[0].substr(0, names[0].size() - 4)));
}

// A name that is no UTF-8 names no entry, every name of Windows being one of UTF-16: each call
// answers as for a name with no entry, and where that answer is a refusal, or the call would
// make the entry, it is refused with that reason. Nothing is made of it.
TEST(Win32UnicodeNamesTest, NameThatIsNoUtf8IsNoEntryNeverMangled) {
    const TempDir dir;
    fs::current_path(dir.Path());
    const std::string bad = "\xC5.vct";
    std::uint8_t buffer[4];
    const std::function<void()> calls[] = {
        [&] { (void)platform::ReadFileExclusive(bad, buffer); },
        [&] { platform::CreateFileExclusive(bad, Bytes{1}); },
        [&] {
            platform::TLockedFile locked;
            (void)platform::TLockedFile::Open(bad, true, locked);
        },
        [&] { platform::SetCurrentDir(dir.Path().string() + "\\" + bad); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "not refused";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Reason(), "the name is not valid UTF-8") << e.what();
            // Named as its bytes are: the one that is no UTF-8 written out.
            EXPECT_NE(e.Message().find("<0xC5>.vct"), std::string::npos) << e.what();
            EXPECT_EQ(e.Message().find(bad), std::string::npos) << e.what();
        }
    }
    // Where no entry is an answer, it is the answer.
    EXPECT_FALSE(platform::FileState(bad).Exists);
    EXPECT_FALSE(platform::FileIdentity(bad).has_value());
    EXPECT_FALSE(platform::DeleteFile(bad));
    EXPECT_EQ(platform::ReadWholePlainFile(bad, buffer).Found, platform::TWholeFound::None);
    platform::THeldFile held;
    EXPECT_EQ(platform::THeldFile::OpenWholePlainFile(bad, sizeof buffer, held),
              platform::TWholeFound::None);
    EXPECT_EQ(platform::THeldFile::OpenForUpdate(bad, held), platform::THeldFile::TOpen::Missing);
    platform::TLockedFile locked;
    EXPECT_EQ(platform::TLockedFile::Open(bad, false, locked),
              platform::TLockedFile::TOpen::Missing);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

} // namespace
