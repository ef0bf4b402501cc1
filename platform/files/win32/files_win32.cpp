// Win32 backend of the file services, on the ANSI file API. "Without sharing" is share mode 0;
// no operation follows a link (a reparse point).
#include "platform/ascii_case.h"
#include "platform/errors.h"
#include "platform/files/file_operation_notice.h"
#include "platform/files/files.h"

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
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    HANDLE handle_;
};
using Handle = Owned<::CloseHandle>;
using FindHandle = Owned<::FindClose>;

// The link itself is opened, never its target, so that it can be refused.
constexpr DWORD OpenFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// Whether the last part of `name` is one Windows gives to a device (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9) whatever its case, its extension and the spaces before it: "COM1.vct" and "NUL .vct"
// open the serial port and the null device, not a file of that name. Such an entry, made by
// another system in the folder, is no unit file and is never opened.
bool IsDeviceName(std::string_view name) {
    const std::size_t folder = name.find_last_of("\\/:");
    if (folder != std::string_view::npos) {
        name.remove_prefix(folder + 1);
    }
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    const std::string folded = AsciiFolded(stem);
    if (folded == "con" || folded == "prn" || folded == "aux" || folded == "nul") {
        return true;
    }
    return folded.size() == 4 && (folded.starts_with("com") || folded.starts_with("lpt")) &&
           folded[3] >= '1' && folded[3] <= '9';
}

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

// Reads from `offset` until `wanted` bytes (at most the buffer's size) are in or the file ends;
// false on failure. A disk file gives all it can in one read, but a network share may stop
// short.
bool ReadUntil(HANDLE file, std::span<std::uint8_t> buffer, std::uint64_t offset,
               std::size_t wanted, std::size_t& got) {
    wanted = std::min(wanted, buffer.size());
    got = 0;
    while (got < wanted) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + got);
        at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
        DWORD n = 0;
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(buffer.size() - got, MAXDWORD));
        if (!::ReadFile(file, buffer.data() + got, chunk, &n, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            return false;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return true;
}

bool WriteAll(HANDLE file, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        if (!::WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data = data.subspan(written);
    }
    return true;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The path an open handle leads to, without its drive, as the system tells it and with its ASCII
// case folded; empty where the system tells none.
std::string PathOf(HANDLE handle) {
    std::vector<std::uint8_t> info(sizeof(FILE_NAME_INFO) + 1024 * sizeof(WCHAR));
    auto* name = reinterpret_cast<FILE_NAME_INFO*>(info.data());
    if (!::GetFileInformationByHandleEx(handle, FileNameInfo, name,
                                        static_cast<DWORD>(info.size()))) {
        return {};
    }
    const int chars = static_cast<int>(name->FileNameLength / sizeof(WCHAR));
    // Measured first: in the UTF-8 code page one character may take three bytes.
    const int needed =
        ::WideCharToMultiByte(CP_ACP, 0, name->FileName, chars, nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<std::size_t>(std::max(needed, 0)), '\0');
    const int length = ::WideCharToMultiByte(CP_ACP, 0, name->FileName, chars, path.data(),
                                             static_cast<int>(path.size()), nullptr, nullptr);
    path.resize(static_cast<std::size_t>(std::max(length, 0)));
    return AsciiFolded(path);
}

// A folder's path as handles report it; the last folder asked for is remembered, since a run
// asks for the same one at every unit it writes.
std::string FolderPath(const std::string& folder) {
    static std::string asked;
    static std::string path;
    std::string full(MAX_PATH, '\0');
    full.resize(
        ::GetFullPathNameA(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    if (full.empty() || full != asked) {
        const Handle handle(
            ::CreateFileA(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        path = handle.valid() ? PathOf(handle.get()) : std::string();
        asked = full;
    }
    return path;
}

// Whether an open handle is the file that `name` names, and not what a link there points to:
// Wine shows a link of its Unix system as a plain file and follows it. The handle's path is
// compared with its folder's own.
bool IsNamedFile(const Handle& file, const std::string& name) {
    const std::size_t cut = name.find_last_of("\\/:");
    std::string folder = ".";
    if (cut != std::string::npos) {
        // "C:x" lies in C:'s working folder, "\x" and "C:\x" in a root.
        const bool root = name[cut] == ':' || cut == 0 || name[cut - 1] == ':';
        folder = name.substr(0, root ? cut + 1 : cut) + (name[cut] == ':' ? "." : "");
    }
    const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    std::string expected = FolderPath(folder);
    const std::string path = PathOf(file.get());
    if (expected.empty() || path.empty()) {
        return true; // a system that tells no paths: the attributes alone decide
    }
    if (expected.back() != '\\') {
        expected += '\\';
    }
    return path == expected + AsciiFolded(base);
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

// The system's error at a refused open or create, kept for LastFailureText: throwing the
// exception may itself clear what GetLastError holds.
thread_local DWORD keptFailure = 0;

template <class Refusal> Refusal Refused(const std::string& name) {
    keptFailure = ::GetLastError();
    return Refusal(name);
}

EInOutError LastError() {
    return EInOutError(static_cast<int>(::GetLastError()));
}

// The system's words for an error code, without the closing full stop and line break.
std::string ErrorText(DWORD error) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return "error " + std::to_string(error);
    }
    std::string words(text, length);
    ::LocalFree(text);
    while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == '.' ||
                              words.back() == ' ')) {
        words.pop_back();
    }
    return words;
}

EInOutError FolderError(const std::string& path, DWORD error) {
    return EInOutError::CannotOpenFolder(path, ErrorText(error));
}

} // namespace

TReadResult ReadFileExclusive(const std::string& name, std::span<std::uint8_t> buffer) {
    if (NoticeFileOperation(FileOp::Read, name)) {
        throw Refused<EFOpenError>(name);
    }
    if (IsDeviceName(name)) {
        ::SetLastError(ERROR_INVALID_NAME);
        throw Refused<EFOpenError>(name);
    }
    // Where the handle leads is not asked: a read through a link changes nothing, and every
    // handle that writes a unit (THeldFile, CreateFileExclusive) refuses one. Its kind is asked
    // before anything is read: a device is never read.
    const Handle file(
        ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, OpenFlags, nullptr));
    DWORD attributes = 0;
    std::size_t got = 0;
    if (!file.valid() || !AttributesOf(file, attributes) || !IsPlainFile(attributes) ||
        !ReadUntil(file.get(), buffer, 0, AllButTheLast(buffer), got)) {
        throw Refused<EFOpenError>(name);
    }
    // Only a full buffer may hide more.
    TReadResult result{got};
    if (got == buffer.size() && !SizeOf(file, result.Size)) {
        throw Refused<EFOpenError>(name);
    }
    return result;
}

void CreateFileExclusive(const std::string& name, std::span<const std::uint8_t> data) {
    if (NoticeFileOperation(FileOp::Create, name)) {
        throw Refused<EFCreateError>(name);
    }
    if (IsDeviceName(name)) {
        ::SetLastError(ERROR_INVALID_NAME);
        throw Refused<EFCreateError>(name);
    }
    // Opened, not truncated: nothing is written before the file is held and its attributes
    // are known, so a refused create leaves it as it was.
    const Handle file(::CreateFileA(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                    OPEN_ALWAYS, OpenFlags, nullptr));
    DWORD attributes = 0;
    std::size_t size = 0;
    if (!file.valid() || !AttributesOf(file, attributes) || !IsPlainFile(attributes) ||
        !IsNamedFile(file, name) || (attributes & FILE_ATTRIBUTE_READONLY) != 0 ||
        !SizeOf(file, size)) {
        throw Refused<EFCreateError>(name);
    }
    // Written over in place; only a file longer than the new content needs cutting.
    if (!WriteAll(file.get(), data) || (size > data.size() && !::SetEndOfFile(file.get()))) {
        throw Refused<EFCreateError>(name);
    }
}

bool DeleteFile(const std::string& name) {
    if (NoticeFileOperation(FileOp::Delete, name)) {
        return false;
    }
    if (IsDeviceName(name)) {
        ::SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return ::DeleteFileA(name.c_str()) != 0;
}

std::vector<TListedFile> ListFilesMatching(const std::string& pattern) {
    std::vector<TListedFile> found;
    WIN32_FIND_DATAA entry{};
    const FindHandle search(::FindFirstFileA(pattern.c_str(), &entry));
    if (!search.valid()) {
        return found;
    }
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            !IsDeviceName(entry.cFileName)) {
            found.push_back({entry.cFileName, entry.cAlternateFileName});
        }
    } while (::FindNextFileA(search.get(), &entry));
    return found;
}

THeldFile::TOpen THeldFile::OpenForUpdate(const std::string& name, THeldFile& file) {
    if (NoticeFileOperation(FileOp::Open, name)) {
        throw Refused<EFOpenError>(name);
    }
    if (IsDeviceName(name)) {
        ::SetLastError(ERROR_INVALID_NAME);
        throw Refused<EFOpenError>(name);
    }
    HANDLE raw = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, OpenFlags, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return TOpen::Missing;
        }
        const DWORD attributes = ::GetFileAttributesA(name.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            IsPlainFile(attributes) && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            throw Refused<EFCreateError>(name);
        }
        throw Refused<EFOpenError>(name);
    }
    Handle held(raw);
    DWORD attributes = 0;
    if (!AttributesOf(held, attributes) || !IsPlainFile(attributes) || !IsNamedFile(held, name)) {
        throw Refused<EFOpenError>(name);
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw Refused<EFCreateError>(name);
    }
    file = THeldFile();
    file.handle_ = reinterpret_cast<std::intptr_t>(held.release());
    file.name_ = name;
    return TOpen::Held;
}

std::size_t THeldFile::Read(std::span<std::uint8_t> buffer) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    std::size_t got = 0;
    if (!ReadUntil(file, buffer, 0, AllButTheLast(buffer), got)) {
        throw Refused<EFOpenError>(name_);
    }
    std::size_t size = got;
    if (got == buffer.size()) {
        LARGE_INTEGER bytes{};
        if (!::GetFileSizeEx(file, &bytes)) {
            throw Refused<EFOpenError>(name_);
        }
        size = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(bytes.QuadPart), SIZE_MAX));
    }
    return size;
}

void THeldFile::Overwrite(std::span<const std::uint8_t> data) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // Written from the start, then flushed: Windows has no one call that makes a whole
    // folder's writes durable.
    if (NoticeFileOperation(FileOp::Write, name_) ||
        ::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteAll(file, data) || !::FlushFileBuffers(file)) {
        throw Refused<EFCreateError>(name_);
    }
}

TLockedFile::TOpen TLockedFile::Open(const std::string& name, bool create, TLockedFile& file) {
    if (NoticeFileOperation(FileOp::Lock, name)) {
        throw Refused<EFCreateError>(name);
    }
    if (IsDeviceName(name)) {
        ::SetLastError(ERROR_INVALID_NAME);
        throw Refused<EFCreateError>(name);
    }
    const auto open = [&name](DWORD disposition) {
        return ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                             disposition, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr);
    };
    // Made only where no entry is: Wine follows a dangling link of its Unix system to make the
    // file it points to, wherever that is, and then reports the link as there already.
    HANDLE raw = open(OPEN_EXISTING);
    if (raw == INVALID_HANDLE_VALUE && create && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        raw = open(CREATE_NEW);
        if (raw == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
            // Made by another run meanwhile (then it is held), or a dangling link.
            raw = open(OPEN_EXISTING);
            if (raw == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
                ::SetLastError(ERROR_FILE_EXISTS);
            }
        }
    }
    if (raw == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            return TOpen::Busy;
        }
        if (!create && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
            return TOpen::Missing;
        }
        throw Refused<EFCreateError>(name);
    }
    Handle held(raw);
    DWORD attributes = 0;
    if (!AttributesOf(held, attributes) || !IsPlainFile(attributes) || !IsNamedFile(held, name)) {
        throw Refused<EFCreateError>(name);
    }
    // The share mode keeps other Windows programs out; Wine keeps a byte-range lock visible
    // to the programs of the system it runs on, the Linux build among them.
    OVERLAPPED whole{};
    if (!::LockFileEx(held.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                      MAXDWORD, &whole)) {
        return TOpen::Busy;
    }
    file = TLockedFile();
    file.handle_ = reinterpret_cast<std::intptr_t>(held.release());
    file.name_ = name;
    return TOpen::Held;
}

TLockedFile::TRead TLockedFile::ReadAll(std::vector<std::uint8_t>& content, std::size_t limit) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        return TRead::Failed;
    }
    if (static_cast<std::uint64_t>(size.QuadPart) > limit) {
        return TRead::TooLong;
    }
    content.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t got = 0;
    while (got < content.size()) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(got);
        DWORD n = 0;
        if (!::ReadFile(file, content.data() + got, static_cast<DWORD>(content.size() - got), &n,
                        &at) ||
            n == 0) {
            return TRead::Failed;
        }
        got += n;
    }
    return TRead::Read;
}

bool TLockedFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    return !NoticeFileOperation(FileOp::JournalWrite, name_) &&
           ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && WriteAll(file, data);
}

bool TLockedFile::Truncate(std::uint64_t size) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    return !NoticeFileOperation(FileOp::JournalWrite, name_) &&
           ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

bool TLockedFile::Sync() {
    return !NoticeFileOperation(FileOp::JournalSync, name_) &&
           ::FlushFileBuffers(reinterpret_cast<HANDLE>(handle_));
}

bool TLockedFile::Remove() {
    // Through the handle that holds it: no one else can open the file, not even to delete it.
    FILE_DISPOSITION_INFO disposition{TRUE}; // its one member, which the ANSI macro renamed
    if (NoticeFileOperation(FileOp::JournalRemove, name_) ||
        !::SetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_), FileDispositionInfo,
                                      &disposition, sizeof disposition)) {
        return false;
    }
    Close();
    return true;
}

namespace {

// Gives the entry an open handle holds the bare name `newName` in its own folder, never
// replacing an entry of that name.
bool RenameHeld(HANDLE handle, const std::string& newName) {
    // FILE_RENAME_INFO ends in the new name, in UTF-16.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, newName.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    std::vector<std::uint8_t> info(sizeof(FILE_RENAME_INFO) +
                                   static_cast<std::size_t>(length) * sizeof(WCHAR));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>((length - 1) * sizeof(WCHAR));
    ::MultiByteToWideChar(CP_ACP, 0, newName.c_str(), -1, rename->FileName, length);
    return ::SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                        static_cast<DWORD>(info.size())) != 0;
}

} // namespace

bool TLockedFile::Rename(const std::string& newName) {
    if (NoticeFileOperation(FileOp::JournalRemove, name_) ||
        !RenameHeld(reinterpret_cast<HANDLE>(handle_), newName)) {
        return false;
    }
    name_ = newName;
    return true;
}

void CloseFileHandle(std::intptr_t handle) {
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

void SetHookFailure() {
    ::SetLastError(ERROR_GEN_FAILURE);
}

bool RenameEntry(const std::string& name, const std::string& newName) {
    if (NoticeFileOperation(FileOp::JournalRemove, name)) {
        return false;
    }
    if (IsDeviceName(name) || IsDeviceName(newName)) {
        ::SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // The entry itself, opened as a reparse point: a symbolic link or a junction is renamed,
    // never its target; a folder with it, and a FIFO is opened without waiting for a writer.
    const Handle entry(::CreateFileA(
        name.c_str(), DELETE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.valid()) {
        return false;
    }
    // Wine opens the target of a link of its Unix system, whatever the flag asks, and would
    // move that: an entry whose path is not its own name is refused.
    if (!IsNamedFile(entry, name)) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return RenameHeld(entry.get(), newName);
}

std::string LastFailureText() {
    DWORD error = ::GetLastError();
    if (error == 0) {
        error = keptFailure != 0 ? keptFailure : ERROR_GEN_FAILURE;
    }
    return ErrorText(error);
}

bool SyncDirectory() {
    // NTFS keeps its folders' entries in its own log; there is nothing to flush by hand.
    return !NoticeFileOperation(FileOp::Sync, ".");
}

bool SyncFileSystem() {
    // Each unit file was flushed as it was written.
    return !NoticeFileOperation(FileOp::Sync, "");
}

TFileState FileState(const std::string& name) {
    TFileState state;
    if (IsDeviceName(name)) {
        // Asking would open the device. Whatever lies there under that name, it is no file
        // anyone may touch.
        state.Exists = true;
        return state;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) {
        // Wine has no attributes for a FIFO of its Unix system, though the folder lists it:
        // an entry that is there, and no plain file.
        const DWORD error = ::GetLastError();
        WIN32_FIND_DATAA found{};
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            name.find_first_of("*?") != std::string::npos) {
            return state;
        }
        const FindHandle search(::FindFirstFileA(name.c_str(), &found));
        state.Exists = search.valid();
        state.Hidden = state.Exists && (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        return state;
    }
    state.Exists = true;
    state.PlainFile = IsPlainFile(data.dwFileAttributes);
    state.Hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    state.System = (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    state.Size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (state.PlainFile) {
        // A link Wine shows as a plain file.
        const Handle file(::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, OpenFlags, nullptr));
        // Wine shows a FIFO of its Unix system as a file too; it is no disk file.
        state.PlainFile =
            file.valid() && IsNamedFile(file, name) && ::GetFileType(file.get()) == FILE_TYPE_DISK;
    }
    return state;
}

std::optional<TFileIdentity> FileIdentity(const std::string& name) {
    if (IsDeviceName(name)) {
        return std::nullopt;
    }
    // Opened for no access at all: asking for attributes passes by a program that holds the
    // file without sharing.
    const Handle file(::CreateFileA(name.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, OpenFlags, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info)) {
        return std::nullopt;
    }
    return TFileIdentity{info.dwVolumeSerialNumber,
                         (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                             info.nFileIndexLow};
}

bool IsBareFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

std::vector<TSearchRec> EnterDirectory(const std::string& path, const std::string& pattern) {
    if (NoticeFileOperation(FileOp::EnterDirectory, path)) {
        throw FolderError(path, ERROR_GEN_FAILURE);
    }
    const std::string previous = GetCurrentDir();
    if (!::SetCurrentDirectoryA(path.c_str())) {
        throw FolderError(path, ::GetLastError());
    }
    // A listing that fails must not leave the session's folder entered.
    auto stepBack = [&previous, &path] {
        const EInOutError error = FolderError(path, ::GetLastError());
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
                           .PlainFile = IsPlainFile(attributes) && !IsDeviceName(name),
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
        throw FolderError(path, ::GetLastError());
    }
}

std::vector<std::string> ListSubdirectories(const std::string& path, bool hidden) {
    if (NoticeFileOperation(FileOp::ListFolder, path)) {
        throw FolderError(path, ERROR_ACCESS_DENIED);
    }
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    const FindHandle search(::FindFirstFileA(JoinPath(path, "*").c_str(), &found));
    if (!search.valid()) {
        throw FolderError(path, ::GetLastError());
    }
    const DWORD leftOut =
        FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT | (hidden ? 0 : FILE_ATTRIBUTE_HIDDEN);
    do {
        const std::string name = found.cFileName;
        const DWORD attributes = found.dwFileAttributes;
        const bool folder =
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & leftOut) == 0;
        if (folder && name != "." && name != "..") {
            names.push_back(name);
        }
    } while (::FindNextFileA(search.get(), &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) {
        throw FolderError(path, ::GetLastError());
    }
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
