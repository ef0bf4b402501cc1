// Win32 backend of the file services, on the ANSI file API. "Without sharing" is share mode 0;
// no operation follows a link (a reparse point).
#include "platform/errors.h"
#include "platform/file_operation_notice.h"
#include "platform/files.h"

#include <windows.h>
#undef DeleteFile // the ANSI macro would rename ours

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// A handle that `Close` releases when it goes; INVALID_HANDLE_VALUE is no handle.
template <BOOL(WINAPI* Close)(HANDLE)> class Owned {
public:
    explicit Owned(HANDLE handle) : handle_(handle) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (valid()) {
            Close(handle_);
        }
    }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};
using Handle = Owned<::CloseHandle>;
using FindHandle = Owned<::FindClose>;

// The link itself is opened, never its target, so that it can be refused.
constexpr DWORD OpenFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// A unit file is a file of its own: not a folder, not a link, not a device.
bool IsPlainFile(DWORD attributes) {
    return (attributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// The attributes of an open file. Asked for alone: the whole information record costs a
// dozen times as much on some systems, and a run asks twice per unit.
bool AttributesOf(const Handle& file, DWORD& attributes) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &info, sizeof info)) {
        return false;
    }
    attributes = info.FileAttributes;
    return true;
}

bool SizeOf(const Handle& file, std::size_t& size) {
    LARGE_INTEGER bytes{};
    if (!::GetFileSizeEx(file.get(), &bytes)) {
        return false;
    }
    size = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(bytes.QuadPart), SIZE_MAX));
    return true;
}

bool WriteAll(const Handle& file, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        if (!::WriteFile(file.get(), data.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data = data.subspan(written);
    }
    return true;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// How much of an absolute path is its root: "C:\" or "\\server\share\".
std::size_t RootLength(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') {
        return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        std::size_t separators = 0;
        for (std::size_t i = 2; i < path.size(); ++i) {
            if (IsSeparator(path[i]) && ++separators == 2) {
                return i + 1;
            }
        }
        return path.size();
    }
    return path.empty() || !IsSeparator(path[0]) ? 0 : 1;
}

EInOutError LastError() {
    return EInOutError(static_cast<int>(::GetLastError()));
}

} // namespace

TReadResult ReadFileExclusive(const std::string& name, std::span<std::uint8_t> buffer,
                              TAskWritable askWritable) {
    NoticeFileOperation(FileOp::Read, name);
    const Handle file(
        ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, OpenFlags, nullptr));
    DWORD attributes = 0;
    if (!file.valid() || !AttributesOf(file, attributes) || !IsPlainFile(attributes)) {
        throw EFOpenError(name);
    }
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
    if (!::ReadFile(file.get(), buffer.data(), wanted, &got, nullptr)) {
        throw EFOpenError(name);
    }
    // One read gives a plain file whole up to the buffer's size; only a full buffer may hide more.
    TReadResult result{got, false};
    if (got == wanted && !SizeOf(file, result.Size)) {
        throw EFOpenError(name);
    }
    if (askWritable != nullptr && askWritable(buffer.first(got))) {
        // The attribute itself: it refuses a create even to an administrator, so it is read
        // rather than trusting a write open that some systems let through.
        result.Writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    }
    return result;
}

void CreateFileExclusive(const std::string& name, std::span<const std::uint8_t> data) {
    NoticeFileOperation(FileOp::Create, name);
    // Opened, not truncated: nothing is written before the file is held and its attributes
    // are known, so a refused create leaves it as it was.
    const Handle file(::CreateFileA(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                    OPEN_ALWAYS, OpenFlags, nullptr));
    DWORD attributes = 0;
    std::size_t size = 0;
    if (!file.valid() || !AttributesOf(file, attributes) || !IsPlainFile(attributes) ||
        (attributes & FILE_ATTRIBUTE_READONLY) != 0 || !SizeOf(file, size)) {
        throw EFCreateError(name);
    }
    // Written over in place; only a file longer than the new content needs cutting.
    if (!WriteAll(file, data) || (size > data.size() && !::SetEndOfFile(file.get()))) {
        throw EFCreateError(name);
    }
}

bool DeleteFile(const std::string& name) {
    NoticeFileOperation(FileOp::Delete, name);
    return ::DeleteFileA(name.c_str()) != 0;
}

std::vector<TSearchRec> EnterDirectory(const std::string& path, const std::string& pattern) {
    NoticeFileOperation(FileOp::EnterDirectory, path);
    const std::string previous = GetCurrentDir();
    if (!::SetCurrentDirectoryA(path.c_str())) {
        throw LastError();
    }
    // A listing that fails must not leave the session's folder entered.
    auto stepBack = [&previous] {
        const EInOutError error = LastError();
        (void)::SetCurrentDirectoryA(previous.c_str());
        return error;
    };
    std::vector<TSearchRec> entries;
    WIN32_FIND_DATAA found{};
    const FindHandle search(::FindFirstFileA(pattern.c_str(), &found));
    if (!search.valid()) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return entries; // no entry matches
        }
        throw stepBack();
    }
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") {
            continue;
        }
        const DWORD attributes = found.dwFileAttributes;
        entries.push_back({.Name = name,
                           .PlainFile = IsPlainFile(attributes),
                           .Directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                           .Hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0,
                           .System = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0});
    } while (::FindNextFileA(search.get(), &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) {
        throw stepBack();
    }
    return entries;
}

std::string GetCurrentDir() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = ::GetCurrentDirectoryA(static_cast<DWORD>(path.size()), path.data());
        if (length == 0) {
            throw LastError();
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length); // too small: length is the size needed
    }
}

void SetCurrentDir(const std::string& path) {
    if (!::SetCurrentDirectoryA(path.c_str())) {
        throw LastError();
    }
}

std::vector<std::string> ListSubdirectories(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    const FindHandle search(::FindFirstFileA(JoinPath(path, "*").c_str(), &found));
    if (!search.valid()) {
        return names;
    }
    do {
        const std::string name = found.cFileName;
        const DWORD attributes = found.dwFileAttributes;
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                           FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (folder && name != "." && name != "..") {
            names.push_back(name);
        }
    } while (::FindNextFileA(search.get(), &found));
    return names;
}

std::string ParentDirectory(const std::string& path) {
    const std::size_t root = RootLength(path);
    if (path.size() <= root) {
        return path;
    }
    const std::size_t last = path.find_last_of("\\/");
    if (last == std::string::npos || last < root) {
        return path.substr(0, root);
    }
    return path.substr(0, last);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() || IsSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

std::string_view PathDelimiters() {
    return "\\:";
}

char PathSeparator() {
    return '\\';
}

bool PathsHaveDrives() {
    return true;
}

bool SameDirectory(const std::string& a, const std::string& b) {
    return ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                            static_cast<int>(a.size()), b.data(),
                            static_cast<int>(b.size())) == CSTR_EQUAL;
}

} // namespace platform
