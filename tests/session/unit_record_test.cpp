/*
 * Takes unit records through real files on disk: a record is built, written, loaded, edited, saved
 * and read back, and the outcome is compared byte by byte as well as through the record's
 * accessors. Loading refuses a file that is not exactly one record long, and the failures are
 * checked down to the wording of their messages. The last tests need no files: they give the
 * bar-splitting functions and the tray check values at the edges of their rules.
 */
#include "platform/errors.h"
#include "session/deal.h"
#include "session/unit_record.h"
#include "tests/support/session_fixture.h"

#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using session::TUnitRecord;

// The temporary folder becomes the working directory before each test, so a bare name handed to
// the session functions and the same name under dir are one file. The error messages can then be
// compared with the bare name in them.
class UnitRecordFileTest : public ::testing::Test {
protected:
    void SetUp() override { fs::current_path(dir.Path()); }
    TempDir dir;
};

// The offsets at which two records differ.
std::set<std::size_t> DifferingOffsets(const Bytes& a, const Bytes& b) {
    std::set<std::size_t> offsets;
    // Stops at the shorter of the two, so a difference in length goes unreported here; callers
    // must compare the sizes themselves first.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) {
            offsets.insert(i);
        }
    }
    return offsets;
}

TEST_F(UnitRecordFileTest, UneditedRecordSavesBackByteForByte) {
    const Bytes original = RecordBytes(MakeRecord({.Hint = "Tiger|Heavy", .Location = 7}, 3));
    WriteBytes(dir / "t.vct", original);
    session::SaveUnitFile("copy.vct", session::LoadUnitFile("t.vct"));
    EXPECT_EQ(ReadBytes(dir / "copy.vct"), original);
}

TEST_F(UnitRecordFileTest, EditsTouchOnlyTheNamedFields) {
    const Bytes original = RecordBytes(
        MakeRecord({.X = 3, .Y = 4, .Hint = "Tiger|Heavy tank", .Flag1 = 1, .Flag2 = 2}, 5));
    WriteBytes(dir / "t.vct", original);
    TUnitRecord record = session::LoadUnitFile("t.vct");
    session::SetPosition(record, -0x01020304, 0x7A000000);
    session::ClearViewFlags(record);
    session::CutStatusBarHint(record);
    session::SaveUnitFile("t.vct", record);
    const Bytes saved = ReadBytes(dir / "t.vct");
    ASSERT_EQ(saved.size(), session::UnitRecordSize);

    // X, Y, the hint's length byte and the bar written behind 'Tiger', the two view flags.
    std::set<std::size_t> allowed;
    for (std::size_t i = 4; i < 12; ++i) {
        allowed.insert(i);
    }
    // The length byte is at 1292 and 'Tiger' fills 1293 to 1297, which puts the bar at 1298. The
    // set is an upper bound: this hint already had its bar there, so that byte may well stay
    // equal.
    allowed.insert({1292, 1292 + 6, 1551, 1553});
    for (const std::size_t offset : DifferingOffsets(original, saved)) {
        EXPECT_TRUE(allowed.contains(offset)) << "byte " << offset << " changed";
    }
    const TUnitRecord back = ReadRecord(dir / "t.vct");
    EXPECT_EQ(back.X(), -0x01020304);
    EXPECT_EQ(back.Y(), 0x7A000000);
    EXPECT_EQ(back.Hint(), "Tiger|");
    EXPECT_EQ(back.Bytes[1551], 0);
    EXPECT_EQ(back.Bytes[1553], 0);
    // The field is byte-packed and little-endian: X = -0x01020304 is FC FC FD FE.
    EXPECT_EQ(Bytes(saved.begin() + 4, saved.begin() + 8), (Bytes{0xFC, 0xFC, 0xFD, 0xFE}));
}

TEST_F(UnitRecordFileTest, ExtremePositionsSurviveSaveAndLoad) {
    for (const auto& [x, y] : {std::pair{INT32_MIN, INT32_MAX}, {-12, 340}, {-1, 0}}) {
        TUnitRecord record = MakeRecord({}, 1);
        session::SetPosition(record, x, y);
        // Each round saves over the file of the round before. A save that appended would leave
        // 3128 bytes, which the load refuses.
        session::SaveUnitFile("p.vct", record);
        const TUnitRecord back = session::LoadUnitFile("p.vct");
        EXPECT_EQ(back.X(), x);
        EXPECT_EQ(back.Y(), y);
    }
}

TEST_F(UnitRecordFileTest, FileOfAnyOtherSizeIsRefusedWithItsNameAndSize) {
    // Empty, one byte short, one byte over, and two whole records: a multiple of the record size
    // is no more acceptable than a stray byte.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1563}, std::size_t{1565}, std::size_t{2 * 1564}}) {
        WriteBytes(dir / "odd.vct", Bytes(size, 0x11));
        try {
            session::LoadUnitFile("odd.vct");
            ADD_FAILURE() << size << " bytes were loaded";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Message(), "Unit file odd.vct is " + std::to_string(size) +
                                       " bytes long, not one unit record of 1564 bytes");
        }
    }
}

TEST_F(UnitRecordFileTest, MissingOrReadOnlyFilesRaiseTheFileErrors) {
    try {
        session::LoadUnitFile("gone.vct");
        ADD_FAILURE();
    } catch (const platform::EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file gone.vct");
    }
    WriteBytes(dir / "ro.vct", RecordBytes(MakeRecord({}, 1)));
    // The file exists before its write permission goes, so the save fails on replacing it, not on
    // a missing path.
    fs::permissions(dir / "ro.vct", fs::perms::owner_read);
    try {
        session::SaveUnitFile("ro.vct", MakeRecord({}, 2));
        ADD_FAILURE();
    } catch (const platform::EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file ro.vct");
    }
}

TEST(BarSplitTest, ShortAndLongPart) {
    // The split is at the first bar, so 'a|b|c' leaves 'b|c' whole as the long part. Without a bar
    // both parts are the entire text.
    const std::string_view cases[][3] = {
        // text, ShortPart, LongPart
        {"-12|340", "-12", "340"}, {"17", "17", "17"}, {"a|b|c", "a", "b|c"},
        {"|x", "", "x"},           {"x|", "x", ""},    {"", "", ""},
    };
    for (const auto& [text, shortPart, longPart] : cases) {
        EXPECT_EQ(session::ShortPart(text), shortPart) << text;
        EXPECT_EQ(session::LongPart(text), longPart) << text;
    }
}

TEST(TrayUnitTest, EveryLocationButOneIsTheTray) {
    // 257 has 1 as its lowest byte, so a check that read one byte of the field instead of all four
    // would take it for location 1.
    for (const std::int32_t location : {0, 2, -1, INT32_MIN, INT32_MAX, 256 + 1}) {
        EXPECT_TRUE(session::IsTrayUnit(MakeRecord({.Location = location}, 1))) << location;
    }
    EXPECT_FALSE(session::IsTrayUnit(MakeRecord({.Location = 1}, 1)));
}

} // namespace
