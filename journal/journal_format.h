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
// The length in the header tells a journal cut short while it was written (before any unit
// was) from one damaged since. A journal is foreign only when its header is whole and names
// another version; one of ours that fails any check is damaged. Version 2 (without the flags)
// is still read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace journal {

// Hidden on both systems, and never taken for a unit file or an undo history.
inline constexpr std::string_view JournalName = ".traymixer-journal";
// The same, for the file services and the words.
inline const std::string Journal(JournalName);
inline constexpr std::uint32_t JournalVersion = 3;
// The version before, without the flags byte: recovered as well.
inline constexpr std::uint32_t PreviousJournalVersion = 2;

// One byte of a unit record that the deal changes.
struct TDealtByte {
    std::uint16_t Offset = 0;
    std::uint8_t Before = 0;
    std::uint8_t After = 0;
    bool operator==(const TDealtByte&) const = default;
};

// The most bytes a deal changes in one record: the position (8), the hint's length byte and the
// bar put behind its short part (2), the two view flags (2).
inline constexpr std::size_t MaxDealtBytes = 12;

struct TJournalEntry {
    std::string Name;
    std::uint32_t BeforeChecksum = 0;
    std::vector<TDealtByte> Bytes; // in ascending order of offset
    // The unit had an undo history when the run wrote its journal: one gone since shows that
    // the run was committed, since a run deletes them only then.
    bool HadUndoHistory = false;
    bool operator==(const TJournalEntry&) const = default;
};

// A unit name read in a journal whose entry failed a check, or was cut short: the unit may have
// been written, but what it was given cannot be known.
struct TUncheckedName {
    std::string Name;
    bool BeforeKnown = false; // the entry's checksum of the record before the deal was read
    std::uint32_t BeforeChecksum = 0;
};

// The unit names of the entries, in their order.
std::vector<std::string> UnitNames(std::span<const TJournalEntry> entries);

// Whether a record offset lies where a deal writes: the position, the hint field, a view flag.
bool IsDealtOffset(std::size_t offset);

// Whether the entry's hint and view-flag bytes are what a deal makes of `before`, the whole
// record before the deal: the flags cleared, the hint cut, nothing else of either changed.
bool IsDealOf(const TJournalEntry& entry, std::span<const std::uint8_t> before);

std::vector<std::uint8_t> EncodeJournal(std::span<const TJournalEntry> entries);
std::span<const std::uint8_t> CommitMark();

enum class TJournalState {
    Torn,        // shorter than its sound header says, or no header yet: cut short while it
                 // was written, unless a unit it names shows otherwise
    Damaged,     // ours, but failing a check: what the run did cannot be known
    Foreign,     // a whole header of another version: not ours to read
    Uncommitted, // whole: a run was dealing, or had dealt but not yet committed
    Committed,   // every unit was dealt; undo histories may be left to delete
};

struct TParsedJournal {
    TJournalState State = TJournalState::Torn;
    // Uncommitted and Committed: every entry. Torn and Damaged: the entries that could still be
    // read whole with their own checksums holding, to tell which units may be mixed.
    std::vector<TJournalEntry> Entries;
    // Torn and Damaged: the other unit names that can still be read.
    std::vector<TUncheckedName> Unchecked;
    // How many entries the journal has: its header's count where that can be trusted; else,
    // for a damaged one, those its body's own layout shows, never fewer than the entries
    // found whole nor more than the body could hold.
    std::size_t EntryCount = 0;
};

// Reads a journal; never trusts what it reads.
TParsedJournal ParseJournal(std::span<const std::uint8_t> bytes);

// The largest journal a run of this version writes: a file beyond it is read only that far.
std::size_t MaxJournalSize();

} // namespace journal
