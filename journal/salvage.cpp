#include "journal/salvage.h"

#include "journal/checksum.h"
#include "journal/deal_check.h"
#include "platform/little_endian.h"
#include "session/session_directory.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace journal {

using namespace layout;

namespace {

// Where an entry found whole lies in the body.
struct TSpan {
    std::size_t Start = 0;
    std::size_t End = 0;
    std::uint32_t Layout = JournalVersion;
};

// What can still be read of a damaged journal's entries: those whole with their checksums
// holding, read on from each one found, and the names of the others, looked for byte by byte
// past a damaged one (in either layout, since the header that names it may be the damage).
// Gives where the entries found whole lie.
std::vector<TSpan> ReadWhatIsLeft(std::span<const std::uint8_t> body, std::uint32_t version,
                                  TParsedJournal& parsed) {
    std::vector<TSpan> found;
    std::size_t at = 0;
    while (at < body.size()) {
        // The name is checked before the checksum is worked out: most places are no entry.
        const std::optional<TUncheckedName> name = NameAt(body.subspan(at));
        if (!name) {
            ++at;
            continue;
        }
        bool whole = false;
        for (const std::uint32_t layout :
             {version, version == JournalVersion ? PreviousJournalVersion : JournalVersion}) {
            Reader reader(body.subspan(at));
            TJournalEntry entry;
            if (ReadEntry(reader, layout, entry) == TEntryRead::Read && IsSoundEntry(entry)) {
                parsed.Entries.push_back(std::move(entry));
                found.push_back({at, at + reader.Position(), layout});
                at += reader.Position();
                whole = true;
                break;
            }
        }
        if (!whole) {
            parsed.Unchecked.push_back(*name);
            ++at;
        }
    }
    return found;
}

// The fewest bytes an entry takes: the version before's layout, the shortest name ".vct".
constexpr std::size_t ShortestEntry = 2 + 4 + 4 + 1 + 4;

// How many entries a body of `size` bytes could hold, the last one cut short.
std::size_t MostEntriesIn(std::size_t size) {
    return (size + ShortestEntry - 1) / ShortestEntry;
}

// The length of an entry of `layout` at the start of `bytes` as its length fields give it,
// where they are ones a run writes and the entry fits; whatever its name and checksums hold.
std::optional<std::size_t> LengthAt(std::span<const std::uint8_t> bytes, std::uint32_t layout) {
    Reader reader(bytes);
    std::uint16_t nameLength = 0;
    std::uint8_t count = 0;
    std::span<const std::uint8_t> skipped;
    const std::size_t flags = layout == PreviousJournalVersion ? 0 : 1;
    if (!reader.U16(nameLength) || nameLength == 0 || nameLength > MaxNameLength ||
        !reader.Take(nameLength + 4 + flags, skipped) || !reader.U8(count) ||
        count > MaxDealtBytes || !reader.Take(count * 4u + 4, skipped)) {
        return std::nullopt;
    }
    return reader.Position();
}

// Counts the entries of a damaged journal's body between the ones found whole, by their own
// layout, for the units whose names the damage hid: every dealt unit must be named or counted.
class TEntryCounter {
public:
    TEntryCounter(std::span<const std::uint8_t> body, std::uint32_t layout)
        : body_(body), layout_(layout) {}

    // The entries from `from` to `to`, the start of an entry found whole or the end of the body:
    // each one its lengths lead over, and where they lead no further, one at least as far as
    // the next name that could begin one.
    std::size_t Between(std::size_t from, std::size_t to) {
        std::size_t count = 0;
        std::size_t at = from;
        while (!IsEnd(at, to)) {
            if (const std::optional<std::size_t> length =
                    LengthAt(body_.subspan(at, to - at), layout_)) {
                ++count;
                at += *length;
                continue;
            }
            ++breaks_;
            const std::size_t next = NextName(at + 1, to);
            count += std::max<std::size_t>(1, NameEndsBetween(at, next));
            at = next;
        }
        return count;
    }

    // How often the lengths led nowhere: seldom in the layout the run wrote, at every entry in
    // the other.
    std::size_t Breaks() const { return breaks_; }

private:
    // Where the entries end: the next entry found whole, or the end of the body, or there what
    // is left of the body is what a run leaves after its entries.
    bool IsEnd(std::size_t at, std::size_t to) const {
        return at >= to || (to == body_.size() && TailOf(body_.subspan(at)) != TTail::Other);
    }

    std::size_t NextName(std::size_t from, std::size_t to) const {
        for (std::size_t at = from; at < to; ++at) {
            if (NameAt(body_.subspan(at))) {
                return at;
            }
        }
        return to;
    }

    // Where lengths and names are both damaged, a unit's name may still end whole: the end of
    // a unit-file name followed by what follows a name in an entry, within `from` to `to`.
    std::size_t NameEndsBetween(std::size_t from, std::size_t to) const {
        constexpr std::size_t extension = 4;
        const std::size_t flags = layout_ == PreviousJournalVersion ? 0 : 1;
        std::size_t ends = 0;
        for (std::size_t at = from; at + extension <= to; ++at) {
            const std::span<const std::uint8_t> bytes = body_.subspan(at, to - at);
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), extension);
            Reader reader(bytes.subspan(extension));
            std::span<const std::uint8_t> skipped;
            std::uint8_t count = 0;
            if (session::HasUnitFileExtension(text) && reader.Take(4 + flags, skipped) &&
                reader.U8(count) && count <= MaxDealtBytes &&
                reader.Take(count * 4u + 4, skipped)) {
                ++ends;
            }
        }
        return ends;
    }

    std::span<const std::uint8_t> body_;
    std::uint32_t layout_;
    std::size_t breaks_ = 0;
};

// The entries between those found whole, counted in `layout`.
TEntryCounter CountBetween(std::span<const std::uint8_t> body, std::span<const TSpan> found,
                           std::uint32_t layout, std::size_t& count) {
    TEntryCounter counter(body, layout);
    count = 0;
    std::size_t at = 0;
    for (const TSpan& entry : found) {
        count += counter.Between(at, entry.Start);
        at = entry.End;
    }
    count += counter.Between(at, body.size());
    return counter;
}

// How many entries a damaged journal's body holds, where its header cannot be trusted: the
// entries found whole, and between them those their lengths show, in the layout of the ones
// found whole or else the one whose lengths hold together best; never more than the body could
// hold. `headerCount`, from a header one flipped bit from sound, is one more lower bound.
std::size_t CountEntries(std::span<const std::uint8_t> body, std::span<const TSpan> found,
                         std::optional<std::uint32_t> headerCount) {
    std::size_t current = 0;
    std::size_t previous = 0;
    const std::size_t currentBreaks = CountBetween(body, found, JournalVersion, current).Breaks();
    const std::size_t previousBreaks =
        CountBetween(body, found, PreviousJournalVersion, previous).Breaks();
    const bool previousLayout = found.empty() ? previousBreaks < currentBreaks
                                              : found.front().Layout == PreviousJournalVersion;
    std::size_t count = found.size() + (previousLayout ? previous : current);
    const std::size_t most = MostEntriesIn(body.size());
    if (headerCount && *headerCount <= most) {
        count = std::max<std::size_t>(count, *headerCount);
    }
    return std::min(count, most);
}

// A name told once: an unchecked name that a sound entry also gives goes, as does a repeat.
void TellEachNameOnce(TParsedJournal& parsed) {
    std::unordered_set<std::string> seen;
    for (const TJournalEntry& entry : parsed.Entries) {
        seen.insert(entry.Name);
    }
    std::erase_if(parsed.Unchecked,
                  [&seen](const TUncheckedName& name) { return !seen.insert(name.Name).second; });
}

} // namespace

TParsedJournal Damaged(std::span<const std::uint8_t> body, std::uint32_t version,
                       std::size_t count) {
    TParsedJournal parsed{TJournalState::Damaged, {}, {}, count};
    ReadWhatIsLeft(body, version, parsed);
    TellEachNameOnce(parsed);
    return parsed;
}

TParsedJournal DamagedUncounted(std::span<const std::uint8_t> body, std::uint32_t version,
                                std::optional<std::uint32_t> headerCount) {
    TParsedJournal parsed{TJournalState::Damaged, {}, {}, 0};
    const std::vector<TSpan> found = ReadWhatIsLeft(body, version, parsed);
    parsed.EntryCount = CountEntries(body, found, headerCount);
    TellEachNameOnce(parsed);
    return parsed;
}

void KeepSoundEntries(TParsedJournal& parsed) {
    for (const TJournalEntry& entry : parsed.Entries) {
        if (!IsSoundEntry(entry) && IsUnitFileName(entry.Name)) {
            parsed.Unchecked.push_back({entry.Name, true, entry.BeforeChecksum});
        }
    }
    std::erase_if(parsed.Entries, [](const TJournalEntry& e) { return !IsSoundEntry(e); });
    TellEachNameOnce(parsed);
}

std::optional<TUncheckedName> NameAt(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    std::uint16_t nameLength = 0;
    std::span<const std::uint8_t> name;
    if (!reader.U16(nameLength) || !reader.Take(nameLength, name)) {
        return std::nullopt;
    }
    TUncheckedName found;
    found.Name.assign(name.begin(), name.end());
    if (!IsUnitFileName(found.Name)) {
        return std::nullopt;
    }
    found.BeforeKnown = reader.U32(found.BeforeChecksum);
    return found;
}

std::optional<std::uint32_t> CountOfMendedHeader(std::span<const std::uint8_t> header) {
    std::array<std::uint8_t, HeaderSize> mended{};
    for (std::size_t bit = 0; bit < HeaderSize * 8; ++bit) {
        std::copy(header.begin(), header.end(), mended.begin());
        mended[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        const std::span<const std::uint8_t> fields = std::span(mended).first(HeaderSize - 4);
        if (std::equal(Magic.begin(), Magic.end(), mended.begin()) &&
            platform::ReadLittleEndian32(std::span(mended).subspan(HeaderSize - 4)) ==
                Crc32c(fields)) {
            return platform::ReadLittleEndian32(std::span(mended).subspan(Magic.size() + 4));
        }
    }
    return std::nullopt;
}

} // namespace journal
