#include "journal/salvage.h"

#include "journal/checksum.h"
#include "journal/deal_check.h"
#include "platform/files/files.h"
#include "platform/find_byte.h"
#include "platform/little_endian.h"
#include "session/session_directory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace journal {

using namespace layout;

namespace {

// Looks for the unit names that entries could begin with, at places of a body that only move
// forward: a damaged journal may hold a name that could begin one at every few bytes, so no byte
// is looked at more than a few times, however many of those names lie over it, and nothing is
// copied before its length and its bytes are checked.
class TNameFinder {
public:
    explicit TNameFinder(std::span<const std::uint8_t> body) : body_(body) {
        for (const char byte : platform::BytesNoNameHolds()) {
            unnamable_[static_cast<std::uint8_t>(byte)] = true;
        }
    }

    // The unit name at `at`, as an entry begins, where one is there whole and could be a unit's.
    std::optional<std::string_view> NameAt(std::size_t at) {
        if (at + 2 > body_.size()) {
            return std::nullopt;
        }
        const std::size_t length = body_[at] | std::size_t{body_[at + 1]} << 8;
        const std::size_t start = at + 2;
        if (length == 0 || length > MaxNameLength || length > body_.size() - start) {
            return std::nullopt;
        }
        const std::string_view name(reinterpret_cast<const char*>(body_.data() + start), length);
        // The rule of deal_check's IsUnitFileName: the unit list's own first (the extension, then
        // a device by the stem alone); then the bytes, looked at once for all the names that hold
        // them (a name ending in the extension is neither "." nor "..").
        if (!session::IsUnitFileName(name) || HoldsUnnamable(start, start + length)) {
            return std::nullopt;
        }
        return name;
    }

    // Each place from `from` up to `to` where a name could begin one, in order.
    template <typename Found> void EachName(std::size_t from, std::size_t to, Found found) {
        static_assert(MaxNameLength >> 8 == 2, "the high byte of a name's length is at most 2");
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t highs = 0x8080808080808080u;
        std::size_t at = from;
        // Eight places a step, by their second bytes: each below 3 sets its high bit, and
        // some after it may too, which NameAt turns away.
        for (; at + 8 <= to && at + 1 + 8 <= body_.size(); at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, body_.data() + at + 1, sizeof word);
            for (std::uint64_t low = (word - ones * 3) & ~word & highs; low != 0; low &= low - 1) {
                const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(low)) / 8;
                if (NameAt(place)) {
                    found(place);
                }
            }
        }
        for (; at < to && at + 1 < body_.size(); ++at) {
            if (body_[at + 1] <= MaxNameLength >> 8 && NameAt(at)) {
                found(at);
            }
        }
    }

private:
    // Whether a byte that no name holds lies from `from` up to `to`: each byte is looked at
    // once for all the places whose names hold it, and none beyond the name asked about, so
    // a stretch the readings jump over is not looked at either.
    bool HoldsUnnamable(std::size_t from, std::size_t to) {
        if (from < searchedFrom_ || from > clearTo_) {
            searchedFrom_ = from;
            clearTo_ = from;
            stopped_ = false;
        }
        if (!stopped_ && clearTo_ < to) {
            std::size_t at = clearTo_;
            while (at < to && !unnamable_[body_[at]]) {
                ++at;
            }
            clearTo_ = at;
            stopped_ = at < to;
        }
        return clearTo_ < to;
    }

    std::span<const std::uint8_t> body_;
    std::array<bool, 256> unnamable_{};
    // No byte from searchedFrom_ up to clearTo_ is one that no name holds; where stopped_,
    // the byte at clearTo_ is.
    std::size_t searchedFrom_ = 0;
    std::size_t clearTo_ = 0;
    bool stopped_ = false;
};

// The places of a body where a unit name could begin an entry (a bit for each byte), found a
// block at a time the first time a reading of the body looks there, so that the salvage and
// the counts of both layouts pass over the same places, and the stretches they all jump over
// are never looked at.
class TNamePlaces {
public:
    explicit TNamePlaces(std::span<const std::uint8_t> body)
        : body_(body), finder_(body), bits_((body.size() + 63) / 64),
          found_((body.size() + BlockBytes - 1) / BlockBytes) {}

    // The unit name at `at`, where one could begin an entry there.
    std::optional<std::string_view> NameAt(std::size_t at) {
        if (at >= body_.size() || (Word(at / 64) & Bit(at % 64)) == 0) {
            return std::nullopt;
        }
        return std::string_view(reinterpret_cast<const char*>(body_.data() + at + 2),
                                platform::ReadLittleEndian16(body_.subspan(at)));
    }

    // The first place from `from` up to `to` where a name could begin one, or `to`.
    std::size_t NextName(std::size_t from, std::size_t to) {
        if (from >= to) {
            return to;
        }
        std::size_t word = from / 64;
        std::uint64_t bits = Word(word) & ~(Bit(from % 64) - 1);
        while (bits == 0) {
            if (++word >= bits_.size() || word * 64 >= to) {
                return to;
            }
            bits = Word(word);
        }
        return std::min(to, word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
    }

private:
    static constexpr std::size_t BlockBytes = 4096;
    static constexpr std::uint64_t Bit(std::size_t n) { return std::uint64_t{1} << n; }

    // The bits of the 64 places from `word` * 64, their block found first.
    std::uint64_t Word(std::size_t word) {
        const std::size_t block = word * 64 / BlockBytes;
        if (found_[block] == 0) {
            Find(block);
        }
        return bits_[word];
    }

    // Apart from Word, which every step asks, so that asking stays cheap.
    [[gnu::noinline]] void Find(std::size_t block) {
        found_[block] = 1;
        const std::size_t from = block * BlockBytes;
        finder_.EachName(from, std::min(body_.size(), from + BlockBytes),
                         [this](std::size_t at) { bits_[at / 64] |= Bit(at % 64); });
    }

    std::span<const std::uint8_t> body_;
    TNameFinder finder_;
    std::vector<std::uint64_t> bits_;
    std::vector<std::uint8_t> found_;
};

// Whether the bytes at one place are those some bytes before them, the stretch over which the
// body repeats itself at that distance kept as it grows: a damaged body holding one name or
// entry over and over has each byte compared once, however many of them lie over it.
class TRepeats {
public:
    explicit TRepeats(std::span<const std::uint8_t> body) : body_(body) {}

    // Whether the `length` bytes at `at` are the ones `distance` bytes before them.
    bool Same(std::size_t at, std::size_t length, std::size_t distance) {
        if (distance != distance_ || at < from_ || at > to_) {
            distance_ = distance;
            from_ = at;
            to_ = at;
        }
        const std::size_t end = at + length;
        while (to_ + 8 <= end) {
            std::uint64_t here = 0;
            std::uint64_t before = 0;
            std::memcpy(&here, body_.data() + to_, sizeof here);
            std::memcpy(&before, body_.data() + to_ - distance, sizeof before);
            if (here != before) {
                break;
            }
            to_ += 8;
        }
        while (to_ < end && body_[to_] == body_[to_ - distance]) {
            ++to_;
        }
        return to_ >= end;
    }

private:
    std::span<const std::uint8_t> body_;
    // Each byte from from_ up to to_ is the one distance_ before it.
    std::size_t distance_ = 0;
    std::size_t from_ = 0;
    std::size_t to_ = 0;
};

// The most bytes one step of a reading of the body looks at from where it stands: an entry of
// the longest name and the most dealt bytes, which holds every name that could begin there.
constexpr std::size_t StepReach = 2 + MaxNameLength + 4 + 1 + 1 + MaxDealtBytes * 4 + 4;

// How many whole periods a reading of the body may jump over where the body repeats itself: a
// reading whose every step looks at most StepReach bytes on, and goes as the bytes there say
// whatever came before, goes from a place as it went from the place a period before, so long
// as the body repeats itself at that distance as far as it looks. Each byte is compared once
// for a distance, and once a stretch was too short for a jump no jump is looked for in it.
// Where a jump is looked for changes only how fast the reading goes, never where.
class TJumps {
public:
    explicit TJumps(std::span<const std::uint8_t> body) : body_(body) {}

    // How many periods of `period` bytes the reading standing at `at`, which stood at `at` -
    // `period` before, can jump, reading no further than `limit`.
    std::size_t Periods(std::size_t at, std::size_t period, std::size_t limit) {
        if (at < noJumpBefore_ || period == 0 || period > at) {
            return 0;
        }
        if (skips_ > 0) {
            --skips_;
            return 0;
        }
        if (period != period_ || at < from_ || at > to_) {
            period_ = period;
            from_ = at;
            to_ = at;
            differs_ = false;
        }
        // Compared no further than the reading may go: the count of a gap between entries
        // found whole looks only as far as the gap.
        const std::size_t last = std::min(limit, body_.size());
        if (!differs_) {
            while (to_ + 8 <= last &&
                   std::memcmp(body_.data() + to_, body_.data() + to_ - period, 8) == 0) {
                to_ += 8;
            }
            while (to_ < last && body_[to_] == body_[to_ - period]) {
                ++to_;
            }
            differs_ = to_ < last;
        }
        const std::size_t end = std::min(to_, limit);
        const std::size_t periods = end >= at + StepReach ? (end - at - StepReach) / period : 0;
        if (periods == 0) {
            noJumpBefore_ = end;
            skips_ = std::size_t{1} << std::min<std::size_t>(misses_++, 6);
        } else {
            misses_ = 0;
        }
        return periods;
    }

private:
    std::span<const std::uint8_t> body_;
    // Each byte from from_ up to to_ is the one period_ before it; where differs_, the byte at
    // to_ is not.
    std::size_t period_ = 0;
    std::size_t from_ = 0;
    std::size_t to_ = 0;
    bool differs_ = false;
    std::size_t noJumpBefore_ = 0;
    // After each look in a row that found no jump, twice as many steps (up to 64) are not
    // looked at: a body that does not repeat itself is hardly slowed.
    std::size_t misses_ = 0;
    std::size_t skips_ = 0;
};

// The length of an entry of `layout` at the start of `bytes` as its length fields give it,
// where they are ones a run writes and the entry fits; whatever its name and checksums hold.
std::optional<std::size_t> LengthAt(std::span<const std::uint8_t> bytes, std::uint32_t layout) {
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    const std::size_t name = platform::ReadLittleEndian16(bytes);
    const std::size_t flags = layout == PreviousJournalVersion ? 0 : 1;
    const std::size_t countAt = 2 + name + 4 + flags;
    if (name == 0 || name > MaxNameLength || countAt >= bytes.size() ||
        bytes[countAt] > MaxDealtBytes) {
        return std::nullopt;
    }
    const std::size_t length = countAt + 1 + bytes[countAt] * std::size_t{4} + 4;
    if (length > bytes.size()) {
        return std::nullopt;
    }
    return length;
}

// The entry of `layout` at the start of `bytes`, where it is whole, its checksum holds and a run
// could have written it; its length. Its fields are checked before its checksum is worked out,
// and it is copied out only then: most places where a name could begin are no entry.
std::optional<std::size_t> SoundEntryAt(std::span<const std::uint8_t> bytes, std::uint32_t layout,
                                        TJournalEntry& entry) {
    const std::optional<std::size_t> length = LengthAt(bytes, layout);
    if (!length) {
        return std::nullopt;
    }
    const std::size_t name = platform::ReadLittleEndian16(bytes);
    if (layout != PreviousJournalVersion && bytes[2 + name + 4] > 1) {
        return std::nullopt; // flags no run writes
    }
    const std::size_t covered = *length - 4;
    if (platform::ReadLittleEndian32(bytes.subspan(covered)) != Crc32c(bytes.first(covered))) {
        return std::nullopt;
    }
    Reader reader(bytes);
    if (ReadEntry(reader, layout, entry) != TEntryRead::Read || !IsSoundEntry(entry)) {
        return std::nullopt;
    }
    return length;
}

// What a salvage keeps of the names it finds: each once, as found, and never more of them than
// a journal has units; the rest of the entries are counted, not named.
class TKeptNames {
public:
    // Whether `name` is new and there is room for it: then it is kept.
    bool Keep(std::string_view name) {
        return names_.size() < session::MaxUnitFiles && names_.insert(name).second;
    }

private:
    std::unordered_set<std::string_view> names_;
};

// Counts the entries of a damaged journal's body between the ones found whole, by their own
// layout, for the units whose names the damage hid: every dealt unit must be named or counted.
class TEntryCounter {
public:
    TEntryCounter(std::span<const std::uint8_t> body, std::uint32_t layout, TNamePlaces& names)
        : body_(body), layout_(layout), names_(names) {}

    // The entries from `from` to `to`, the start of an entry found whole or the end of the body:
    // each one its lengths lead over, and where they lead no further, one at least as far as
    // the next name that could begin one. Called on places that only move forward.
    std::size_t Between(std::size_t from, std::size_t to) {
        std::size_t count = 0;
        std::size_t at = from;
        // The step before: where it stood, and what it counted.
        std::optional<std::size_t> last;
        std::size_t lastCount = 0;
        std::size_t lastBreaks = 0;
        while (!IsEnd(at, to)) {
            if (last) {
                // Where the body repeats the last step, the steps over each whole period
                // count as it did.
                const std::size_t period = at - *last;
                const std::size_t periods = jumps_.Periods(at, period, to);
                count += periods * (count - lastCount);
                breaks_ += periods * (breaks_ - lastBreaks);
                at += periods * period;
            }
            last = at;
            lastCount = count;
            lastBreaks = breaks_;
            if (const std::optional<std::size_t> length =
                    LengthAt(body_.subspan(at, to - at), layout_)) {
                ++count;
                at += *length;
                continue;
            }
            ++breaks_;
            const std::size_t next = names_.NextName(at + 1, to);
            count += std::max<std::size_t>(1, NameEndsBetween(at, next));
            at = next;
        }
        return count;
    }

    // How often the lengths led nowhere: seldom in the layout the run wrote, at every entry in
    // the other.
    std::size_t Breaks() const { return breaks_; }
    void AddBreaks(std::size_t breaks) { breaks_ += breaks; }

private:
    // Where the entries end: the next entry found whole, or the end of the body, or there what
    // is left of the body is what a run leaves after its entries.
    bool IsEnd(std::size_t at, std::size_t to) const {
        // Only the last few bytes can be a tail: the call is spared everywhere else.
        return at >= to || (to == body_.size() && body_.size() - at <= CommitMark().size() &&
                            TailOf(body_.subspan(at)) != TTail::Other);
    }

    // Where lengths and names are both damaged, a unit's name may still end whole: the end of
    // a unit-file name followed by what follows a name in an entry, within `from` to `to`.
    std::size_t NameEndsBetween(std::size_t from, std::size_t to) const {
        constexpr std::size_t extension = 4;
        const std::size_t flags = layout_ == PreviousJournalVersion ? 0 : 1;
        std::size_t ends = 0;
        const auto* const begin = reinterpret_cast<const char*>(body_.data());
        for (std::size_t at = from; at + extension <= to; ++at) {
            // An extension begins with its dot: the places between are passed over at once,
            // the few between two names without a call.
            const std::size_t last = to - extension;
            while (at <= last && at < from + 16 && begin[at] != '.') {
                ++at;
            }
            if (at > last) {
                break;
            }
            if (begin[at] != '.') {
                at = platform::FindByte(body_.first(last + 1), at, '.');
                if (at > last) {
                    break;
                }
            }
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
    TNamePlaces& names_;
    TJumps jumps_{body_};
    std::size_t breaks_ = 0;
};

// The entries of a damaged journal whose header cannot be trusted, counted as they are found:
// those found whole, and between them those their lengths show, in either layout.
class TCount {
public:
    TCount(std::span<const std::uint8_t> body, TNamePlaces& names)
        : size_(body.size()), current_(body, JournalVersion, names),
          previous_(body, PreviousJournalVersion, names) {}

    // An entry of `layout` found whole from `start` to `end`.
    void Whole(std::size_t start, std::size_t end, std::uint32_t layout) {
        Gap(start);
        at_ = end;
        if (whole_++ == 0) {
            firstLayout_ = layout;
        }
    }

    // What the counts stand at, to tell what a stretch of the body added to them.
    struct TTally {
        std::size_t Whole = 0;
        std::size_t Current = 0;
        std::size_t Previous = 0;
        std::size_t CurrentBreaks = 0;
        std::size_t PreviousBreaks = 0;
    };
    TTally Tally() const {
        return {whole_, currentCount_, previousCount_, current_.Breaks(), previous_.Breaks()};
    }

    // The same as `before` to `after` added `times` over, the last entry found whole ending at
    // `end`: the body repeats the stretch between them.
    void Repeat(const TTally& before, const TTally& after, std::size_t times, std::size_t end) {
        whole_ += times * (after.Whole - before.Whole);
        currentCount_ += times * (after.Current - before.Current);
        previousCount_ += times * (after.Previous - before.Previous);
        current_.AddBreaks(times * (after.CurrentBreaks - before.CurrentBreaks));
        previous_.AddBreaks(times * (after.PreviousBreaks - before.PreviousBreaks));
        at_ = end;
    }

    // The entries, once the whole body was read, in the layout of the ones found whole or else
    // the one whose lengths hold together best; never more than the body could hold.
    // `headerCount`, from a header one flipped bit from sound, is one more lower bound.
    std::size_t Entries(std::optional<std::uint32_t> headerCount) {
        Gap(size_);
        const bool previousLayout = whole_ == 0 ? previous_.Breaks() < current_.Breaks()
                                                : firstLayout_ == PreviousJournalVersion;
        std::size_t count = whole_ + (previousLayout ? previousCount_ : currentCount_);
        const std::size_t most = MostEntriesIn(size_);
        if (headerCount && *headerCount <= most) {
            count = std::max<std::size_t>(count, *headerCount);
        }
        return std::min(count, most);
    }

private:
    // The fewest bytes an entry takes: the version before's layout, the shortest name ".vct".
    static constexpr std::size_t ShortestEntry = 2 + 4 + 4 + 1 + 4;

    // How many entries a body of `size` bytes could hold, the last one cut short.
    static std::size_t MostEntriesIn(std::size_t size) {
        return (size + ShortestEntry - 1) / ShortestEntry;
    }

    void Gap(std::size_t to) {
        currentCount_ += current_.Between(at_, to);
        previousCount_ += previous_.Between(at_, to);
    }

    std::size_t size_;
    TEntryCounter current_;
    TEntryCounter previous_;
    std::size_t at_ = 0;
    std::size_t whole_ = 0;
    std::uint32_t firstLayout_ = JournalVersion;
    std::size_t currentCount_ = 0;
    std::size_t previousCount_ = 0;
};

// What can still be read of a damaged journal's entries: those whole with their checksums
// holding, read on from each one found, and the names of the others, looked for byte by byte
// past a damaged one (in either layout, since the header that names it may be the damage).
// Each name is kept once; `count`, where given, hears where the entries found whole lie.
void ReadWhatIsLeft(std::span<const std::uint8_t> body, std::uint32_t version, TNamePlaces& names,
                    TParsedJournal& parsed, TCount* count) {
    TKeptNames entryNames;
    TKeptNames uncheckedNames;
    // The last whole entry and the last name that began none: what repeats them is told by
    // its bytes alone, neither read nor looked up again.
    TRepeats wholeRepeats(body);
    std::optional<std::size_t> lastWhole;
    std::uint32_t lastWholeLayout = version;
    TRepeats nameRepeats(body);
    std::optional<std::size_t> lastUnchecked;
    // Where the body repeats the stretch from one of them on, the steps over each period go as
    // they went, and tell no name that was not told: they are jumped over, and only counted.
    TJumps wholeJumps(body);
    TJumps nameJumps(body);
    const std::uint32_t other =
        version == PreviousJournalVersion ? JournalVersion : PreviousJournalVersion;
    std::size_t at = names.NextName(0, body.size());
    while (at < body.size()) {
        // The name is checked before the rest of the entry: most places are no entry.
        const std::string_view name = *names.NameAt(at);
        bool whole = false;
        for (const std::uint32_t layout : {version, other}) {
            std::optional<std::size_t> length;
            TJournalEntry entry;
            bool kept = false;
            bool repeat = false;
            if (lastWhole && layout == lastWholeLayout) {
                const std::size_t lastLength = *LengthAt(body.subspan(*lastWhole), layout);
                if (LengthAt(body.subspan(at), layout) == lastLength &&
                    wholeRepeats.Same(at, lastLength, at - *lastWhole)) {
                    length = lastLength; // the last whole entry again: its name is told
                    repeat = true;
                }
            }
            if (!length) {
                length = SoundEntryAt(body.subspan(at), layout, entry);
                kept = length && entryNames.Keep(name);
            }
            if (length) {
                if (kept) {
                    parsed.Entries.push_back(std::move(entry));
                }
                const TCount::TTally before = count != nullptr ? count->Tally() : TCount::TTally{};
                if (count != nullptr) {
                    count->Whole(at, at + *length, layout);
                }
                // From the last whole entry to this one, the steps between only told names, and
                // where the body repeats them, they go again: this entry's names and counts
                // over each period.
                const std::size_t period = repeat ? at - *lastWhole : 0;
                const std::size_t periods =
                    repeat ? wholeJumps.Periods(at, period, body.size()) : 0;
                if (periods > 0) {
                    if (count != nullptr) {
                        count->Repeat(before, count->Tally(), periods,
                                      at + periods * period + *length);
                    }
                    if (lastUnchecked && *lastUnchecked > *lastWhole) {
                        lastUnchecked = *lastUnchecked + periods * period;
                    }
                    at += periods * period;
                }
                lastWhole = at;
                lastWholeLayout = layout;
                at += *length;
                whole = true;
                break;
            }
        }
        if (!whole) {
            const bool repeated = lastUnchecked &&
                                  names.NameAt(*lastUnchecked)->size() == name.size() &&
                                  nameRepeats.Same(at + 2, name.size(), at - *lastUnchecked);
            // A repeat of the last name was kept then, or there was no room for it.
            if (!repeated && uncheckedNames.Keep(name)) {
                TUncheckedName unchecked{std::string(name), false, 0};
                Reader reader(body.subspan(at + 2 + name.size()));
                unchecked.BeforeKnown = reader.U32(unchecked.BeforeChecksum);
                parsed.Unchecked.push_back(std::move(unchecked));
            }
            // The step from the last name to this one told nothing else: where the body
            // repeats it, each period's step only tells this name again.
            const std::size_t period = at - lastUnchecked.value_or(at);
            const std::size_t periods = repeated && (!lastWhole || *lastWhole < *lastUnchecked)
                                            ? nameJumps.Periods(at, period, body.size())
                                            : 0;
            if (periods > 1) {
                lastUnchecked = at + (periods - 1) * period;
                at += periods * period;
                continue;
            }
            lastUnchecked = at;
            ++at;
        }
        at = names.NextName(at, body.size());
    }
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
    TNamePlaces names(body);
    ReadWhatIsLeft(body, version, names, parsed, nullptr);
    TellEachNameOnce(parsed);
    return parsed;
}

TParsedJournal DamagedUncounted(std::span<const std::uint8_t> body, std::uint32_t version,
                                std::optional<std::uint32_t> headerCount) {
    TParsedJournal parsed{TJournalState::Damaged, {}, {}, 0};
    TNamePlaces names(body);
    TCount count(body, names);
    ReadWhatIsLeft(body, version, names, parsed, &count);
    parsed.EntryCount = count.Entries(headerCount);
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
    // The length is checked before anything is copied: a damaged one may say 65,535.
    if (!reader.U16(nameLength) || nameLength > MaxNameLength || !reader.Take(nameLength, name)) {
        return std::nullopt;
    }
    const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
    if (!IsUnitFileName(text)) {
        return std::nullopt;
    }
    TUncheckedName found{std::string(text), false, 0};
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
