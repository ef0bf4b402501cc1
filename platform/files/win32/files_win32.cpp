// Win32 backend of the file services, on the Unicode (W) file API: names are UTF-8 inside the
// program and UTF-16 here only, so that any name a folder holds is listed and opened whatever
// the system's code page. "Without sharing" is share mode 0; no operation follows a link (a
// reparse point).
#include "platform/ascii_case.h"
#include "platform/errors.h"
#include "platform/files/file_operation_notice.h"
#include "platform/files/files.h"
#include "platform/shown_name.h"

#include <windows.h>
#undef DeleteFile // the system's macro would rename ours
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <winternl.h>

namespace platform {

namespace {

// Why a name the program holds cannot reach the system as it is: in UTF-16 it would name
// another entry, or none.
const char* const NotUtf8 = "the name is not valid UTF-8";

// The longest name of an entry, in UTF-16 units.
constexpr std::size_t MaxNameUnits = 255;

// `text` in UTF-16; empty when it is not UTF-8 (a name is refused, never mangled).
std::optional<std::wstring> Utf16(std::string_view text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(text.size());
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

// `text` in UTF-8; empty when it holds half a surrogate pair, which no UTF-8 can carry.
std::optional<std::string> Utf8(std::wstring_view text) {
    if (text.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(text.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size,
                                             nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::nullopt;
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, narrow.data(), length,
                          nullptr, nullptr);
    return narrow;
}

// A name as a listing gives it, in UTF-8; empty when it cannot be told in UTF-8. Such an entry
// (another system's name with half a surrogate pair) can be named by no call of the program, so
// the listings leave it out, as they leave out a device's name.
std::optional<std::string> ListedName(const WIN32_FIND_DATAW& found) {
    return Utf8(found.cFileName);
}

// A handle that `Close` releases when it goes; INVALID_HANDLE_VALUE is no handle.
template <BOOL(WINAPI* Close)(HANDLE)> class Owned {
public:
    explicit Owned(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    Owned(Owned&& other) noexcept : handle_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        Owned gone(std::exchange(handle_, other.release()));
        return *this;
    }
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

// The size of an open file and how many names it has, in one question (the one GetFileSizeEx
// asks): a file held to be written is asked this, never the whole information record.
struct TStandardInfo {
    std::size_t Size = 0;
    std::uint32_t Names = 1;
};
bool StandardInfoOf(const Handle& file, TStandardInfo& told) {
    FILE_STANDARD_INFO info{};
    if (!::GetFileInformationByHandleEx(file.get(), FileStandardInfo, &info, sizeof info)) {
        return false;
    }
    told.Size = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(info.EndOfFile.QuadPart), SIZE_MAX));
    told.Names = info.NumberOfLinks;
    return true;
}

// Reads from where the handle stands until `wanted` bytes (at most the buffer's size) are in or
// the file ends; false on failure. A disk file gives all it can in one read, but a network share
// may stop short. No OVERLAPPED is given: with one, each read also posts its completion, which
// under Wine is one more request to its server per unit.
bool ReadUntil(HANDLE file, std::span<std::uint8_t> buffer, std::size_t wanted, std::size_t& got) {
    wanted = std::min(wanted, buffer.size());
    got = 0;
    while (got < wanted) {
        DWORD n = 0;
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(buffer.size() - got, MAXDWORD));
        if (!::ReadFile(file, buffer.data() + got, chunk, &n, nullptr)) {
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

// ... from the start of the file, wherever the handle stood.
bool ReadFromStart(HANDLE file, std::span<std::uint8_t> buffer, std::size_t wanted,
                   std::size_t& got) {
    const LARGE_INTEGER start{};
    return ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) &&
           ReadUntil(file, buffer, wanted, got);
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

// Deletes the file an open handle holds, through that handle: whatever its name leads to now.
bool DeleteHeld(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{TRUE}; // its one member, which the system's macro renamed
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// `text` with its ASCII case folded, as the system's paths are compared here.
std::wstring AsciiFoldedWide(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return text;
}

// The path an open handle leads to, without its drive, as the system tells it: its names
// spelled as their folders spell them; empty where the system tells none. Compared in UTF-16,
// as the system gives it: no name is lost in a translation.
std::wstring SpelledPathOf(HANDLE handle) {
    // Room for most paths at once; a longer one is asked again with the room it needs, up to
    // the longest path Windows has.
    std::vector<std::uint8_t> info(sizeof(FILE_NAME_INFO) + 1024 * sizeof(WCHAR));
    for (;;) {
        auto* name = reinterpret_cast<FILE_NAME_INFO*>(info.data());
        if (::GetFileInformationByHandleEx(handle, FileNameInfo, name,
                                           static_cast<DWORD>(info.size()))) {
            return std::wstring(name->FileName, name->FileNameLength / sizeof(WCHAR));
        }
        const std::size_t needed = sizeof(FILE_NAME_INFO) + name->FileNameLength;
        if (::GetLastError() != ERROR_MORE_DATA || needed <= info.size() ||
            needed > sizeof(FILE_NAME_INFO) + 32768 * sizeof(WCHAR)) {
            return {};
        }
        info.resize(needed);
    }
}

// ... with its ASCII case folded.
std::wstring PathOf(HANDLE handle) {
    return AsciiFoldedWide(SpelledPathOf(handle));
}

// The whole absolute form of `path` as the system makes it (".." and "/" resolved, the working
// directory in front of a relative one); empty when it cannot.
std::wstring FullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return {};
        }
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length); // too small: length is the room needed
    }
}

// The path the system is given for the folder `path`: as it is, unless its whole form is too
// long for the classic calls; then that whole form behind "\\?\", with which Windows takes a
// path up to 32,767 characters where long paths are allowed (the manifest declares the program
// aware of them, and Windows 10 1607 and later may let it).
std::wstring LongPathForm(const std::wstring& path) {
    // The classic limit of a folder: MAX_PATH with room for a name of 8.3 in it.
    constexpr std::size_t ClassicFolderLimit = MAX_PATH - 12;
    if (path.size() < ClassicFolderLimit || path.starts_with(L"\\\\?\\") ||
        path.starts_with(L"\\\\.\\")) {
        return path;
    }
    const std::wstring full = FullPath(path);
    if (full.size() < 3 || full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
        return path; // a device's path or none: the system's own refusal is the true one
    }
    if (full[1] == L':' && full[2] == L'\\') {
        return L"\\\\?\\" + full;
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return path;
}

// A folder's path as handles report it; the last folder asked for is remembered, since a run
// asks for the same one at every unit it writes.
std::wstring FolderPath(const std::wstring& folder) {
    static std::wstring asked;
    static std::wstring path;
    const std::wstring full = FullPath(folder);
    if (full.empty() || full != asked) {
        const Handle handle(::CreateFileW(
            LongPathForm(folder).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        path = handle.valid() ? PathOf(handle.get()) : std::wstring();
        asked = full;
    }
    return path;
}

// Whether an open handle is the file that `name` (as the system was given it) names, and not
// what a link there points to: Wine shows a link of its Unix system as a plain file and follows
// it. The handle's path is compared with its folder's own.
// `spelled`, when given, is set to the file's name as its folder spells it, where the system
// tells it. `spelledPath` is the handle's path, as SpelledPathOf or FactsOf tell it.
bool IsNamedPath(const std::wstring& spelledPath, const std::wstring& name,
                 std::wstring* spelled = nullptr) {
    const std::size_t cut = name.find_last_of(L"\\/:");
    std::wstring folder = L".";
    if (cut != std::wstring::npos) {
        // "C:x" lies in C:'s working folder, "\x" and "C:\x" in a root.
        const bool root = name[cut] == L':' || cut == 0 || name[cut - 1] == L':';
        folder = name.substr(0, root ? cut + 1 : cut) + (name[cut] == L':' ? L"." : L"");
    }
    const std::wstring base = cut == std::wstring::npos ? name : name.substr(cut + 1);
    std::wstring expected = FolderPath(folder);
    const std::wstring path = AsciiFoldedWide(spelledPath);
    if (expected.empty() || path.empty()) {
        return true; // a system that tells no paths: the attributes alone decide
    }
    if (expected.back() != L'\\') {
        expected += L'\\';
    }
    if (path != expected + AsciiFoldedWide(base)) {
        return false;
    }
    if (spelled != nullptr) {
        *spelled = spelledPath.substr(spelledPath.size() - base.size());
    }
    return true;
}
// ... asked of the handle itself.
bool IsNamedFile(const Handle& file, const std::wstring& name, std::wstring* spelled = nullptr) {
    return IsNamedPath(SpelledPathOf(file.get()), name, spelled);
}

// What a handle that writes a unit, or reads one for a recovery, must know of its file: its kind
// and write bit (the attributes), its size, how many names it has, and where it leads (its path
// as SpelledPathOf tells it, empty where the system tells none).
struct TFileFacts {
    DWORD Attributes = 0;
    std::size_t Size = 0;
    std::uint32_t Names = 1;
    std::wstring Path;
};

// All of them in one question: under Wine the path is what costs (a request to its server and a
// look at each folder above the file), and the whole record comes with it for little more.
// False where the system tells no whole record of the file: Wine tells none of a FIFO or a
// device of its Unix system.
bool FactsAtOnce(HANDLE file, TFileFacts& facts) {
    // The whole record but the rest of a name too long for the room given.
    constexpr auto BufferOverflow = static_cast<NTSTATUS>(0x80000005);
    // Room for most paths at once, as SpelledPathOf gives; a longer one is asked again.
    std::vector<std::uint8_t> info(sizeof(FILE_ALL_INFORMATION) + 1024 * sizeof(WCHAR));
    for (;;) {
        IO_STATUS_BLOCK status{};
        auto* all = reinterpret_cast<FILE_ALL_INFORMATION*>(info.data());
        const NTSTATUS result = ::NtQueryInformationFile(
            file, &status, all, static_cast<ULONG>(info.size()), FileAllInformation);
        const FILE_NAME_INFORMATION& name = all->NameInformation;
        const std::size_t needed =
            offsetof(FILE_ALL_INFORMATION, NameInformation.FileName) + name.FileNameLength;
        if (result == BufferOverflow && needed > info.size() &&
            needed <= sizeof(FILE_ALL_INFORMATION) + 32768 * sizeof(WCHAR)) {
            info.resize(needed);
            continue;
        }
        if (!NT_SUCCESS(result)) {
            return false;
        }
        facts.Attributes = all->BasicInformation.FileAttributes;
        facts.Size = static_cast<std::size_t>(std::min<std::uint64_t>(
            static_cast<std::uint64_t>(all->StandardInformation.EndOfFile.QuadPart), SIZE_MAX));
        facts.Names = all->StandardInformation.NumberOfLinks;
        facts.Path.assign(name.FileName, name.FileNameLength / sizeof(WCHAR));
        return true;
    }
}

// ... or, where it tells no whole record, one question at a time.
bool FactsOf(const Handle& file, TFileFacts& facts) {
    if (FactsAtOnce(file.get(), facts)) {
        return true;
    }
    TStandardInfo told;
    if (!AttributesOf(file, facts.Attributes) || !StandardInfoOf(file, told)) {
        return false;
    }
    facts.Size = told.Size;
    facts.Names = told.Names;
    facts.Path = SpelledPathOf(file.get());
    return true;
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

// The system's words for an error code, in UTF-8, without the closing full stop and line break.
std::string Why(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return "error " + std::to_string(error);
    }
    const std::optional<std::string> told = Utf8(std::wstring_view(text, length));
    ::LocalFree(text);
    if (!told) {
        return "error " + std::to_string(error);
    }
    std::string words = *told;
    while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == '.' ||
                              words.back() == ' ')) {
        words.pop_back();
    }
    return words;
}

// The system's error for the call that just failed, to be taken at once: building the
// exception's texts may itself clear it. A refusal that left no code counts as a general failure.
DWORD LastErrorCode() {
    const DWORD error = ::GetLastError();
    return error != 0 ? error : ERROR_GEN_FAILURE;
}

// Why an entry that is there is refused: it is a folder, a link or a device, no file of its own.
// The system did not refuse it, so there are no words of its own to give.
const char* const NotPlainFile = "not a plain file";

// A refused open or create of `name` with the system's words for `error`; a file another
// handle holds without sharing, or locks, is told as such on every system.
template <class Refusal> Refusal Refused(const std::string& name, DWORD error) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return Refusal(name, std::string(HeldByAnotherProgram));
    }
    return Refusal(name, Why(error));
}
// ... for the call that just failed.
template <class Refusal> Refusal Refused(const std::string& name) {
    const DWORD error = LastErrorCode();
    return Refused<Refusal>(name, error);
}

// A call of the services on `name` that the system refused: "Cannot VERB NAME: REASON".
EInOutError Refused(const std::string& verb, const std::string& name, DWORD error) {
    return EInOutError("Cannot " + verb + " " + ShownName(name), Why(error));
}
// ... for the call that just failed.
EInOutError Refused(const std::string& verb, const std::string& name) {
    const DWORD error = LastErrorCode();
    return Refused(verb, name, error);
}

// A failure a test hook made, with the words of the failure it stands for.
EInOutError Injected(const std::string& verb, const std::string& name) {
    return EInOutError("Cannot " + verb + " " + ShownName(name), InjectedFailureText());
}

EInOutError FolderError(const std::string& path, DWORD error) {
    return EInOutError::CannotOpenFolder(path, Why(error));
}

// A folder whose last name Windows takes for a device ("nul.session", "aux ", "COM1"): the
// system would enter the device (Wine "enters" it, its working folder then "nul") or refuse
// the device's path, never the folder of that name. Its whole path behind "\\?\", where no name
// is a device, made from the whole path of the folder it lies in; none for any other path.
std::optional<std::wstring> NamedAsItStands(const std::string& path, const std::wstring& wide) {
    std::string_view last = path;
    while (!last.empty() && (last.back() == '\\' || last.back() == '/')) {
        last.remove_suffix(1);
    }
    if (!IsDeviceName(last) || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) {
        return std::nullopt;
    }
    std::size_t end = wide.size();
    while (end > 0 && (wide[end - 1] == L'\\' || wide[end - 1] == L'/')) {
        --end;
    }
    const std::size_t cut = wide.find_last_of(L"\\/:", end - 1);
    const std::wstring name =
        cut == std::wstring::npos ? wide.substr(0, end) : wide.substr(cut + 1, end - cut - 1);
    // "C:" is C:'s working folder, "\" the root, "Sessions\" a folder below this one.
    std::wstring full = FullPath(cut == std::wstring::npos ? L"." : wide.substr(0, cut + 1));
    if (full.empty()) {
        return std::nullopt;
    }
    if (full.back() != L'\\') {
        full += L'\\';
    }
    full += name;
    if (full.starts_with(L"\\\\?\\")) {
        return full;
    }
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
        return L"\\\\?\\" + full;
    }
    if (full.starts_with(L"\\\\") && !full.starts_with(L"\\\\.\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return std::nullopt;
}

// `name` as the system takes it, in UTF-16. The one rule for bytes that are not UTF-8 (files.h):
// they name no entry of Windows, whose every name is one of UTF-16, so this is empty for them and
// the call answers as for a name with no entry. `refused` makes the error for a name the system
// cannot be given (cut short by a NUL, a part longer than any name).
template <class Refuse>
std::optional<std::wstring> SystemNameIfAny(const std::string& name, Refuse&& refused) {
    if (name.find('\0') != std::string::npos) {
        throw refused(Why(ERROR_INVALID_NAME));
    }
    std::optional<std::wstring> wide = Utf16(name);
    if (!wide) {
        return std::nullopt;
    }
    // No entry of Windows has a name of more than 255 UTF-16 units: asked about a longer one,
    // Wine would answer that there is none, where the true answer is that none can be.
    std::size_t part = 0;
    for (const wchar_t c : *wide) {
        part = c == L'\\' || c == L'/' ? 0 : part + 1;
        if (part > MaxNameUnits) {
            throw refused(Why(ERROR_FILENAME_EXCED_RANGE));
        }
    }
    return wide;
}
// ... for a call whose answer for no entry is a refusal, or that would make the entry: a name
// that is not UTF-8 is refused with that reason.
template <class Refuse> std::wstring SystemName(const std::string& name, Refuse&& refused) {
    std::optional<std::wstring> wide = SystemNameIfAny(name, refused);
    if (!wide) {
        throw refused(std::string(NotUtf8));
    }
    return std::move(*wide);
}
// ... refused as `Refusal` of the name (EFOpenError, EFCreateError).
template <class Refusal> std::wstring SystemName(const std::string& name) {
    return SystemName(name,
                      [&name](std::string reason) { return Refusal(name, std::move(reason)); });
}
template <class Refusal> std::optional<std::wstring> SystemNameIfAny(const std::string& name) {
    return SystemNameIfAny(
        name, [&name](std::string reason) { return Refusal(name, std::move(reason)); });
}
// ... refused as "Cannot VERB NAME: REASON".
EInOutError RefusedName(const std::string& verb, const std::string& name, std::string reason) {
    return EInOutError("Cannot " + verb + " " + ShownName(name), std::move(reason));
}
std::wstring SystemName(const std::string& verb, const std::string& name) {
    return SystemName(name, [&](std::string reason) { return RefusedName(verb, name, reason); });
}
std::optional<std::wstring> SystemNameIfAny(const std::string& verb, const std::string& name) {
    return SystemNameIfAny(name,
                           [&](std::string reason) { return RefusedName(verb, name, reason); });
}
// The folder `path` as the system takes it, in its long form where it needs one; refused as a
// folder that cannot be opened, naming the whole path the player gave.
std::wstring SystemFolder(const std::string& path) {
    const std::wstring wide = SystemName(
        path, [&path](std::string reason) { return EInOutError::CannotOpenFolder(path, reason); });
    if (const std::optional<std::wstring> named = NamedAsItStands(path, wide)) {
        return *named;
    }
    return LongPathForm(wide);
}

// The working directory as the system tells it.
std::wstring SystemWorkingDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
        if (length == 0) {
            throw EInOutError(static_cast<int>(LastErrorCode()));
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length); // too small: length is the room needed
    }
}

// Whether the system's refusal to find `name` says that there is no such entry.
bool IsNoEntry(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Lists `wildcard` in one pass and gives `each` every entry found, by its name and the
// attributes the listing tells, but "." and ".." and any whose name no UTF-8 can tell
// (ListedName). At the basic level, without the short names no caller of this asks for, and in
// large fetches: the listing answers kind and attributes, and no entry is looked at on its own.
// The error that ended it: ERROR_NO_MORE_FILES once it is through, ERROR_FILE_NOT_FOUND where
// nothing matches.
template <class Each> DWORD ForEachFound(const std::wstring& wildcard, Each&& each) {
    WIN32_FIND_DATAW found{};
    const FindHandle search(::FindFirstFileExW(wildcard.c_str(), FindExInfoBasic, &found,
                                               FindExSearchNameMatch, nullptr,
                                               FIND_FIRST_EX_LARGE_FETCH));
    if (!search.valid()) {
        return LastErrorCode();
    }
    do {
        std::optional<std::string> name = ListedName(found);
        if (name && *name != "." && *name != "..") {
            each(std::move(*name), found.dwFileAttributes);
        }
    } while (::FindNextFileW(search.get(), &found));
    return LastErrorCode();
}

TSearchRec SearchRecOf(std::string name, DWORD attributes) {
    const bool plainFile = IsPlainFile(attributes) && !IsDeviceName(name);
    return {.Name = std::move(name),
            .PlainFile = plainFile,
            .Directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0,
            .Hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0,
            .System = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0};
}

} // namespace

TReadResult ReadFileExclusive(const std::string& name, std::span<std::uint8_t> buffer) {
    if (NoticeFileOperation(FileOp::Read, name)) {
        throw EFOpenError(name, InjectedFailureText());
    }
    if (IsDeviceName(name)) {
        throw Refused<EFOpenError>(name, ERROR_INVALID_NAME);
    }
    // Where the handle leads is not asked: a read through a link changes nothing, and every
    // handle that writes a unit (THeldFile, CreateFileExclusive) refuses one. Its kind is asked
    // before anything is read: a device is never read.
    const std::wstring path = SystemName<EFOpenError>(name);
    const Handle file(
        ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, OpenFlags, nullptr));
    DWORD attributes = 0;
    if (!file.valid() || !AttributesOf(file, attributes)) {
        throw Refused<EFOpenError>(name);
    }
    if (!IsPlainFile(attributes)) {
        throw EFOpenError(name, NotPlainFile);
    }
    std::size_t got = 0;
    // A handle just opened stands at the start.
    if (!ReadUntil(file.get(), buffer, AllButTheLast(buffer), got)) {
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
        throw EFCreateError(name, InjectedFailureText());
    }
    if (IsDeviceName(name)) {
        throw Refused<EFCreateError>(name, ERROR_INVALID_NAME);
    }
    // Opened, not truncated: nothing is written before the file is held and its attributes
    // are known, so a refused create leaves it as it was.
    const std::wstring path = SystemName<EFCreateError>(name);
    const Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                    OPEN_ALWAYS, OpenFlags, nullptr));
    DWORD attributes = 0;
    if (!file.valid() || !AttributesOf(file, attributes)) {
        throw Refused<EFCreateError>(name);
    }
    if (!IsPlainFile(attributes) || !IsNamedFile(file, path)) {
        throw EFCreateError(name, NotPlainFile);
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // What the system says where the attribute binds it.
        throw Refused<EFCreateError>(name, ERROR_ACCESS_DENIED);
    }
    std::size_t size = 0;
    // Written over in place; only a file longer than the new content needs cutting.
    if (!SizeOf(file, size) || !WriteAll(file.get(), data) ||
        (size > data.size() && !::SetEndOfFile(file.get()))) {
        throw Refused<EFCreateError>(name);
    }
}

bool DeleteFile(const std::string& name) {
    if (NoticeFileOperation(FileOp::Delete, name)) {
        throw Injected("delete", name);
    }
    // Whether a device's name is an entry here cannot be asked without opening the device.
    if (IsDeviceName(name)) {
        throw Refused("delete", name, ERROR_INVALID_NAME);
    }
    const std::optional<std::wstring> path = SystemNameIfAny("delete", name);
    if (!path) {
        return false;
    }
    if (::DeleteFileW(path->c_str())) {
        return true;
    }
    const DWORD error = LastErrorCode();
    if (IsNoEntry(error)) {
        return false;
    }
    throw Refused("delete", name, error);
}

std::vector<TListedFile> ListFilesMatching(const std::string& pattern) {
    const std::string what = "the files " + pattern + " of the folder";
    if (NoticeFileOperation(FileOp::ListFiles, pattern)) {
        throw Injected("list", what);
    }
    std::vector<TListedFile> found;
    WIN32_FIND_DATAW entry{};
    const std::wstring wildcard = SystemName(pattern, [&what](std::string reason) {
        return EInOutError("Cannot list " + ShownName(what), std::move(reason));
    });
    const FindHandle search(::FindFirstFileW(wildcard.c_str(), &entry));
    if (!search.valid()) {
        const DWORD error = LastErrorCode();
        if (error == ERROR_FILE_NOT_FOUND) {
            return found; // the folder was listed, and nothing in it matches
        }
        throw Refused("list", what, error);
    }
    do {
        const std::optional<std::string> name = ListedName(entry);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && name &&
            !IsDeviceName(*name)) {
            // A short name is ASCII, or none.
            found.push_back({*name, Utf8(entry.cAlternateFileName).value_or(std::string())});
        }
    } while (::FindNextFileW(search.get(), &entry));
    const DWORD error = LastErrorCode();
    if (error != ERROR_NO_MORE_FILES) {
        throw Refused("list", what, error);
    }
    return found;
}

THeldFile::TOpen THeldFile::OpenForUpdate(const std::string& name, THeldFile& file) {
    if (NoticeFileOperation(FileOp::Open, name)) {
        throw EFOpenError(name, InjectedFailureText());
    }
    if (IsDeviceName(name)) {
        throw Refused<EFOpenError>(name, ERROR_INVALID_NAME);
    }
    const std::optional<std::wstring> named = SystemNameIfAny<EFOpenError>(name);
    if (!named) {
        return TOpen::Missing;
    }
    const std::wstring& path = *named;
    HANDLE raw = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, OpenFlags, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        const DWORD error = LastErrorCode();
        if (error == ERROR_FILE_NOT_FOUND) {
            return TOpen::Missing;
        }
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            IsPlainFile(attributes) && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            throw Refused<EFCreateError>(name, error);
        }
        throw Refused<EFOpenError>(name, error);
    }
    Handle held(raw);
    // One question of the handle: what it is, whether it may be written, how many names it has
    // and that it is the file of this name, not what a link there points to.
    TFileFacts facts;
    if (!FactsOf(held, facts)) {
        throw Refused<EFOpenError>(name);
    }
    if (!IsPlainFile(facts.Attributes) || !IsNamedPath(facts.Path, path)) {
        throw EFOpenError(name, NotPlainFile);
    }
    if ((facts.Attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw Refused<EFCreateError>(name, ERROR_ACCESS_DENIED);
    }
    file = THeldFile();
    file.handle_ = reinterpret_cast<std::intptr_t>(held.release());
    file.name_ = name;
    file.names_ = facts.Names;
    return TOpen::Held;
}

std::size_t THeldFile::Read(std::span<std::uint8_t> buffer) {
    if (NoticeFileOperation(FileOp::HeldRead, name_)) {
        throw EFOpenError(name_, InjectedFailureText());
    }
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    std::size_t got = 0;
    // A handle just opened stands at the start: only one read or written since is moved back.
    if (!(moved_ ? ReadFromStart(file, buffer, AllButTheLast(buffer), got)
                 : ReadUntil(file, buffer, AllButTheLast(buffer), got))) {
        throw Refused<EFOpenError>(name_);
    }
    moved_ = true;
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
    if (NoticeFileOperation(FileOp::Write, name_)) {
        throw EFCreateError(name_, InjectedFailureText());
    }
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // Written from the start, then flushed: Windows has no one call that makes a whole
    // folder's writes durable.
    moved_ = true;
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteAll(file, data) || !::FlushFileBuffers(file)) {
        throw Refused<EFCreateError>(name_);
    }
}

namespace {
// What is at `name` (`path` to the system), without following a link.
TFileState StateOf(const std::string& name, const std::wstring& path);
} // namespace

TLockedFile::TOpen TLockedFile::Open(const std::string& name, bool create, TLockedFile& file) {
    return Take(name, create ? TTake::OrMade : TTake::Existing, file);
}

TLockedFile::TOpen TLockedFile::Make(const std::string& name, TLockedFile& file) {
    return Take(name, TTake::New, file);
}

TLockedFile::TOpen TLockedFile::Take(const std::string& name, TTake take, TLockedFile& file) {
    const bool create = take != TTake::Existing;
    if (NoticeFileOperation(FileOp::Lock, name)) {
        throw EFCreateError(name, InjectedFailureText());
    }
    if (IsDeviceName(name)) {
        throw Refused<EFCreateError>(name, ERROR_INVALID_NAME);
    }
    const std::optional<std::wstring> named = SystemNameIfAny<EFCreateError>(name);
    if (!named) {
        if (!create) {
            return TOpen::Missing;
        }
        throw EFCreateError(name, NotUtf8);
    }
    const std::wstring& path = *named;
    const auto open = [&path](DWORD disposition) {
        return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                             disposition, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr);
    };
    // Made only where no entry is: Wine follows a dangling link of its Unix system to make the
    // file it points to, wherever that is, and then reports the link as there already.
    HANDLE raw = INVALID_HANDLE_VALUE;
    if (take == TTake::New) {
        // Looked at first as a set-aside of an odd entry looks, which tells a dangling link from
        // no entry where an open does not: anything there, or a look that fails, is left to the
        // caller's look.
        bool none = false;
        try {
            none = !StateOf(name, path).Exists;
        } catch (const Exception&) {
        }
        if (!none) {
            return TOpen::Exists;
        }
        raw = open(CREATE_NEW);
        if (raw == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
            return TOpen::Exists; // made by another run meanwhile, or a dangling link
        }
    } else {
        raw = open(OPEN_EXISTING);
    }
    if (raw == INVALID_HANDLE_VALUE && take == TTake::OrMade &&
        ::GetLastError() == ERROR_FILE_NOT_FOUND) {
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
        const DWORD error = LastErrorCode();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            return TOpen::Busy;
        }
        if (!create && IsNoEntry(error)) {
            return TOpen::Missing;
        }
        throw Refused<EFCreateError>(name, error);
    }
    Handle held(raw);
    DWORD attributes = 0;
    if (!AttributesOf(held, attributes)) {
        throw Refused<EFCreateError>(name);
    }
    if (!IsPlainFile(attributes) || !IsNamedFile(held, path)) {
        throw EFCreateError(name, NotPlainFile);
    }
    // The share mode keeps other Windows programs out; Wine keeps a byte-range lock visible
    // to the programs of the system it runs on, the Linux build among them.
    OVERLAPPED whole{};
    if (!::LockFileEx(held.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                      MAXDWORD, &whole)) {
        const DWORD error = LastErrorCode();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION) {
            return TOpen::Busy;
        }
        throw Refused<EFCreateError>(name, error);
    }
    file = TLockedFile();
    file.handle_ = reinterpret_cast<std::intptr_t>(held.release());
    file.name_ = name;
    return TOpen::Held;
}

TLockedFile::TRead TLockedFile::ReadAll(std::vector<std::uint8_t>& content, std::size_t limit) {
    if (NoticeFileOperation(FileOp::JournalRead, name_)) {
        throw Injected("read", name_);
    }
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        throw Refused("read", name_);
    }
    if (static_cast<std::uint64_t>(size.QuadPart) > limit) {
        return TRead::TooLong;
    }
    content.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t got = 0;
    if (!ReadFromStart(file, content, content.size(), got)) {
        throw Refused("read", name_);
    }
    content.resize(got);
    return TRead::Read;
}

void TLockedFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
    if (NoticeFileOperation(FileOp::JournalWrite, name_)) {
        throw Injected("write", name_);
    }
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !WriteAll(file, data)) {
        throw Refused("write", name_);
    }
}

void TLockedFile::Truncate(std::uint64_t size) {
    if (NoticeFileOperation(FileOp::JournalWrite, name_)) {
        throw Injected("write", name_);
    }
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
        throw Refused("write", name_);
    }
}

void TLockedFile::Sync() {
    if (NoticeFileOperation(FileOp::JournalSync, name_)) {
        throw Injected("save", name_);
    }
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) {
        throw Refused("save", name_);
    }
}

void TLockedFile::Remove() {
    if (NoticeFileOperation(FileOp::JournalRemove, name_)) {
        throw Injected("remove", name_);
    }
    // Through the handle that holds it: no one else can open the file, not even to delete it.
    if (!DeleteHeld(reinterpret_cast<HANDLE>(handle_))) {
        throw Refused("remove", name_);
    }
    Close();
}

TNewFile::TMade TNewFile::Make(const std::string& name, std::span<const std::uint8_t> data,
                               TNewFile& file) {
    if (NoticeFileOperation(FileOp::Create, name)) {
        throw EFCreateError(name, InjectedFailureText());
    }
    if (IsDeviceName(name)) {
        throw Refused<EFCreateError>(name, ERROR_INVALID_NAME);
    }
    const std::wstring path = SystemName<EFCreateError>(name);
    // CREATE_NEW: made here or not at all, nothing there opened or cut.
    Handle made(::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0,
                              nullptr, CREATE_NEW, OpenFlags, nullptr));
    if (!made.valid()) {
        const DWORD error = LastErrorCode();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return TMade::Taken;
        }
        throw Refused<EFCreateError>(name, error);
    }
    // Wine makes a new file where a dangling link of its Unix system points: made, but not
    // here, it goes again at once, and the name counts as taken.
    DWORD attributes = 0;
    if (!AttributesOf(made, attributes) || !IsPlainFile(attributes) || !IsNamedFile(made, path)) {
        (void)DeleteHeld(made.get());
        return TMade::Taken;
    }
    // What cannot be written whole or synced goes again: no file is left that nobody asked for.
    const auto refused = [&made, &name](const std::string& why) {
        (void)DeleteHeld(made.get());
        return EFCreateError(name, why);
    };
    if (NoticeFileOperation(FileOp::Write, name)) {
        throw refused(InjectedFailureText());
    }
    if (!WriteAll(made.get(), data)) {
        throw refused(Why(LastErrorCode()));
    }
    if (NoticeFileOperation(FileOp::Sync, name)) {
        throw refused(InjectedFailureText());
    }
    if (!::FlushFileBuffers(made.get())) {
        throw refused(Why(LastErrorCode()));
    }
    file = TNewFile();
    file.handle_ = reinterpret_cast<std::intptr_t>(made.release());
    file.name_ = name;
    return TMade::Made;
}

void TNewFile::Remove() {
    if (NoticeFileOperation(FileOp::Delete, name_)) {
        throw Injected("delete", name_);
    }
    // Through the handle that holds it, whatever its name leads to now.
    if (!DeleteHeld(reinterpret_cast<HANDLE>(handle_))) {
        throw Refused("delete", name_);
    }
    Close();
}

namespace {

// Gives the entry an open handle holds the bare name `newName` (in UTF-16) in its own folder,
// never replacing an entry of that name; false, with the system's last error set, when refused.
bool RenameHeld(HANDLE handle, const std::wstring& newName) {
    // FILE_RENAME_INFO ends in the new name.
    std::vector<std::uint8_t> info(sizeof(FILE_RENAME_INFO) + (newName.size() + 1) * sizeof(WCHAR));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(newName.size() * sizeof(WCHAR));
    std::copy(newName.begin(), newName.end(), rename->FileName);
    return ::SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                        static_cast<DWORD>(info.size())) != 0;
}

// The whole path of `path` as the native calls take it, "\??\" before its drive or "\??\UNC\"
// before its server; empty when the system makes no whole path of it.
std::wstring NativePath(const std::wstring& path) {
    const std::wstring full = FullPath(path);
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
        return L"\\??\\" + full.substr(4);
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\??\\UNC\\" + full.substr(2);
    }
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
        return L"\\??\\" + full;
    }
    return {};
}

} // namespace

namespace {

// What the volume of an open file says of second names.
enum class TSecondNames { Given, NotGiven, NotTold };

// FAT and exFAT give no file a second name, and say so; NTFS does, and since Windows 7 says so
// (FILE_SUPPORTS_HARD_LINKS). Wine 8 names every mount "NTFS" without the flag, whether its links
// work (ext4, ntfs-3g) or not (exFAT): an answer without the flag is taken for no second names
// only where it names a FAT file system, and is otherwise no answer.
TSecondNames SecondNamesOf(HANDLE file) {
    DWORD flags = 0;
    std::array<wchar_t, MAX_PATH + 1> system{};
    if (!::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, system.data(),
                                         static_cast<DWORD>(system.size()))) {
        return TSecondNames::NotTold;
    }
    if ((flags & FILE_SUPPORTS_HARD_LINKS) != 0) {
        return TSecondNames::Given;
    }
    const std::wstring_view name(system.data());
    return name == L"FAT" || name == L"FAT32" || name == L"exFAT" ? TSecondNames::NotGiven
                                                                  : TSecondNames::NotTold;
}

} // namespace

bool TLockedFile::Link(const std::string& newName) {
    if (NoticeFileOperation(FileOp::JournalLink, name_)) {
        if (InjectedAs(InjectedError::NotSupported)) {
            return false;
        }
        throw Injected("link", name_);
    }
    if (IsDeviceName(newName)) {
        throw Refused("link", name_, ERROR_INVALID_NAME);
    }
    const TSecondNames secondNames = SecondNamesOf(reinterpret_cast<HANDLE>(handle_));
    if (secondNames == TSecondNames::NotGiven) {
        return false;
    }
    // Through the handle that holds it: CreateHardLinkW opens the file again, which its share
    // mode refuses. The name is made never over an entry, in the working directory, where the
    // journal lies; the native call takes only a whole path of its own kind ("\??\C:\...").
    const std::wstring name = NativePath(SystemName("link", newName));
    if (name.empty()) {
        throw Refused("link", name_, ERROR_INVALID_NAME);
    }
    std::vector<std::uint8_t> info(sizeof(FILE_LINK_INFORMATION) +
                                   (name.size() + 1) * sizeof(WCHAR));
    auto* link = reinterpret_cast<FILE_LINK_INFORMATION*>(info.data());
    link->ReplaceIfExists = FALSE;
    link->RootDirectory = nullptr;
    link->FileNameLength = static_cast<ULONG>(name.size() * sizeof(WCHAR));
    std::copy(name.begin(), name.end(), link->FileName);
    IO_STATUS_BLOCK status{};
    const NTSTATUS result =
        ::NtSetInformationFile(reinterpret_cast<HANDLE>(handle_), &status, link,
                               static_cast<ULONG>(info.size()), FileLinkInformation);
    if (NT_SUCCESS(result)) {
        return true;
    }
    const DWORD error = ::RtlNtStatusToDosError(result);
    // FAT and exFAT, and shares whose server makes no second names; and a volume that did not
    // say it gives them refusing one: Wine words the EPERM of a FUSE driver without links so.
    // The order without a second name holds wherever a rename works.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
        (error == ERROR_ACCESS_DENIED && secondNames == TSecondNames::NotTold)) {
        return false;
    }
    throw Refused("link", name_, error);
}

bool TLockedFile::HasOtherNames() {
    if (NoticeFileOperation(FileOp::Stat, name_)) {
        throw Injected("look at", name_);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_), &info)) {
        throw Refused("look at", name_);
    }
    return info.nNumberOfLinks > 1;
}

void TLockedFile::Rename(const std::string& newName) {
    if (NoticeFileOperation(FileOp::Rename, name_)) {
        throw Injected("rename", name_);
    }
    // A device's name would make an entry nothing can open again.
    if (IsDeviceName(newName)) {
        throw Refused("rename", name_, ERROR_INVALID_NAME);
    }
    if (!RenameHeld(reinterpret_cast<HANDLE>(handle_), SystemName("rename", newName))) {
        throw Refused("rename", name_);
    }
    name_ = newName;
}

void CloseFileHandle(std::intptr_t handle) {
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

std::string InjectedErrorText(InjectedError error) {
    switch (error) {
    case InjectedError::DiskFull:
        return Why(ERROR_DISK_FULL);
    case InjectedError::AccessDenied:
        return Why(ERROR_ACCESS_DENIED);
    case InjectedError::NotSupported:
        return Why(ERROR_NOT_SUPPORTED);
    case InjectedError::InputOutput:
        break;
    }
    return Why(ERROR_IO_DEVICE);
}

void RenameEntry(const std::string& name, const std::string& newName) {
    if (NoticeFileOperation(FileOp::Rename, name)) {
        throw Injected("rename", name);
    }
    if (IsDeviceName(name) || IsDeviceName(newName)) {
        throw Refused("rename", name, ERROR_INVALID_NAME);
    }
    // The entry itself, opened as a reparse point: a symbolic link or a junction is renamed,
    // never its target; a folder with it, and a FIFO is opened without waiting for a writer.
    const std::wstring path = SystemName("rename", name);
    const std::wstring newPath = SystemName("rename", newName);
    const Handle entry(::CreateFileW(
        path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.valid()) {
        throw Refused("rename", name);
    }
    // Wine opens the target of a link of its Unix system, whatever the flag asks, and would
    // move that: an entry whose path is not its own name is refused.
    if (!IsNamedFile(entry, path)) {
        throw Refused("rename", name, ERROR_NOT_SUPPORTED);
    }
    if (!RenameHeld(entry.get(), newPath)) {
        throw Refused("rename", name);
    }
}

namespace {

// The volume and file index of an open entry; false where the system keeps none for it.
bool IdentityOf(HANDLE handle, TFileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        return false;
    }
    identity = {info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return identity.Index != 0;
}

} // namespace

bool RemovedFilesStayWhileOpen() {
    // Windows shows no other name for a file marked for deletion. Under Wine, its server removes
    // the Unix name at the handle's last close while the program's own descriptor of the file is
    // still open, and a FUSE driver then keeps the file as ".fuse_hidden...". Wine 8 names every
    // mount "NTFS" with the same flags, FUSE or not, and gives no volume serial number but for
    // its root mount: a volume without one is taken for a mount that may be FUSE. Closing first
    // is as safe anywhere else.
    const Handle folder(::CreateFileW(L".", FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    DWORD serial = 0;
    return folder.valid() && !::GetVolumeInformationByHandleW(folder.get(), nullptr, 0, &serial,
                                                              nullptr, nullptr, nullptr, 0);
}

void SyncDirectory() {
    if (NoticeFileOperation(FileOp::Sync, ".")) {
        throw Injected("save", "the folder");
    }
    // NTFS keeps its folders' entries in its own log; there is nothing to flush by hand.
}

void SyncFileSystem() {
    if (NoticeFileOperation(FileOp::Sync, "")) {
        throw Injected("save", "the files");
    }
    // Each unit file was flushed as it was written.
}

namespace {

// What FileState tells of the entry `name`, `path` as the system takes it.
TFileState StateOf(const std::string& name, const std::wstring& path) {
    TFileState state;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = LastErrorCode();
        // A name no entry may have (a wildcard, a '<' or a '|' in it) names none.
        if (IsNoEntry(error) || error == ERROR_INVALID_NAME) {
            return state;
        }
        // Wine has no attributes for a FIFO of its Unix system (nor for a device or a socket),
        // refused as a parameter it does not take, though the folder lists it: an entry that is
        // there, and no plain file. Any other refusal tells nothing of what is there.
        if (error != ERROR_INVALID_PARAMETER) {
            throw Refused("look at", name, error);
        }
        WIN32_FIND_DATAW found{};
        const FindHandle search(::FindFirstFileW(path.c_str(), &found));
        if (!search.valid()) {
            const DWORD listed = LastErrorCode();
            if (IsNoEntry(listed)) {
                return state; // gone since it was asked about
            }
            throw Refused("look at", name, listed);
        }
        state.Exists = true;
        state.Hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        return state;
    }
    state.Exists = true;
    state.PlainFile = IsPlainFile(data.dwFileAttributes);
    state.Hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    state.System = (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    state.Size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (state.PlainFile) {
        // A link Wine shows as a plain file. Opened for no access at all, as FileIdentity opens
        // it, so that a file another program holds is told too.
        const Handle file(::CreateFileW(path.c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, OpenFlags, nullptr));
        if (!file.valid()) {
            const DWORD error = LastErrorCode();
            if (IsNoEntry(error)) {
                return TFileState{}; // gone since its attributes were read
            }
            throw Refused("look at", name, error);
        }
        // Wine shows a FIFO of its Unix system as a file too; it is no disk file.
        state.PlainFile = IsNamedFile(file, path) && ::GetFileType(file.get()) == FILE_TYPE_DISK;
    }
    return state;
}

// What one open of an entry found where a plain file of a given size, neither hidden nor system,
// is wanted: none, another entry, or such a file (Found is Whole), held by Held unless the open
// was refused for Refused; whether it is read-only, and its name as its folder spells it.
struct TWholeEntry {
    TWholeFound Found = TWholeFound::None;
    Handle Held;
    DWORD Refused = 0;
    bool ReadOnly = false;
    std::uint32_t Names = 1;
    std::wstring Spelled;
};

// Opens `name` for `access` and tells what it is by that handle, or by its name where the open
// is refused (a folder, a file another program holds, one this user may not open), as FileState
// looks: the hook hears the look (Stat) and, for such a file only, `taking`.
TWholeEntry OpenWholePlain(const std::string& name, std::uint64_t size, DWORD access,
                           FileOp taking) {
    if (NoticeFileOperation(FileOp::Stat, name)) {
        throw Injected("look at", name);
    }
    if (IsDeviceName(name)) {
        throw Refused("look at", name, ERROR_INVALID_NAME);
    }
    TWholeEntry entry;
    const std::optional<std::wstring> named = SystemNameIfAny("look at", name);
    if (!named) {
        return entry;
    }
    const std::wstring& path = *named;
    const auto take = [&] {
        if (NoticeFileOperation(taking, name)) {
            throw EFOpenError(name, InjectedFailureText());
        }
        entry.Found = TWholeFound::Whole;
    };
    Handle file(::CreateFileW(path.c_str(), access, 0, nullptr, OPEN_EXISTING, OpenFlags, nullptr));
    if (!file.valid()) {
        entry.Refused = LastErrorCode();
        if (IsNoEntry(entry.Refused)) {
            return entry;
        }
        const TFileState state = StateOf(name, path);
        if (!state.Exists) {
            return entry; // gone since
        }
        entry.Found = TWholeFound::Other;
        if (!state.PlainFile || state.Hidden || state.System || state.Size != size) {
            return entry;
        }
        take();
        if ((access & GENERIC_WRITE) != 0 && entry.Refused == ERROR_ACCESS_DENIED) {
            const DWORD attributes = ::GetFileAttributesW(path.c_str());
            entry.ReadOnly = attributes != INVALID_FILE_ATTRIBUTES &&
                             (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        }
        return entry;
    }
    TFileFacts facts;
    if (!FactsOf(file, facts)) {
        throw Refused("look at", name);
    }
    entry.Found = TWholeFound::Other;
    entry.Names = facts.Names;
    // Wine shows a FIFO of its Unix system as a plain file: only its type tells it is none.
    const DWORD attributes = facts.Attributes;
    if (!IsPlainFile(attributes) ||
        (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0 || facts.Size != size ||
        ::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !IsNamedPath(facts.Path, path, &entry.Spelled)) {
        return entry;
    }
    take();
    entry.ReadOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    entry.Held = std::move(file);
    return entry;
}

} // namespace

TFileState FileState(const std::string& name) {
    if (NoticeFileOperation(FileOp::Stat, name)) {
        throw Injected("look at", name);
    }
    // Asking would open the device: what lies there under that name cannot be told, and is no
    // file anyone may touch.
    if (IsDeviceName(name)) {
        throw Refused("look at", name, ERROR_INVALID_NAME);
    }
    const std::optional<std::wstring> path = SystemNameIfAny("look at", name);
    return path ? StateOf(name, *path) : TFileState{};
}

TOddEntry::TLook TOddEntry::Look(const std::string& name, TOddEntry& entry) {
    if (NoticeFileOperation(FileOp::Stat, name)) {
        throw Injected("look at", name);
    }
    if (IsDeviceName(name)) {
        throw Refused("look at", name, ERROR_INVALID_NAME);
    }
    if (!Utf16(name)) {
        return TLook::None; // no entry of Windows has such a name
    }
    const std::wstring path = SystemName("look at", name);
    const TFileState state = StateOf(name, path);
    if (!state.Exists) {
        return TLook::None;
    }
    if (state.PlainFile) {
        return TLook::PlainFile;
    }
    TOddEntry odd;
    odd.name_ = name;
    // The entry itself, opened as a reparse point: a symbolic link or a junction is held, never
    // its target; a folder with it, and a FIFO is opened without waiting for a writer. Shared
    // wholly, so that another opening may set it aside meanwhile.
    Handle held(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!held.valid()) {
        const DWORD error = LastErrorCode();
        if (IsNoEntry(error)) {
            return TLook::None; // gone since its attributes were read
        }
        odd.refused_ = error; // told when it is to be moved, as the system refused it
    } else if (!IsNamedFile(held, path)) {
        // Wine opens the target of a link of its Unix system, whatever the flag asks, and
        // would move that.
        odd.refused_ = ERROR_NOT_SUPPORTED;
    } else {
        odd.handle_ = reinterpret_cast<std::intptr_t>(held.release());
    }
    entry = std::move(odd);
    return TLook::Odd;
}

bool TOddEntry::Rename(const std::string& newName) {
    if (NoticeFileOperation(FileOp::Rename, name_)) {
        throw Injected("rename", name_);
    }
    if (IsDeviceName(newName)) {
        throw Refused("rename", name_, ERROR_INVALID_NAME);
    }
    if (refused_ != 0) {
        throw Refused("rename", name_, refused_);
    }
    const std::string& name = name_;
    const std::wstring path = SystemName("rename", name);
    const std::wstring newPath = SystemName("rename", newName);
    const auto held = reinterpret_cast<HANDLE>(handle_);
    // Renamed through its handle, so only the entry looked at can move; and only while its name
    // still holds it, so one another opening set aside since stays where that put it. What the
    // gap between this look and the rename leaves is that opening's move of this same entry
    // coming first: the entry is then moved on from the name it gave it, and nothing else.
    TFileIdentity mine;
    const bool known = IdentityOf(held, mine);
    // Whether the name holds the entry still; raises when that cannot be told.
    const auto stillThere = [&] {
        const Handle named(::CreateFileW(
            path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!named.valid()) {
            const DWORD error = LastErrorCode();
            if (IsNoEntry(error)) {
                return false;
            }
            throw Refused("rename", name, error);
        }
        TFileIdentity there;
        return IdentityOf(named.get(), there) && there == mine;
    };
    if (known && !stillThere()) {
        return false;
    }
    if (!RenameHeld(held, newPath)) {
        // Refused for the new name taken by the move of this same entry there, in the gap.
        const DWORD error = LastErrorCode();
        if (known && !stillThere()) {
            return false;
        }
        throw Refused("rename", name, error);
    }
    return true;
}

TWholeFile ReadWholePlainFile(const std::string& name, std::span<std::uint8_t> content) {
    using TFound = TWholeFound;
    const TWholeEntry entry =
        OpenWholePlain(name, content.size(), GENERIC_READ, FileOp::WholePlainRead);
    if (entry.Found != TFound::Whole) {
        return {entry.Found, name};
    }
    if (!entry.Held.valid()) {
        throw Refused<EFOpenError>(name, entry.Refused);
    }
    std::size_t got = 0;
    // A handle just opened stands at the start.
    if (!ReadUntil(entry.Held.get(), content, content.size(), got)) {
        throw Refused<EFOpenError>(name);
    }
    TWholeFile read{got == content.size() ? TFound::Whole : TFound::Other, name};
    if (const std::optional<std::string> listed = Utf8(entry.Spelled);
        listed && !entry.Spelled.empty()) {
        read.Name = *listed;
    }
    return read;
}

TWholeFound THeldFile::OpenWholePlainFile(const std::string& name, std::uint64_t size,
                                          THeldFile& file) {
    TWholeEntry entry = OpenWholePlain(name, size, GENERIC_READ | GENERIC_WRITE, FileOp::Open);
    if (entry.Found != TWholeFound::Whole) {
        return entry.Found;
    }
    if (!entry.Held.valid()) {
        if (entry.ReadOnly) {
            throw Refused<EFCreateError>(name, entry.Refused);
        }
        throw Refused<EFOpenError>(name, entry.Refused);
    }
    if (entry.ReadOnly) {
        throw Refused<EFCreateError>(name, ERROR_ACCESS_DENIED);
    }
    file = THeldFile();
    file.handle_ = reinterpret_cast<std::intptr_t>(entry.Held.release());
    file.name_ = name;
    file.names_ = entry.Names;
    return TWholeFound::Whole;
}

std::optional<TFileIdentity> FileIdentity(const std::string& name) {
    if (NoticeFileOperation(FileOp::Stat, name)) {
        throw Injected("look at", name);
    }
    if (IsDeviceName(name)) {
        throw Refused("look at", name, ERROR_INVALID_NAME);
    }
    const std::optional<std::wstring> path = SystemNameIfAny("look at", name);
    if (!path) {
        return std::nullopt;
    }
    // Opened for no access at all: asking for attributes passes by a program that holds the
    // file without sharing.
    const Handle file(::CreateFileW(path->c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, OpenFlags, nullptr));
    if (!file.valid()) {
        const DWORD error = LastErrorCode();
        if (IsNoEntry(error)) {
            return std::nullopt;
        }
        throw Refused("look at", name, error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) {
        throw Refused("look at", name);
    }
    const std::uint64_t index =
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    if (index == 0) {
        return std::nullopt; // a file system that keeps no index of its files
    }
    return TFileIdentity{info.dwVolumeSerialNumber, index};
}

std::string_view BytesNoNameHolds() {
    return {"\\/:\0", 4};
}

bool IsNameAFileCanHave(std::string_view name) {
    return Utf16(name).has_value();
}

bool IsBareFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(BytesNoNameHolds()) == std::string_view::npos;
}

TRefusal RefusalOf(const std::string& why) {
    if (why == Why(ERROR_ACCESS_DENIED)) {
        return TRefusal::Denied;
    }
    // Not UTF-8, more than 255 UTF-16 units, or characters no name of Windows holds.
    if (why == NotUtf8 || why == Why(ERROR_FILENAME_EXCED_RANGE) ||
        why == Why(ERROR_INVALID_NAME)) {
        return TRefusal::ImpossibleName;
    }
    return TRefusal::Other;
}

// "COM1.vct" and "NUL .vct" open the serial port and the null device, not a file of that name:
// Windows looks at the stem alone, before the first dot, with the spaces after it dropped. Such
// an entry, made by another system in the folder, is no unit file and is never opened.
bool IsDeviceName(std::string_view name) {
    const std::size_t folder = name.find_last_of("\\/:");
    if (folder != std::string_view::npos) {
        name.remove_prefix(folder + 1);
    }
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    // From "con" to "conout$": any other stem is told before it is copied to be folded, as
    // the salvage of a damaged journal asks at every place a name could begin.
    if (stem.size() < 3 || stem.size() > 7) {
        return false;
    }
    const std::string folded = AsciiFolded(stem);
    constexpr std::string_view whole[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    if (std::find(std::begin(whole), std::end(whole), folded) != std::end(whole)) {
        return true;
    }
    if (!folded.starts_with("com") && !folded.starts_with("lpt")) {
        return false;
    }
    // A port's number: a digit, or a superscript one, two or three (UTF-8 here, as every name).
    const std::string_view number = std::string_view(folded).substr(3);
    constexpr std::string_view superscripts[] = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
           std::find(std::begin(superscripts), std::end(superscripts), number) !=
               std::end(superscripts);
}

std::vector<TSearchRec> EnterDirectory(const std::string& path, const std::string& pattern) {
    if (NoticeFileOperation(FileOp::EnterDirectory, path)) {
        throw EInOutError::CannotOpenFolder(path, InjectedFailureText());
    }
    const std::wstring folder = SystemFolder(path);
    const std::wstring wildcard = SystemName(pattern, [&path](std::string reason) {
        return EInOutError::CannotOpenFolder(path, reason);
    });
    const std::wstring previous = SystemWorkingDirectory();
    if (!::SetCurrentDirectoryW(folder.c_str())) {
        throw FolderError(path, LastErrorCode());
    }
    std::vector<TSearchRec> entries;
    const DWORD error = ForEachFound(wildcard, [&entries](std::string name, DWORD attributes) {
        entries.push_back(SearchRecOf(std::move(name), attributes));
    });
    if (error != ERROR_NO_MORE_FILES && error != ERROR_FILE_NOT_FOUND) {
        // A listing that fails must not leave the session's folder entered.
        (void)::SetCurrentDirectoryW(previous.c_str());
        throw FolderError(path, error);
    }
    return entries;
}

TFolderListing EnterFolder(const std::string& path) {
    if (NoticeFileOperation(FileOp::ListFolder, path)) {
        throw EInOutError::CannotOpenFolder(path, InjectedFailureText(InjectedError::AccessDenied));
    }
    const std::wstring folder = SystemFolder(path);
    const std::wstring previous = SystemWorkingDirectory();
    if (!::SetCurrentDirectoryW(folder.c_str())) {
        throw FolderError(path, LastErrorCode());
    }
    // Listed as the working directory: the folder entered, which the system keeps open.
    TFolderListing listing;
    try {
        const DWORD error = ForEachFound(L"*", [&listing](std::string name, DWORD attributes) {
            listing.Entries.push_back(SearchRecOf(std::move(name), attributes));
        });
        // Nothing found at all: a drive's empty root, which has no "." or "..".
        if (error != ERROR_NO_MORE_FILES && error != ERROR_FILE_NOT_FOUND) {
            throw FolderError(path, error);
        }
        listing.Directory = GetCurrentDir();
    } catch (...) {
        // A listing that fails must not leave the session's folder entered.
        (void)::SetCurrentDirectoryW(previous.c_str());
        throw;
    }
    return listing;
}

std::string GetCurrentDir() {
    std::wstring path = SystemWorkingDirectory();
    // A folder entered by its long form is told as the player would write it.
    if (path.starts_with(L"\\\\?\\UNC\\")) {
        path = L"\\" + path.substr(7);
    } else if (path.starts_with(L"\\\\?\\")) {
        path = path.substr(4);
    }
    std::optional<std::string> told = Utf8(path);
    if (!told) {
        throw EInOutError("Cannot tell the working folder", std::string(NotUtf8));
    }
    return std::move(*told);
}

void SetCurrentDir(const std::string& path) {
    if (!::SetCurrentDirectoryW(SystemFolder(path).c_str())) {
        throw FolderError(path, LastErrorCode());
    }
}

std::vector<std::string> ListSubdirectories(const std::string& path, bool hidden) {
    if (NoticeFileOperation(FileOp::ListFolder, path)) {
        throw EInOutError::CannotOpenFolder(path, InjectedFailureText(InjectedError::AccessDenied));
    }
    std::wstring folder = SystemFolder(path);
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') {
        folder += L'\\';
    }
    std::vector<std::string> names;
    const DWORD error =
        ForEachFound(folder + L'*', [&names, hidden](std::string name, DWORD attributes) {
            if (TSearchRec entry = SearchRecOf(std::move(name), attributes);
                IsListedFolder(entry, hidden)) {
                names.push_back(std::move(entry.Name));
            }
        });
    if (error != ERROR_NO_MORE_FILES) {
        throw FolderError(path, error);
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

std::string TextFileOf(const std::vector<std::string>& lines) {
    std::string text = "\xEF\xBB\xBF";
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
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
    const std::optional<std::wstring> first = Utf16(a);
    const std::optional<std::wstring> second = Utf16(b);
    if (!first || !second) {
        return a == b; // no name of the system: only the very same bytes are the same
    }
    return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, first->data(),
                            static_cast<int>(first->size()), second->data(),
                            static_cast<int>(second->size())) == CSTR_EQUAL;
}

} // namespace platform
