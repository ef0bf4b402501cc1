// What another program, or the user, does to a session's files while a test runs: hold a unit
// file open without sharing, make a link. Each works on both systems the tests run on.
#pragma once

#include <cstdint>
#include <filesystem>

namespace testing_support {

// Holds a file the way another program would: a handle of its own that shares nothing.
class HeldByOther {
public:
    HeldByOther() = default;
    explicit HeldByOther(const std::filesystem::path& path) { Take(path); }
    HeldByOther(const HeldByOther&) = delete;
    HeldByOther& operator=(const HeldByOther&) = delete;
    ~HeldByOther() { Release(); }

    // Takes the file; a failed test assertion when it cannot be held.
    void Take(const std::filesystem::path& path);
    void Release();

private:
    std::intptr_t handle_ = -1;
};

// Makes `link` a symbolic link to `target`; false where this system or user cannot make links,
// so the test leaves that case out.
bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link);

// Gives the file `file` the second name `name` (a hard link, as `cp -al` or a backup by hard
// links leaves one), anywhere on its volume; false where the file system makes none, so the test
// leaves that case out.
bool MakeSecondName(const std::filesystem::path& file, const std::filesystem::path& name);

// Hides a file by this system's rule: the hidden attribute on Windows; on POSIX the name must
// already start with ".".
void Hide(const std::filesystem::path& path);

// Makes a file read-only: no write bit on POSIX, the read-only attribute on Windows.
void MakeReadOnly(const std::filesystem::path& path);

} // namespace testing_support
