// Builds unit files for tests: records with given fields and recognisable filler in every other
// byte, written with plain streams (not the code under test), and snapshots of a session folder.
#pragma once

#include "session/unit_record.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// Filler that differs from byte to byte and from unit to unit, so a moved or lost byte shows.
std::uint8_t FillerByte(std::size_t offset, std::uint32_t salt);

struct UnitSpec {
    std::string Name;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::string Hint;
    std::int32_t Location = 1;
    std::uint8_t Flag1 = 1;
    std::uint8_t Flag2 = 1;
    bool WithUndo = true;
};

session::TUnitRecord MakeRecord(const UnitSpec& spec, std::uint32_t salt);

// A unit's bytes as a deal leaves them, stated by the record's layout, not by the code under
// test: the position at offsets 4 and 8, little-endian; the hint `hint` at 1292 (its length byte,
// then its characters, the field's bytes behind them as they were); both view flags, at 1551
// and 1553, cleared. Every other byte as in `record`.
Bytes DealtBytes(Bytes record, std::int32_t x, std::int32_t y, std::string_view hint);

// The path of a name the program holds in UTF-8, and a path's name back in UTF-8, on both
// systems: the narrow strings of std::filesystem are in the system's code page on Windows.
std::filesystem::path Utf8Path(std::string_view name);
std::string Utf8Name(const std::filesystem::path& path);

// The longest unit name of CJK characters the file system of `folder` holds: 255 UTF-16 units
// on Windows (757 bytes of UTF-8), 255 bytes on POSIX and under Wine, whose Unix file system
// cuts a longer name short.
std::string LongestCjkUnitName(const std::filesystem::path& folder);

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadBytes(const std::filesystem::path& path);
Bytes RecordBytes(const session::TUnitRecord& record);
// The names a list beside a damaged record holds, one a line, read as a text file of this
// system's own tools: on Windows UTF-8 with its byte-order mark and CR LF line ends, on POSIX LF
// alone. A list in the other form, or a line without its end, fails the test that reads it.
std::multiset<std::string> ListedNames(const std::filesystem::path& path);
session::TUnitRecord ReadRecord(const std::filesystem::path& path);

// Every entry of a folder: name -> content (links as "link to TARGET", folders as "folder",
// FIFOs as "fifo").
using Snapshot = std::map<std::string, Bytes>;
Snapshot TakeSnapshot(const std::filesystem::path& dir);
// What differs between two snapshots, by name ("a.vct differs, b.vcu is gone, c is new"); empty
// when they are the same.
std::string Difference(const Snapshot& now, const Snapshot& before);

// A fresh folder under the system's temporary folder, removed with everything in it at the
// end; the working directory is put back too, since a run moves it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const {
        return path_ / Utf8Path(name);
    }

    // Writes the unit (and its undo file when asked) into this folder.
    void AddUnit(const UnitSpec& spec);

private:
    std::filesystem::path path_;
    std::filesystem::path previousWorkingDir_;
    std::uint32_t units_ = 0;
};

} // namespace testing_support
