// The floor's system calls on POSIX.
#include "bench/floor_run.h"
#include "platform/shown_name.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench::floor_os {

namespace {

const char* const Journal = ".traymixer-journal";
// LockJournal opens this descriptor, WriteJournal writes through it and RemoveJournal closes it.
// It stays open in between because the journal's locks last only as long as it does.
int journalFd = -1;

[[noreturn]] void Fail(const char* what, const std::string& name) {
    // Saved first, as the calls that build and print the message may change errno.
    const int error = errno;
    std::fprintf(stderr, "%s %s: %s\n", what, platform::ShownName(name).c_str(),
                 std::strerror(error));
    std::exit(1);
}

bool EndsWith(const char* name, const char* ending) {
    const std::size_t length = std::strlen(name);
    // The length test keeps the pointer from starting before the name. `ending` must be four
    // characters long: "a.VCT" has five, so the comparison starts at index 1.
    return length >= 4 && ::strcasecmp(name + length - 4, ending) == 0;
}

int OpenHeld(const std::string& name, int flags) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
    const int fd = ::open(name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // LOCK_NB makes a file locked elsewhere end the run at once instead of stalling it. Closing
    // the descriptor drops the lock.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        Fail("open", name);
    }
    return fd;
}

} // namespace

void Enter(const std::string& dir) {
    if (::chdir(dir.c_str()) != 0) {
        Fail("chdir", dir);
    }
}

void List(std::vector<std::string>& units, std::vector<std::string>& undoFiles) {
    DIR* listing = ::opendir(".");
    if (listing == nullptr) {
        Fail("opendir", ".");
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_type == DT_DIR || entry->d_name[0] == '.') {
            continue;
        }
        if (entry->d_type == DT_REG && EndsWith(entry->d_name, ".vct")) {
            units.emplace_back(entry->d_name);
        } else if (EndsWith(entry->d_name, ".vcu")) {
            undoFiles.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
}

void ReadRecord(const std::string& name, unsigned char* record) {
    const int fd = OpenHeld(name, O_RDONLY);
    // Asking for 1565 bytes shows up a file that is too long: only a count of exactly 1564 passes.
    if (::read(fd, record, RecordBuffer) != static_cast<ssize_t>(session::UnitRecordSize)) {
        Fail("read", name);
    }
    ::close(fd);
}

void DealRecord(const std::string& name, unsigned char* record,
                void (*deal)(unsigned char*, const void*), const void* plan) {
    const int fd = OpenHeld(name, O_RDWR);
    // A unit without a write bit is read-only even to root, as the attribute is on Windows, and
    // one with a second name is not written: the run asks the handle, so the floor does too.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Fail("open", name);
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || st.st_nlink > 1) {
        // fstat succeeded, so errno is set by hand to give Fail a reason to print.
        errno = EACCES;
        Fail("open", name);
    }
    if (::pread(fd, record, RecordBuffer, 0) != static_cast<ssize_t>(session::UnitRecordSize)) {
        Fail("read", name);
    }
    // `deal` may end the program here, as Apply does on a changed checksum, and the file is then
    // still untouched.
    deal(record, plan);
    if (::pwrite(fd, record, session::UnitRecordSize, 0) !=
        static_cast<ssize_t>(session::UnitRecordSize)) {
        Fail("write", name);
    }
    ::close(fd);
}

void LockJournal() {
    journalFd = ::open(Journal, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    struct flock whole {};
    // Zeroed start and length cover the file from its first byte to its end, however far it grows.
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // Both locks a run takes: flock for this build, a record lock for the Windows one's.
    if (journalFd < 0 || ::flock(journalFd, LOCK_EX | LOCK_NB) != 0 ||
        ::fcntl(journalFd, F_OFD_SETLK, &whole) != 0) {
        Fail("lock", Journal);
    }
}

void WriteJournal(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (::pwrite(journalFd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
            static_cast<ssize_t>(bytes.size()) ||
        ::fdatasync(journalFd) != 0) {
        Fail("write", Journal);
    }
}

void SyncFolder() {
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
        Fail("fsync", ".");
    }
    ::close(dir);
}

void SyncUnitFiles() {
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // FloorRun calls this before it writes the commit, so the commit never reaches the disk ahead
    // of the dealt units.
    if (dir < 0 || ::syncfs(dir) != 0) {
        Fail("syncfs", ".");
    }
    ::close(dir);
}

// The result is ignored, so an undo file already gone does not end the run.
void DeleteFile(const std::string& name) {
    ::unlink(name.c_str());
}

void RemoveJournal() {
    // Unlinked before the close, so the name disappears while the locks are still held.
    if (::unlink(Journal) != 0) {
        Fail("unlink", Journal);
    }
    ::close(journalFd);
    journalFd = -1;
}

} // namespace bench::floor_os
