#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/string_list.h"
#include "tests/support/other_program.h"
#include "tests/support/recording_hook.h"
#include "tests/support/session_fixture.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#undef DeleteFile // the system's macro would rename the file services' own
#else
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::HeldByOther;
using testing_support::MakeLink;
using testing_support::MakeReadOnly;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::current_path(dir.Path());
        WriteBytes(dir / "a.vct", original);
    }
    TempDir dir;
    const Bytes original{1, 2, 3, 4, 5};
};

TEST_F(FilesTest, ReadsWholeFileAndTellsItsSize) {
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(platform::ReadFileExclusive("a.vct", buffer).Size, 5u);
    EXPECT_EQ(Bytes(buffer, buffer + 5), original);
    std::uint8_t small[2] = {};
    EXPECT_EQ(platform::ReadFileExclusive("a.vct", small).Size, 5u) << "size of the whole file";
}

// Two names of one file have one identity; another file, and a link, have their own, and a
// file another program holds is told too.
TEST_F(FilesTest, IdentityTellsNamesOfOneFile) {
    std::error_code failed;
    fs::create_hard_link(dir / "a.vct", dir / "second name.vct", failed);
    if (failed) {
        GTEST_SKIP() << "this file system makes no hard links: " << failed.message();
    }
    WriteBytes(dir / "b.vct", original);
    const HeldByOther holder(dir / "a.vct");
    const auto a = platform::FileIdentity("a.vct");
    const auto second = platform::FileIdentity("second name.vct");
    const auto b = platform::FileIdentity("b.vct");
    ASSERT_TRUE(a && second && b);
    EXPECT_EQ(*a, *second);
    EXPECT_NE(*a, *b);
    EXPECT_FALSE(platform::FileIdentity("missing.vct"));
    if (MakeLink(dir / "a.vct", dir / "link.vct")) {
        const auto link = platform::FileIdentity("link.vct");
        EXPECT_TRUE(!link || *link != *a) << "the link is not followed";
    }
}

TEST_F(FilesTest, OpenRefusedForMissingLockedOrLinkedFile) {
    std::vector<std::string> refused = {"missing.vct", "a.vct"};
    if (MakeLink("a.vct", dir / "link.vct")) {
        refused.push_back("link.vct");
    }
    std::uint8_t buffer[8];
    const HeldByOther holder(dir / "a.vct");
    for (const std::string& name : refused) {
        try {
            platform::ReadFileExclusive(name, buffer);
            ADD_FAILURE() << name << " was opened";
        } catch (const platform::EFOpenError& e) {
            EXPECT_EQ(e.Message(), std::string("Cannot open file ") + name);
        }
    }
}

TEST_F(FilesTest, CreateReplacesContentWhole) {
    const Bytes data{9, 8, 7};
    platform::CreateFileExclusive("a.vct", data);
    EXPECT_EQ(ReadBytes(dir / "a.vct"), data);
    platform::CreateFileExclusive("new.vct", data);
    EXPECT_EQ(ReadBytes(dir / "new.vct"), data);
}

// A refused create must leave the file as it was: neither truncated nor written.
TEST_F(FilesTest, RefusedCreateLeavesFileUntouched) {
    const Bytes data{9, 8, 7};
    WriteBytes(dir / "outside.vct", original);
    std::vector<std::string> refused = {"a.vct", "ro.vct"};
    if (MakeLink(dir / "outside.vct", dir / "link.vct")) {
        refused.push_back("link.vct");
    }
    WriteBytes(dir / "ro.vct", original);
    MakeReadOnly(dir / "ro.vct");
    {
        const HeldByOther holder(dir / "a.vct");
        for (const std::string& name : refused) {
            EXPECT_THROW(platform::CreateFileExclusive(name, data), platform::EFCreateError)
                << name;
        }
    }
    for (const char* name : {"a.vct", "outside.vct", "ro.vct"}) {
        EXPECT_EQ(ReadBytes(dir / name), original) << name;
    }
}

// A refused create says why it was refused: the system's words where the system refused, and
// where it opened an entry that is no file of its own, that it is none.
TEST_F(FilesTest, RefusedCreateTellsWhy) {
    fs::create_directory(dir / "folder.vct");
    struct TCase {
        std::string name;
        std::string reason;
    };
    std::vector<TCase> cases = {{"a.vct", std::string(platform::HeldByAnotherProgram)}};
#ifndef _WIN32
    ASSERT_EQ(::mkfifo((dir / "fifo.vct").c_str(), 0644), 0);
    // Opened at once, without waiting for a reader, and no errno left to tell of it.
    cases.push_back({"fifo.vct", "not a plain file"});
    cases.push_back({"folder.vct", std::generic_category().message(EISDIR)});
#else
    cases.push_back(
        {"folder.vct", platform::InjectedErrorText(platform::InjectedError::AccessDenied)});
#endif
    const HeldByOther holder(dir / "a.vct");
    for (const TCase& c : cases) {
        errno = EIO; // what an earlier call may have left
        try {
            platform::CreateFileExclusive(c.name, Bytes{9});
            ADD_FAILURE() << c.name << " was created";
        } catch (const platform::EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file " + c.name);
            EXPECT_EQ(e.Reason(), c.reason) << c.name;
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder.vct"));
}

TEST_F(FilesTest, DeleteRemovesALinkNotItsTarget) {
    EXPECT_FALSE(platform::DeleteFile("missing.vcu"));
    if (!MakeLink(dir / "a.vct", dir / "link.vcu")) {
        GTEST_SKIP() << "this system makes no links for this user";
    }
    EXPECT_TRUE(platform::DeleteFile("link.vcu"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link.vcu")));
    EXPECT_EQ(ReadBytes(dir / "a.vct"), original);
}

TEST_F(FilesTest, EnterDirectoryListsMatchesWithAttributes) {
    const TempDir other;
    WriteBytes(other / "Plain.VCT", original);
    WriteBytes(other / ".hidden.vct", original);
    WriteBytes(other / "other.txt", original);
    fs::create_directory(other / "sub.vct");
    const bool linked = MakeLink(other / "Plain.VCT", other / "link.vct");

    auto entries = platform::EnterDirectory(other.Path().string(), "*.vct");
    EXPECT_EQ(fs::current_path(), other.Path());
    std::map<std::string, platform::TSearchRec> byName;
    for (auto& entry : entries) {
        byName[entry.Name] = entry;
    }
    ASSERT_EQ(byName.size(), linked ? 4u : 3u) << "other.txt does not match";
    EXPECT_TRUE(byName["Plain.VCT"].PlainFile);
    EXPECT_FALSE(byName["Plain.VCT"].Hidden);
    EXPECT_TRUE(byName["sub.vct"].Directory);
    EXPECT_FALSE(byName["sub.vct"].PlainFile);
    if (linked) {
        EXPECT_FALSE(byName["link.vct"].PlainFile);
    }
#ifndef _WIN32
    EXPECT_TRUE(byName[".hidden.vct"].Hidden) << "a leading dot hides a file here";
#endif
}

TEST_F(FilesTest, EnterDirectoryThatFailsChangesNothing) {
    const fs::path before = fs::current_path();
    EXPECT_THROW(platform::EnterDirectory((dir / "missing").string(), "*.vct"),
                 platform::EInOutError);
    EXPECT_THROW(platform::EnterDirectory((dir / "a.vct").string(), "*.vct"),
                 platform::EInOutError);
    EXPECT_EQ(fs::current_path(), before);
}

// The one listing of a folder opened: every entry, with its kind and attributes as the listing
// tells them, of the folder entered, named as the working directory is.
TEST_F(FilesTest, EnterFolderListsEveryEntryWithItsKind) {
    const TempDir other;
    WriteBytes(other / "Plain.VCT", original);
    WriteBytes(other / "x.vcu", original);
    fs::create_directory(other / "Sub");
    fs::create_directory(other / ".sub");
    testing_support::Hide(other / ".sub");
    const bool linked = MakeLink(other / "Sub", other / "link");

    const platform::TFolderListing listing = platform::EnterFolder(other.Path().string());
    EXPECT_EQ(fs::current_path(), other.Path());
    EXPECT_EQ(listing.Directory, platform::GetCurrentDir());
    std::map<std::string, platform::TSearchRec> byName;
    for (const platform::TSearchRec& entry : listing.Entries) {
        byName[entry.Name] = entry;
    }
    ASSERT_EQ(byName.size(), linked ? 5u : 4u) << "no \".\" nor \"..\"";
    EXPECT_TRUE(byName["Plain.VCT"].PlainFile && byName["x.vcu"].PlainFile);
    EXPECT_FALSE(byName["Plain.VCT"].Directory);
    EXPECT_TRUE(byName["Sub"].Directory);
    EXPECT_FALSE(byName["Sub"].PlainFile);
    EXPECT_TRUE(platform::IsListedFolder(byName["Sub"], false));
    EXPECT_FALSE(platform::IsListedFolder(byName[".sub"], false)) << "hidden";
    EXPECT_TRUE(platform::IsListedFolder(byName[".sub"], true));
    if (linked) {
        EXPECT_FALSE(byName["link"].Directory || byName["link"].PlainFile)
            << "a link to a folder is neither";
    }
}

TEST_F(FilesTest, EnterFolderThatFailsChangesNothing) {
    const fs::path before = fs::current_path();
    EXPECT_THROW(platform::EnterFolder((dir / "missing").string()), platform::EInOutError);
    EXPECT_THROW(platform::EnterFolder((dir / "a.vct").string()), platform::EInOutError);
    fs::create_directory(dir / "Other");
    {
        testing_support::RecordingHook hook;
        hook.Fail(platform::FileOp::ListFolder, 1);
        EXPECT_THROW(platform::EnterFolder((dir / "Other").string()), platform::EInOutError);
    }
    EXPECT_EQ(fs::current_path(), before);
}

// A name the system refuses or a call that fails is named in the error as it is shown: nothing
// in it acts on a terminal or a box. Windows takes no control character in a name, and refuses
// those names for that; DEL and the marks that turn text around it takes.
TEST_F(FilesTest, ErrorsShowTheNamesTheyGive) {
    std::uint8_t buffer[8] = {};
    const auto message = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const platform::Exception& error) {
            return error.Message();
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { (void)platform::ReadFileExclusive("gone\x1b[2J.vct", buffer); }),
              "Cannot open file gone<U+001B>[2J.vct");
    {
        testing_support::RecordingHook hook;
        hook.Fail(platform::FileOp::Create, 1);
        EXPECT_EQ(message([] { platform::CreateFileExclusive("c\x7f.vct", {}); }),
                  "Cannot create file c<U+007F>.vct");
    }
    const std::string where = dir.Path().string() + platform::PathSeparator();
    const std::string folder =
        message([&] { (void)platform::EnterDirectory(where + "no\x07where", "*.vct"); });
    EXPECT_TRUE(folder.starts_with("Cannot open folder " + where + "no<U+0007>where: ")) << folder;
    {
        testing_support::RecordingHook hook;
        hook.Fail(platform::FileOp::Stat, 1);
        EXPECT_EQ(message([] { (void)platform::FileState("rtl\xe2\x80\xaegpj.vct"); }),
                  "Cannot look at rtl<U+202E>gpj.vct: " + testing_support::IoErrorText());
    }
    {
        testing_support::RecordingHook hook;
        hook.Fail(platform::FileOp::Delete, 1);
        EXPECT_EQ(message([] { (void)platform::DeleteFile("a\nDone.vcu"); }),
                  "Cannot delete a<U+000A>Done.vcu: " + testing_support::IoErrorText());
    }
    // A backslash of a name's own, on a system where it is no separator, stays as it is.
    if (platform::PathSeparator() == '/') {
        EXPECT_EQ(message([&] { (void)platform::ReadFileExclusive("Win\\Lose.vct", buffer); }),
                  "Cannot open file Win\\Lose.vct");
    }
}

TEST(ErrorsTest, MessagesAreTheFixedTexts) {
    EXPECT_EQ(platform::EFOpenError("x.vct").Message(), "Cannot open file x.vct");
    EXPECT_EQ(platform::EFCreateError("x.vct").Message(), "Cannot create file x.vct");
    EXPECT_EQ(platform::ERangeError().Message(), "Range check error");
    EXPECT_EQ(platform::EListError().Message(), "List index out of bounds");
    EXPECT_EQ(platform::EInOutError(2).Message(), "I/O error 2");
}

TEST(StringListTest, IndexOutsideRaisesListError) {
    platform::TStringList list({"a", "b"});
    EXPECT_THROW(list.Get(2), platform::EListError);
    EXPECT_THROW(list.Put(2, "c"), platform::EListError);
    list.Put(1, "c");
    EXPECT_EQ(list.Get(1), "c");
}

TEST_F(FilesTest, HeldFileIsReadAndWrittenInPlaceThroughOneHandle) {
    platform::THeldFile file;
    ASSERT_EQ(platform::THeldFile::OpenForUpdate("a.vct", file), platform::THeldFile::TOpen::Held);
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(file.Read(buffer), 5u);
    EXPECT_EQ(Bytes(buffer, buffer + 5), original);
    buffer[0] = 0;
    EXPECT_EQ(file.Read(buffer), 5u) << "each read from the start";
    EXPECT_EQ(Bytes(buffer, buffer + 5), original);
    const Bytes dealt{5, 4, 3, 2, 1};
    file.Overwrite(dealt);
    EXPECT_EQ(file.Read(buffer), 5u) << "in place: the same length";
    EXPECT_EQ(Bytes(buffer, buffer + 5), dealt);
    // Held without sharing while it is open.
    std::uint8_t other[8];
    EXPECT_THROW(platform::ReadFileExclusive("a.vct", other), platform::EFOpenError);
    file = platform::THeldFile();
    EXPECT_EQ(ReadBytes(dir / "a.vct"), dealt);
}

TEST_F(FilesTest, HeldFileTellsMissingAndRefusesWhatIsNoPlainFile) {
    platform::THeldFile file;
    EXPECT_EQ(platform::THeldFile::OpenForUpdate("missing.vct", file),
              platform::THeldFile::TOpen::Missing);
    std::vector<std::string> refused = {"a.vct"}; // held by another program below
    fs::create_directory(dir / "folder.vct");
    refused.push_back("folder.vct");
    if (MakeLink("a.vct", dir / "link.vct")) {
        refused.push_back("link.vct");
    }
#ifndef _WIN32
    ASSERT_EQ(::mkfifo((dir / "fifo.vct").c_str(), 0644), 0);
    refused.push_back("fifo.vct"); // and the open does not wait for a writer
#endif
    const HeldByOther holder(dir / "a.vct");
    for (const std::string& name : refused) {
        EXPECT_THROW(platform::THeldFile::OpenForUpdate(name, file), platform::EFOpenError) << name;
    }
    WriteBytes(dir / "r.vct", original);
    MakeReadOnly(dir / "r.vct");
    EXPECT_THROW(platform::THeldFile::OpenForUpdate("r.vct", file), platform::EFCreateError);
}

TEST_F(FilesTest, LockedFileIsHeldByOneHandleAtATime) {
    platform::TLockedFile first;
    EXPECT_EQ(platform::TLockedFile::Open(".lock", false, first),
              platform::TLockedFile::TOpen::Missing);
    ASSERT_EQ(platform::TLockedFile::Open(".lock", true, first),
              platform::TLockedFile::TOpen::Held);
    const Bytes data{1, 2, 3};
    first.WriteAt(0, data);
    first.Sync();
    platform::TLockedFile second;
    EXPECT_EQ(platform::TLockedFile::Open(".lock", true, second),
              platform::TLockedFile::TOpen::Busy);
    EXPECT_EQ(platform::TLockedFile::Open(".lock", false, second),
              platform::TLockedFile::TOpen::Busy);
    std::vector<std::uint8_t> content;
    EXPECT_EQ(first.ReadAll(content, 3), platform::TLockedFile::TRead::Read);
    EXPECT_EQ(content, data);
    EXPECT_EQ(first.ReadAll(content, 2), platform::TLockedFile::TRead::TooLong);
    first.Rename(".lock.aside");
    EXPECT_TRUE(fs::exists(dir / ".lock.aside"));
    first.Remove();
    EXPECT_FALSE(fs::exists(dir / ".lock.aside"));
    EXPECT_EQ(platform::TLockedFile::Open(".lock", true, second),
              platform::TLockedFile::TOpen::Held)
        << "free once the first is gone";
    EXPECT_TRUE(platform::FileState(".lock").Hidden);
}

// Made only where nothing is at the name: an entry of any kind there is neither opened, followed
// nor replaced, and is told as there. A file made is held as Open holds one.
TEST_F(FilesTest, LockedFileIsMadeOnlyWhereNoEntryIs) {
    TempDir outside;
    WriteBytes(outside / "target", Bytes{'t'});
    const struct {
        const char* what;
        std::function<bool(const fs::path&)> make;
    } cases[] = {
        {"a plain file",
         [](const fs::path& path) {
             WriteBytes(path, Bytes{'j'});
             return true;
         }},
        {"a folder", [](const fs::path& path) { return fs::create_directory(path); }},
        {"a link to a file elsewhere",
         [&](const fs::path& path) { return MakeLink(outside / "target", path); }},
        {"a link to nowhere",
         [&](const fs::path& path) { return MakeLink(outside / "none", path); }},
#ifndef _WIN32
        {"a FIFO", [](const fs::path& path) { return ::mkfifo(path.c_str(), 0644) == 0; }},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / ".lock");
        if (!c.make(dir / ".lock")) {
            continue;
        }
        const fs::file_type kind = fs::symlink_status(dir / ".lock").type();
        platform::TLockedFile file;
        EXPECT_EQ(platform::TLockedFile::Make(".lock", file), platform::TLockedFile::TOpen::Exists);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(fs::symlink_status(dir / ".lock").type(), kind);
        if (kind == fs::file_type::regular) {
            EXPECT_EQ(ReadBytes(dir / ".lock"), Bytes{'j'});
        }
        EXPECT_EQ(ReadBytes(outside / "target"), Bytes{'t'});
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "none")));
    }
    fs::remove_all(dir / ".lock");
    platform::TLockedFile made;
    ASSERT_EQ(platform::TLockedFile::Make(".lock", made), platform::TLockedFile::TOpen::Held);
    EXPECT_TRUE(platform::FileState(".lock").Hidden);
    EXPECT_EQ(fs::file_size(dir / ".lock"), 0u);
    platform::TLockedFile second;
    EXPECT_EQ(platform::TLockedFile::Open(".lock", true, second),
              platform::TLockedFile::TOpen::Busy);
    EXPECT_EQ(platform::TLockedFile::Make(".lock", second), platform::TLockedFile::TOpen::Exists);
}

// A second name made while the file is held is the same file: it keeps what was written once
// the first name goes. An entry of that name is never replaced, and a refused link adds none.
TEST_F(FilesTest, LockedFileTakesASecondNameThatOutlivesItsOwn) {
    platform::TLockedFile file;
    ASSERT_EQ(platform::TLockedFile::Open(".lock", true, file), platform::TLockedFile::TOpen::Held);
    const Bytes data{7, 8, 9};
    file.WriteAt(0, data);
    EXPECT_THROW((void)file.Link("a.vct"), platform::EInOutError);
    {
        testing_support::RecordingHook hook;
        hook.Fail(platform::FileOp::JournalLink, 1);
        EXPECT_THROW((void)file.Link(".lock.aside"), platform::EInOutError);
        EXPECT_EQ(hook.Count(platform::FileOp::JournalLink), 1u);
    }
    {
        // As a file system without second names refuses: told, not raised.
        testing_support::RecordingHook hook;
        hook.FailWith(platform::FileOp::JournalLink, 1, platform::InjectedError::NotSupported);
        EXPECT_FALSE(file.Link(".lock.aside"));
    }
    EXPECT_FALSE(fs::exists(dir / ".lock.aside"));
    EXPECT_FALSE(file.HasOtherNames());
    EXPECT_TRUE(file.Link(".lock.aside"));
    EXPECT_TRUE(fs::exists(dir / ".lock"));
    EXPECT_TRUE(file.HasOtherNames());
    EXPECT_EQ(platform::FileIdentity(".lock"), platform::FileIdentity(".lock.aside"));
    file.Remove();
    EXPECT_FALSE(fs::exists(dir / ".lock"));
    EXPECT_EQ(ReadBytes(dir / ".lock.aside"), data);
    EXPECT_EQ(ReadBytes(dir / "a.vct"), original);
}

TEST_F(FilesTest, ListsFilesMatchingAWildcardButNoFolder) {
    for (const char* name : {"x.VCU", "y.vcu", "keep.txt"}) {
        WriteBytes(dir / name, Bytes{1});
    }
    fs::create_directory(dir / "w.vcu");
    std::set<std::string> listed;
    for (const platform::TListedFile& file : platform::ListFilesMatching("*.vcu")) {
        listed.insert(file.Name);
    }
    EXPECT_EQ(listed, (std::set<std::string>{"x.VCU", "y.vcu"}));
}

// A question the system could not answer is never taken for a no: a stat, a listing or a read
// that fails raises, with the system's words for why.
TEST_F(FilesTest, AFailedLookOrReadRaisesAndIsNeverAnAnswer) {
    platform::TLockedFile journal;
    ASSERT_EQ(platform::TLockedFile::Open(".lock", true, journal),
              platform::TLockedFile::TOpen::Held);
    platform::THeldFile unit;
    ASSERT_EQ(platform::THeldFile::OpenForUpdate("a.vct", unit), platform::THeldFile::TOpen::Held);
    std::vector<std::uint8_t> content;
    std::uint8_t buffer[8] = {};
    const struct {
        platform::FileOp op;
        std::function<void()> call;
    } cases[] = {
        {platform::FileOp::Stat, [] { (void)platform::FileState("a.vct"); }},
        {platform::FileOp::Stat, [] { (void)platform::FileState("missing.vct"); }},
        {platform::FileOp::Stat, [] { (void)platform::FileIdentity("a.vct"); }},
        {platform::FileOp::ListFiles, [] { (void)platform::ListFilesMatching("*.vct"); }},
        {platform::FileOp::JournalRead, [&] { (void)journal.ReadAll(content, 100); }},
        {platform::FileOp::HeldRead, [&] { (void)unit.Read(buffer); }},
        {platform::FileOp::Delete, [] { (void)platform::DeleteFile("a.vct"); }},
    };
    for (const auto& c : cases) {
        testing_support::RecordingHook hook;
        hook.Fail(c.op, 1);
        try {
            c.call();
            ADD_FAILURE() << "no failure raised for operation " << static_cast<int>(c.op);
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.Reason(), testing_support::IoErrorText()) << error.what();
        }
    }
    unit = platform::THeldFile(); // on Windows no one else can read the unit while it is held
    EXPECT_EQ(ReadBytes(dir / "a.vct"), original) << "the failed delete left the unit";
    // Refusals of the system itself, not of a hook.
    fs::create_directory(dir / "w.vcu");
    EXPECT_THROW((void)platform::DeleteFile("w.vcu"), platform::EInOutError) << "a folder";
    EXPECT_TRUE(fs::exists(dir / "w.vcu"));
    EXPECT_THROW((void)platform::FileState(std::string(4000, 'n') + ".vct"), platform::EInOutError)
        << "a name the system cannot look up";
    EXPECT_FALSE(platform::DeleteFile("missing.vcu")) << "no such entry is an answer";
    EXPECT_FALSE(platform::FileState("missing.vct").Exists);
}

// A whole plain file is read, or held for an update, through the one handle that tells what it
// is, only when it is one of exactly the size asked for, neither hidden nor system; anything
// else is no such file, told without a read or a hold and with nothing read, while a file that
// cannot be held or a look, a read or an open that fails raises. The hook hears the look and,
// for such a file only, the read or the open.
TEST_F(FilesTest, WholePlainFileIsTakenOnlyWhereItIsOneOfTheSizeAsked) {
    using platform::FileOp;
    enum class TOutcome { Taken, NoSuchFile, CannotOpen, CannotCreate, CannotLook };
    // Taking stands for the call that reads or holds: FileOp::WholePlainRead, or FileOp::Open.
    constexpr FileOp Taking = FileOp::HeldRead;
    struct TCase {
        std::string name;
        std::size_t size;
        std::optional<FileOp> fault;
        TOutcome outcome;
        bool taking;                           // the hook hears the read or the open after the look
        std::optional<TOutcome> updating = {}; // where an open for an update ends otherwise
    };
    fs::create_directory(dir / "folder.vct");
    WriteBytes(dir / "held.vct", original);
    WriteBytes(dir / "read-only.vct", original);
    MakeReadOnly(dir / "read-only.vct");
    std::vector<TCase> cases = {
        {"a.vct", original.size(), {}, TOutcome::Taken, true},
        {"a.vct", original.size() + 1, {}, TOutcome::NoSuchFile, false}, // shorter than asked
        {"a.vct", original.size() - 1, {}, TOutcome::NoSuchFile, false}, // longer than asked
        {"missing.vct", original.size(), {}, TOutcome::NoSuchFile, false},
        {"folder.vct", original.size(), {}, TOutcome::NoSuchFile, false},
        {"folder.vct", original.size(), Taking, TOutcome::NoSuchFile, false},
        {"held.vct", original.size(), {}, TOutcome::CannotOpen, true},
        {"read-only.vct", original.size(), {}, TOutcome::Taken, true, TOutcome::CannotCreate},
        {"a.vct", original.size(), FileOp::Stat, TOutcome::CannotLook, false},
        {"a.vct", original.size(), Taking, TOutcome::CannotOpen, true},
        {"missing.vct", original.size(), FileOp::Stat, TOutcome::CannotLook, false},
    };
#ifdef _WIN32
    const std::pair<const char*, DWORD> attributed[] = {{"hidden.vct", FILE_ATTRIBUTE_HIDDEN},
                                                        {"system.vct", FILE_ATTRIBUTE_SYSTEM}};
    for (const auto& [name, attribute] : attributed) {
        WriteBytes(dir / name, original);
        const std::wstring path = (dir / name).wstring();
        ASSERT_TRUE(
            ::SetFileAttributesW(path.c_str(), ::GetFileAttributesW(path.c_str()) | attribute));
        cases.push_back({name, original.size(), {}, TOutcome::NoSuchFile, false});
    }
#else
    WriteBytes(dir / ".hidden.vct", original);
    cases.push_back({".hidden.vct", original.size(), {}, TOutcome::NoSuchFile, false});
    ASSERT_EQ(::mkfifo((dir / "fifo.vct").c_str(), 0644), 0);
    // Of the size asked, as a FIFO tells it, and opened without waiting for a writer.
    cases.push_back({"fifo.vct", 0, {}, TOutcome::NoSuchFile, false});
#endif
    if (MakeLink(dir / "a.vct", dir / "link.vct")) {
        cases.push_back({"link.vct", original.size(), {}, TOutcome::NoSuchFile, false});
    }
    const HeldByOther holder(dir / "held.vct");
    constexpr std::uint8_t Untouched = 0xEE;
    // Each way of taking a file: whether it was taken, and what was read of it.
    const struct {
        const char* way;
        FileOp taking;
        std::function<bool(const std::string&, Bytes&)> take;
    } ways[] = {
        {"read", FileOp::WholePlainRead,
         [](const std::string& name, Bytes& content) {
             const platform::TWholeFile found = platform::ReadWholePlainFile(name, content);
             // No entry at all only where there is none; a file read by its own name.
             EXPECT_EQ(found.Found == platform::TWholeFound::None, name.starts_with("missing"))
                 << name;
             EXPECT_EQ(found.Name, name);
             return found.Found == platform::TWholeFound::Whole;
         }},
        {"held for an update", FileOp::Open,
         [](const std::string& name, Bytes& content) {
             platform::THeldFile file;
             const platform::TWholeFound found =
                 platform::THeldFile::OpenWholePlainFile(name, content.size(), file);
             // No entry at all only where there is none.
             EXPECT_EQ(found == platform::TWholeFound::None, name.starts_with("missing")) << name;
             if (found != platform::TWholeFound::Whole) {
                 return false;
             }
             Bytes buffer(content.size() + 1);
             EXPECT_EQ(file.Read(buffer), content.size()) << name;
             std::copy_n(buffer.begin(), content.size(), content.begin());
             return true;
         }},
    };
    for (const auto& way : ways) {
        for (const TCase& c : cases) {
            const bool updating = way.taking == FileOp::Open;
            const TOutcome expected = updating && c.updating ? *c.updating : c.outcome;
            const std::optional<FileOp> fault =
                c.fault == Taking ? std::optional(way.taking) : c.fault;
            const std::string what =
                c.name + " of " + std::to_string(c.size) + " bytes, " + way.way +
                (fault ? ", failing the call " + std::to_string(static_cast<int>(*fault))
                       : std::string());
            Bytes content(c.size, Untouched);
            testing_support::RecordingHook hook;
            if (fault) {
                hook.Fail(*fault, 1);
            }
            std::optional<TOutcome> outcome;
            std::string reason;
            try {
                outcome = way.take(c.name, content) ? TOutcome::Taken : TOutcome::NoSuchFile;
            } catch (const platform::EFOpenError& error) {
                EXPECT_EQ(error.Message(), "Cannot open file " + c.name) << what;
                outcome = TOutcome::CannotOpen;
                reason = error.Reason();
            } catch (const platform::EFCreateError& error) {
                EXPECT_EQ(error.Message(), "Cannot create file " + c.name) << what;
                outcome = TOutcome::CannotCreate;
                reason = error.Reason();
            } catch (const platform::EInOutError& error) {
                EXPECT_EQ(error.Message(), "Cannot look at " + c.name + ": " + error.Reason())
                    << what;
                outcome = TOutcome::CannotLook;
                reason = error.Reason();
            }
            EXPECT_EQ(outcome, expected) << what;
            std::vector<FileOp> heard;
            for (const auto& [op, name] : hook.ops) {
                EXPECT_EQ(name, c.name) << what;
                if (op != FileOp::HeldRead) { // the test's own read of what it holds
                    heard.push_back(op);
                }
            }
            const std::vector<FileOp> told =
                c.taking ? std::vector{FileOp::Stat, way.taking} : std::vector{FileOp::Stat};
            EXPECT_EQ(heard, told) << what;
            if (expected == TOutcome::Taken) {
                EXPECT_EQ(content, original) << what;
            } else {
                EXPECT_EQ(content, Bytes(c.size, Untouched)) << what << ": nothing read";
            }
            if (fault && expected != TOutcome::NoSuchFile) {
                EXPECT_EQ(reason, testing_support::IoErrorText()) << what;
            } else if (expected == TOutcome::CannotOpen) {
                EXPECT_EQ(reason, platform::HeldByAnotherProgram) << what;
            } else if (expected == TOutcome::CannotCreate) {
                EXPECT_EQ(reason,
                          platform::InjectedErrorText(platform::InjectedError::AccessDenied))
                    << what << ": refused as a read-only file";
            }
        }
    }
    EXPECT_EQ(ReadBytes(dir / "a.vct"), original) << "nothing written";
#ifdef _WIN32
    // A name asked in another case opens the file on Windows: it is told as its folder spells it.
    Bytes content(original.size());
    const platform::TWholeFile found = platform::ReadWholePlainFile("A.VCT", content);
    EXPECT_EQ(found.Found, platform::TWholeFound::Whole);
    EXPECT_EQ(found.Name, "a.vct");
#endif
}

// `count` CJK characters, one UTF-16 unit and three bytes of UTF-8 each, then ".vct".
std::string CjkName(std::size_t count) {
    std::string name;
    for (std::size_t i = 0; i < count; ++i) {
        name += "\xE6\x88\xA6";
    }
    return name + ".vct";
}

TEST_F(FilesTest, BareNamesHaveNoFolderPart) {
    const struct {
        std::string name;
        bool bare;
    } cases[] = {
        {"a.vct", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../a.vct", false},
        {"/etc/a.vct", false},
        {"sub/a.vct", false},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA \xCE\xA9mega.vct",
         true},
        {CjkName(251), true}, // 255 UTF-16 units
#ifdef _WIN32
        {"C:a.vct", false},
        {"sub\\a.vct", false},
        {"\\\\server\\a.vct", false},
#else
        {"a:b.vct", true},
        {"back\\slash.vct", true},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::IsBareFileName(c.name), c.bare) << c.name;
    }
}

} // namespace
