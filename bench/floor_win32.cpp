// The floor of a mixing run on Windows: the same file input and output with bare system calls.
#include "bench/floor_run.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <windows.h>

namespace bench {

namespace {

[[noreturn]] void Fail(const char* what, const char* name) {
    std::fprintf(stderr, "%s %s: error %lu\n", what, name, ::GetLastError());
    std::exit(1);
}

bool IsUnitName(const char* name) {
    const std::size_t length = std::strlen(name);
    return length >= 4 && _stricmp(name + length - 4, ".vct") == 0;
}

bool ReadAndTellTray(const char* name, unsigned char (&record)[session::UnitRecordSize + 1]) {
    const HANDLE file = ::CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD got = 0;
    if (file == INVALID_HANDLE_VALUE) {
        Fail("open", name);
    }
    if (!::ReadFile(file, record, sizeof record, &got, nullptr) || got != session::UnitRecordSize) {
        Fail("read", name);
    }
    ::CloseHandle(file);
    std::int32_t location = 0;
    std::memcpy(&location, record + session::TUnitRecord::LocationCodeOffset, sizeof location);
    return location != session::TUnitRecord::OffTrayLocation;
}

} // namespace

int FloorRun(const std::string& dir) {
    if (!::SetCurrentDirectoryA(dir.c_str())) {
        Fail("enter", dir.c_str());
    }
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA("*.vct", &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes &
                 (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0 &&
                IsUnitName(found.cFileName)) {
                names.emplace_back(found.cFileName);
            }
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
    }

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
        const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (file == INVALID_HANDLE_VALUE ||
            !::WriteFile(file, record, session::UnitRecordSize, &written, nullptr) ||
            written != session::UnitRecordSize) {
            Fail("write", name.c_str());
        }
        ::CloseHandle(file);
    }
    for (const std::string* name : dealt) {
        ::DeleteFileA(session::UndoFileName(*name).c_str());
    }
    return 0;
}

} // namespace bench
