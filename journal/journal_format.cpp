#include "journal/journal_format.h"

#include "journal/checksum.h"
#include "platform/files/files.h"
#include "platform/little_endian.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

namespace journal {

namespace {

using session::TUnitRecord;

constexpr std::array<std::uint8_t, 8> Magic = {'T', 'r', 'a', 'y', 'M', 'i', 'x', 'J'};
constexpr std::array<std::uint8_t, 8> Commit = {'C', 'o', 'm', 'm', 'i', 't', '!', '\n'};
constexpr std::size_t HeaderSize = Magic.size() + 4 * 4;
// The longest name, in bytes, a unit list can give: 255 bytes on POSIX, and on Windows 255 UTF-16
// units, each of which may take three bytes of UTF-8 (a pair that takes four is two units).
constexpr std::size_t MaxNameLength = 255 * 3;
static_assert(MaxNameLength <= 0xFFFF, "the name's length is a u16");
constexpr std::uint8_t HadUndoFlag = 1;

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    platform::AppendLittleEndian(out, value);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    platform::AppendLittleEndian(out, value);
}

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

// A name a run could have written: one the unit-file list of this system would hold, by the
// file layer's one rule of which names open a device.
bool IsUnitFileName(std::string_view name) {
    return name.size() <= MaxNameLength && platform::IsBareFileName(name) &&
           session::HasUnitFileExtension(name) && !platform::IsDeviceName(name);
}

bool IsHintOffset(std::size_t offset) {
    return offset >= TUnitRecord::HintOffset &&
           offset <= TUnitRecord::HintOffset + TUnitRecord::HintCapacity;
}

bool IsFlagOffset(std::size_t offset) {
    return offset == TUnitRecord::ViewFlagOffsets[0] || offset == TUnitRecord::ViewFlagOffsets[1];
}

// What a deal writes into one record, as far as the entry alone shows it: a view flag only
// cleared; the hint's length byte, and at most the bar put behind its short part, which then
// ends the new hint.
bool IsDealtShape(const TJournalEntry& entry) {
    std::optional<std::uint8_t> length;
    std::optional<std::size_t> bar;
    for (const TDealtByte& byte : entry.Bytes) {
        if (IsFlagOffset(byte.Offset) && byte.After != 0) {
            return false;
        }
        if (byte.Offset == TUnitRecord::HintOffset) {
            length = byte.After;
        } else if (IsHintOffset(byte.Offset)) {
            if (bar || byte.After != '|') {
                return false;
            }
            bar = byte.Offset - TUnitRecord::HintOffset;
        }
        if (byte.Before == byte.After) {
            return false;
        }
    }
    return !bar || (length && *bar == *length);
}

bool IsSoundEntry(const TJournalEntry& entry) {
    if (!IsUnitFileName(entry.Name) || entry.Bytes.size() > MaxDealtBytes) {
        return false;
    }
    std::optional<std::uint16_t> previous;
    for (const TDealtByte& byte : entry.Bytes) {
        if (!IsDealtOffset(byte.Offset) || (previous && byte.Offset <= *previous)) {
            return false;
        }
        previous = byte.Offset;
    }
    return IsDealtShape(entry);
}

// The deal gives the tray's positions out among its units, so at each byte of the position the
// values the entries change from are the values they change to, in some order.
bool PositionsArePermuted(std::span<const TJournalEntry> entries) {
    constexpr std::size_t PositionBytes = 8;
    std::array<std::array<std::int64_t, 256>, PositionBytes> balance{};
    for (const TJournalEntry& entry : entries) {
        for (const TDealtByte& byte : entry.Bytes) {
            if (byte.Offset >= TUnitRecord::XOffset &&
                byte.Offset < TUnitRecord::XOffset + PositionBytes) {
                auto& column = balance[byte.Offset - TUnitRecord::XOffset];
                ++column[byte.Before];
                --column[byte.After];
            }
        }
    }
    for (const auto& column : balance) {
        for (const std::int64_t count : column) {
            if (count != 0) {
                return false;
            }
        }
    }
    return true;
}

// What follows a journal's entries: the commit mark, no mark, or something no run writes.
enum class TTail { Mark, NoMark, Other };

// A run stopped between the commit mark's write and its sync can leave the file at its new
// size without the mark's bytes, or with only their start: zeros where the rest of the mark
// goes are no mark. The mark holds no zero byte, so its part before them is the whole prefix.
TTail TailOf(std::span<const std::uint8_t> rest) {
    if (rest.size() > Commit.size()) {
        return TTail::Other;
    }
    const auto unwritten = std::mismatch(rest.begin(), rest.end(), Commit.begin()).first;
    if (!std::all_of(unwritten, rest.end(), [](std::uint8_t byte) { return byte == 0; })) {
        return TTail::Other;
    }
    return rest.size() == Commit.size() && unwritten == rest.end() ? TTail::Mark : TTail::NoMark;
}

enum class TEntryRead { Read, Short, BadChecksum };

// Reads one entry of `version`'s layout at the reader's position.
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

// The unit name at the start of `bytes`, as an entry begins, when one is there whole and could
// be a unit's; with the checksum behind it when that is there too.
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

// The count of a header whose checksum fails, where flipping one bit back makes the header
// sound: a checksum of 32 bits over 20 bytes tells a bit flipped from any other few.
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

// A name told once: an unchecked name that a sound entry also gives goes, as does a repeat.
void TellEachNameOnce(TParsedJournal& parsed) {
    std::unordered_set<std::string> seen;
    for (const TJournalEntry& entry : parsed.Entries) {
        seen.insert(entry.Name);
    }
    std::erase_if(parsed.Unchecked,
                  [&seen](const TUncheckedName& name) { return !seen.insert(name.Name).second; });
}

// A damaged journal whose sound header counts its entries.
TParsedJournal Damaged(std::span<const std::uint8_t> body, std::uint32_t version,
                       std::size_t count) {
    TParsedJournal parsed{TJournalState::Damaged, {}, {}, count};
    ReadWhatIsLeft(body, version, parsed);
    TellEachNameOnce(parsed);
    return parsed;
}

// A damaged journal whose header cannot be trusted: its entries counted by their own layout.
TParsedJournal DamagedUncounted(std::span<const std::uint8_t> body, std::uint32_t version,
                                std::optional<std::uint32_t> headerCount) {
    TParsedJournal parsed{TJournalState::Damaged, {}, {}, 0};
    const std::vector<TSpan> found = ReadWhatIsLeft(body, version, parsed);
    parsed.EntryCount = CountEntries(body, found, headerCount);
    TellEachNameOnce(parsed);
    return parsed;
}

// The entries read are told only where a run could have written them; the names of the others
// are told unchecked.
void KeepSoundEntries(TParsedJournal& parsed) {
    for (const TJournalEntry& entry : parsed.Entries) {
        if (!IsSoundEntry(entry) && IsUnitFileName(entry.Name)) {
            parsed.Unchecked.push_back({entry.Name, true, entry.BeforeChecksum});
        }
    }
    std::erase_if(parsed.Entries, [](const TJournalEntry& e) { return !IsSoundEntry(e); });
    TellEachNameOnce(parsed);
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
    return within(TUnitRecord::XOffset, 4) || within(TUnitRecord::YOffset, 4) ||
           within(TUnitRecord::HintOffset, TUnitRecord::HintCapacity + 1) ||
           offset == TUnitRecord::ViewFlagOffsets[0] || offset == TUnitRecord::ViewFlagOffsets[1];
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

std::size_t MaxJournalSize() {
    constexpr std::size_t entry = 2 + MaxNameLength + 4 + 2 + MaxDealtBytes * 4 + 4;
    return HeaderSize + session::MaxUnitFiles * entry + Commit.size();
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
    if (version != JournalVersion && version != PreviousJournalVersion) {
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
    std::unordered_set<std::string> names;
    bool sound = !cutShort && entries.Left() == 0;
    for (const TJournalEntry& entry : parsed.Entries) {
        sound = sound && IsSoundEntry(entry) && names.insert(entry.Name).second;
    }
    sound = sound && PositionsArePermuted(parsed.Entries);
    const TTail tail = TailOf(body.subspan(written.size()));
    if (!sound || tail == TTail::Other) {
        // Holding what no run writes, or something else where the commit mark goes: whether
        // and what the run wrote cannot be known.
        KeepSoundEntries(parsed);
        parsed.State = TJournalState::Damaged;
    } else if (tail == TTail::Mark) {
        parsed.State = TJournalState::Committed;
    } else {
        // Nothing after the entries, or a commit mark that never reached the disk: the run
        // never committed.
        parsed.State = TJournalState::Uncommitted;
    }
    return parsed;
}

bool IsDealOf(const TJournalEntry& entry, std::span<const std::uint8_t> before) {
    TUnitRecord dealt;
    std::copy_n(before.begin(), dealt.Bytes.size(), dealt.Bytes.begin());
    ClearViewFlags(dealt);
    CutStatusBarHint(dealt);
    std::size_t next = 0;
    for (std::size_t offset = TUnitRecord::HintOffset; offset < dealt.Bytes.size(); ++offset) {
        if (!IsHintOffset(offset) && !IsFlagOffset(offset)) {
            continue;
        }
        while (next < entry.Bytes.size() && entry.Bytes[next].Offset < offset) {
            ++next;
        }
        const bool listed = next < entry.Bytes.size() && entry.Bytes[next].Offset == offset;
        if (dealt.Bytes[offset] != (listed ? entry.Bytes[next].After : before[offset])) {
            return false;
        }
    }
    return true;
}

} // namespace journal
