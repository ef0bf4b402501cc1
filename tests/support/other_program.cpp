/*
 * Puts files into states the tests need: held open or locked, linked, hidden, read-only. Windows
 * and POSIX each have their own versions of the first three, with the hard link and the read-only
 * helper shared. A hold lasts from Take to Release, and handle_ is -1 while nothing is held.
 */
#include "tests/support/other_program.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace testing_support {

namespace fs = std::filesystem;

#ifdef _WIN32

void HeldByOther::Take(const fs::path& path) {
    Release();
    // Share mode 0 makes further opens of the file fail until this handle is closed.
    const HANDLE handle = ::CreateFileA(path.string().c_str(), GENERIC_READ, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "cannot hold " << path;
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

void HeldByOther::Release() {
    if (handle_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
    handle_ = -1;
}

bool MakeLink(const fs::path& target, const fs::path& link) {
    // A missing target is not a directory, so a dangling link is made as a file link.
    const DWORD flags = (fs::is_directory(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!::CreateSymbolicLinkA(link.string().c_str(), target.string().c_str(), flags)) {
        return false;
    }
    // Some emulators report success and make nothing.
    const DWORD attributes = ::GetFileAttributesA(link.string().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void Hide(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesA(path.string().c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << path;
    // The flag is added to the attributes already there, so one such as read-only survives.
    ASSERT_TRUE(::SetFileAttributesA(path.string().c_str(), attributes | FILE_ATTRIBUTE_HIDDEN));
}

#else

void HeldByOther::Take(const fs::path& path) {
    Release();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << "cannot open " << path;
    // Stored before the lock is tried, so that Release still closes the descriptor if locking
    // fails.
    handle_ = fd;
    // The lock belongs to this open of the file, so it conflicts with a flock through another open
    // even in the same process. LOCK_NB fails at once instead of waiting.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "cannot hold " << path;
}

void HeldByOther::Release() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
    handle_ = -1;
}

bool MakeLink(const fs::path& target, const fs::path& link) {
    // This overload throws on failure, so false is not returned here.
    fs::create_symlink(target, link);
    return true;
}

void Hide(const fs::path& path) {
    ASSERT_EQ(path.filename().string().front(), '.') << path;
}

#endif

bool MakeSecondName(const fs::path& file, const fs::path& name) {
    std::error_code failed;
    fs::create_hard_link(file, name, failed);
    return !failed;
}

void MakeReadOnly(const fs::path& path) {
    // libstdc++ on Windows turns a missing write bit into the read-only attribute.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
}

} // namespace testing_support
