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
#include <windows.h>
#undef DeleteFile // the system's macro would rename ours

namespace bench::floor_os {

namespace {

const wchar_t* const Journal = L".traymixer-journal";
HANDLE journal = INVALID_HANDLE_VALUE;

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
    ReadWhole(file, name, record);
    ::CloseHandle(file);
}

void DealRecord(const std::string& name, unsigned char* record,
                void (*deal)(unsigned char*, const void*), const void* plan) {
    const HANDLE file = OpenHeld(name, GENERIC_READ | GENERIC_WRITE);
    // A unit with the read-only attribute opens for writing under Wine (for root, at least):
    // the run asks the handle, so the floor does too, as the POSIX floor asks for a write bit.
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info)) {
        Fail("open", name);
    }
    if ((info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        Fail("open", name);
    }
    // Nor is a unit with a second name written: the run asks its handle how many it has.
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
        Fail("open", name);
    }
    if (standard.NumberOfLinks > 1) {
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
