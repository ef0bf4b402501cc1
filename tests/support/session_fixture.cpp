/*
 * Puts made-up units on disk in a temporary folder and reads the folder back as bytes, so a test
 * can compare it before and after a run. TempDir::AddUnit passes a spec through MakeRecord,
 * RecordBytes and WriteBytes; TakeSnapshot later maps names to contents, and Difference puts the
 * changes into words. DealtBytes works out, from a unit's old bytes, what a deal should have left.
 * Names go between UTF-8 strings and paths through Utf8Path and Utf8Name, so they compare alike on
 * both systems.
 */
#include "tests/support/session_fixture.h"

#include "platform/little_endian.h"
#include "session/session_directory.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

// The odd factor 37 gives 256 different values within a 256-byte block, and the XOR with the
// offset's high part keeps the next block from repeating them: with salt 1, offset 0 gives 0xBF
// and offset 256 gives 0xBE. Salts 256 apart give the same filler.
std::uint8_t FillerByte(std::size_t offset, std::uint32_t salt) {
    return static_cast<std::uint8_t>((offset * 37 + salt * 101 + 0x5A) ^ (offset >> 8));
}

session::TUnitRecord MakeRecord(const UnitSpec& spec, std::uint32_t salt) {
    session::TUnitRecord record;
    for (std::size_t i = 0; i < record.Bytes.size(); ++i) {
        record.Bytes[i] = FillerByte(i, salt);
    }
    // The fields go in after the filler, which covers the whole record and would overwrite them.
    record.SetX(spec.X);
    record.SetY(spec.Y);
    record.SetHint(spec.Hint);
    record.SetLocationCode(spec.Location);
    record.Bytes[session::TUnitRecord::ViewFlagOffsets[0]] = spec.Flag1;
    record.Bytes[session::TUnitRecord::ViewFlagOffsets[1]] = spec.Flag2;
    return record;
}

Bytes DealtBytes(Bytes record, std::int32_t x, std::int32_t y, std::string_view hint) {
    // The fixed offsets below are not bounds-checked, so the size is tested first. A hint of 255
    // characters, the most one length byte can state, ends at offset 1547, short of the first
    // flag.
    if (record.size() != 1564 || hint.size() > 255) {
        throw std::invalid_argument("not a record, or a hint longer than its field");
    }
    // The cast keeps the two's complement bits: an x of -12 is stored as F4 FF FF FF.
    platform::WriteLittleEndian32(std::span(record).subspan(4), static_cast<std::uint32_t>(x));
    platform::WriteLittleEndian32(std::span(record).subspan(8), static_cast<std::uint32_t>(y));
    // Cutting "Tiger|Heavy" to "Tiger|" writes 6 here and six characters at 1293 to 1298; "Heavy"
    // stays behind them from 1299.
    record[1292] = static_cast<std::uint8_t>(hint.size());
    std::copy(hint.begin(), hint.end(), record.begin() + 1293);
    record[1551] = 0;
    record[1553] = 0;
    return record;
}

fs::path Utf8Path(std::string_view name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

std::string Utf8Name(const fs::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

std::string LongestCjkUnitName(const fs::path& folder) {
    const auto name = [](std::size_t characters) {
        std::string text;
        for (std::size_t i = 0; i < characters; ++i) {
            text += "\xE6\x88\xA6";
        }
        return text + ".vct";
    };
    // 251 characters and the four of ".vct" make 255 UTF-16 units. In bytes, at three a character,
    // 83 characters make 253 and one more would make 256.
    const std::string longest = name(251);
    // Made in a folder of its own, which goes with whatever the system made of the name.
    const fs::path probes = folder / ".longest-name-probe";
    fs::create_directory(probes);
    { std::ofstream made(probes / Utf8Path(longest)); }
    // The listing decides, not whether the file opened: a name cut short opens too, but is listed
    // differently. A refused name leaves the folder empty, so this stays false.
    bool held = false;
    for (const auto& entry : fs::directory_iterator(probes)) {
        held = held || Utf8Name(entry.path().filename()) == longest;
    }
    fs::remove_all(probes);
    return held ? longest : name(83);
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in error and the write does nothing, so this check catches
    // both.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::multiset<std::string> ListedNames(const fs::path& path) {
#ifdef _WIN32
    const std::string mark = "\xEF\xBB\xBF";
    const std::string end = "\r\n";
#else
    const std::string mark;
    const std::string end = "\n";
#endif
    const Bytes bytes = ReadBytes(path);
    std::string text(bytes.begin(), bytes.end());
    // With no mark expected this passes for any text; the next check is the one that then rejects
    // a mark.
    EXPECT_TRUE(text.starts_with(mark)) << "no byte-order mark";
    EXPECT_EQ(text.starts_with("\xEF\xBB\xBF"), !mark.empty()) << "a byte-order mark";
    text.erase(0, text.starts_with(mark) ? mark.size() : 0);
    std::multiset<std::string> names;
    // For "a\nb\n" with LF ends, the stops are 1 and 3, and the loop ends at 4, the size. A name
    // listed twice is kept twice.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t stop = text.find(end, at);
        if (stop == std::string::npos) {
            ADD_FAILURE() << "a line without its end: " << text.substr(at);
            break;
        }
        const std::string line = text.substr(at, stop - at);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "another line end";
        names.insert(line);
        at = stop + end.size();
    }
    return names;
}

Bytes RecordBytes(const session::TUnitRecord& record) {
    return Bytes(record.Bytes.begin(), record.Bytes.end());
}

session::TUnitRecord ReadRecord(const fs::path& path) {
    const Bytes bytes = ReadBytes(path);
    // Checked before the copy, which would run past the fixed array if the file were longer.
    if (bytes.size() != session::UnitRecordSize) {
        throw std::runtime_error(path.string() + " is not one record");
    }
    session::TUnitRecord record;
    std::copy(bytes.begin(), bytes.end(), record.Bytes.begin());
    return record;
}

Snapshot TakeSnapshot(const fs::path& dir) {
    Snapshot snapshot;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = Utf8Name(entry.path().filename());
        // Links come first because the other tests follow them: a link to a folder would count as
        // a folder, and a dangling one would fail to be read.
        if (entry.is_symlink()) {
            const std::string text = "link to " + fs::read_symlink(entry.path()).string();
            snapshot[name] = Bytes(text.begin(), text.end());
        } else if (entry.is_directory()) {
            snapshot[name] = Bytes{'f', 'o', 'l', 'd', 'e', 'r'};
        } else if (entry.is_fifo()) {
            snapshot[name] = Bytes{'f', 'i', 'f', 'o'}; // never read: it would wait
        } else {
            snapshot[name] = ReadBytes(entry.path());
        }
    }
    return snapshot;
}

std::string Difference(const Snapshot& now, const Snapshot& before) {
    std::string text;
    const auto note = [&text](const std::string& name, const char* what) {
        text += (text.empty() ? "" : ", ") + name + what;
    };
    for (const auto& [name, bytes] : before) {
        const auto found = now.find(name);
        if (found == now.end()) {
            note(name, " is gone");
        } else if (found->second != bytes) {
            note(name, " differs");
        }
    }
    for (const auto& entry : now) {
        if (!before.contains(entry.first)) {
            note(entry.first, " is new");
        }
    }
    return text;
}

TempDir::TempDir() : previousWorkingDir_(fs::current_path()) {
    // A name no other test process holds: create_directory is false for one that exists.
    static std::mt19937 names(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("traymixer-test-" + std::to_string(names()));
        // Creating the folder is itself the test that the name is free, so two processes cannot
        // both take it. Errors other than an existing name throw at once.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Moved out first, since Windows does not remove a process's working directory.
    fs::current_path(previousWorkingDir_, ignored);
    // Read-only files made by a test must not stop the clean-up.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
        // Changing permissions follows a link and would alter its target, which may lie outside
        // this folder.
        if (!entry.is_symlink()) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

void TempDir::AddUnit(const UnitSpec& spec) {
    // The counter rises before use, so the first unit has salt 1 and units with equal specs still
    // differ in their filler.
    WriteBytes(path_ / Utf8Path(spec.Name), RecordBytes(MakeRecord(spec, ++units_)));
    if (spec.WithUndo) {
        const std::string undo = "history of " + spec.Name;
        WriteBytes(path_ / Utf8Path(session::UndoFileName(spec.Name)),
                   Bytes(undo.begin(), undo.end()));
    }
}

} // namespace testing_support
