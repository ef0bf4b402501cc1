// File and directory services of the run. Every call into the operating system for a session's
// files goes through here; one backend per OS implements it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One entry of a directory search, with the attributes the unit-file list asks about.
struct TSearchRec {
    std::string Name;
    bool PlainFile = false; // a file of its own: not a directory, not a link
    bool Directory = false;
    bool Hidden = false;
    bool System = false;
};

// What a read tells of the file beside its bytes.
struct TReadResult {
    std::size_t Size = 0;  // the file's whole size, which may exceed what was read
    bool Writable = false; // when asked for: a CreateFileExclusive of it would not be refused
                           // now for its read-only state or its permissions
};

// Decides from the bytes read whether the caller needs to know if the file is writable.
using TAskWritable = bool (*)(std::span<const std::uint8_t> bytes);

// Opens the existing file `name` for reading without sharing, reads it into `buffer` (at most
// buffer.size() bytes) and closes it. Raises EFOpenError when the file cannot be opened
// (missing, locked, denied, a link). When `askWritable` says so for what was read, the file
// is checked, while it is still held, for whether it could be written.
TReadResult ReadFileExclusive(const std::string& name, std::span<std::uint8_t> buffer,
                              TAskWritable askWritable = nullptr);

// Creates `name` anew without sharing (an existing file is replaced, but only once it is held),
// so that it holds exactly `data`, and closes it. Raises EFCreateError when the file cannot be
// created or written.
void CreateFileExclusive(const std::string& name, std::span<const std::uint8_t> data);

// Deletes `name`; false when it could not be deleted. A link is removed, never followed.
bool DeleteFile(const std::string& name);

// Lists the entries of the directory `path` whose names match `pattern` (a "*.ext" wildcard,
// case ignored) and makes `path` the working directory. Raises EInOutError and changes nothing
// when the directory cannot be listed or entered.
std::vector<TSearchRec> EnterDirectory(const std::string& path, const std::string& pattern);

// The process's working directory as an absolute path.
std::string GetCurrentDir();

// Makes `path` the working directory. Raises EInOutError when it cannot be entered.
void SetCurrentDir(const std::string& path);

// The names of the folders directly in `path`, hidden ones left out, in no particular order;
// empty when it cannot be listed.
std::vector<std::string> ListSubdirectories(const std::string& path);

// The path of `path`'s parent folder; the root is its own parent.
std::string ParentDirectory(const std::string& path);
// `folder` joined to `name` with the separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// The characters that end a folder in a path: where the last part of a session's name starts.
std::string_view PathDelimiters();
// The separator this system puts between folders, and whether a path may start with a drive
// part ("C:").
char PathSeparator();
bool PathsHaveDrives();

// Whether two absolute directory paths name the same directory, by this file system's rule
// of case.
bool SameDirectory(const std::string& a, const std::string& b);

// Lets a test act just before each operation above reaches the OS (hold a lock the way another
// program would, change a file between two passes). Null, the default, means no hook.
enum class FileOp { Read, Create, Delete, EnterDirectory };
class FileOperationHook {
public:
    virtual ~FileOperationHook() = default;
    virtual void Before(FileOp op, const std::string& name) = 0;
};
void SetFileOperationHook(FileOperationHook* hook);

} // namespace platform
