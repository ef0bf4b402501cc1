// The deal of one record, judged against the record's layout (tests/support's DealtBytes): which
// bytes each kind of unit has changed, and that no other byte ever is; and the checks that the
// journal and recovery make by the same model, on the records a deal leaves and on others.
#include "session/deal.h"
#include "tests/support/session_fixture.h"

#include <climits>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using session::TDealtByte;
using session::TUnitRecord;

// X at 4 to 7, Y at 8 to 11, the hint's length byte at 1292, its characters from 1293 on, the
// view flags at 1551 and 1553.
std::set<std::size_t> Range(std::size_t first, std::size_t last) {
    std::set<std::size_t> offsets;
    for (std::size_t at = first; at <= last; ++at) {
        offsets.insert(at);
    }
    return offsets;
}

std::set<std::size_t> operator+(std::set<std::size_t> a, const std::set<std::size_t>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// The bytes the deal gives the record, in the order the journal keeps them.
std::vector<TDealtByte> DealOf(const TUnitRecord& record, std::int32_t x, std::int32_t y) {
    std::span<const std::uint8_t, session::PositionSize> position(
        record.Bytes.data() + TUnitRecord::XOffset, session::PositionSize);
    std::vector<TDealtByte> changes = session::PositionChanges(position, x, y);
    const std::vector<TDealtByte> faceDown = session::FaceDownChanges(record);
    changes.insert(changes.end(), faceDown.begin(), faceDown.end());
    return changes;
}

TEST(DealTest, ChangesExactlyThePositionFlagsAndHintBytesADealGives) {
    const std::string h254(254, 'h');
    const std::string h255(255, 'h');
    const struct {
        std::string what;
        UnitSpec unit;
        std::int32_t x;
        std::int32_t y;
        std::string cutHint; // the hint as the deal leaves it
        std::set<std::size_t> changed;
    } cases[] = {
        {"a unit given its own place, face down and cut already",
         {.X = 3, .Y = 4, .Hint = "Tiger|", .Flag1 = 0, .Flag2 = 0},
         3,
         4,
         "Tiger|",
         {}},
        {"a hint with a status-bar part: only its length byte",
         {.X = 3, .Y = 4, .Hint = "Tiger|Heavy tank"},
         3,
         4,
         "Tiger|",
         {1292, 1551, 1553}},
        {"a hint without a bar: its length and the bar behind it",
         {.Hint = "Tiger", .Flag1 = 0, .Flag2 = 0},
         0,
         0,
         "Tiger|",
         {1292, 1298}},
        {"an empty hint becomes a lone bar",
         {.Hint = "", .Flag2 = 0},
         0,
         0,
         "|",
         {1292, 1293, 1551}},
        {"a hint of only status text", {.Hint = "|x", .Flag1 = 0}, 0, 0, "|", {1292, 1553}},
        {"254 characters: the bar is the field's last byte",
         {.Hint = h254, .Flag1 = 0, .Flag2 = 0},
         0,
         0,
         h254 + "|",
         {1292, 1547}},
        {"255 characters without a bar stay as they were",
         {.Hint = h255, .Flag1 = 0, .Flag2 = 0},
         0,
         0,
         h255,
         {}},
        {"X from 3 to -1: every byte of X",
         {.X = 3, .Y = 4, .Hint = "a|"},
         -1,
         4,
         "a|",
         Range(4, 7) + std::set<std::size_t>{1551, 1553}},
        {"X and Y each one apart in their lowest byte",
         {.X = 0x0102, .Y = -2, .Hint = "a|", .Flag1 = 0, .Flag2 = 0},
         0x0103,
         -1,
         "a|",
         {4, 8}},
        {"the extremes: all eight bytes of the position",
         {.X = INT32_MIN, .Y = INT32_MAX, .Hint = "a", .Flag1 = 7},
         INT32_MAX,
         INT32_MIN,
         "a|",
         Range(4, 11) + std::set<std::size_t>{1292, 1294, 1551, 1553}},
    };
    for (const auto& c : cases) {
        const TUnitRecord before = MakeRecord(c.unit, 11);
        const std::vector<TDealtByte> changes = DealOf(before, c.x, c.y);
        const Bytes expected = DealtBytes(RecordBytes(before), c.x, c.y, c.cutHint);

        Bytes dealt = RecordBytes(before);
        std::set<std::size_t> offsets;
        std::size_t previous = 0;
        for (const TDealtByte& byte : changes) {
            EXPECT_TRUE(offsets.empty() || byte.Offset > previous) << c.what << ": out of order";
            previous = byte.Offset;
            offsets.insert(byte.Offset);
            EXPECT_EQ(byte.Before, before.Bytes[byte.Offset]) << c.what << ", byte " << byte.Offset;
            dealt[byte.Offset] = byte.After;
        }
        EXPECT_EQ(offsets, c.changed) << c.what;
        EXPECT_LE(changes.size(), session::MaxDealtBytes) << c.what;
        // Every byte the layout does not give a new value keeps its own.
        for (std::size_t at = 0; at < dealt.size(); ++at) {
            EXPECT_EQ(dealt[at], expected[at]) << c.what << ", byte " << at;
        }

        // The checks made by the same model take the deal for one.
        EXPECT_TRUE(session::LooksDealt(dealt)) << c.what;
        EXPECT_TRUE(session::HasDealtShape(changes)) << c.what;
        EXPECT_TRUE(session::IsFaceDownOf(changes, before.Bytes)) << c.what;
        for (const std::size_t at : offsets) {
            EXPECT_TRUE(session::IsDealtOffset(at)) << c.what << ", byte " << at;
        }
        // A record the deal changes in its hint or flags did not look dealt before.
        const bool faceDownChanged = !session::FaceDownChanges(before).empty();
        EXPECT_EQ(session::LooksDealt(before.Bytes), !faceDownChanged) << c.what;
    }
}

TEST(DealTest, WritesOnlyThePositionTheHintFieldAndTheViewFlags) {
    const struct {
        std::size_t offset;
        bool dealt;
    } cases[] = {
        {0, false},   {3, false},    {4, true},     {11, true},    {12, false},   {1291, false},
        {1292, true}, {1547, true},  {1548, false}, {1550, false}, {1551, true},  {1552, false},
        {1553, true}, {1554, false}, {1557, false}, {1563, false}, {1564, false}, {2000, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session::IsDealtOffset(c.offset), c.dealt) << c.offset;
    }
}

// Without the record, only the shape of what changed can be judged: what no deal writes is
// refused.
TEST(DealTest, ChangesShapedAsNoDealAreRefused) {
    const struct {
        std::string what;
        std::vector<TDealtByte> changes;
        bool dealt;
    } cases[] = {
        {"nothing", {}, true},
        {"a position, a cut hint, the flags cleared",
         {{4, 1, 2}, {1292, 9, 4}, {1296, 'x', '|'}, {1551, 1, 0}, {1553, 2, 0}},
         true},
        {"only the hint's length", {{1292, 9, 4}}, true},
        {"a view flag set", {{1551, 0, 1}}, false},
        {"a hint character that is no bar", {{1292, 9, 4}, {1296, 'x', 'y'}}, false},
        {"two bars", {{1292, 9, 4}, {1294, 'x', '|'}, {1296, 'x', '|'}}, false},
        {"a bar, the length unchanged", {{1296, 'x', '|'}}, false},
        {"a bar that does not end the new hint", {{1292, 9, 5}, {1296, 'x', '|'}}, false},
        {"a byte given the value it had", {{4, 1, 1}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session::HasDealtShape(c.changes), c.dealt) << c.what;
    }
}

// With the record before the deal, the hint and flag bytes must be the very ones a deal gives
// it: none missing, none more.
TEST(DealTest, FaceDownChangesAreJudgedAgainstTheRecordBefore) {
    const TUnitRecord before = MakeRecord({.Hint = "Tiger|Heavy", .Flag1 = 1, .Flag2 = 0}, 5);
    const std::vector<TDealtByte> deal = session::FaceDownChanges(before);
    ASSERT_EQ(deal, (std::vector<TDealtByte>{{1292, 11, 6}, {1551, 1, 0}}));
    const struct {
        std::string what;
        std::vector<TDealtByte> changes;
        bool faceDown;
    } cases[] = {
        {"the deal's own", deal, true},
        {"with a position too, which this does not judge", {{4, 0, 9}, deal[0], deal[1]}, true},
        {"the flag left set", {deal[0]}, false},
        {"the hint left whole", {deal[1]}, false},
        {"the hint cut elsewhere", {{1292, 11, 7}, deal[1]}, false},
        {"a hint byte more", {deal[0], {1300, before.Bytes[1300], '|'}, deal[1]}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session::IsFaceDownOf(c.changes, before.Bytes), c.faceDown) << c.what;
    }
}

TEST(CutStatusBarHintTest, KeepsTheShortHintAndOneBar) {
    const std::string full(255, 'h');
    const std::string cases[][2] = {
        {"Tiger|Heavy tank, 3 moves", "Tiger|"},
        {"Tiger", "Tiger|"},
        {"|only status text", "|"},
        {"", "|"},
        {"a|b|c", "a|"},
        {full, full}, // the appended bar is cut off again
        {std::string(254, 'h'), std::string(254, 'h') + "|"},
        {std::string(254, 'h') + "|tail", std::string(254, 'h') + "|"},
    };
    for (const auto& [before, after] : cases) {
        TUnitRecord record = MakeRecord({.Hint = before}, 9);
        const TUnitRecord untouched = record;
        session::CutStatusBarHint(record);
        EXPECT_EQ(record.Hint(), after) << "hint '" << before << "'";
        // Bytes of the field behind the new length keep what they held.
        for (std::size_t i = TUnitRecord::HintOffset + 1 + after.size();
             i < TUnitRecord::HintOffset + 256; ++i) {
            EXPECT_EQ(record.Bytes[i], untouched.Bytes[i]) << "hint '" << before << "'";
        }
    }
}

} // namespace
