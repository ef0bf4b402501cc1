// The floor of a mixing run on POSIX: the same file input and output with bare system calls.
#include "bench/floor_run.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

[[noreturn]] void Fail(const char* what, const char* name) {
    std::fprintf(stderr, "%s %s: %s\n", what, name, std::strerror(errno));
    std::exit(1);
}

bool IsUnitName(const char* name) {
    const std::size_t length = std::strlen(name);
    return name[0] != '.' && length >= 4 && strcasecmp(name + length - 4, ".vct") == 0;
}

bool ReadAndTellTray(const char* name, unsigned char (&record)[session::UnitRecordSize + 1]) {
    const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        Fail("open", name);
    }
    if (::read(fd, record, sizeof record) != static_cast<ssize_t>(session::UnitRecordSize)) {
        Fail("read", name);
    }
    ::close(fd);
    std::int32_t location = 0;
    std::memcpy(&location, record + session::TUnitRecord::LocationCodeOffset, sizeof location);
    return location != session::TUnitRecord::OffTrayLocation;
}

} // namespace

int FloorRun(const std::string& dir) {
    if (::chdir(dir.c_str()) != 0) {
        Fail("chdir", dir.c_str());
    }
    std::vector<std::string> names;
    DIR* listing = ::opendir(".");
    if (listing == nullptr) {
        Fail("opendir", dir.c_str());
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_type == DT_REG && IsUnitName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);

    unsigned char record[session::UnitRecordSize + 1];
    for (const std::string& name : names) {
        (void)ReadAndTellTray(name.c_str(), record);
    }
    std::vector<const std::string*> dealt;
    for (const std::string& name : names) {
        if (!ReadAndTellTray(name.c_str(), record)) {
            continue;
        }
        dealt.push_back(&name);
        record[session::TUnitRecord::ViewFlagOffsets[0]] = 0;
        record[session::TUnitRecord::ViewFlagOffsets[1]] = 0;
        const int fd =
            ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::write(fd, record, session::UnitRecordSize) !=
                static_cast<ssize_t>(session::UnitRecordSize)) {
            Fail("write", name.c_str());
        }
        ::close(fd);
    }
    for (const std::string* name : dealt) {
        ::unlink(session::UndoFileName(*name).c_str());
    }
    return 0;
}

} // namespace bench
