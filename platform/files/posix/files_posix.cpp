// POSIX backend of the file services. "Without sharing" is an exclusive, non-blocking flock;
// no operation follows a symbolic link.
#include "platform/ascii_case.h"
#include "platform/errors.h"
#include "platform/files/file_operation_notice.h"
#include "platform/files/files.h"
#include "platform/shown_name.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor over to an owner that closes it itself.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Opens `name` without blocking (a FIFO or a device swapped in for a unit file must not hang a
// run) and without following a link.
Fd OpenPlain(const std::string& name, int flags, mode_t mode = 0) {
    return Fd(::open(name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode));
}

// Holds an open file exclusively; false when another handle holds it.
bool HoldExclusively(const Fd& fd) {
    return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

// The words for a refused open: a lock another handle has is told as such, not as the
// system's "Resource temporarily unavailable".
std::string OpenRefusal(int error) {
    return error == EWOULDBLOCK ? std::string(HeldByAnotherProgram)
                                : std::generic_category().message(error != 0 ? error : EIO);
}

// Why an entry that opened is refused: it is a FIFO or a device, no file of its own.
// The system did not refuse it, so there are no words of its own to give.
const char* const NotPlainFile = "not a plain file";

// Opens `name` for a create, checks it is a plain file (filling `st`) and holds it exclusively.
// Raises EFCreateError with why when any of these is refused.
Fd OpenExclusive(const std::string& name, int flags, struct stat& st, mode_t mode = 0) {
    Fd fd = OpenPlain(name, flags, mode);
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        throw EFCreateError(name, OpenRefusal(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        throw EFCreateError(name, NotPlainFile);
    }
    if (!HoldExclusively(fd)) {
        throw EFCreateError(name, OpenRefusal(errno));
    }
    return fd;
}

constexpr mode_t AnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// A file with no write bit is read-only for everyone, root too, as the attribute is on Windows.
bool IsReadOnlyMode(mode_t mode) {
    return (mode & AnyWriteBit) == 0;
}

// Writes all of `data` from `offset` on.
bool WriteAllAt(int fd, std::span<const std::uint8_t> data, off_t offset) {
    while (!data.empty()) {
        const ssize_t written = ::pwrite(fd, data.data(), data.size(), offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data = data.subspan(static_cast<std::size_t>(written));
        offset += written;
    }
    return true;
}

// Reads until `wanted` bytes (at most the buffer's size) are in or the file ends, from
// `offset`, or with no offset from where the descriptor stands (a FIFO has no offsets); -1 on
// failure. A regular file gives all it can in one read, but a network file system may stop
// short.
ssize_t ReadUntil(int fd, std::span<std::uint8_t> buffer, std::size_t wanted,
                  std::optional<off_t> offset) {
    wanted = std::min(wanted, buffer.size());
    std::size_t got = 0;
    while (got < wanted) {
        std::uint8_t* const into = buffer.data() + got;
        const std::size_t room = buffer.size() - got;
        const ssize_t n = offset ? ::pread(fd, into, room, *offset + static_cast<off_t>(got))
                                 : ::read(fd, into, room);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// A wildcard such as "*.vct", case ignored as on Windows. Its kind is found once for a whole
// listing and a plain "*.ext" compared by its ending: a session folder of 65,536 units is
// listed twice a run.
class TWildcard {
public:
    explicit TWildcard(std::string_view pattern)
        : pattern_(pattern), plainEnding_(pattern.starts_with('*') &&
                                          pattern.find_first_of("*?[", 1) == std::string::npos) {}

    bool Matches(std::string_view name) const {
        if (!plainEnding_) {
            return ::fnmatch(pattern_.c_str(), std::string(name).c_str(), FNM_CASEFOLD) == 0;
        }
        const std::string_view ending = std::string_view(pattern_).substr(1);
        return name.size() >= ending.size() &&
               std::equal(ending.begin(), ending.end(), name.end() - ending.size(), name.end(),
                          [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
    }

private:
    std::string pattern_;
    bool plainEnding_;
};

// The working directory's handle for its syncs, opened by "." at the first need after the folder
// was entered and kept: a run syncs its folder four times and the file system once. A listing
// opens it anew and leaves it held, so a run that lists its folder and syncs it opens "." once.
// Only these services change the working directory, and each change lets the handle go.
class TWorkingFolder {
public:
    // The handle, or -1 with errno set when "." cannot be opened (tried again next time).
    int Get() { return fd_ ? fd_->get() : Fresh(); }
    // A handle opened now, to be read from its first entry on, which the syncs use after.
    int Fresh() {
        fd_.reset();
        Fd fd(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid()) {
            return -1;
        }
        fd_.emplace(std::move(fd));
        return fd_->get();
    }
    void Forget() { fd_.reset(); }

private:
    std::optional<Fd> fd_;
};

TWorkingFolder workingFolder;

// The system's words for `error`.
std::string Why(int error) {
    return std::generic_category().message(error != 0 ? error : EIO);
}

// A folder that cannot be entered or listed, named with the system's words for why.
EInOutError FolderError(const std::string& path, int error) {
    return EInOutError::CannotOpenFolder(path, Why(error));
}

// A call of the services on `name` that the system refused: "Cannot VERB NAME: REASON".
EInOutError Refused(const std::string& verb, const std::string& name, int error) {
    return EInOutError("Cannot " + verb + " " + ShownName(name), Why(error));
}

// A failure a test hook made, with the words of the failure it stands for.
EInOutError Injected(const std::string& verb, const std::string& name) {
    return EInOutError("Cannot " + verb + " " + ShownName(name), InjectedFailureText());
}

// Whether an entry the system could not find is simply not there: a name that is none of the
// folder's.
bool IsNoEntry(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// Whether two looks saw the same file: the name looked at still leads to the one held.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The names a file has, as THeldFile keeps the count.
std::uint32_t NameCount(nlink_t links) {
    return static_cast<std::uint32_t>(std::min<nlink_t>(links, UINT32_MAX));
}

// Whether the system's folders hide an entry of this name: a dot-file.
bool IsHiddenName(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

// An entry's kind as a listing tells it.
enum class TListedKind { PlainFile, Folder, Other };

// Reads the folder `dir`, a handle opened for it and not read yet, through in one pass, as the C
// library reads a folder (32 KiB a call) but without its look at the folder or a close, and gives
// `each` every entry but "." and ".." that `wanted` takes by its name, with its kind: from the
// listing, or, where the file system's listing tells none (DT_UNKNOWN), from a look at the entry
// that follows no link, made for an entry taken only; one gone before that look is passed over. 0,
// or the errno of the failure.
template <class Wanted, class Each> int ReadFolder(int dir, const Wanted& wanted, Each&& each) {
    constexpr std::size_t ListingBuffer = 32768;
    std::vector<std::uint64_t> buffer(ListingBuffer / sizeof(std::uint64_t)); // aligned entries
    for (;;) {
        const ssize_t got = ::getdents64(dir, buffer.data(), ListingBuffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        const auto* const bytes = reinterpret_cast<const char*>(buffer.data());
        for (ssize_t at = 0; at < got;) {
            const auto* const entry = reinterpret_cast<const dirent64*>(bytes + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name == "." || name == ".." || !wanted(name)) {
                continue;
            }
            TListedKind kind = entry->d_type == DT_REG   ? TListedKind::PlainFile
                               : entry->d_type == DT_DIR ? TListedKind::Folder
                                                         : TListedKind::Other;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (IsNoEntry(errno)) {
                        continue; // gone since it was listed
                    }
                    return errno;
                }
                kind = S_ISREG(st.st_mode)   ? TListedKind::PlainFile
                       : S_ISDIR(st.st_mode) ? TListedKind::Folder
                                             : TListedKind::Other;
            }
            each(name, kind);
        }
    }
}

TSearchRec SearchRecOf(std::string_view name, TListedKind kind) {
    return {.Name = std::string(name),
            .PlainFile = kind == TListedKind::PlainFile,
            .Directory = kind == TListedKind::Folder,
            .Hidden = IsHiddenName(name)};
}

// Enters the folder `path` by a handle to it, so that the folder read is the one entered and no
// other that took its name in between, and reads it through (ReadFolder); then asks `entered`.
// Raises FolderError naming `path`, back in the folder it was in, when the folder cannot be
// entered or read; and so it is back there too when `entered` raises.
template <class Wanted, class Each, class Entered>
void EnterAndRead(const std::string& path, const Wanted& wanted, Each&& each,
                  const Entered& entered) {
    Fd dirFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid()) {
        throw FolderError(path, errno);
    }
    // Entering first: a directory that can be listed but not entered must change nothing.
    const Fd previousDir(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (::fchdir(dirFd.get()) != 0) {
        throw FolderError(path, errno);
    }
    // The folder entered is the one the syncs keep a handle to from now on.
    workingFolder.Forget();
    try {
        if (const int error = ReadFolder(dirFd.get(), wanted, each); error != 0) {
            throw FolderError(path, error);
        }
        entered();
    } catch (...) {
        // A listing that fails part-way must not leave the session's folder entered.
        if (previousDir.valid() && ::fchdir(previousDir.get()) != 0) {
            // The folder left has gone meanwhile: the listing's error is still the one to tell.
        }
        throw;
    }
}

// Gives the entry `name` the name `newName`, which must not exist; false, errno set, when
// refused. Where the file system does not take RENAME_NOREPLACE (the FUSE drivers of exFAT and
// NTFS answer EINVAL, older kernels ENOSYS), the name is looked at and, when the system says no
// such entry is there, a plain rename follows. The limit: another program could make an entry
// of that name between the look and the rename, and the rename would replace it. A record is
// set aside under the session's lock, so no run of ours does that there; an odd entry at the
// journal's name is moved before any lock can be taken, where two openings at once could each
// find the same name free.
bool RenameNoReplace(const std::string& name, const std::string& newName) {
    if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP) {
        return false;
    }
    struct stat st {};
    if (::fstatat(AT_FDCWD, newName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    if (!IsNoEntry(errno)) {
        return false; // not known to be free: never taken for free
    }
    return ::renameat(AT_FDCWD, name.c_str(), AT_FDCWD, newName.c_str()) == 0;
}

// What one open of an entry found where a plain file of a given size, not hidden, is wanted:
// none, another entry, or such a file (Found is Whole), held through File unless Refused tells
// why it could not be opened or held.
struct TWholeEntry {
    TWholeFound Found = TWholeFound::None;
    Fd File{-1};
    int Refused = 0;
    mode_t Mode = 0;
    nlink_t Names = 1;
};

// Opens `name` with `flags` and tells what it is by that handle, or by its name where the open
// is refused, as FileState looks (a link, a folder, a file this user may not open): the hook
// hears the look (Stat) and, for a plain file `size` bytes long and not hidden only, `taking`.
TWholeEntry OpenWholePlain(const std::string& name, std::uint64_t size, int flags, FileOp taking) {
    if (NoticeFileOperation(FileOp::Stat, name)) {
        throw Injected("look at", name);
    }
    const bool hidden = IsHiddenName(name);
    // Without blocking and without following a link: a FIFO opens at once, a link not at all.
    TWholeEntry entry{TWholeFound::None, OpenPlain(name, flags)};
    struct stat st {};
    if (!entry.File.valid()) {
        entry.Refused = errno;
        if (::fstatat(AT_FDCWD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (IsNoEntry(errno)) {
                return entry;
            }
            throw Refused("look at", name, errno);
        }
    } else {
        // Held before it is looked at, so that the size told is that of the file as it is held.
        if (!HoldExclusively(entry.File)) {
            entry.Refused = errno;
        }
        if (::fstat(entry.File.get(), &st) != 0) {
            throw Refused("look at", name, errno);
        }
    }
    entry.Mode = st.st_mode;
    entry.Names = st.st_nlink;
    if (!S_ISREG(st.st_mode) || hidden || static_cast<std::uint64_t>(st.st_size) != size) {
        entry.Found = TWholeFound::Other;
        return entry;
    }
    if (NoticeFileOperation(taking, name)) {
        throw EFOpenError(name, InjectedFailureText());
    }
    entry.Found = TWholeFound::Whole;
    return entry;
}

} // namespace

TReadResult ReadFileExclusive(const std::string& name, std::span<std::uint8_t> buffer) {
    if (NoticeFileOperation(FileOp::Read, name)) {
        throw EFOpenError(name, InjectedFailureText());
    }
    // Opened without blocking, so a FIFO gives what it holds at once and a run never hangs on
    // it. Its kind is not asked: a read through it changes nothing, and the deal writes through
    // THeldFile, which refuses all but plain files.
    const Fd fd = OpenPlain(name, O_RDONLY);
    if (!fd.valid() || !HoldExclusively(fd)) {
        throw EFOpenError(name, OpenRefusal(errno));
    }
    const ssize_t got = ReadUntil(fd.get(), buffer, AllButTheLast(buffer), std::nullopt);
    if (got < 0) {
        throw EFOpenError(name, Why(errno));
    }
    TReadResult result{static_cast<std::size_t>(got)};
    if (result.Size == buffer.size()) {
        // The real size of a file that filled the buffer.
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
            throw EFOpenError(name, Why(errno));
        }
        result.Size = std::max(result.Size, static_cast<std::size_t>(st.st_size));
    }
    return result;
}

void CreateFileExclusive(const std::string& name, std::span<const std::uint8_t> data) {
    if (NoticeFileOperation(FileOp::Create, name)) {
        throw EFCreateError(name, InjectedFailureText());
    }
    // Nothing is written before the file is held, so a refused create leaves it as it was.
    struct stat st {};
    const Fd fd = OpenExclusive(name, O_RDWR | O_CREAT, st, 0666);
    if (IsReadOnlyMode(st.st_mode)) {
        throw EFCreateError(name, Why(EACCES));
    }
    // Written over in place; only a file longer than the new content needs cutting.
    if (!WriteAllAt(fd.get(), data, 0) ||
        (static_cast<std::size_t>(st.st_size) > data.size() &&
         ::ftruncate(fd.get(), static_cast<off_t>(data.size())) != 0)) {
        throw EFCreateError(name, Why(errno));
    }
}

bool DeleteFile(const std::string& name) {
    if (NoticeFileOperation(FileOp::Delete, name)) {
        throw Injected("delete", name);
    }
    if (::unlink(name.c_str()) == 0) {
        return true;
    }
    if (IsNoEntry(errno)) {
        return false;
    }
    throw Refused("delete", name, errno);
}

std::vector<TListedFile> ListFilesMatching(const std::string& pattern) {
    const std::string what = "the files " + pattern + " of the folder";
    if (NoticeFileOperation(FileOp::ListFiles, pattern)) {
        throw Injected("list", what);
    }
    // Read through a handle the folder's syncs keep: it is neither looked at nor closed for
    // the listing.
    const int dir = workingFolder.Fresh();
    if (dir < 0) {
        throw Refused("list", what, errno);
    }
    std::vector<TListedFile> found;
    const TWildcard wildcard(pattern);
    const int error = ReadFolder(
        dir, [&wildcard](std::string_view name) { return wildcard.Matches(name); },
        [&found](std::string_view name, TListedKind kind) {
            if (kind != TListedKind::Folder) {
                found.push_back({std::string(name), {}});
            }
        });
    if (error != 0) {
        throw Refused("list", what, error);
    }
    return found;
}

THeldFile::TOpen THeldFile::OpenForUpdate(const std::string& name, THeldFile& file) {
    if (NoticeFileOperation(FileOp::Open, name)) {
        throw EFOpenError(name, InjectedFailureText());
    }
    Fd fd = OpenPlain(name, O_RDWR);
    if (!fd.valid()) {
        const int error = errno;
        if (error == ENOENT) {
            return TOpen::Missing;
        }
        // No right to write it: refused as a read-only file would be.
        struct stat st {};
        if (error == EACCES && ::fstatat(AT_FDCWD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            throw EFCreateError(name, Why(error));
        }
        throw EFOpenError(name, Why(error));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        throw EFOpenError(name, Why(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        throw EFOpenError(name, NotPlainFile);
    }
    if (!HoldExclusively(fd)) {
        throw EFOpenError(name, OpenRefusal(errno));
    }
    if (IsReadOnlyMode(st.st_mode)) {
        throw EFCreateError(name, Why(EACCES));
    }
    file = THeldFile();
    file.handle_ = fd.release();
    file.name_ = name;
    file.names_ = NameCount(st.st_nlink);
    return TOpen::Held;
}

TWholeFound THeldFile::OpenWholePlainFile(const std::string& name, std::uint64_t size,
                                          THeldFile& file) {
    TWholeEntry entry = OpenWholePlain(name, size, O_RDWR, FileOp::Open);
    if (entry.Found != TWholeFound::Whole) {
        return entry.Found;
    }
    // No right to write it: refused as a read-only file would be.
    if (entry.Refused == EACCES || (entry.Refused == 0 && IsReadOnlyMode(entry.Mode))) {
        throw EFCreateError(name, Why(EACCES));
    }
    if (entry.Refused != 0) {
        throw EFOpenError(name, OpenRefusal(entry.Refused));
    }
    file = THeldFile();
    file.handle_ = entry.File.release();
    file.name_ = name;
    file.names_ = NameCount(entry.Names);
    return TWholeFound::Whole;
}

std::size_t THeldFile::Read(std::span<std::uint8_t> buffer) {
    if (NoticeFileOperation(FileOp::HeldRead, name_)) {
        throw EFOpenError(name_, InjectedFailureText());
    }
    const int fd = static_cast<int>(handle_);
    const ssize_t got = ReadUntil(fd, buffer, AllButTheLast(buffer), 0);
    if (got < 0) {
        throw EFOpenError(name_, Why(errno));
    }
    if (static_cast<std::size_t>(got) < buffer.size()) {
        return static_cast<std::size_t>(got);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        throw EFOpenError(name_, Why(errno));
    }
    return std::max(static_cast<std::size_t>(got), static_cast<std::size_t>(st.st_size));
}

void THeldFile::Overwrite(std::span<const std::uint8_t> data) {
    const int fd = static_cast<int>(handle_);
    if (NoticeFileOperation(FileOp::Write, name_)) {
        throw EFCreateError(name_, InjectedFailureText());
    }
    if (!WriteAllAt(fd, data, 0)) {
        throw EFCreateError(name_, Why(errno));
    }
    // Not started on its way to the disk here: the one sync after the deal writes every unit at
    // once, and sooner than a start per unit would have it (measured on ext4).
}

TLockedFile::TOpen TLockedFile::Open(const std::string& name, bool create, TLockedFile& file) {
    return Take(name, create ? TTake::OrMade : TTake::Existing, file);
}

TLockedFile::TOpen TLockedFile::Make(const std::string& name, TLockedFile& file) {
    return Take(name, TTake::New, file);
}

TLockedFile::TOpen TLockedFile::Take(const std::string& name, TTake take, TLockedFile& file) {
    if (NoticeFileOperation(FileOp::Lock, name)) {
        throw EFCreateError(name, InjectedFailureText());
    }
    // A run that ends removes the file while it holds it; whoever opened the old file meanwhile
    // must not take that for the session's lock, so the name is checked to be this file still.
    // Made new, O_EXCL takes no entry that is there, of whatever kind, nor a link's target.
    const bool create = take != TTake::Existing;
    const int making = take == TTake::New ? O_CREAT | O_EXCL : create ? O_CREAT : 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Fd fd = OpenPlain(name, O_RDWR | making, 0666);
        if (!fd.valid()) {
            if (errno == ENOENT && !create) {
                return TOpen::Missing;
            }
            if (errno == EEXIST && take == TTake::New) {
                return TOpen::Exists;
            }
            throw EFCreateError(name, Why(errno));
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
            throw EFCreateError(name, Why(errno));
        }
        if (!S_ISREG(st.st_mode)) {
            throw EFCreateError(name, NotPlainFile);
        }
        // Both kinds of lock: flock for programs like this one, and a record lock over the
        // whole file, which is the kind Wine sets for the Windows build's lock.
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (!HoldExclusively(fd) || ::fcntl(fd.get(), F_OFD_SETLK, &whole) != 0) {
            if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EACCES) {
                return TOpen::Busy;
            }
            throw EFCreateError(name, Why(errno));
        }
        struct stat named {};
        if (::fstatat(AT_FDCWD, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 &&
            !IsNoEntry(errno)) {
            throw EFCreateError(name, Why(errno));
        }
        if (named.st_ino != 0 && SameFile(named, st)) {
            file = TLockedFile();
            file.handle_ = fd.release();
            file.name_ = name;
            return TOpen::Held;
        }
        if (!create) {
            return TOpen::Missing;
        }
    }
    return TOpen::Busy;
}

TLockedFile::TRead TLockedFile::ReadAll(std::vector<std::uint8_t>& content, std::size_t limit) {
    if (NoticeFileOperation(FileOp::JournalRead, name_)) {
        throw Injected("read", name_);
    }
    struct stat st {};
    const int fd = static_cast<int>(handle_);
    if (::fstat(fd, &st) != 0) {
        throw Refused("read", name_, errno);
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        return TRead::TooLong;
    }
    content.resize(static_cast<std::size_t>(st.st_size));
    const ssize_t got = ReadUntil(fd, content, content.size(), 0);
    if (got < 0) {
        throw Refused("read", name_, errno);
    }
    content.resize(static_cast<std::size_t>(got));
    return TRead::Read;
}

void TLockedFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
    if (NoticeFileOperation(FileOp::JournalWrite, name_)) {
        throw Injected("write", name_);
    }
    if (!WriteAllAt(static_cast<int>(handle_), data, static_cast<off_t>(offset))) {
        throw Refused("write", name_, errno);
    }
}

void TLockedFile::Truncate(std::uint64_t size) {
    if (NoticeFileOperation(FileOp::JournalWrite, name_)) {
        throw Injected("write", name_);
    }
    if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0) {
        throw Refused("write", name_, errno);
    }
}

void TLockedFile::Sync() {
    if (NoticeFileOperation(FileOp::JournalSync, name_)) {
        throw Injected("save", name_);
    }
    if (::fdatasync(static_cast<int>(handle_)) != 0) {
        throw Refused("save", name_, errno);
    }
}

void TLockedFile::Remove() {
    if (NoticeFileOperation(FileOp::JournalRemove, name_)) {
        throw Injected("remove", name_);
    }
    if (::unlink(name_.c_str()) != 0) {
        throw Refused("remove", name_, errno);
    }
    Close();
}

bool TLockedFile::Link(const std::string& newName) {
    if (NoticeFileOperation(FileOp::JournalLink, name_)) {
        if (InjectedAs(InjectedError::NotSupported)) {
            return false;
        }
        throw Injected("link", name_);
    }
    // linkat never replaces an entry, and with no flags never follows a link at the old name.
    if (::linkat(AT_FDCWD, name_.c_str(), AT_FDCWD, newName.c_str(), 0) == 0) {
        return true;
    }
    // EPERM: a file system without second names (vfat, exfat), or one that lets this user
    // make none of a file another owns; the others, file systems that do not know the call.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOTSUP || errno == ENOSYS) {
        return false;
    }
    throw Refused("link", name_, errno);
}

bool TLockedFile::HasOtherNames() {
    if (NoticeFileOperation(FileOp::Stat, name_)) {
        throw Injected("look at", name_);
    }
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0) {
        throw Refused("look at", name_, errno);
    }
    return st.st_nlink > 1;
}

void TLockedFile::Rename(const std::string& newName) {
    if (NoticeFileOperation(FileOp::Rename, name_)) {
        throw Injected("rename", name_);
    }
    if (!RenameNoReplace(name_, newName)) {
        throw Refused("rename", name_, errno);
    }
    name_ = newName;
}

TNewFile::TMade TNewFile::Make(const std::string& name, std::span<const std::uint8_t> data,
                               TNewFile& file) {
    if (NoticeFileOperation(FileOp::Create, name)) {
        throw EFCreateError(name, InjectedFailureText());
    }
    // O_EXCL: made here or not at all; with it an entry of any kind, a link too, is never
    // followed, opened or cut.
    Fd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd.valid()) {
        if (errno == EEXIST) {
            return TMade::Taken;
        }
        throw EFCreateError(name, Why(errno));
    }
    TNewFile made;
    made.handle_ = fd.release();
    made.name_ = name;
    // What cannot be written whole or synced goes again: no file is left that nobody asked for.
    const auto refused = [&made, &name](const std::string& why) {
        try {
            made.Remove();
        } catch (const Exception&) {
            // Left for the player to see: the refusal of the write is still the one to tell.
        }
        return EFCreateError(name, why);
    };
    const int handle = static_cast<int>(made.handle_);
    if (NoticeFileOperation(FileOp::Write, name)) {
        throw refused(InjectedFailureText());
    }
    if (!WriteAllAt(handle, data, 0)) {
        throw refused(Why(errno));
    }
    if (NoticeFileOperation(FileOp::Sync, name)) {
        throw refused(InjectedFailureText());
    }
    if (::fdatasync(handle) != 0) {
        throw refused(Why(errno));
    }
    file = std::move(made);
    return TMade::Made;
}

void TNewFile::Remove() {
    if (NoticeFileOperation(FileOp::Delete, name_)) {
        throw Injected("delete", name_);
    }
    // Only while its name leads to the file made: one another program put there is left alone.
    struct stat held {};
    struct stat named {};
    if (::fstat(static_cast<int>(handle_), &held) != 0) {
        throw Refused("delete", name_, errno);
    }
    if (::fstatat(AT_FDCWD, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (IsNoEntry(errno)) {
            Close();
            return;
        }
        throw Refused("delete", name_, errno);
    }
    if (SameFile(named, held) && ::unlink(name_.c_str()) != 0 && !IsNoEntry(errno)) {
        throw Refused("delete", name_, errno);
    }
    Close();
}

void CloseFileHandle(std::intptr_t handle) {
    ::close(static_cast<int>(handle));
}

std::string InjectedErrorText(InjectedError error) {
    switch (error) {
    case InjectedError::DiskFull:
        return Why(ENOSPC);
    case InjectedError::AccessDenied:
        return Why(EACCES);
    case InjectedError::NotSupported:
        return Why(EPERM); // what link(2) gives where the file system has no second names
    case InjectedError::InputOutput:
        break;
    }
    return Why(EIO);
}

void RenameEntry(const std::string& name, const std::string& newName) {
    if (NoticeFileOperation(FileOp::Rename, name)) {
        throw Injected("rename", name);
    }
    // rename never follows the entry it moves, whatever its kind.
    if (!RenameNoReplace(name, newName)) {
        throw Refused("rename", name, errno);
    }
}

TOddEntry::TLook TOddEntry::Look(const std::string& name, TOddEntry& entry) {
    if (NoticeFileOperation(FileOp::Stat, name)) {
        throw Injected("look at", name);
    }
    // O_PATH opens the entry itself, whatever it is, without reading it: a link is not followed
    // (O_NOFOLLOW), a FIFO does not wait for a writer, a device is not opened as one.
    Fd fd(::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        if (IsNoEntry(errno)) {
            return TLook::None;
        }
        throw Refused("look at", name, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        throw Refused("look at", name, errno);
    }
    if (S_ISREG(st.st_mode)) {
        return TLook::PlainFile;
    }
    entry = TOddEntry();
    entry.handle_ = fd.release();
    entry.name_ = name;
    return TLook::Odd;
}

bool TOddEntry::Rename(const std::string& newName) {
    if (NoticeFileOperation(FileOp::Rename, name_)) {
        throw Injected("rename", name_);
    }
    // POSIX renames by name only, so the name is checked to hold the entry still, and what the
    // rename moved is looked at again: another opening may set the entry aside, and a run make
    // its record at the name, in the gap between the check and the rename. What was moved in it
    // is put back at once, before anything is told. What stays open: this process dying between
    // that rename and the put-back, which leaves the run's record under the new name.
    struct stat held {};
    struct stat named {};
    if (::fstat(static_cast<int>(handle_), &held) != 0) {
        throw Refused("rename", name_, errno);
    }
    if (::fstatat(AT_FDCWD, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (IsNoEntry(errno)) {
            return false;
        }
        throw Refused("rename", name_, errno);
    }
    if (!SameFile(named, held)) {
        return false;
    }
    // rename never follows the entry it moves, whatever its kind.
    if (!RenameNoReplace(name_, newName)) {
        // Refused for the entry gone in the gap, or for the new name taken by its move there.
        const int refused = errno;
        if (::fstatat(AT_FDCWD, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0
                ? IsNoEntry(errno)
                : !SameFile(named, held)) {
            return false;
        }
        throw Refused("rename", name_, refused);
    }
    struct stat moved {};
    if (::fstatat(AT_FDCWD, newName.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
        !SameFile(moved, held)) {
        if (!RenameNoReplace(newName, name_)) {
            throw Refused("rename", newName, errno);
        }
        return false;
    }
    return true;
}

bool RemovedFilesStayWhileOpen() {
    // The one magic number of every FUSE mount, fuseblk too; libfuse hides a removed open file
    // unless mounted with hard_remove, which a reader of the mount cannot tell.
    constexpr decltype(statfs::f_type) FuseMagic = 0x65735546;
    struct statfs fs {};
    return ::statfs(".", &fs) == 0 && fs.f_type == FuseMagic;
}

void SyncDirectory() {
    if (NoticeFileOperation(FileOp::Sync, ".")) {
        throw Injected("save", "the folder");
    }
    const int dir = workingFolder.Get();
    if (dir < 0 || ::fsync(dir) != 0) {
        throw Refused("save", "the folder", errno);
    }
}

void SyncFileSystem() {
    if (NoticeFileOperation(FileOp::Sync, "")) {
        throw Injected("save", "the files");
    }
    // One call for every unit file written: far cheaper on a disk than a sync per file, and it
    // reports a write-back failure of any of them.
    const int dir = workingFolder.Get();
    if (dir < 0 || ::syncfs(dir) != 0) {
        throw Refused("save", "the files", errno);
    }
}

std::vector<TSearchRec> EnterDirectory(const std::string& path, const std::string& pattern) {
    if (NoticeFileOperation(FileOp::EnterDirectory, path)) {
        throw EInOutError::CannotOpenFolder(path, InjectedFailureText());
    }
    const TWildcard wildcard(pattern);
    std::vector<TSearchRec> entries;
    EnterAndRead(
        path, [&wildcard](std::string_view name) { return wildcard.Matches(name); },
        [&entries](std::string_view name, TListedKind kind) {
            entries.push_back(SearchRecOf(name, kind));
        },
        [] {});
    return entries;
}

TFolderListing EnterFolder(const std::string& path) {
    if (NoticeFileOperation(FileOp::ListFolder, path)) {
        throw EInOutError::CannotOpenFolder(path, InjectedFailureText(InjectedError::AccessDenied));
    }
    TFolderListing listing;
    EnterAndRead(
        path, [](std::string_view) { return true; },
        [&listing](std::string_view name, TListedKind kind) {
            listing.Entries.push_back(SearchRecOf(name, kind));
        },
        [&listing] { listing.Directory = GetCurrentDir(); });
    return listing;
}

TFileState FileState(const std::string& name) {
    if (NoticeFileOperation(FileOp::Stat, name)) {
        throw Injected("look at", name);
    }
    TFileState state;
    struct stat st {};
    if (::fstatat(AT_FDCWD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (IsNoEntry(errno)) {
            return state;
        }
        throw Refused("look at", name, errno);
    }
    state.Exists = true;
    state.PlainFile = S_ISREG(st.st_mode);
    state.Hidden = IsHiddenName(name);
    state.Size = static_cast<std::uint64_t>(st.st_size);
    return state;
}

TWholeFile ReadWholePlainFile(const std::string& name, std::span<std::uint8_t> content) {
    using TFound = TWholeFound;
    // Names are exact here: the one asked about is the folder's.
    const TWholeEntry entry =
        OpenWholePlain(name, content.size(), O_RDONLY, FileOp::WholePlainRead);
    if (entry.Found != TFound::Whole) {
        return {entry.Found, name};
    }
    if (entry.Refused != 0) {
        throw EFOpenError(name, OpenRefusal(entry.Refused));
    }
    const ssize_t got = ReadUntil(entry.File.get(), content, content.size(), 0);
    if (got < 0) {
        throw EFOpenError(name, Why(errno));
    }
    // Fewer bytes than its size told: cut since by a program that takes no lock, no longer the
    // file that was looked at.
    return {static_cast<std::size_t>(got) == content.size() ? TFound::Whole : TFound::Other, name};
}

std::optional<TFileIdentity> FileIdentity(const std::string& name) {
    if (NoticeFileOperation(FileOp::Stat, name)) {
        throw Injected("look at", name);
    }
    struct stat st {};
    if (::fstatat(AT_FDCWD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (IsNoEntry(errno)) {
            return std::nullopt;
        }
        throw Refused("look at", name, errno);
    }
    return TFileIdentity{static_cast<std::uint64_t>(st.st_dev),
                         static_cast<std::uint64_t>(st.st_ino)};
}

std::string_view BytesNoNameHolds() {
    return {"/\0", 2};
}

bool IsNameAFileCanHave(std::string_view) {
    return true;
}

bool IsBareFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(BytesNoNameHolds()) == std::string_view::npos;
}

TRefusal RefusalOf(const std::string& why) {
    if (why == Why(EACCES)) {
        return TRefusal::Denied;
    }
    // Longer than the file system takes, or bytes its names cannot hold (a folder that takes
    // only UTF-8 names).
    if (why == Why(ENAMETOOLONG) || why == Why(EILSEQ)) {
        return TRefusal::ImpossibleName;
    }
    return TRefusal::Other;
}

bool IsDeviceName(std::string_view) {
    return false; // a device is a file of /dev, never an entry of a session folder
}

std::string GetCurrentDir() {
    std::string path(256, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) {
            throw EInOutError(errno);
        }
        path.resize(path.size() * 2);
    }
    path.resize(path.find('\0'));
    return path;
}

void SetCurrentDir(const std::string& path) {
    if (::chdir(path.c_str()) != 0) {
        throw FolderError(path, errno);
    }
    workingFolder.Forget();
}

std::vector<std::string> ListSubdirectories(const std::string& path, bool hidden) {
    if (NoticeFileOperation(FileOp::ListFolder, path)) {
        throw EInOutError::CannotOpenFolder(path, InjectedFailureText(InjectedError::AccessDenied));
    }
    std::vector<std::string> names;
    const Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        throw FolderError(path, errno);
    }
    const int error = ReadFolder(
        dir.get(), [hidden](std::string_view name) { return hidden || !IsHiddenName(name); },
        [&names, hidden](std::string_view name, TListedKind kind) {
            if (kind == TListedKind::Folder && IsListedFolder(SearchRecOf(name, kind), hidden)) {
                names.emplace_back(name);
            }
        });
    if (error != 0) {
        throw FolderError(path, error);
    }
    return names;
}

std::string ParentDirectory(const std::string& path) {
    const std::size_t last = path.find_last_of('/');
    if (last == std::string::npos || last == 0) {
        return "/";
    }
    return path.substr(0, last);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string TextFileOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string_view PathDelimiters() {
    return "/";
}

char PathSeparator() {
    return '/';
}

bool PathsHaveDrives() {
    return false;
}

bool SameDirectory(const std::string& a, const std::string& b) {
    return a == b;
}

} // namespace platform
