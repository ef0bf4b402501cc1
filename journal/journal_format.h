// The session journal on disk: what a run is about to write into each Holding Tray unit file,
// kept so that a run that dies half-way can be undone, and one that committed can be finished.
//
// All integers little-endian:
//   header   "TrayMixJ", version (u32), entry count (u32), length of the entries in bytes (u32),
//            CRC-32C of those 20 bytes (u32)
//   entry    name length (u16), name (UTF-8, at most 765 bytes: 255 UTF-16 units of Windows),
//            CRC-32C of the whole record before the deal (u32), flags (u8: 1 = the unit had an
//            undo history when the journal was written; version 3 on), count of dealt bytes
//            (u8), per byte: offset (u16), before (u8), after (u8);
//            then the CRC-32C of the entry's bytes so far (u32)
//   commit   "Commit!\n", appended once every unit file written is on the disk; zeros where it
//            goes, or after a part of it, are no mark: a file's new size can reach the disk
//            before the bytes of its last write
//   ended    "Ended!!\n" after the commit mark (version 4 on), appended by a run that said it
//            was done and kept its record only for the undo histories it could not delete;
//            zeros where it goes, or after a part of it, are no mark, as for the commit
// The length in the header tells a journal cut short while it was written (before any unit
// was) from one damaged since. Versions 3 (without the ended mark) and 2 (without the flags
// either) are still read. What a journal read says of its run is journal_reader's.
#pragma once

#include "platform/little_endian.h"
#include "session/deal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace journal {

// The journal's name: hidden on both systems, and never taken for a unit file or an undo history.
inline const std::string Journal = ".traymixer-journal";
// The name a run's emptied journal has for the moment between its close and its removal, on a
// file system that would keep it under a hidden name while it is open; an empty plain file of
// this name is removed by the next opening.
inline const std::string EndedJournal = Journal + ".ended";
inline constexpr std::uint32_t JournalVersion = 4;
// The layout of version 4 without the ended mark: recovered as well.
inline constexpr std::uint32_t UnendedJournalVersion = 3;
// The version before that, without the flags byte: recovered as well.
inline constexpr std::uint32_t PreviousJournalVersion = 2;

// An entry's dealt bytes are the deal's own, as session/deal.h has them.
using session::MaxDealtBytes;
using session::TDealtByte;

struct TJournalEntry {
    std::string Name;
    std::uint32_t BeforeChecksum = 0;
    std::vector<TDealtByte> Bytes; // in ascending order of offset
    // The unit had an undo history when the run wrote its journal: one gone since shows that
    // the run was committed, since a run deletes them only then.
    bool HadUndoHistory = false;
    bool operator==(const TJournalEntry&) const = default;
};

// The unit names of the entries, in their order.
std::vector<std::string> UnitNames(std::span<const TJournalEntry> entries);

std::vector<std::uint8_t> EncodeJournal(std::span<const TJournalEntry> entries);
std::span<const std::uint8_t> CommitMark();
std::span<const std::uint8_t> EndedMark();

// The largest journal a run of this version writes: a file beyond it is read only that far.
std::size_t MaxJournalSize();

// The parts of the layout that the reader, and the salvage of a damaged journal, read by.
namespace layout {

inline constexpr std::array<std::uint8_t, 8> Magic = {'T', 'r', 'a', 'y', 'M', 'i', 'x', 'J'};
inline constexpr std::size_t HeaderSize = Magic.size() + 4 * 4;
// The longest name, in bytes, a unit list can give: 255 bytes on POSIX, and on Windows 255 UTF-16
// units, each of which may take three bytes of UTF-8 (a pair that takes four is two units).
inline constexpr std::size_t MaxNameLength = 255 * 3;
static_assert(MaxNameLength <= 0xFFFF, "the name's length is a u16");

// Reads forward through the journal; every read says whether the bytes were there.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Position() const { return position_; }
    std::size_t Left() const { return bytes_.size() - position_; }
    std::span<const std::uint8_t> From(std::size_t start) const {
        return bytes_.subspan(start, position_ - start);
    }
    bool Take(std::size_t count, std::span<const std::uint8_t>& out) {
        if (Left() < count) {
            return false;
        }
        out = bytes_.subspan(position_, count);
        position_ += count;
        return true;
    }
    bool U8(std::uint8_t& value) {
        std::span<const std::uint8_t> b;
        if (!Take(1, b)) {
            return false;
        }
        value = b[0];
        return true;
    }
    bool U16(std::uint16_t& value) {
        std::span<const std::uint8_t> b;
        if (!Take(2, b)) {
            return false;
        }
        value = platform::ReadLittleEndian16(b);
        return true;
    }
    bool U32(std::uint32_t& value) {
        std::span<const std::uint8_t> b;
        if (!Take(4, b)) {
            return false;
        }
        value = platform::ReadLittleEndian32(b);
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

enum class TEntryRead { Read, Short, BadChecksum };

// Reads one entry of `version`'s layout at the reader's position.
TEntryRead ReadEntry(Reader& reader, std::uint32_t version, TJournalEntry& entry);

// What follows a journal's entries: the commit mark, the commit mark and the ended mark, no
// mark, or something no run writes.
enum class TTail { Mark, MarkEnded, NoMark, Other };

// What `rest`, the bytes after the entries, holds.
TTail TailOf(std::span<const std::uint8_t> rest);

} // namespace layout

} // namespace journal
