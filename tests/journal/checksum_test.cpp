// The checksum that guards a journal's header and each of its entries: CRC-32C, alike with the
// processor's instruction and without it, at every length and alignment a record has.
#include "journal/checksum.h"
#include "tests/support/session_fixture.h"

#include <gtest/gtest.h>
#include <span>
#include <string>

namespace {

using namespace testing_support;

TEST(ChecksumTest, IsCrc32cWithOrWithoutTheProcessorsInstruction) {
    const std::string check = "123456789";
    const Bytes digits(check.begin(), check.end());
    EXPECT_EQ(journal::Crc32c(digits), 0xE3069283u); // CRC-32C's check value
    EXPECT_EQ(journal::Crc32cPortable(digits), 0xE3069283u);
    EXPECT_EQ(journal::Crc32c({}), 0u);
    // Every length and alignment a record and its tails can have.
    Bytes bytes(1600);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = FillerByte(i, 3);
    }
    for (std::size_t start = 0; start < 9; ++start) {
        for (std::size_t length : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 255u, 1564u}) {
            const auto part = std::span(bytes).subspan(start, length);
            EXPECT_EQ(journal::Crc32c(part), journal::Crc32cPortable(part))
                << start << "+" << length;
        }
    }
}

} // namespace
