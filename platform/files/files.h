// File and directory services of the run. Every call into the operating system for a session's
// files goes through here; one backend per OS implements it.
//
// One error convention: a call gives what it was asked for, or raises one of the exceptions of
// platform/errors.h, its Reason() the system's words for why. No call answers a failure with a
// value: a question about a file has three answers, yes, no, and the exception of "could not
// tell", which nobody may take for a no.
//
// Names are UTF-8 inside the program. On POSIX a name is its bytes, whatever they are. On Windows,
// whose every name is one of UTF-16 (the listings give each in UTF-8), bytes that are not UTF-8
// name no entry, and every call answers for them as for a name with no entry: FileState finds
// none, FileIdentity is empty, DeleteFile false, ReadWholePlainFile and OpenWholePlainFile None,
// OpenForUpdate and TLockedFile::Open without `create` Missing; a call whose answer for no
// entry is a refusal, or that would make or give such a name, raises with the reason "the name is
// not valid UTF-8".
#pragma once

#include "platform/files/folder_listing.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a read tells of the file beside its bytes.
struct TReadResult {
    std::size_t Size = 0; // the file's whole size, which may exceed what was read
};

// Opens the existing file `name` for reading without sharing, reads it into `buffer` until it
// holds all but its last byte or the file ends, and closes it: the last byte is room to tell a
// file longer than what the caller wants, and a read that stops short, as it may on a network
// file system, is read on. Raises EFOpenError when the file cannot be opened (missing, locked,
// denied, a link).
TReadResult ReadFileExclusive(const std::string& name, std::span<std::uint8_t> buffer);

// Creates `name` anew without sharing (an existing file is replaced, but only once it is held),
// so that it holds exactly `data`, and closes it. Raises EFCreateError when the file cannot be
// created or written.
void CreateFileExclusive(const std::string& name, std::span<const std::uint8_t> data);

// The reason a file held without sharing by another handle is refused with, on every system.
inline constexpr std::string_view HeldByAnotherProgram = "held by another program";

// Deletes `name`: true when it was deleted, false when there was no such entry. A link is
// removed, never followed. Raises EInOutError when it is there and could not be deleted.
bool DeleteFile(const std::string& name);

// An entry of the working directory that is no folder, by its name and, on Windows, its short
// 8.3 name (empty where there is none).
struct TListedFile {
    std::string Name;
    std::string ShortName;
};
// The entries of the working directory whose names match `pattern` (a "*.ext" wildcard, case
// ignored) and that are no folder, in one listing. Raises EInOutError when the folder cannot be
// listed, also part-way.
std::vector<TListedFile> ListFilesMatching(const std::string& pattern);

// What a look for a whole plain file (a plain file, as FileState tells one, neither hidden nor
// system, of the size asked) found at a name: no entry at all (as FileState's Exists tells it),
// an entry that is anything else (a folder, a link, a FIFO, a device, a file of another size, a
// hidden or a system one), or such a file.
enum class TWholeFound { None, Other, Whole };

// A file of the working directory held through one handle that shares nothing, from its open
// to its close: what is read through it and written back cannot be changed by another program
// in between.
class THeldFile {
public:
    enum class TOpen { Held, Missing };
    // Opens the existing plain file `name` for reading and writing without blocking and holds
    // it. Missing when there is no such entry; raises EFOpenError when it cannot be held (locked,
    // denied, a link, a FIFO, a device, a folder) and EFCreateError when it is read-only.
    static TOpen OpenForUpdate(const std::string& name, THeldFile& file);
    // ... only when it is a whole plain file, exactly `size` bytes long: Whole, and held; None,
    // with nothing held, when there is no such entry, and Other when it is anything else. What it
    // is, is told by the one handle that holds it, unless that open is refused: then by its name,
    // as FileState looks. The hook hears the look (Stat) and then, for such a file only, its open
    // (Open). Raises EInOutError ("Cannot look at") when what the entry is could not be told, and
    // as OpenForUpdate does when such a file cannot be held.
    static TWholeFound OpenWholePlainFile(const std::string& name, std::uint64_t size,
                                          THeldFile& file);

    THeldFile() = default;
    THeldFile(THeldFile&& other) noexcept;
    THeldFile& operator=(THeldFile&& other) noexcept;
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;
    ~THeldFile();

    // Reads from the start into `buffer` as ReadFileExclusive does; the file's whole size, which
    // may exceed what was read. Raises EFOpenError.
    std::size_t Read(std::span<std::uint8_t> buffer);
    // Writes `data` over the start of the file, in place. On Windows it is on the disk when this
    // returns; on POSIX once SyncFileSystem has run. Raises EFCreateError.
    void Overwrite(std::span<const std::uint8_t> data);
    // Whether the file had a name besides the one it was opened by (a hard link, inside the
    // folder or anywhere else on its volume) when it was held: a write through it would change
    // the file under every name. Told by what the open asked of its handle (the fstat on POSIX,
    // the size and name count on Windows), with no call of its own.
    bool HasOtherNames() const { return names_ > 1; }

private:
    std::intptr_t handle_ = -1;
    std::string name_;
    std::uint32_t names_ = 1; // how many names the file had when it was held
    bool moved_ = false;      // read or written since it was held (Windows reads at the handle)
};

// A file of the working directory held without sharing and locked so that every program sees
// it, both builds and Wine included: the lock that lets one run at a time work on a session.
class TLockedFile {
public:
    enum class TOpen { Held, Busy, Missing, Exists };
    // Opens `name` and holds it; when `create`, a missing one is made (empty and hidden). Busy
    // while another handle, of this process or another, holds it. Raises EFCreateError when it
    // can be neither opened nor made (a read-only folder), or is not a plain file.
    static TOpen Open(const std::string& name, bool create, TLockedFile& file);
    // Makes `name` anew (empty and hidden) and holds it, only where no entry of any kind is at
    // the name: Exists where one is, which is neither opened nor followed. Busy when another
    // handle took the new file first. Raises EFCreateError as Open does when it cannot be made.
    static TOpen Make(const std::string& name, TLockedFile& file);

    TLockedFile() = default;
    TLockedFile(TLockedFile&& other) noexcept;
    TLockedFile& operator=(TLockedFile&& other) noexcept;
    TLockedFile(const TLockedFile&) = delete;
    TLockedFile& operator=(const TLockedFile&) = delete;
    ~TLockedFile();

    bool IsOpen() const { return handle_ != -1; }
    enum class TRead { Read, TooLong };
    // The whole content, unless it is longer than `limit` bytes. Each of these raises
    // EInOutError when the system refuses it.
    TRead ReadAll(std::vector<std::uint8_t>& content, std::size_t limit);
    // Writes all of `data` at `offset`.
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data);
    void Truncate(std::uint64_t size);
    // Its content on the disk (not its directory entry: see SyncDirectory).
    void Sync();
    // Takes the file's name away while it is still held, then lets it go.
    void Remove();
    // Gives the file a second name, `newName` (which must not exist), while it is still held;
    // its own name stays until Remove takes it away. False, and nothing made, where the file
    // system gives no file a second name (FAT, as on many a memory stick) or refuses this one.
    [[nodiscard]] bool Link(const std::string& newName);
    // Whether the file has a name besides the one it was opened by.
    bool HasOtherNames();
    // Gives the file the name `newName` (which must not exist) while it is still held.
    void Rename(const std::string& newName);
    void Close();

private:
    enum class TTake { Existing, OrMade, New };
    static TOpen Take(const std::string& name, TTake take, TLockedFile& file);

    std::intptr_t handle_ = -1;
    std::string name_;
};

// A file the program makes new in the working directory, held through its one handle from its
// making until it is closed: never one that was there, never through a link.
class TNewFile {
public:
    enum class TMade { Made, Taken };
    // Makes `name` anew holding exactly `data`, its bytes on the disk (its name once
    // SyncDirectory has run), and holds it. Taken, with nothing made, written or followed, where
    // an entry of that name is there already, whatever it is (a file, a second name of one, a
    // link, a folder). Raises EFCreateError when it cannot be made, written whole or synced;
    // then what was made is taken away again. The hook hears its making (Create), its write
    // (Write) and its sync (Sync).
    static TMade Make(const std::string& name, std::span<const std::uint8_t> data, TNewFile& file);

    TNewFile() = default;
    TNewFile(TNewFile&& other) noexcept;
    TNewFile& operator=(TNewFile&& other) noexcept;
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;
    ~TNewFile(); // closes it; never deletes it

    bool IsOpen() const { return handle_ != -1; }
    // Deletes the file it holds (the hook hears Delete), and only that file: should its name
    // lead to another since, the other stays. Raises EInOutError when it could not be done.
    void Remove();
    void Close();

private:
    std::intptr_t handle_ = -1;
    std::string name_;
};

// Gives the entry `name` of the working directory, whatever it is (a file, a folder, a link, a
// FIFO), the name `newName`, which must not exist; a link is renamed itself, never followed.
// Raises EInOutError when it could not be done.
void RenameEntry(const std::string& name, const std::string& newName);

// An entry of the working directory that is no plain file (a folder, a link, a FIFO, a device),
// held by a handle of its own from the look that finds it to the rename that moves it: what is
// moved is the entry looked at, never whatever has its name by then (another opening may set
// it aside meanwhile, and a run make its record there).
class TOddEntry {
public:
    enum class TLook { None, PlainFile, Odd };
    // Looks at `name` without following a link, as FileState does (the hook hears Stat): None
    // when there is no such entry, PlainFile for a plain file (nothing held), Odd for anything
    // else, which `entry` then holds. Raises EInOutError when what it is could not be told.
    static TLook Look(const std::string& name, TOddEntry& entry);

    TOddEntry() = default;
    TOddEntry(TOddEntry&& other) noexcept;
    TOddEntry& operator=(TOddEntry&& other) noexcept;
    TOddEntry(const TOddEntry&) = delete;
    TOddEntry& operator=(const TOddEntry&) = delete;
    ~TOddEntry();

    // Gives the entry held the name `newName`, which must not exist; a link is renamed itself,
    // never followed. The hook hears Rename. False, and nothing moved, when the name it
    // was looked at by no longer holds it: moved or removed since. Raises EInOutError when it
    // could not be done.
    [[nodiscard]] bool Rename(const std::string& newName);

private:
    std::intptr_t handle_ = -1;
    std::string name_;
    std::uint32_t refused_ = 0; // Windows: why it cannot be moved, found when it was looked at
};

// Whether the working directory's file system keeps a removed file that is still open under a
// hidden name of its own until its last close: FUSE drivers (exFAT, NTFS through ntfs-3g) rename
// it to ".fuse_hidden...", and a full disk can keep that entry for good. Where this is so, a file
// is best closed before its name is removed. False where it cannot be told: the other order is
// as safe, and only leaves that entry where the driver cannot remove it.
bool RemovedFilesStayWhileOpen();

// Makes the entries of the working directory (names made, renamed, removed) durable. Raises
// EInOutError when the system reports a failure.
void SyncDirectory();
// Makes everything written so far to the working directory's file system durable: one call for
// all the unit files a run wrote through THeldFile. Raises EInOutError when the system reports
// a failure.
void SyncFileSystem();

// What an entry of the working directory is, looked at without following a link.
struct TFileState {
    bool Exists = false;
    bool PlainFile = false; // a file of its own: not a folder, a link, a FIFO or a device
    bool Hidden = false;
    bool System = false;
    std::uint64_t Size = 0;
};
// Exists is false only when the system said there is no such entry, or that no entry may have
// that name (a wildcard, a '<' or a '|' in it, on Windows); raises EInOutError when it could not
// tell.
TFileState FileState(const std::string& name);

// What ReadWholePlainFile found at a name: none, another entry, or such a file, read (Whole),
// with its name as its folder spells it (on Windows, whose names ignore case, a name asked in
// another case opens it too).
struct TWholeFile {
    TWholeFound Found = TWholeFound::None;
    std::string Name;
};
// Reads the entry `name` of the working directory into `content` when it is a plain file (as
// FileState tells one), neither hidden nor system, exactly content.size() bytes long; nothing is
// read when there is no such entry or it is anything else. What it is, is told by the one handle
// that reads it (opened without sharing, without blocking, never through a link), unless that
// open is refused: then by its name, as FileState looks. The hook hears the look (Stat) and
// then, for such a file only, its read (WholePlainRead). Raises EInOutError ("Cannot look at") when
// what the entry is could not be told, and EFOpenError when such a file cannot be opened or read
// (held by another program, denied).
TWholeFile ReadWholePlainFile(const std::string& name, std::span<std::uint8_t> content);

// Which file an entry of the working directory is: two names of one file (hard links) have the
// same identity.
struct TFileIdentity {
    std::uint64_t Device = 0; // on Windows, the volume's serial number
    std::uint64_t Index = 0;  // the inode; on Windows, the file index
    auto operator<=>(const TFileIdentity&) const = default;
};
// The identity of the entry `name`, looked at without following a link and without opening it
// for its content, so that a file another program holds is told too; empty when the entry is
// gone or the system keeps no identity for it. Raises EInOutError when it could not be looked at.
std::optional<TFileIdentity> FileIdentity(const std::string& name);

// Whether `name` names an entry of the working directory itself: no folder or drive part, not
// "." or "..", no NUL.
bool IsBareFileName(std::string_view name);
// Whether any file of this system could have the name, as far as its bytes alone tell: on
// Windows not where they are not UTF-8 (every call answers for such a name as for no entry,
// where the truth is that none can be); on POSIX always (the system itself refuses a name longer
// than its names may be).
bool IsNameAFileCanHave(std::string_view name);
// The bytes no bare file name holds, the separators and NUL: IsBareFileName's rule byte by byte,
// for a reader that looks for names over many places of one buffer at once.
std::string_view BytesNoNameHolds();

// What the system's words of a refusal (an exception's Why()) say of its cause.
enum class TRefusal {
    Other,          // a failing disk, a full one, a file held by another program, ...
    Denied,         // the files' permissions: the player may not read or change them
    ImpossibleName, // no file of this system can have that name (too long, not UTF-8 on Windows)
};
TRefusal RefusalOf(const std::string& why);

// Whether the system opens a device for `name`, not a file: never on POSIX; on Windows CON, PRN,
// AUX, NUL, COM0-9, LPT0-9, COM and LPT with a superscript 1, 2 or 3, CONIN$ and CONOUT$, in any
// case, with any extension and any spaces or dots after the stem. Such a name is no unit file:
// the unit list leaves it out and the journal's reader refuses it, the one rule for both.
bool IsDeviceName(std::string_view name);

// Lists the entries of the directory `path` whose names match `pattern` (a "*.ext" wildcard,
// case ignored) and makes `path` the working directory. Raises EInOutError naming the folder and
// changes nothing when the directory cannot be listed or entered.
std::vector<TSearchRec> EnterDirectory(const std::string& path, const std::string& pattern);

// Makes `path` the working directory and lists it in one listing: the very folder entered,
// never one that took its name in between. The one listing of a folder the program opens, for
// its subfolders and its unit files both. The hook hears ListFolder. Raises EInOutError naming
// the folder, with the working directory left where it was, when it cannot be entered or listed.
TFolderListing EnterFolder(const std::string& path);

// The process's working directory as an absolute path.
std::string GetCurrentDir();

// Makes `path` the working directory. Raises EInOutError naming it when it cannot be entered.
void SetCurrentDir(const std::string& path);

// The names of the folders directly in `path` the directory list shows (IsListedFolder), in no
// particular order. Raises EInOutError naming the folder when it cannot be listed.
std::vector<std::string> ListSubdirectories(const std::string& path, bool hidden);

// The path of `path`'s parent folder; the root is its own parent.
std::string ParentDirectory(const std::string& path);
// `folder` joined to `name` with the separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// A text file of `lines`, one a line, as this system's own tools read one: on Windows UTF-8
// with its byte-order mark and CR LF line ends (Notepad before Windows 10 reads no other), on
// POSIX plain UTF-8 with LF.
std::string TextFileOf(const std::vector<std::string>& lines);

// The characters that end a folder in a path: where the last part of a session's name starts.
std::string_view PathDelimiters();
// The separator this system puts between folders, and whether a path may start with a drive
// part ("C:").
char PathSeparator();
bool PathsHaveDrives();

// Whether two absolute directory paths name the same directory, by this file system's rule
// of case.
bool SameDirectory(const std::string& a, const std::string& b);

// Lets a test act just before each operation above reaches the OS (hold a lock the way another
// program would, change a file between two passes). Null, the default, means no hook.
// A hook may also make the operation fail as the OS would refuse it (a full disk, a file held
// by another program), to test what a run does then.
enum class FileOp {
    Read,           // ReadFileExclusive
    Create,         // CreateFileExclusive, TNewFile::Make
    Delete,         // DeleteFile, TNewFile::Remove
    EnterDirectory, // EnterDirectory
    ListFolder,     // ListSubdirectories, EnterFolder
    Open,           // THeldFile::OpenForUpdate, and OpenWholePlainFile's hold
    Write,          // THeldFile::Overwrite, and TNewFile::Make's write
    Lock,           // TLockedFile::Open, TLockedFile::Make
    JournalWrite,   // TLockedFile::WriteAt and Truncate
    JournalSync,    // TLockedFile::Sync
    JournalRemove,  // TLockedFile::Remove
    Sync,           // SyncDirectory and SyncFileSystem, and TNewFile::Make's sync
    Stat,           // FileState, FileIdentity, TLockedFile::HasOtherNames, TOddEntry::Look,
                    // and the look of ReadWholePlainFile and THeldFile::OpenWholePlainFile
    ListFiles,      // ListFilesMatching
    JournalRead,    // TLockedFile::ReadAll
    HeldRead,       // THeldFile::Read
    JournalLink,    // TLockedFile::Link
    Rename,         // TLockedFile::Rename, RenameEntry, TOddEntry::Rename
    WholePlainRead, // ReadWholePlainFile's read
};
// The refusals a hook can make an operation fail with; each backend words them as its OS does.
enum class InjectedError { InputOutput, DiskFull, AccessDenied, NotSupported };
class FileOperationHook {
public:
    virtual ~FileOperationHook() = default;
    virtual void Before(FileOp op, const std::string& name) = 0;
    // Asked after Before: true makes the operation fail as the OS would.
    virtual bool Fails(FileOp, const std::string&) { return false; }
    // Asked when Fails said true: which refusal of the OS the failure stands for; empty for the
    // one the operation stands in with (an input/output failure, a denied access for a listing
    // of folders).
    virtual std::optional<InjectedError> FailsWith(FileOp, const std::string&) {
        return std::nullopt;
    }
};
void SetFileOperationHook(FileOperationHook* hook);

} // namespace platform
