// The journal's layout and its reader, judged by the bytes a journal holds: a journal read back
// as it was written, committed or not, and its bytes on the disk exactly; a torn journal told
// from a changed one, and journals no run writes taken for damage or another version's; what may
// follow its entries where the commit mark goes, how many entries a journal whose header was
// damaged is counted to have, and the unit names of this system it accepts.
#include "journal/checksum.h"
#include "journal/journal_format.h"
#include "journal/journal_reader.h"
#include "platform/little_endian.h"
#include "session/deal.h"
#include "session/session_directory.h"
#include "tests/support/journal_samples.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using journal::TJournalEntry;
using journal::TJournalState;
using testing_support::HeaderSize;
using testing_support::Journal;
using testing_support::SampleEntries;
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

// After the commit mark, a run that said it was done and kept its record for the undo histories
// it could not delete writes the ended mark: zeros where it goes, or after a part of it, are a
// commit without it, as for the commit mark; anything else, or the mark in a journal of the
// version before it, is no run's.
TEST(JournalTailTest, EndedMarkAfterTheCommitTellsARunThatSaidItWasDone) {
    const Bytes ended = Text("Ended!!\n");
    struct Case {
        std::string what;
        Bytes tail;
        TJournalState state;
        bool ended = false;
    };
    std::vector<Case> cases = {
        {"the commit alone", Text(Mark), TJournalState::Committed},
        {"both marks", Text(Mark) + ended, TJournalState::Committed, true},
        {"the commit and a zero", Text(Mark) + Zeros(1), TJournalState::Committed},
        {"the commit and eight zeros", Text(Mark) + Zeros(8), TJournalState::Committed},
        {"the commit and nine zeros", Text(Mark) + Zeros(9), TJournalState::Damaged},
        {"the ended mark alone", ended, TJournalState::Damaged},
        {"zeros, then the ended mark", Zeros(8) + ended, TJournalState::Damaged},
        {"both marks and a zero", Text(Mark) + ended + Zeros(1), TJournalState::Damaged},
        {"both marks, the ended one twice", Text(Mark) + ended + ended, TJournalState::Damaged},
        {"the commit, then a byte of neither", Text(Mark) + Text("x"), TJournalState::Damaged},
    };
    for (std::size_t part = 1; part < ended.size(); ++part) {
        const Bytes start(ended.begin(), ended.begin() + static_cast<std::ptrdiff_t>(part));
        cases.push_back({"the commit and the ended mark's first " + std::to_string(part) +
                             " bytes, zeros to its end",
                         Text(Mark) + start + Zeros(ended.size() - part),
                         TJournalState::Committed});
        cases.push_back({"the commit and the ended mark's first " + std::to_string(part) +
                             " bytes, a stray byte",
                         Text(Mark) + start + Bytes{1}, TJournalState::Damaged});
    }
    const std::vector<TJournalEntry> entries = Ring(3);
    for (const Case& c : cases) {
        const journal::TParsedJournal parsed =
            journal::ParseJournal(journal::EncodeJournal(entries) + c.tail);
        EXPECT_EQ(parsed.State, c.state) << c.what;
        EXPECT_EQ(parsed.RunEnded, c.ended) << c.what;
    }
    // A journal of version 3 is read as before: committed by its mark, never ended.
    Bytes three = journal::EncodeJournal(entries);
    platform::WriteLittleEndian32(std::span(three).subspan(8), journal::UnendedJournalVersion);
    platform::WriteLittleEndian32(std::span(three).subspan(HeaderSize - 4),
                                  journal::Crc32c(std::span(three).first(HeaderSize - 4)));
    EXPECT_EQ(journal::ParseJournal(three + Text(Mark)).State, TJournalState::Committed);
    EXPECT_EQ(journal::ParseJournal(three + Text(Mark)).Entries, entries);
    EXPECT_EQ(journal::ParseJournal(three).State, TJournalState::Uncommitted);
    EXPECT_EQ(journal::ParseJournal(three + Text(Mark) + ended).State, TJournalState::Damaged);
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
// A damaged journal's salvage keeps each name once, whole entry or not, and never more names
// than a journal has units, however many its body gives: the rest of its entries are counted.
TEST(JournalSalvageTest, NamesAreKeptOnceAndNoMoreThanAJournalHasUnits) {
    // Whole entries of one unit, over and over, behind a header whose checksum fails.
    Bytes repeated = journal::EncodeJournal(std::vector<TJournalEntry>(3000, {"a.vct", 7, {}}));
    repeated[HeaderSize - 1] ^= 0xFF;
    const journal::TParsedJournal once = journal::ParseJournal(repeated);
    EXPECT_EQ(once.State, TJournalState::Damaged);
    ASSERT_EQ(once.Entries.size(), 1u);
    EXPECT_EQ(once.Entries[0].Name, "a.vct");
    EXPECT_TRUE(once.Unchecked.empty());
    EXPECT_GE(once.EntryCount, 3000u);

    // A new name every 12 bytes, no entry whole: far more names than units.
    Bytes many(repeated.begin(), repeated.begin() + HeaderSize);
    const std::size_t names = session::MaxUnitFiles * 2;
    for (std::size_t n = 0; n < names; ++n) {
        std::string name = "000000.vct";
        for (std::size_t k = n, i = 0; i < 6; ++i, k /= 10) {
            name[5 - i] = static_cast<char>('0' + k % 10);
        }
        platform::AppendLittleEndian(many, static_cast<std::uint16_t>(name.size()));
        many.insert(many.end(), name.begin(), name.end());
    }
    const journal::TParsedJournal bounded = journal::ParseJournal(many);
    EXPECT_EQ(bounded.State, TJournalState::Damaged);
    EXPECT_EQ(bounded.Unchecked.size(), session::MaxUnitFiles);
    EXPECT_EQ(bounded.Unchecked.front().Name, "000000.vct") << "kept as found";
    EXPECT_GE(bounded.EntryCount, session::MaxUnitFiles);
}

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

TEST(JournalFormatTest, ReadsBackWhatWasWrittenCommittedOrNot) {
    std::vector<std::uint8_t> bytes = journal::EncodeJournal(SampleEntries());
    journal::TParsedJournal parsed = journal::ParseJournal(bytes);
    EXPECT_EQ(parsed.State, TJournalState::Uncommitted);
    EXPECT_EQ(parsed.Entries, SampleEntries());
    const auto mark = journal::CommitMark();
    bytes.insert(bytes.end(), mark.begin(), mark.end());
    parsed = journal::ParseJournal(bytes);
    EXPECT_EQ(parsed.State, TJournalState::Committed);
    EXPECT_EQ(parsed.Entries, SampleEntries());
}

TEST(JournalFormatTest, EveryTornJournalIsTornAndATornCommitUncommitted) {
    std::vector<std::uint8_t> bytes = journal::EncodeJournal(SampleEntries());
    const std::size_t entriesEnd = bytes.size();
    const auto mark = journal::CommitMark();
    bytes.insert(bytes.end(), mark.begin(), mark.end());
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const auto state = journal::ParseJournal(std::span(bytes).first(length)).State;
        EXPECT_EQ(state, length < entriesEnd ? TJournalState::Torn : TJournalState::Uncommitted)
            << "cut at " << length;
    }
}

// The journal as the disk holds it, byte for byte: a change of the layout cannot pass unnoticed,
// since journals of earlier runs must still be read.
TEST(JournalFormatTest, WritesTheLayoutOnDiskExactly) {
    const std::vector<journal::TJournalEntry> entries = {
        {"ab.vct", 0x11223344u, {{1292, 5, 2}, {1551, 1, 0}}, true}};
    const std::vector<std::uint8_t> expected = {
        'T',  'r',  'a',  'y',  'M', 'i',  'x',  'J',    // magic
        4,    0,    0,    0,                             // version
        1,    0,    0,    0,                             // one entry
        26,   0,    0,    0,                             // the entries' length
        0x67, 0x72, 0xCA, 0xB8,                          // the header's CRC-32C
        6,    0,    'a',  'b',  '.', 'v',  'c',  't',    // the name
        0x44, 0x33, 0x22, 0x11,                          // the record's checksum before the deal
        1,                                               // flags: it had an undo history
        2,    0x0C, 0x05, 5,    2,   0x0F, 0x06, 1,   0, // two dealt bytes: offset, before, after
        0x6A, 0x58, 0xE9, 0x64,                          // the entry's CRC-32C
    };
    EXPECT_EQ(journal::EncodeJournal(entries), expected);
    EXPECT_EQ(journal::ParseJournal(expected).Entries, entries);
    const auto commit = journal::CommitMark();
    const auto ended = journal::EndedMark();
    EXPECT_EQ(Bytes(commit.begin(), commit.end()), Text("Commit!\n"));
    EXPECT_EQ(Bytes(ended.begin(), ended.end()), Text("Ended!!\n"));
}

// A journal of the version before, which has no flags byte, written by hand: still recovered.
TEST(JournalFormatTest, ReadsTheVersionBefore) {
    std::vector<std::uint8_t> bytes = {'T', 'r', 'a', 'y', 'M', 'i', 'x', 'J', 2, 0, 0, 0,
                                       1,   0,   0,   0,   21,  0,   0,   0,   0, 0, 0, 0};
    const std::uint32_t header = journal::Crc32c(std::span(bytes).first(HeaderSize - 4));
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[HeaderSize - 4 + i] = static_cast<std::uint8_t>(header >> (8 * i));
    }
    const std::vector<std::uint8_t> entry = {6,    0,    'a',  'b', '.',  'v',  'c', 't', 0x44,
                                             0x33, 0x22, 0x11, 1,   0x11, 0x06, 1,   0};
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    const std::uint32_t crc = journal::Crc32c(entry);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    }
    const journal::TParsedJournal parsed = journal::ParseJournal(bytes);
    EXPECT_EQ(parsed.State, TJournalState::Uncommitted);
    EXPECT_EQ(parsed.Entries, (std::vector<journal::TJournalEntry>{
                                  {"ab.vct", 0x11223344u, {{1553, 1, 0}}, false}}));
}

// A changed byte is damage wherever it falls, the magic and the version included: never torn,
// which would let it go without a word, and never a journal to act on. Past a damaged entry the
// ones after it are still found.
TEST(JournalFormatTest, NoChangedByteIsTakenForAJournalToActOnOrToDrop) {
    std::vector<std::uint8_t> bytes = journal::EncodeJournal(SampleEntries());
    const std::size_t entriesEnd = bytes.size();
    const std::vector<journal::TJournalEntry> sample = SampleEntries();
    const std::size_t firstEntryEnd = journal::EncodeJournal(std::span(sample).first(1)).size();
    const std::size_t secondEntryEnd = journal::EncodeJournal(std::span(sample).first(2)).size();
    const auto mark = journal::CommitMark();
    bytes.insert(bytes.end(), mark.begin(), mark.end());
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (const std::uint8_t bit : {0x01, 0x10, 0x80}) {
            std::vector<std::uint8_t> changed = bytes;
            changed[at] ^= bit;
            const journal::TParsedJournal parsed = journal::ParseJournal(changed);
            EXPECT_EQ(parsed.State, TJournalState::Damaged) << "byte " << at;
            std::vector<journal::TJournalEntry> readable = SampleEntries();
            std::size_t hit = readable.size(); // the entry the change falls in, if any
            std::size_t hitStart = 0;
            if (at >= HeaderSize && at < firstEntryEnd) {
                hit = 0;
                hitStart = HeaderSize;
            } else if (at >= firstEntryEnd && at < entriesEnd) {
                hit = at < secondEntryEnd ? 1 : 2;
                hitStart = at < secondEntryEnd ? firstEntryEnd : secondEntryEnd;
            }
            if (hit < readable.size()) {
                const std::string name = readable[hit].Name;
                readable.erase(readable.begin() + static_cast<std::ptrdiff_t>(hit));
                // Its name is still told, unless the change fell in the name or its length.
                if (at >= hitStart + 2 + name.size()) {
                    bool told = false;
                    for (const journal::TUncheckedName& unchecked : parsed.Unchecked) {
                        told = told || unchecked.Name == name;
                    }
                    EXPECT_TRUE(told) << "byte " << at << ": " << name;
                }
            }
            EXPECT_EQ(parsed.Entries, readable) << "byte " << at;
        }
    }
}

TEST(JournalFormatTest, JournalsOfOursHoldingWhatNoRunWritesAreDamagedAnotherVersionForeign) {
    // A header field set to `value`, its checksum made to hold.
    const auto withHeader = [](std::size_t field, std::uint32_t value) {
        std::vector<std::uint8_t> bytes = journal::EncodeJournal(SampleEntries());
        platform::WriteLittleEndian32(std::span(bytes).subspan(8 + 4 * field), value);
        const std::uint32_t crc = journal::Crc32c(std::span(bytes).first(HeaderSize - 4));
        platform::WriteLittleEndian32(std::span(bytes).subspan(HeaderSize - 4), crc);
        return bytes;
    };
    const auto withVersion = [&](std::uint32_t version) { return withHeader(0, version); };
    const auto entry = [](std::string name, std::vector<journal::TDealtByte> dealt) {
        return journal::EncodeJournal(std::vector<journal::TJournalEntry>{{name, 1, dealt}});
    };
    std::vector<journal::TDealtByte> thirteen;
    for (std::uint16_t offset = 1292; offset < 1292 + 13; ++offset) {
        thirteen.push_back({offset, 1, 2});
    }
    std::vector<std::uint8_t> trailing = journal::EncodeJournal(SampleEntries());
    trailing.insert(trailing.end(), 20, 'x');
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"not a journal at all", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"this version's entries under the version without flags",
         withVersion(journal::PreviousJournalVersion)},
        {"no entries", journal::EncodeJournal({})},
        {"more entries than the count says", withHeader(1, 2)},
#ifdef _WIN32
        // Names that open a device on Windows; on POSIX they are units like any other.
        {"a reserved device name", entry("NUL.vct", {})},
        {"a reserved device name in other case", entry("com1.VCT", {})},
        {"a reserved device name with two extensions", entry("Con.txt.vct", {})},
        {"a printer port", entry("LPT9.vct", {})},
#endif
        {"a view flag set", entry("a.vct", {{1551, 0, 1}})},
        {"a bar that does not end the hint", entry("a.vct", {{1292, 5, 2}, {1296, 'x', '|'}})},
        {"a hint byte that is no bar", entry("a.vct", {{1292, 5, 3}, {1295, 'x', 'y'}})},
        {"a byte that does not change", entry("a.vct", {{1551, 0, 0}})},
        {"a position no other unit had", entry("a.vct", {{4, 1, 2}})},
        {"a name with a folder", entry("../outside.vct", {})},
#ifdef _WIN32
        {"a name with a drive", entry("C:x.vct", {})},
        {"a name with a folder", entry("sub\\x.vct", {})},
#endif
        {"a name that is no unit file", entry("notes.txt", {})},
        {"a name that is the journal", entry(Journal, {})},
        {"an empty name", entry("", {})},
        {"a byte outside the dealt fields", entry("a.vct", {{0, 1, 2}})},
        {"a byte beyond the record", entry("a.vct", {{2000, 1, 2}})},
        {"the location code", entry("a.vct", {{1554, 1, 2}})},
        {"bytes out of order", entry("a.vct", {{8, 1, 2}, {4, 1, 2}})},
        {"more bytes than a deal changes", entry("a.vct", thirteen)},
        {"one unit twice", journal::EncodeJournal(std::vector<journal::TJournalEntry>{
                               {"a.vct", 1, {}}, {"a.vct", 2, {}}})},
        {"more after the entries than a commit mark", trailing},
    };
    EXPECT_EQ(journal::ParseJournal(withVersion(journal::JournalVersion + 1)).State,
              TJournalState::Foreign);
    for (const auto& c : cases) {
        const journal::TParsedJournal parsed = journal::ParseJournal(c.bytes);
        EXPECT_EQ(parsed.State, TJournalState::Damaged) << c.what;
        // The entries it still tells of, to name the units that may be mixed, are all ones a run
        // could have written: nothing beyond a record is looked at.
        for (const journal::TJournalEntry& entry : parsed.Entries) {
            for (const journal::TDealtByte& byte : entry.Bytes) {
                EXPECT_TRUE(session::IsDealtOffset(byte.Offset)) << c.what;
            }
            EXPECT_TRUE(entry.Name.ends_with(".vct") || entry.Name.ends_with(".VCT")) << c.what;
        }
    }
}

} // namespace
