#include "journal/journal_format.h"

#include "journal/checksum.h"
#include "journal/deal_check.h"
#include "journal/salvage.h"
#include "platform/little_endian.h"
#include "session/session_directory.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

namespace journal {

namespace {

constexpr std::array<std::uint8_t, 8> Commit = {'C', 'o', 'm', 'm', 'i', 't', '!', '\n'};
constexpr std::array<std::uint8_t, 8> Ended = {'E', 'n', 'd', 'e', 'd', '!', '!', '\n'};
constexpr std::uint8_t HadUndoFlag = 1;

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    platform::AppendLittleEndian(out, value);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    platform::AppendLittleEndian(out, value);
}

} // namespace

namespace layout {

namespace {

// Whether `rest` is `mark` as a write cut short may leave it: its start, then zeros to its
// end. Gives whether it is whole, or nothing when it is something else.
std::optional<bool> MarkAsWritten(std::span<const std::uint8_t> rest,
                                  std::span<const std::uint8_t> mark) {
    if (rest.size() > mark.size()) {
        return std::nullopt;
    }
    const auto unwritten = std::mismatch(rest.begin(), rest.end(), mark.begin()).first;
    if (!std::all_of(unwritten, rest.end(), [](std::uint8_t byte) { return byte == 0; })) {
        return std::nullopt;
    }
    return rest.size() == mark.size() && unwritten == rest.end();
}

} // namespace

// A run stopped between a mark's write and its sync can leave the file at its new size without
// the mark's bytes, or with only their start: zeros where the rest of the mark goes are no
// mark. Neither mark holds a zero byte, so its part before them is the whole prefix.
TTail TailOf(std::span<const std::uint8_t> rest) {
    if (rest.size() > Commit.size()) {
        const std::span<const std::uint8_t> commit = rest.first(Commit.size());
        if (!std::equal(commit.begin(), commit.end(), Commit.begin())) {
            return TTail::Other;
        }
        const std::optional<bool> ended = MarkAsWritten(rest.subspan(Commit.size()), Ended);
        return !ended ? TTail::Other : *ended ? TTail::MarkEnded : TTail::Mark;
    }
    const std::optional<bool> committed = MarkAsWritten(rest, Commit);
    return !committed ? TTail::Other : *committed ? TTail::Mark : TTail::NoMark;
}

TEntryRead ReadEntry(Reader& reader, std::uint32_t version, TJournalEntry& entry) {
    const std::size_t start = reader.Position();
    std::uint16_t nameLength = 0;
    std::span<const std::uint8_t> name;
    std::uint8_t flags = 0;
    std::uint8_t count = 0;
    entry = TJournalEntry();
    if (!reader.U16(nameLength) || !reader.Take(nameLength, name) ||
        !reader.U32(entry.BeforeChecksum) ||
        (version != PreviousJournalVersion && !reader.U8(flags)) || !reader.U8(count)) {
        return TEntryRead::Short;
    }
    entry.Name.assign(name.begin(), name.end());
    entry.HadUndoHistory = (flags & HadUndoFlag) != 0;
    entry.Bytes.resize(count);
    for (TDealtByte& byte : entry.Bytes) {
        if (!reader.U16(byte.Offset) || !reader.U8(byte.Before) || !reader.U8(byte.After)) {
            return TEntryRead::Short;
        }
    }
    const std::span<const std::uint8_t> covered = reader.From(start);
    std::uint32_t checksum = 0;
    if (!reader.U32(checksum)) {
        return TEntryRead::Short;
    }
    if (checksum != Crc32c(covered) || (flags & ~HadUndoFlag) != 0) {
        return TEntryRead::BadChecksum;
    }
    return TEntryRead::Read;
}

} // namespace layout

using namespace layout;

std::vector<std::string> UnitNames(std::span<const TJournalEntry> entries) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const TJournalEntry& entry : entries) {
        names.push_back(entry.Name);
    }
    return names;
}

std::vector<std::uint8_t> EncodeJournal(std::span<const TJournalEntry> entries) {
    std::vector<std::uint8_t> out(Magic.begin(), Magic.end());
    Put32(out, JournalVersion);
    Put32(out, static_cast<std::uint32_t>(entries.size()));
    Put32(out, 0); // the length, once known
    Put32(out, 0); // its checksum
    for (const TJournalEntry& entry : entries) {
        const std::size_t start = out.size();
        Put16(out, static_cast<std::uint16_t>(entry.Name.size()));
        out.insert(out.end(), entry.Name.begin(), entry.Name.end());
        Put32(out, entry.BeforeChecksum);
        out.push_back(entry.HadUndoHistory ? HadUndoFlag : 0);
        out.push_back(static_cast<std::uint8_t>(entry.Bytes.size()));
        for (const TDealtByte& byte : entry.Bytes) {
            Put16(out, byte.Offset);
            out.push_back(byte.Before);
            out.push_back(byte.After);
        }
        Put32(out, Crc32c(std::span(out).subspan(start)));
    }
    platform::WriteLittleEndian32(std::span(out).subspan(Magic.size() + 8),
                                  static_cast<std::uint32_t>(out.size() - HeaderSize));
    platform::WriteLittleEndian32(std::span(out).subspan(HeaderSize - 4),
                                  Crc32c(std::span(out).first(HeaderSize - 4)));
    return out;
}

std::span<const std::uint8_t> CommitMark() {
    return Commit;
}

std::span<const std::uint8_t> EndedMark() {
    return Ended;
}

std::size_t MaxJournalSize() {
    constexpr std::size_t entry = 2 + MaxNameLength + 4 + 2 + MaxDealtBytes * 4 + 4;
    return HeaderSize + session::MaxUnitFiles * entry + Commit.size() + Ended.size();
}

TParsedJournal ParseJournal(std::span<const std::uint8_t> bytes) {
    const std::size_t magicSeen = std::min(bytes.size(), Magic.size());
    const bool magicHolds = std::equal(
        bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magicSeen), Magic.begin());
    if (bytes.size() < HeaderSize) {
        // A header never finished, or something that never was one.
        return magicHolds ? TParsedJournal{} : Damaged(bytes, JournalVersion, 0);
    }
    Reader reader(bytes);
    std::span<const std::uint8_t> magic;
    std::uint32_t version = 0;
    std::uint32_t count = 0;
    std::uint32_t length = 0;
    std::uint32_t checksum = 0;
    reader.Take(Magic.size(), magic);
    reader.U32(version);
    reader.U32(count);
    reader.U32(length);
    const std::uint32_t expected = Crc32c(reader.From(0));
    reader.U32(checksum);
    const std::span<const std::uint8_t> body = bytes.subspan(HeaderSize);
    if (!magicHolds || checksum != expected) {
        return DamagedUncounted(body, JournalVersion, CountOfMendedHeader(bytes.first(HeaderSize)));
    }
    if (version != JournalVersion && version != UnendedJournalVersion &&
        version != PreviousJournalVersion) {
        return {TJournalState::Foreign, {}, {}, 0}; // another layout: not ours to read
    }
    if (count == 0 || count > session::MaxUnitFiles || length > MaxJournalSize()) {
        // A header no run writes: its count is no more to be trusted than its length.
        return DamagedUncounted(body, version, std::nullopt);
    }
    // The entries, read as far as the file holds them.
    TParsedJournal parsed;
    parsed.EntryCount = count;
    parsed.Entries.reserve(std::min<std::size_t>(count, body.size() / 12));
    const bool cutShort = body.size() < length;
    const std::span<const std::uint8_t> written =
        body.first(std::min<std::size_t>(length, body.size()));
    Reader entries(written);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = entries.Position();
        TJournalEntry entry;
        switch (ReadEntry(entries, version, entry)) {
        case TEntryRead::BadChecksum:
            return Damaged(body, version, count);
        case TEntryRead::Short:
            if (!cutShort) {
                // The sound header's length holds fewer entries than its count.
                return Damaged(body, version, count);
            }
            // Cut short before the entries were whole: those before, and the name of the one
            // cut, are told all the same.
            if (std::optional<TUncheckedName> name = NameAt(written.subspan(at))) {
                parsed.Unchecked.push_back(std::move(*name));
            }
            KeepSoundEntries(parsed);
            parsed.State = TJournalState::Torn;
            return parsed;
        case TEntryRead::Read:
            parsed.Entries.push_back(std::move(entry));
            break;
        }
    }
    // Views of the entries' own names: a journal of the most units may hold 50 MB of them.
    std::unordered_set<std::string_view> names;
    bool sound = !cutShort && entries.Left() == 0;
    for (const TJournalEntry& entry : parsed.Entries) {
        sound = sound && IsSoundEntry(entry) && names.insert(entry.Name).second;
    }
    sound = sound && PositionsArePermuted(parsed.Entries);
    TTail tail = TailOf(body.subspan(written.size()));
    if (tail == TTail::MarkEnded && version != JournalVersion) {
        tail = TTail::Other; // no run of an earlier version wrote it
    }
    if (!sound || tail == TTail::Other) {
        // Holding what no run writes, or something else where the commit mark goes: whether
        // and what the run wrote cannot be known.
        KeepSoundEntries(parsed);
        parsed.State = TJournalState::Damaged;
    } else if (tail == TTail::Mark || tail == TTail::MarkEnded) {
        parsed.State = TJournalState::Committed;
        parsed.RunEnded = tail == TTail::MarkEnded;
    } else {
        // Nothing after the entries, or a commit mark that never reached the disk: the run
        // never committed.
        parsed.State = TJournalState::Uncommitted;
    }
    return parsed;
}

} // namespace journal
