// POSIX backend of the file services. "Without sharing" is an exclusive, non-blocking flock;
// no operation follows a symbolic link.
#include "platform/errors.h"
#include "platform/file_operation_notice.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// Opens `name` and holds it exclusively; an invalid Fd when either is refused.
Fd OpenExclusive(const std::string& name, int flags, mode_t mode = 0) {
    Fd fd(::open(name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
    if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return Fd(-1);
    }
    return fd;
}

constexpr mode_t AnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// A file with no write bit is read-only for everyone, root too, as the attribute is on Windows.
bool IsReadOnlyMode(mode_t mode) {
    return (mode & AnyWriteBit) == 0;
}

bool InGroup(gid_t group) {
    if (group == ::getegid()) {
        return true;
    }
    static const std::vector<gid_t> supplementary = [] {
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(static_cast<std::size_t>(
            std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
        return groups;
    }();
    return std::find(supplementary.begin(), supplementary.end(), group) != supplementary.end();
}

// Whether a create of this existing file would be let through: a plain file with a write bit,
// and, for anyone but root, the write bit that applies to this user.
bool MayCreate(const struct stat& st) {
    if (!S_ISREG(st.st_mode) || IsReadOnlyMode(st.st_mode)) {
        return false;
    }
    static const uid_t user = ::geteuid();
    if (user == 0) {
        return true;
    }
    if (st.st_uid == user) {
        return (st.st_mode & S_IWUSR) != 0;
    }
    if (InGroup(st.st_gid)) {
        return (st.st_mode & S_IWGRP) != 0;
    }
    return (st.st_mode & S_IWOTH) != 0;
}

bool WriteAll(int fd, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data = data.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

class Dir {
public:
    explicit Dir(DIR* dir) : dir_(dir) {}
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    ~Dir() {
        if (dir_ != nullptr) {
            ::closedir(dir_);
        }
    }
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

} // namespace

TReadResult ReadFileExclusive(const std::string& name, std::span<std::uint8_t> buffer,
                              TAskWritable askWritable) {
    NoticeFileOperation(FileOp::Read, name);
    const Fd fd = OpenExclusive(name, O_RDONLY);
    if (!fd.valid()) {
        throw EFOpenError(name);
    }
    // One read: a regular file gives all it holds up to the buffer's size, so a short read is
    // the whole file.
    ssize_t got = 0;
    do {
        got = ::read(fd.get(), buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        throw EFOpenError(name);
    }
    TReadResult result{static_cast<std::size_t>(got), false};
    const bool ask = askWritable != nullptr && askWritable(buffer.first(result.Size));
    if (ask || result.Size == buffer.size()) {
        // The attributes, and the real size of a file that filled the buffer.
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
            throw EFOpenError(name);
        }
        result.Size = std::max(result.Size, static_cast<std::size_t>(st.st_size));
        result.Writable = ask && MayCreate(st);
    }
    return result;
}

void CreateFileExclusive(const std::string& name, std::span<const std::uint8_t> data) {
    NoticeFileOperation(FileOp::Create, name);
    // Nothing is written before the file is held, so a refused create leaves it as it was.
    const Fd fd = OpenExclusive(name, O_RDWR | O_CREAT, 0666);
    if (!fd.valid()) {
        throw EFCreateError(name);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || IsReadOnlyMode(st.st_mode)) {
        throw EFCreateError(name);
    }
    // Written over in place; only a file longer than the new content needs cutting.
    if (!WriteAll(fd.get(), data) ||
        (static_cast<std::size_t>(st.st_size) > data.size() &&
         ::ftruncate(fd.get(), static_cast<off_t>(data.size())) != 0)) {
        throw EFCreateError(name);
    }
}

bool DeleteFile(const std::string& name) {
    NoticeFileOperation(FileOp::Delete, name);
    return ::unlink(name.c_str()) == 0;
}

std::vector<TSearchRec> EnterDirectory(const std::string& path, const std::string& pattern) {
    NoticeFileOperation(FileOp::EnterDirectory, path);
    Fd dirFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid()) {
        throw EInOutError(errno);
    }
    // Entering first: a directory that can be listed but not entered must change nothing.
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const Fd previousDir(previous);
    if (::fchdir(dirFd.get()) != 0) {
        throw EInOutError(errno);
    }
    // A listing that fails part-way must not leave the session's folder entered.
    auto stepBack = [&previousDir](int error) {
        if (previousDir.valid()) {
            (void)::fchdir(previousDir.get());
        }
        return EInOutError(error);
    };
    const Dir dir(::fdopendir(dirFd.get()));
    if (dir.get() == nullptr) {
        throw stepBack(errno);
    }
    dirFd.release(); // closedir closes it now

    std::vector<TSearchRec> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                throw stepBack(errno);
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD)) {
            continue;
        }
        TSearchRec rec;
        rec.Name = name;
        rec.Hidden = name.front() == '.';
        if (entry->d_type != DT_UNKNOWN) {
            rec.PlainFile = entry->d_type == DT_REG;
            rec.Directory = entry->d_type == DT_DIR;
        } else {
            struct stat st {};
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue; // gone since it was listed
            }
            rec.PlainFile = S_ISREG(st.st_mode);
            rec.Directory = S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(rec));
    }
    return entries;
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
        throw EInOutError(errno);
    }
}

std::vector<std::string> ListSubdirectories(const std::string& path) {
    std::vector<std::string> names;
    const Dir dir(::opendir(path.c_str()));
    if (dir.get() == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.') {
            continue; // ".", ".." and hidden folders
        }
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(st.st_mode);
        }
        if (isDir) {
            names.emplace_back(entry->d_name);
        }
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
