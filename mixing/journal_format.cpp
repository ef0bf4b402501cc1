/*
 * Turns the planned changes of a run into journal bytes and judges such bytes when they are read
 * back. EncodeJournal writes a header and then one record per entry, each closed by its own
 * checksum; the commit mark is kept apart, so encoded bytes alone parse as uncommitted.
 * ParseJournal walks the same layout through a Reader and sorts what it finds: cut short or
 * failing a checksum is Incomplete, whole but not acceptable is Foreign, and sound entries are
 * Committed or Uncommitted by what follows them. Entries are handed back only in those last two
 * states.
 */
#include "mixing/journal_format.h"

#include "mixing/checksum.h"
#include "mixing/mix_holding_tray.h"
#include "platform/files.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

namespace mixing {

namespace {

using session::TUnitRecord;

constexpr std::array<std::uint8_t, 8> Magic = {'T', 'r', 'a', 'y', 'M', 'i', 'x', 'J'};
constexpr std::array<std::uint8_t, 8> Commit = {'C', 'o', 'm', 'm', 'i', 't', '!', '\n'};
// The magic, then version, entry count and header checksum at four bytes each: 8 + 12 = 20.
constexpr std::size_t HeaderSize = Magic.size() + 3 * 4;
constexpr std::size_t MaxNameLength = 255;

// Low byte first, whatever the machine's own order: 0x1234 goes out as 34 12, which Reader::U16
// puts together again.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Reads forward through the journal; every read says whether the bytes were there.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Position() const { return position_; }
    std::size_t Left() const { return bytes_.size() - position_; }
    // The bytes already read since `start`, which must be an earlier Position(). Checksums are
    // taken over this, so it has to be called before the stored checksum itself is read.
    std::span<const std::uint8_t> From(std::size_t start) const {
        return bytes_.subspan(start, position_ - start);
    }
    bool Take(std::size_t count, std::span<const std::uint8_t>& out) {
        // Compared with what is left rather than by adding to the position, so a huge count cannot
        // wrap around. A failed read moves nothing, and the position never passes the end.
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
        value = static_cast<std::uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool U32(std::uint32_t& value) {
        std::span<const std::uint8_t> b;
        if (!Take(4, b)) {
            return false;
        }
        // Each byte is widened to unsigned first: as a plain int, a top byte of 0x80 or more would
        // be shifted into the sign bit.
        value = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// A name a run could have written: one the unit-file list would hold.
bool IsUnitFileName(std::string_view name) {
    return name.size() <= MaxNameLength && platform::IsBareFileName(name) &&
           session::HasUnitFileExtension(name);
}

bool IsSoundEntry(const TJournalEntry& entry) {
    if (!IsUnitFileName(entry.Name) || entry.Bytes.size() > MaxDealtBytes) {
        return false;
    }
    std::optional<std::uint16_t> previous;
    for (const TDealtByte& byte : entry.Bytes) {
        // Offsets must strictly rise, so no byte of a unit is listed twice: 4 after 4 is refused
        // just as 3 after 4 is.
        if (!IsDealtOffset(byte.Offset) || (previous && byte.Offset <= *previous)) {
            return false;
        }
        previous = byte.Offset;
    }
    return true;
}

// Reads one entry: nullopt with `state` set when it is torn or foreign.
std::optional<TJournalEntry> ReadEntry(Reader& reader, TJournalState& state) {
    // Every early return up to the checksum means torn; only an entry whose checksum holds can be
    // called foreign.
    state = TJournalState::Incomplete;
    const std::size_t start = reader.Position();
    std::uint16_t nameLength = 0;
    std::span<const std::uint8_t> name;
    TJournalEntry entry;
    std::uint8_t count = 0;
    if (!reader.U16(nameLength) || !reader.Take(nameLength, name) ||
        !reader.U32(entry.BeforeChecksum) || !reader.U8(count)) {
        return std::nullopt;
    }
    entry.Name.assign(name.begin(), name.end());
    // The count is one byte, so even a damaged one asks for at most 255 elements before the
    // checksum is verified.
    entry.Bytes.resize(count);
    for (TDealtByte& byte : entry.Bytes) {
        if (!reader.U16(byte.Offset) || !reader.U8(byte.Before) || !reader.U8(byte.After)) {
            return std::nullopt;
        }
    }
    const std::span<const std::uint8_t> covered = reader.From(start);
    std::uint32_t checksum = 0;
    if (!reader.U32(checksum) || checksum != Crc32c(covered)) {
        return std::nullopt;
    }
    if (!IsSoundEntry(entry)) {
        state = TJournalState::Foreign;
        return std::nullopt;
    }
    return entry;
}

} // namespace

std::vector<std::string> UnitNames(std::span<const TJournalEntry> entries) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const TJournalEntry& entry : entries) {
        names.push_back(entry.Name);
    }
    return names;
}

bool IsDealtOffset(std::size_t offset) {
    const auto within = [offset](std::size_t start, std::size_t size) {
        return offset >= start && offset < start + size;
    };
    // The ranges are half open: four bytes from each position offset, HintCapacity + 1 bytes from
    // the hint's, and the two view flags as single bytes.
    return within(TUnitRecord::XOffset, 4) || within(TUnitRecord::YOffset, 4) ||
           within(TUnitRecord::HintOffset, TUnitRecord::HintCapacity + 1) ||
           offset == TUnitRecord::ViewFlagOffsets[0] || offset == TUnitRecord::ViewFlagOffsets[1];
}

std::vector<std::uint8_t> EncodeJournal(std::span<const TJournalEntry> entries) {
    std::vector<std::uint8_t> out(Magic.begin(), Magic.end());
    Put32(out, JournalVersion);
    Put32(out, static_cast<std::uint32_t>(entries.size()));
    // The checksum is worked out before Put32 appends, so it covers the 16 bytes of magic, version
    // and count, not itself.
    Put32(out, Crc32c(out));
    for (const TJournalEntry& entry : entries) {
        const std::size_t start = out.size();
        // Lengths are narrowed unchecked here and the byte count below to eight bits, so entries
        // must already keep the limits IsSoundEntry applies on reading.
        Put16(out, static_cast<std::uint16_t>(entry.Name.size()));
        out.insert(out.end(), entry.Name.begin(), entry.Name.end());
        Put32(out, entry.BeforeChecksum);
        out.push_back(static_cast<std::uint8_t>(entry.Bytes.size()));
        for (const TDealtByte& byte : entry.Bytes) {
            Put16(out, byte.Offset);
            out.push_back(byte.Before);
            out.push_back(byte.After);
        }
        // Covers this entry alone, from its name length on. A five-letter name with two changed
        // bytes takes 2 + 5 + 4 + 1 + 8 + 4 = 24 bytes, checksum included.
        Put32(out, Crc32c(std::span(out).subspan(start)));
    }
    return out;
}

std::span<const std::uint8_t> CommitMark() {
    return Commit;
}

std::size_t MaxJournalSize() {
    // The widest entry: name length, longest name, unit checksum, change count, four bytes per
    // change (offset, before, after) and the entry's checksum.
    constexpr std::size_t entry = 2 + MaxNameLength + 4 + 1 + MaxDealtBytes * 4 + 4;
    return HeaderSize + MaxUnitFiles * entry + Commit.size();
}

TParsedJournal ParseJournal(std::span<const std::uint8_t> bytes) {
    TParsedJournal parsed;
    // Only as much of the magic as is there is compared, so an empty file or one cut after "Tray"
    // counts as incomplete, not foreign.
    const std::size_t magicSeen = std::min(bytes.size(), Magic.size());
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magicSeen),
                    Magic.begin())) {
        parsed.State = TJournalState::Foreign;
        return parsed;
    }
    Reader reader(bytes);
    std::span<const std::uint8_t> magic;
    std::uint32_t version = 0;
    std::uint32_t count = 0;
    std::uint32_t checksum = 0;
    if (!reader.Take(Magic.size(), magic) || !reader.U32(version) || !reader.U32(count)) {
        return parsed; // Incomplete
    }
    // Taken before the stored checksum is read, while the reader stands right after the count.
    const std::uint32_t expected = Crc32c(reader.From(0));
    if (!reader.U32(checksum) || checksum != expected) {
        return parsed;
    }
    // Asked only once the header's checksum holds, so a damaged version or count is reported as
    // incomplete rather than foreign.
    if (version != JournalVersion || count > MaxUnitFiles) {
        parsed.State = TJournalState::Foreign;
        return parsed;
    }
    std::unordered_set<std::string> names;
    // The count is capped by the bytes left, so a short file with a large count reserves little.
    // It is only a reservation: the loop still demands every entry.
    parsed.Entries.reserve(std::min<std::size_t>(count, reader.Left() / 12));
    for (std::uint32_t i = 0; i < count; ++i) {
        TJournalState state = TJournalState::Incomplete;
        std::optional<TJournalEntry> entry = ReadEntry(reader, state);
        // A second entry of the same name is foreign even when it is sound by itself. One bad
        // entry drops all those before it, so no caller gets part of a run.
        if (!entry || !names.insert(entry->Name).second) {
            parsed.State = entry ? TJournalState::Foreign : state;
            parsed.Entries.clear();
            return parsed;
        }
        parsed.Entries.push_back(std::move(*entry));
    }
    std::span<const std::uint8_t> rest;
    reader.Take(reader.Left(), rest);
    // More bytes than the mark has are foreign, even if they begin with it.
    if (rest.size() > Commit.size()) {
        parsed.State = TJournalState::Foreign;
        parsed.Entries.clear();
    } else if (rest.size() == Commit.size() &&
               std::equal(rest.begin(), rest.end(), Commit.begin())) {
        parsed.State = TJournalState::Committed;
    } else {
        // Nothing after the entries, or a commit mark that did not reach the disk whole: the
        // run never committed.
        parsed.State = TJournalState::Uncommitted;
    }
    return parsed;
}

} // namespace mixing
