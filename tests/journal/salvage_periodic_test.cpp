// The salvage of damaged bodies that repeat themselves, where it jumps whole periods: judged
// against a plain reading written here from the layout alone, a step at a time, over bodies
// that repeat names, whole entries of both layouts, entries with bytes between them and entries
// of the longest name, each with one byte changed, or the body cut, at every offset near where
// a jump can end. The names told, their order and the count must be the plain reading's.
#include "journal/checksum.h"
#include "journal/journal_format.h"
#include "journal/salvage.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t LongestName = 765;
constexpr std::size_t MostDealt = 12;
constexpr std::size_t ShortestEntry = 2 + 4 + 4 + 1 + 4;

std::size_t U16(const Bytes& body, std::size_t at) {
    return body[at] | body[at + 1] << 8;
}

std::uint32_t U32(const Bytes& body, std::size_t at) {
    return static_cast<std::uint32_t>(body[at] | body[at + 1] << 8 | body[at + 2] << 16) |
           static_cast<std::uint32_t>(body[at + 3]) << 24;
}

Bytes Le16(std::size_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Repeat(const Bytes& pattern, std::size_t times) {
    Bytes out;
    for (std::size_t i = 0; i < times; ++i) {
        out = out + pattern;
    }
    return out;
}

// An entry of `version` that no byte of the deal changed (whole, its checksum holding), or with
// `dealt` bytes and its checksum broken.
Bytes Entry(const std::string& name, std::uint32_t version, std::size_t dealt = 0) {
    Bytes entry = Le16(name.size()) + Text(name) + Bytes{0x78, 0x56, 0x34, 0x12};
    if (version == 3) {
        entry.push_back(0);
    }
    entry.push_back(static_cast<std::uint8_t>(dealt));
    for (std::size_t i = 0; i < dealt; ++i) {
        entry = entry + Bytes{static_cast<std::uint8_t>(4 + i), 0, 1, 2};
    }
    const std::uint32_t crc = journal::Crc32c(entry) ^ (dealt > 0 ? 1u : 0u);
    return entry + Bytes{static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                         static_cast<std::uint8_t>(crc >> 16),
                         static_cast<std::uint8_t>(crc >> 24)};
}

Bytes NameOnly(const std::string& name) {
    return Le16(name.size()) + Text(name);
}

bool IsExtension(const Bytes& body, std::size_t at) {
    const std::string extension = ".vct";
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const int byte = body[at + i];
        if ((byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte) != extension[i]) {
            return false;
        }
    }
    return true;
}

// The bytes no name holds, on this system.
bool Unnamable(std::uint8_t byte) {
#ifdef _WIN32
    return byte == 0 || byte == '\\' || byte == '/' || byte == ':';
#else
    return byte == 0 || byte == '/';
#endif
}

// The plain reading. A unit's name is one that fits, ends in ".vct" and holds no byte a name
// cannot (the bodies here give no name a device's stem).
class TPlainReading {
public:
    explicit TPlainReading(const Bytes& body) : body_(body) {
        for (std::size_t at = 0; at + 2 <= body.size(); ++at) {
            const std::size_t length = U16(body, at);
            if (length >= 4 && length <= LongestName && at + 2 + length <= body.size() &&
                IsExtension(body, at + 2 + length - 4) &&
                std::none_of(body.begin() + at + 2, body.begin() + at + 2 + length, Unnamable)) {
                places_.push_back(at);
            }
        }
    }

    std::string NameAt(std::size_t at) const {
        return std::string(body_.begin() + at + 2, body_.begin() + at + 2 + U16(body_, at));
    }

    // The length of an entry of `version` at `at` by its length fields, bounded by `to`.
    std::optional<std::size_t> LengthAt(std::size_t at, std::size_t to,
                                        std::uint32_t version) const {
        if (to - at < 2) {
            return std::nullopt;
        }
        const std::size_t name = U16(body_, at);
        const std::size_t countAt = at + 2 + name + 4 + (version == 3 ? 1 : 0);
        if (name == 0 || name > LongestName || countAt >= to || body_[countAt] > MostDealt) {
            return std::nullopt;
        }
        const std::size_t end = countAt + 1 + body_[countAt] * 4 + 4;
        return end <= to ? std::optional(end - at) : std::nullopt;
    }

    // Whole: a name place, the lengths fitting the body, flags of a run, checksum holding,
    // no dealt bytes (the only sound ones these bodies hold).
    std::optional<std::size_t> WholeAt(std::size_t at, std::uint32_t version) const {
        const std::optional<std::size_t> length = LengthAt(at, body_.size(), version);
        if (!length) {
            return std::nullopt;
        }
        const std::size_t name = U16(body_, at);
        if (version == 3 && body_[at + 2 + name + 4] > 1) {
            return std::nullopt;
        }
        if (U32(body_, at + *length - 4) !=
                journal::Crc32c(std::span(body_).subspan(at, *length - 4)) ||
            body_[at + 2 + name + 4 + (version == 3 ? 1 : 0)] != 0) {
            return std::nullopt;
        }
        return length;
    }

    std::size_t NextPlace(std::size_t from, std::size_t to) const {
        const auto it = std::lower_bound(places_.begin(), places_.end(), from);
        return it == places_.end() ? to : std::min(*it, to);
    }

    bool IsPlace(std::size_t at) const {
        return std::binary_search(places_.begin(), places_.end(), at);
    }

    struct TCounter {
        std::size_t count = 0;
        std::size_t breaks = 0;
    };

    void Between(std::size_t from, std::size_t to, std::uint32_t version, TCounter& counter) const {
        std::size_t at = from;
        while (at < to && !(to == body_.size() && IsTail(at))) {
            if (const std::optional<std::size_t> length = LengthAt(at, to, version)) {
                ++counter.count;
                at += *length;
                continue;
            }
            ++counter.breaks;
            const std::size_t next = NextPlace(at + 1, to);
            std::size_t ends = 0;
            for (std::size_t dot = at; dot + 4 <= next; ++dot) {
                const std::size_t countAt = dot + 4 + 4 + (version == 3 ? 1 : 0);
                if (IsExtension(body_, dot) && countAt < next && body_[countAt] <= MostDealt &&
                    countAt + 1 + body_[countAt] * 4 + 4 <= next) {
                    ++ends;
                }
            }
            counter.count += std::max<std::size_t>(1, ends);
            at = next;
        }
    }

    // What is left after the entries: the commit mark, or a part of it and zeros.
    bool IsTail(std::size_t at) const {
        const std::string mark = "Commit!\n";
        if (body_.size() - at > mark.size()) {
            return false;
        }
        std::size_t i = 0;
        while (at + i < body_.size() && body_[at + i] == static_cast<std::uint8_t>(mark[i])) {
            ++i;
        }
        return std::all_of(body_.begin() + at + i, body_.end(), [](auto b) { return b == 0; });
    }

    journal::TParsedJournal Read(std::uint32_t version) const {
        journal::TParsedJournal parsed;
        std::set<std::string> entryNames;
        std::set<std::string> uncheckedNames;
        TCounter current;
        TCounter previous;
        std::size_t whole = 0;
        std::uint32_t firstLayout = 3;
        std::size_t gapFrom = 0;
        const std::uint32_t other = version == 3 ? 2 : 3;
        std::size_t at = NextPlace(0, body_.size());
        while (at < body_.size()) {
            bool found = false;
            for (const std::uint32_t layout : {version, other}) {
                if (const std::optional<std::size_t> length = WholeAt(at, layout)) {
                    if (entryNames.insert(NameAt(at)).second) {
                        parsed.Entries.push_back({NameAt(at), 0x12345678, {}, false});
                    }
                    Between(gapFrom, at, 3, current);
                    Between(gapFrom, at, 2, previous);
                    if (whole++ == 0) {
                        firstLayout = layout;
                    }
                    at += *length;
                    gapFrom = at;
                    found = true;
                    break;
                }
            }
            if (!found) {
                if (uncheckedNames.insert(NameAt(at)).second) {
                    const bool known = at + 2 + U16(body_, at) + 4 <= body_.size();
                    parsed.Unchecked.push_back(
                        {NameAt(at), known, known ? U32(body_, at + 2 + U16(body_, at)) : 0});
                }
                ++at;
            }
            at = NextPlace(at, body_.size());
        }
        Between(gapFrom, body_.size(), 3, current);
        Between(gapFrom, body_.size(), 2, previous);
        std::erase_if(parsed.Unchecked, [&](const journal::TUncheckedName& u) {
            return entryNames.contains(u.Name);
        });
        const bool previousLayout =
            whole == 0 ? previous.breaks < current.breaks : firstLayout == 2;
        const std::size_t most = (body_.size() + ShortestEntry - 1) / ShortestEntry;
        parsed.EntryCount =
            std::min(whole + (previousLayout ? previous.count : current.count), most);
        return parsed;
    }

private:
    const Bytes& body_;
    std::vector<std::size_t> places_;
};

struct TPeriodic {
    const char* what;
    Bytes pattern;
};

std::vector<TPeriodic> Patterns() {
    const std::string longest = std::string(LongestName - 4, 'a') + ".vct";
    return {
        {"a 262-byte name every 8 bytes", Bytes{0x06, 0x01} + Text("aa.vct")},
        {"a name every 13 bytes", NameOnly("Tiger_1.vct")},
        // The longest name every 10 bytes, the longest entry by its lengths in either layout.
        {"the longest name every 10 bytes",
         Le16(LongestName) + Bytes{12} + Text(".vct") + Bytes{12, 1, 0x0c}},
        {"a whole entry", Entry("Tiger_1.vct", 3)},
        {"a whole entry of the version before", Entry("Tiger_1.vct", 2)},
        {"a whole entry and two bytes", Entry("Lion.vct", 3) + Bytes{7, 7}},
        {"a whole entry and a name", Entry("Lion.vct", 2) + NameOnly("x.vct")},
        {"two whole entries", Entry("a.vct", 3) + Entry("b.vct", 3)},
        {"entries of both layouts", Entry("a.vct", 3) + Bytes{0xff, 0xff} + Entry("c.vct", 2)},
        {"a name reaching past the period", Le16(300) + Text("ab.vct") + Bytes(3, 0xff)},
        {"the longest entry, damaged", Entry(longest, 3, MostDealt)},
        {"the longest name and a short one", NameOnly(longest) + NameOnly("b.vct")},
    };
}

void ExpectSame(const journal::TParsedJournal& plain, const journal::TParsedJournal& salvaged,
                bool counted, const std::string& trace) {
    std::vector<std::string> plainNames;
    std::vector<std::string> salvagedNames;
    for (const auto& entry : plain.Entries) {
        plainNames.push_back("entry " + entry.Name);
    }
    for (const auto& entry : salvaged.Entries) {
        salvagedNames.push_back("entry " + entry.Name);
    }
    for (const auto& name : plain.Unchecked) {
        plainNames.push_back("unchecked " + name.Name + " " + std::to_string(name.BeforeKnown) +
                             " " + std::to_string(name.BeforeChecksum));
    }
    for (const auto& name : salvaged.Unchecked) {
        salvagedNames.push_back("unchecked " + name.Name + " " + std::to_string(name.BeforeKnown) +
                                " " + std::to_string(name.BeforeChecksum));
    }
    ASSERT_EQ(plainNames, salvagedNames) << trace;
    if (counted) {
        ASSERT_EQ(plain.EntryCount, salvaged.EntryCount) << trace;
    }
}

void Judge(const Bytes& body, const std::string& trace) {
    const TPlainReading plain(body);
    for (const std::uint32_t version : {3u, 2u}) {
        const std::string traced = trace + ", version " + std::to_string(version);
        // The names are told alike whether the header counts the entries or not.
        const journal::TParsedJournal read = plain.Read(version);
        ExpectSame(read, journal::DamagedUncounted(body, version, std::nullopt), true, traced);
        ExpectSame(read, journal::Damaged(body, version, 1), false, traced);
    }
}

// Long enough for jumps over a few periods of the longest entry.
std::size_t Times(const Bytes& pattern) {
    return 3200 / pattern.size() + 3;
}

TEST(SalvagePeriodicTest, PlainBodiesAreReadAsStepByStep) {
    for (const TPeriodic& p : Patterns()) {
        for (const std::size_t lead : {0, 1, 5}) {
            const Bytes body = Bytes(lead, 0xff) + Repeat(p.pattern, Times(p.pattern));
            Judge(body, std::string(p.what) + ", lead " + std::to_string(lead));
            if (HasFailure()) {
                return;
            }
        }
    }
}

// A byte changed at every offset over a period and more, after a stretch long enough for
// jumps, so that each place a jump can end is followed by a break at every distance within a
// step's reach; the stretch then repeats again.
TEST(SalvagePeriodicTest, ABreakAtEveryOffsetNearAJumpsEnd) {
    for (const TPeriodic& p : Patterns()) {
        const Bytes body = Repeat(p.pattern, 2 * Times(p.pattern));
        const std::size_t from = body.size() / 2;
        const std::size_t span = std::min<std::size_t>(p.pattern.size() + 24, 120);
        for (std::size_t at = from; at < from + span; ++at) {
            Bytes changed = body;
            changed[at] ^= at % 2 == 0 ? 0x01 : 0x5a;
            Judge(changed, std::string(p.what) + ", changed at " + std::to_string(at));
            if (HasFailure()) {
                return;
            }
        }
    }
}

// The stretch ends with the body, or with another stretch at another phase of the period,
// anywhere within a period and a longest entry of where a jump ends.
TEST(SalvagePeriodicTest, AStretchCutAtEveryOffset) {
    for (const TPeriodic& p : Patterns()) {
        const Bytes stretch = Repeat(p.pattern, Times(p.pattern));
        const std::size_t span = std::min<std::size_t>(p.pattern.size() + 24, 120);
        const Bytes shifted(p.pattern.begin() + 1, p.pattern.end());
        const Bytes after = Repeat(shifted + p.pattern, 2000 / (2 * p.pattern.size()) + 2);
        for (std::size_t cut = stretch.size() - span; cut <= stretch.size(); ++cut) {
            const Bytes head(stretch.begin(), stretch.begin() + static_cast<std::ptrdiff_t>(cut));
            Judge(head, std::string(p.what) + ", cut at " + std::to_string(cut));
            Judge(head + after, std::string(p.what) + ", another phase at " + std::to_string(cut));
            if (HasFailure()) {
                return;
            }
        }
    }
}

} // namespace
