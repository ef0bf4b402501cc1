// Journals the tests write into a session folder or read back: the journal's name there, the
// size of its header, a few entries, and a whole journal as a later version would head it.
#pragma once

#include "journal/checksum.h"
#include "journal/journal_format.h"
#include "tests/support/session_fixture.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

using journal::Journal;

// Two units trading their positions, one whose deal changed nothing.
inline std::vector<journal::TJournalEntry> SampleEntries() {
    return {{"a.vct", 0x12345678u, {{4, 1, 2}, {8, 3, 4}, {1292, 5, 2}, {1551, 1, 0}}, true},
            {"Tiger.VCT",
             0xCAFEF00Du,
             {{4, 2, 1}, {8, 4, 3}, {1292, 4, 5}, {1297, 'x', '|'}, {1553, 1, 0}},
             false},
            {"none.vct", 7, {}, true}};
}

// The bytes of a journal's header: magic, version, count, length, then its checksum.
constexpr std::size_t HeaderSize = 24;

// A whole journal of the sample entries as a later version would head it.
inline Bytes LaterVersionJournal() {
    std::vector<std::uint8_t> bytes = journal::EncodeJournal(SampleEntries());
    bytes[8] = static_cast<std::uint8_t>(journal::JournalVersion + 1);
    const std::uint32_t crc = journal::Crc32c(std::span(bytes).first(HeaderSize - 4));
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[HeaderSize - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    return bytes;
}

} // namespace testing_support
