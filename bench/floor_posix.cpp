// The floor's system calls on POSIX.
#include "bench/floor_run.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace bench::floor_os {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "%s %s: %s\n", what, name.c_str(), std::strerror(errno));
    std::exit(1);
}

} // namespace

void Enter(const std::string& dir) {
    if (::chdir(dir.c_str()) != 0) {
        Fail("chdir", dir);
    }
}

std::vector<std::string> ListUnitFiles() {
    std::vector<std::string> names;
    DIR* listing = ::opendir(".");
    if (listing == nullptr) {
        Fail("opendir", ".");
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_type == DT_REG && entry->d_name[0] != '.' &&
            session::HasUnitFileExtension(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
    return names;
}

void ReadRecord(const std::string& name, unsigned char* record) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        Fail("open", name);
    }
    if (::read(fd, record, RecordBuffer) != static_cast<ssize_t>(session::UnitRecordSize)) {
        Fail("read", name);
    }
    ::close(fd);
}

void WriteRecord(const std::string& name, const unsigned char* record) {
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::write(fd, record, session::UnitRecordSize) !=
            static_cast<ssize_t>(session::UnitRecordSize)) {
        Fail("write", name);
    }
    ::close(fd);
}

void DeleteUndoFiles(const std::vector<const std::string*>& dealt) {
    for (const std::string* name : dealt) {
        ::unlink(session::UndoFileName(*name).c_str());
    }
}

} // namespace bench::floor_os
