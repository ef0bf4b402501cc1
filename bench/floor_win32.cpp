// The floor's system calls on Windows.
#include "bench/floor_run.h"
#include "platform/ascii_case.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <windows.h>

namespace bench::floor_os {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "%s %s: error %lu\n", what, name.c_str(), ::GetLastError());
    std::exit(1);
}

} // namespace

void Enter(const std::string& dir) {
    if (!::SetCurrentDirectoryA(dir.c_str())) {
        Fail("enter", dir);
    }
}

std::vector<std::string> ListUnitFiles() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA("*.vct", &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if ((found.dwFileAttributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0 &&
            session::HasUnitFileExtension(found.cFileName)) {
            names.emplace_back(found.cFileName);
        }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
}

void ReadRecord(const std::string& name, unsigned char* record) {
    const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Fail("open", name);
    }
    DWORD got = 0;
    if (!::ReadFile(file, record, RecordBuffer, &got, nullptr) || got != session::UnitRecordSize) {
        Fail("read", name);
    }
    ::CloseHandle(file);
}

void WriteRecord(const std::string& name, const unsigned char* record) {
    const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !::WriteFile(file, record, session::UnitRecordSize, &written, nullptr) ||
        written != session::UnitRecordSize) {
        Fail("write", name);
    }
    ::CloseHandle(file);
}

void DeleteUndoFiles(const std::vector<const std::string*>& dealt) {
    std::unordered_set<std::string> wanted;
    for (const std::string* name : dealt) {
        wanted.insert(platform::AsciiFolded(session::UndoFileName(*name)));
    }
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA("*.vcu", &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    std::vector<std::string> present;
    do {
        if (wanted.contains(platform::AsciiFolded(found.cFileName))) {
            present.emplace_back(found.cFileName);
        }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    for (const std::string& name : present) {
        ::DeleteFileA(name.c_str());
    }
}

} // namespace bench::floor_os
