#include "journal/journal_reader.h"

#include "journal/checksum.h"
#include "journal/deal_check.h"
#include "journal/journal_format.h"
#include "journal/salvage.h"
#include "session/session_directory.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace journal {

using namespace layout;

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
