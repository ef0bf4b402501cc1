// The floor's system calls on Windows.
#include "bench/floor_run.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>
#undef DeleteFile // the ANSI macro would rename ours

namespace bench::floor_os {

namespace {

const char* const Journal = ".traymixer-journal";
HANDLE journal = INVALID_HANDLE_VALUE;

[[noreturn]] void Fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "%s %s: error %lu\n", what, name.c_str(), ::GetLastError());
    std::exit(1);
}

bool EndsWith(const char* name, const char* ending) {
    const std::size_t length = std::strlen(name);
    return length >= 4 && ::_stricmp(name + length - 4, ending) == 0;
}

HANDLE OpenHeld(const std::string& name, DWORD access) {
    const HANDLE file =
        ::CreateFileA(name.c_str(), access, 0, nullptr, OPEN_EXISTING,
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
    if (!::SetCurrentDirectoryA(dir.c_str())) {
        Fail("enter", dir);
    }
}

void List(std::vector<std::string>& units, std::vector<std::string>& undoFiles) {
    WIN32_FIND_DATAA found{};
    // Both kinds in one listing: "*.vc?" and the endings checked.
    const HANDLE search = ::FindFirstFileA("*.vc?", &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const DWORD attributes = found.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        if ((attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0 &&
            EndsWith(found.cFileName, ".vct")) {
            units.emplace_back(found.cFileName);
        } else if (EndsWith(found.cFileName, ".vcu")) {
            undoFiles.emplace_back(found.cFileName);
        }
    } while (::FindNextFileA(search, &found));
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
    journal = ::CreateFileA(Journal, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    OVERLAPPED whole{};
    if (journal == INVALID_HANDLE_VALUE ||
        !::LockFileEx(journal, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                      MAXDWORD, &whole)) {
        Fail("lock", Journal);
    }
}

void WriteJournal(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    if (!::SetFilePointerEx(journal, at, nullptr, FILE_BEGIN) ||
        !::WriteFile(journal, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !::FlushFileBuffers(journal)) {
        Fail("write", Journal);
    }
}

void SyncFolder() {
    // NTFS keeps its folders' entries in its own log: nothing to flush by hand.
}

void SyncUnitFiles() {
    // Each unit file was flushed as it was written.
}

void DeleteFile(const std::string& name) {
    ::DeleteFileA(name.c_str());
}

void RemoveJournal() {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(journal, FileDispositionInfo, &disposition,
                                      sizeof disposition)) {
        Fail("remove", Journal);
    }
    ::CloseHandle(journal);
    journal = INVALID_HANDLE_VALUE;
}

} // namespace bench::floor_os
