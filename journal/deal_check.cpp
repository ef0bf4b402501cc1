/*
 * Tests journal entries against the rules of a deal, from the single entry to the whole set, and
 * then against the record a unit file holds. The checks of one entry lean on session's rules for
 * names, offsets and shape, while the permutation check needs all the entries at once.
 */
#include "journal/deal_check.h"

#include "journal/checksum.h"
#include "platform/files/files.h"
#include "session/deal.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <array>
#include <optional>

namespace journal {

using session::TUnitRecord;

bool IsUnitFileName(std::string_view name) {
    // The session:: qualifier matters: without it this would call itself.
    return name.size() <= layout::MaxNameLength && platform::IsBareFileName(name) &&
           session::IsUnitFileName(name);
}

bool IsSoundEntry(const TJournalEntry& entry) {
    if (!IsUnitFileName(entry.Name) || entry.Bytes.size() > MaxDealtBytes) {
        return false;
    }
    std::optional<std::uint16_t> previous;
    for (const TDealtByte& byte : entry.Bytes) {
        // Strictly ascending offsets also rule out duplicates, which HoldsDealtBytes relies on: a
        // second visit would meet the byte already given back.
        if (!session::IsDealtOffset(byte.Offset) || (previous && byte.Offset <= *previous)) {
            return false;
        }
        previous = byte.Offset;
    }
    return session::HasDealtShape(entry.Bytes);
}

bool PositionsArePermuted(std::span<const TJournalEntry> entries) {
    std::array<std::array<std::int64_t, 256>, session::PositionSize> balance{};
    for (const TJournalEntry& entry : entries) {
        for (const TDealtByte& byte : entry.Bytes) {
            if (byte.Offset >= TUnitRecord::XOffset &&
                byte.Offset < TUnitRecord::XOffset + session::PositionSize) {
                // A value taken away counts up and one given counts down, so 3 to 7 in one entry
                // and 7 to 3 in another cancel to zero.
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

bool IsDealOf(const TJournalEntry& entry, std::span<const std::uint8_t> before) {
    return session::IsFaceDownOf(entry.Bytes, before);
}

// Offsets are not checked against the record's size here, so the caller must pass a record that
// reaches them all.
bool HoldsDealtBytes(const TJournalEntry& entry, std::span<std::uint8_t> record) {
    for (const TDealtByte& byte : entry.Bytes) {
        if (record[byte.Offset] != byte.After) {
            return false;
        }
        record[byte.Offset] = byte.Before;
    }
    return Crc32c(record) == entry.BeforeChecksum;
}

} // namespace journal
