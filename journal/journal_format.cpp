#include "journal/journal_format.h"

#include "journal/checksum.h"
#include "platform/little_endian.h"
#include "session/session_directory.h"

#include <algorithm>
#include <array>
#include <optional>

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

} // namespace journal
