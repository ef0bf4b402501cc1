// The floor's system calls on Windows.
#include "bench/floor_run.h"
#include "platform/shown_name.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>
#include <windows.h>
#undef DeleteFile // the system's macro would rename ours
#include <winternl.h>

namespace bench::floor_os {

namespace {

const wchar_t* const Journal = L".traymixer-journal";
HANDLE journal = INVALID_HANDLE_VALUE;
// The session folder's path as handles tell it, with a separator at its end.
std::wstring folderPath;

[[noreturn]] void Fail(const char* what, const std::string& name) {
    const DWORD error = ::GetLastError();
    std::fprintf(stderr, "%s %s: error %lu\n", what, platform::ShownName(name).c_str(), error);
    std::exit(1);
}

// The program's UTF-8 and the system's UTF-16, converted where they meet, as the file
// services convert them.
std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                             static_cast<int>(text.size()), wide.data(),
                                             static_cast<int>(wide.size()));
    if (length <= 0 && !text.empty()) {
        Fail("convert", text);
    }
    wide.resize(static_cast<std::size_t>(std::max(length, 0)));
    return wide;
}

std::string Narrow(const wchar_t* text) {
    const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0,
                                             nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(length, 1)), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, narrow.data(), length, nullptr,
                          nullptr);
    narrow.resize(narrow.size() - 1); // the closing NUL
    return narrow;
}

bool EndsWith(const wchar_t* name, const wchar_t* ending) {
    const std::size_t length = std::wcslen(name);
    return length >= 4 && ::_wcsicmp(name + length - 4, ending) == 0;
}

HANDLE OpenHeld(const std::string& name, DWORD access) {
    const HANDLE file =
        ::CreateFileW(Wide(name).c_str(), access, 0, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Fail("open", name);
    }
    return file;
}

// A unit file is a file of its own: not a folder, not a link, not a device.
bool IsPlainFile(DWORD attributes) {
    return (attributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

void ReadWhole(HANDLE file, const std::string& name, unsigned char* record) {
    DWORD got = 0;
    if (!::ReadFile(file, record, RecordBuffer, &got, nullptr) || got != session::UnitRecordSize) {
        Fail("read", name);
    }
}

} // namespace

void Enter(const std::string& dir) {
    if (!::SetCurrentDirectoryW(Wide(dir).c_str())) {
        Fail("enter", dir);
    }
    // Where the folder's handles lead, asked once: each dealt unit's handle must lead into it.
    const HANDLE folder =
        ::CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::vector<std::uint8_t> info(sizeof(FILE_NAME_INFO) + 32768 * sizeof(WCHAR));
    auto* name = reinterpret_cast<FILE_NAME_INFO*>(info.data());
    if (folder == INVALID_HANDLE_VALUE ||
        !::GetFileInformationByHandleEx(folder, FileNameInfo, name,
                                        static_cast<DWORD>(info.size()))) {
        Fail("enter", dir);
    }
    ::CloseHandle(folder);
    folderPath.assign(name->FileName, name->FileNameLength / sizeof(WCHAR));
    if (folderPath.empty() || folderPath.back() != L'\\') {
        folderPath += L'\\';
    }
}

void List(std::vector<std::string>& units, std::vector<std::string>& undoFiles) {
    WIN32_FIND_DATAW found{};
    // Both kinds in one listing: "*.vc?" and the endings checked.
    const HANDLE search = ::FindFirstFileW(L"*.vc?", &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const DWORD attributes = found.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        if ((attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0 &&
            EndsWith(found.cFileName, L".vct")) {
            units.push_back(Narrow(found.cFileName));
        } else if (EndsWith(found.cFileName, L".vcu")) {
            undoFiles.push_back(Narrow(found.cFileName));
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

void ReadRecord(const std::string& name, unsigned char* record) {
    const HANDLE file = OpenHeld(name, GENERIC_READ);
    // Its kind, before anything is read, as the run asks it: a device is never read.
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info)) {
        Fail("open", name);
    }
    if (!IsPlainFile(info.FileAttributes)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        Fail("open", name);
    }
    ReadWhole(file, name, record);
    ::CloseHandle(file);
}

void DealRecord(const std::string& name, unsigned char* record,
                void (*deal)(unsigned char*, const void*), const void* plan) {
    const HANDLE file = OpenHeld(name, GENERIC_READ | GENERIC_WRITE);
    // One question of the handle, as the run asks it: its kind; its read-only attribute, with
    // which a unit opens for writing under Wine (for root, at least), as the POSIX floor asks
    // for a write bit; its number of names, as a unit with a second name is not written; and
    // its path, as Wine opens what a link of its Unix system points to, which only the path
    // tells (the POSIX floor's O_NOFOLLOW).
    static std::vector<std::uint8_t> info(sizeof(FILE_ALL_INFORMATION) + 32768 * sizeof(WCHAR));
    auto* all = reinterpret_cast<FILE_ALL_INFORMATION*>(info.data());
    IO_STATUS_BLOCK status{};
    if (!NT_SUCCESS(::NtQueryInformationFile(file, &status, all, static_cast<ULONG>(info.size()),
                                             FileAllInformation))) {
        Fail("open", name);
    }
    const std::wstring wide = Wide(name);
    const FILE_NAME_INFORMATION& path = all->NameInformation;
    const std::size_t length = path.FileNameLength / sizeof(WCHAR);
    if (!IsPlainFile(all->BasicInformation.FileAttributes) ||
        (all->BasicInformation.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ||
        all->StandardInformation.NumberOfLinks > 1 || length != folderPath.size() + wide.size() ||
        ::_wcsnicmp(path.FileName, folderPath.c_str(), folderPath.size()) != 0 ||
        ::_wcsnicmp(path.FileName + folderPath.size(), wide.c_str(), wide.size()) != 0) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        Fail("open", name);
    }
    ReadWhole(file, name, record);
    deal(record, plan);
    DWORD written = 0;
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !::WriteFile(file, record, session::UnitRecordSize, &written, nullptr) ||
        written != session::UnitRecordSize || !::FlushFileBuffers(file)) {
        Fail("write", name);
    }
    ::CloseHandle(file);
}

void LockJournal() {
    journal = ::CreateFileW(Journal, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    OVERLAPPED whole{};
    if (journal == INVALID_HANDLE_VALUE ||
        !::LockFileEx(journal, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                      MAXDWORD, &whole)) {
        Fail("lock", Narrow(Journal));
    }
}

void WriteJournal(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    if (!::SetFilePointerEx(journal, at, nullptr, FILE_BEGIN) ||
        !::WriteFile(journal, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !::FlushFileBuffers(journal)) {
        Fail("write", Narrow(Journal));
    }
}

void SyncFolder() {
    // NTFS keeps its folders' entries in its own log: nothing to flush by hand.
}

void SyncUnitFiles() {
    // Each unit file was flushed as it was written.
}

void DeleteFile(const std::string& name) {
    ::DeleteFileW(Wide(name).c_str());
}

void RemoveJournal() {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(journal, FileDispositionInfo, &disposition,
                                      sizeof disposition)) {
        Fail("remove", Narrow(Journal));
    }
    ::CloseHandle(journal);
    journal = INVALID_HANDLE_VALUE;
}

} // namespace bench::floor_os
