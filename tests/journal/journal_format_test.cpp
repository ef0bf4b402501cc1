// The journal's reader, judged by the bytes a journal holds: what may follow its entries where
// the commit mark goes, how many entries a journal whose header was damaged is counted to have,
// and the unit names of this system it accepts.
#include "journal/journal_format.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using journal::TJournalEntry;
using journal::TJournalState;

// The bytes of a journal's header: magic, version, count, length, then its checksum.
constexpr std::size_t HeaderSize = 24;
const std::string Mark = "Commit!\n";

// A tray of `units` units (two at least) dealt in a ring, each given the position of the next,
// its hint cut and a view flag cleared; names of one to three letters, every other unit with
// an undo history.
std::vector<TJournalEntry> Ring(std::size_t units) {
    std::vector<TJournalEntry> entries;
    const auto x = [](std::size_t unit) { return static_cast<std::uint8_t>(10 + unit); };
    for (std::size_t i = 0; i < units; ++i) {
        entries.push_back(
            {std::string(i % 3 + 1, static_cast<char>('a' + i)) + ".vct",
             0x1000u + static_cast<std::uint32_t>(i),
             {{4, x(i), x((i + 1) % units)}, {1292, 9, 4}, {1296, 'x', '|'}, {1551, 1, 0}},
             i % 2 == 0});
    }
    return entries;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Zeros(std::size_t count) {
    return Bytes(count, 0);
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Where each entry of `entries` starts in its journal, and where the last one ends.
std::vector<std::size_t> EntryStarts(const std::vector<TJournalEntry>& entries) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i <= entries.size(); ++i) {
        starts.push_back(journal::EncodeJournal(std::span(entries).first(i)).size());
    }
    return starts;
}

// A run stopped between the commit mark's write and its sync may leave zeros where the mark, or
// the rest of it, goes: no mark. Anything else there but the whole mark is no run's.
TEST(JournalTailTest, ZerosWhereTheMarkGoesAreNoMarkAnythingElseDamage) {
    struct Case {
        std::string what;
        Bytes tail;
        TJournalState state;
    };
    std::vector<Case> cases = {
        {"nothing", {}, TJournalState::Uncommitted},
        {"the whole mark", Text(Mark), TJournalState::Committed},
        {"nine zeros", Zeros(9), TJournalState::Damaged},
        {"the mark and a zero", Text(Mark) + Zeros(1), TJournalState::Damaged},
        {"the mark and its last byte again", Text(Mark) + Text("\n"), TJournalState::Damaged},
        {"zeros before a part of the mark", Zeros(1) + Text("Commit!"), TJournalState::Damaged},
        {"a part of the mark, a wrong byte, zeros", Text("Comx") + Zeros(4),
         TJournalState::Damaged},
        {"a part of the mark, zeros, its next byte", Text("Co") + Zeros(5) + Text("m"),
         TJournalState::Damaged},
        {"a part of the mark, zeros, a stray byte", Text("Commi") + Zeros(1) + Bytes{1} + Zeros(1),
         TJournalState::Damaged},
    };
    for (std::size_t zeros = 1; zeros <= Mark.size(); ++zeros) {
        cases.push_back(
            {std::to_string(zeros) + " zeros", Zeros(zeros), TJournalState::Uncommitted});
        // One stray byte among them, at each place.
        for (std::size_t at = 0; at < zeros; ++at) {
            Bytes stray = Zeros(zeros);
            stray[at] = 0x01;
            cases.push_back({std::to_string(zeros) + " zeros, byte " + std::to_string(at) + " not",
                             stray, TJournalState::Damaged});
        }
    }
    for (std::size_t part = 1; part < Mark.size(); ++part) {
        // The part alone, and with zeros up to the mark's length and short of it.
        for (std::size_t zeros = 0; part + zeros <= Mark.size(); ++zeros) {
            cases.push_back({"the mark's first " + std::to_string(part) + " bytes and " +
                                 std::to_string(zeros) + " zeros",
                             Text(Mark.substr(0, part)) + Zeros(zeros),
                             TJournalState::Uncommitted});
        }
        cases.push_back({"the mark's first " + std::to_string(part) + " bytes, zeros past it",
                         Text(Mark.substr(0, part)) + Zeros(Mark.size() - part + 1),
                         TJournalState::Damaged});
    }
    const std::vector<TJournalEntry> entries = Ring(3);
    for (const Case& c : cases) {
        const journal::TParsedJournal parsed =
            journal::ParseJournal(journal::EncodeJournal(entries) + c.tail);
        EXPECT_EQ(parsed.State, c.state) << c.what;
        if (c.state != TJournalState::Damaged) {
            EXPECT_EQ(parsed.Entries, entries) << c.what;
        }
        EXPECT_EQ(parsed.EntryCount, entries.size()) << c.what;
    }
}

// A header damaged so that it cannot be trusted, as a flipped bit or worse leaves it.
struct HeaderDamage {
    std::string what;
    std::function<void(Bytes&)> apply;
};

std::vector<HeaderDamage> HeaderDamages() {
    std::vector<HeaderDamage> damages = {
        {"header zeroed", [](Bytes& b) { std::fill_n(b.begin(), HeaderSize, 0); }},
        {"header overwritten", [](Bytes& b) { std::fill_n(b.begin(), HeaderSize, 0xA5); }},
        // Two bits: one of the count and one of its checksum.
        {"count and checksum flipped",
         [](Bytes& b) {
             b[12] ^= 0x04;
             b[20] ^= 0x01;
         }},
        {"count and length flipped",
         [](Bytes& b) {
             b[12] ^= 0x01;
             b[16] ^= 0x02;
         }},
    };
    for (std::size_t at = 0; at < HeaderSize; ++at) {
        for (const std::uint8_t bit : {0x01, 0x10, 0x80}) {
            damages.push_back({"header byte " + std::to_string(at) + " bit " + std::to_string(bit),
                               [at, bit](Bytes& b) { b[at] ^= bit; }});
        }
    }
    return damages;
}

// With the header damaged, an entry whose name was damaged too is still counted: every unit a
// run dealt is named or counted, the count never below the entries the run wrote, nor above
// one more than those (something found that no chain of entries explains).
TEST(JournalCountTest, DamagedHeaderStillCountsAnEntryWhoseNameIsHidden) {
    for (const std::size_t units : {2u, 5u}) {
        for (const bool committed : {false, true}) {
            const std::vector<TJournalEntry> entries = Ring(units);
            const std::vector<std::size_t> starts = EntryStarts(entries);
            const Bytes written =
                journal::EncodeJournal(entries) + (committed ? Text(Mark) : Bytes{});
            for (const HeaderDamage& header : HeaderDamages()) {
                // No entry damaged, then each byte of each entry's name and its length.
                std::vector<std::pair<std::size_t, std::uint8_t>> nameFlips = {{0, 0}};
                for (std::size_t e = 0; e < units; ++e) {
                    for (std::size_t at = starts[e]; at < starts[e] + 2 + entries[e].Name.size();
                         ++at) {
                        for (const std::uint8_t bit : {0x01, 0x10, 0x80}) {
                            nameFlips.push_back({at, bit});
                        }
                    }
                }
                for (const auto& [at, bit] : nameFlips) {
                    Bytes bytes = written;
                    header.apply(bytes);
                    bytes[at] ^= bit;
                    const journal::TParsedJournal parsed = journal::ParseJournal(bytes);
                    const std::string trace = std::to_string(units) + " units" +
                                              (committed ? ", committed, " : ", ") + header.what +
                                              ", byte " + std::to_string(at) + " bit " +
                                              std::to_string(bit);
                    EXPECT_EQ(parsed.State, TJournalState::Damaged) << trace;
                    EXPECT_GE(parsed.EntryCount, units) << trace;
                    EXPECT_LE(parsed.EntryCount, units + 1) << trace;
                    if (bit == 0) {
                        // Only the header hit: every entry is found whole, and counted once.
                        EXPECT_EQ(parsed.Entries, entries) << trace;
                        EXPECT_EQ(parsed.EntryCount, units) << trace;
                    }
                }
            }
        }
    }
}

// With the header beyond mending, two neighbouring entries damaged in their names, or one in its
// name and the other in its lengths, are both counted.
TEST(JournalCountTest, DamagedHeaderCountsNeighbouringEntriesBothDamaged) {
    const std::vector<TJournalEntry> entries = Ring(4);
    const std::vector<std::size_t> starts = EntryStarts(entries);
    const Bytes written = journal::EncodeJournal(entries);
    // In entry 1 and entry 2: the byte at `first` past entry 1's start, and at `second` past
    // entry 2's.
    struct Case {
        std::string what;
        std::size_t first;
        std::size_t second;
    };
    const std::size_t name1 = 2 + entries[1].Name.size();
    const std::size_t name2 = 2 + entries[2].Name.size();
    const std::vector<Case> cases = {
        {"both names", 3, 3},
        {"both names' lengths", 0, 0},
        {"a name, then a name's length", 2, 0},
        {"a name's length, then a name", 0, 2},
        {"a name, then the count of dealt bytes", 2, name2 + 5},
        {"the count of dealt bytes, then a name", name1 + 5, 2},
        {"a name, then the entry's checksum", 2, name2 + 6 + 16},
        {"the flags, then a name", name1 + 4, 2},
    };
    for (const Case& c : cases) {
        for (const std::uint8_t bit : {0x01, 0x02, 0x10, 0x80}) {
            for (const auto& fill : {0x00, 0xA5}) {
                Bytes bytes = written;
                std::fill_n(bytes.begin(), HeaderSize, static_cast<std::uint8_t>(fill));
                bytes[starts[1] + c.first] ^= bit;
                bytes[starts[2] + c.second] ^= bit;
                const journal::TParsedJournal parsed = journal::ParseJournal(bytes);
                const std::string trace =
                    c.what + ", bit " + std::to_string(bit) + ", fill " + std::to_string(fill);
                EXPECT_EQ(parsed.State, TJournalState::Damaged) << trace;
                EXPECT_GE(parsed.EntryCount, entries.size()) << trace;
                EXPECT_LE(parsed.EntryCount, entries.size() + 2) << trace;
            }
        }
    }
}

// Whatever a damaged journal holds, its count is never more than its bytes could hold: a
// journal that holds no entry at all is not taken for many.
TEST(JournalCountTest, CountNeverExceedsWhatTheBodyCouldHold) {
    // The fewest bytes an entry of either layout takes: a name ".vct" and no dealt byte.
    constexpr std::size_t shortestEntry = 2 + 4 + 4 + 1 + 4;
    Bytes smallest(HeaderSize, 0);
    // A body of shortest entries whose names are no unit's and whose checksums fail: their
    // lengths lead on to the end, as many as fit.
    for (int i = 0; i < 10; ++i) {
        smallest = smallest + Bytes{4, 0, 'a', 'b', 'c', 'd', 1, 2, 3, 4, 0, 9, 9, 9, 9};
    }
    Bytes ramp(HeaderSize, 0);
    for (int i = 0; i < 300; ++i) {
        ramp.push_back(static_cast<std::uint8_t>(i));
    }
    const struct {
        std::string what;
        Bytes bytes;
        std::size_t most;
    } cases[] = {
        {"a header and nothing else", Bytes(HeaderSize, 0), 0},
        {"a header and zeros", Bytes(HeaderSize + 300, 0), 1},
        {"a header and ones", Bytes(HeaderSize + 300, 0xFF), 1},
        {"a header and counting bytes", ramp, 300 / shortestEntry + 1},
        {"a header and the shortest entries' lengths", smallest, 10},
    };
    for (const auto& c : cases) {
        const journal::TParsedJournal parsed = journal::ParseJournal(c.bytes);
        EXPECT_EQ(parsed.State, TJournalState::Damaged) << c.what;
        EXPECT_LE(parsed.EntryCount, c.most) << c.what;
    }
}

// `count` times `part`.
std::string Repeated(const std::string& part, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += part;
    }
    return text;
}

// Every name a unit list can give is read back, and told from a damaged journal: up to 255
// UTF-16 units of Windows, which take up to 765 bytes of UTF-8. A longer one no run writes.
TEST(JournalNameTest, NamesAsLongAsAnyListGivesAreReadLongerOnesAreNoRuns) {
    const std::string cjk = "\xE6\x88\xA6";       // one UTF-16 unit, three bytes
    const std::string emoji = "\xF0\x9F\x8E\xB2"; // two UTF-16 units, four bytes
    const struct {
        std::string what;
        std::string name;
        bool read;
    } cases[] = {
        {"255 ASCII bytes", std::string(251, 'a') + ".vct", true},
        {"256 bytes in 130 UTF-16 units", Repeated("\xC3\xA9", 126) + ".vct", true},
        {"251 CJK characters and the extension: 757 bytes", Repeated(cjk, 251) + ".vct", true},
        {"765 bytes, the most a name takes", Repeated(cjk, 253) + "ab.vct", true},
        {"emoji and CJK, 255 UTF-16 units", Repeated(emoji, 125) + "\xE6\x88\xA6.vct", true},
        {"766 bytes", Repeated(cjk, 254) + ".vct", false},
        {"1000 bytes", std::string(996, 'a') + ".vct", false},
    };
    for (const auto& c : cases) {
        const std::vector<TJournalEntry> entries = {
            {c.name, 0x77u, {{1292, 9, 4}, {1296, 'x', '|'}, {1551, 1, 0}}, true}};
        Bytes bytes = journal::EncodeJournal(entries);
        const journal::TParsedJournal parsed = journal::ParseJournal(bytes);
        if (!c.read) {
            EXPECT_EQ(parsed.State, TJournalState::Damaged) << c.what;
            EXPECT_TRUE(parsed.Unchecked.empty() && parsed.Entries.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(parsed.State, TJournalState::Uncommitted) << c.what;
        EXPECT_EQ(parsed.Entries, entries) << c.what;
        bytes.back() ^= 0x01; // the entry's checksum
        const journal::TParsedJournal damaged = journal::ParseJournal(bytes);
        EXPECT_EQ(damaged.State, TJournalState::Damaged) << c.what;
        ASSERT_EQ(damaged.Unchecked.size(), 1u) << c.what;
        EXPECT_EQ(damaged.Unchecked[0].Name, c.name) << c.what;
    }
}

#ifndef _WIN32
// On POSIX a name Windows gives a device is an ordinary file name: the unit list holds such a
// unit, so its journal is read like any other, and in a damaged one its name is still told.
TEST(JournalNameTest, DeviceLikeNamesAreUnitsOnPosix) {
    for (const std::string name :
         {"nul.vct", "CON.vct", "COM1.vct", "CONIN$.vct", "conout$.VCT", "NUL .vct", "lpt9.vct",
          "Aux.txt.vct", "COM0.vct", "PRN..vct", "com\xC2\xB9.vct"}) {
        const std::vector<TJournalEntry> entries = {
            {name, 0x77u, {{1292, 9, 4}, {1296, 'x', '|'}, {1551, 1, 0}}, true}};
        Bytes bytes = journal::EncodeJournal(entries);
        const journal::TParsedJournal parsed = journal::ParseJournal(bytes);
        EXPECT_EQ(parsed.State, TJournalState::Uncommitted) << name;
        EXPECT_EQ(parsed.Entries, entries) << name;

        bytes.back() ^= 0x01; // the entry's checksum
        const journal::TParsedJournal damaged = journal::ParseJournal(bytes);
        EXPECT_EQ(damaged.State, TJournalState::Damaged) << name;
        ASSERT_EQ(damaged.Unchecked.size(), 1u) << name;
        EXPECT_EQ(damaged.Unchecked[0].Name, name);
        EXPECT_EQ(damaged.EntryCount, 1u) << name;
    }
}
#endif

} // namespace
