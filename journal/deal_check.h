// Whether what a journal holds could be what a run of ours wrote: for each entry, a deal of one
// unit a unit list holds, as session/deal.h has a deal; for the entries together, the tray's
// positions given out among its units.
#pragma once

#include "journal/journal_format.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace journal {

// A name a run could have written: no longer than a journal's names, a name of the folder itself
// (no folder part, not "." or ".."), and a unit file's name as the unit list takes it
// (session::IsUnitFileName).
bool IsUnitFileName(std::string_view name);

// Whether an entry could be a run's: a unit's name, and no more bytes than a deal changes, in
// ascending order, each where a deal writes and shaped as a deal leaves it.
bool IsSoundEntry(const TJournalEntry& entry);

// The deal gives the tray's positions out among its units, so at each byte of the position the
// values the entries change from are the values they change to, in some order.
bool PositionsArePermuted(std::span<const TJournalEntry> entries);

// Whether the entry's hint and view-flag bytes are what a deal makes of `before`, the whole
// record before the deal: the flags cleared, the hint cut, nothing else of either changed.
bool IsDealOf(const TJournalEntry& entry, std::span<const std::uint8_t> before);

// Whether `record` (one record, as its file holds it now) holds exactly the bytes the entry's
// deal gave it: each dealt byte its value after, and with those given back their values from
// before, the checksum the entry has of the record before the deal. No checksum of the dealt
// record is needed for it. `record` is left with the bytes from before at the dealt offsets.
bool HoldsDealtBytes(const TJournalEntry& entry, std::span<std::uint8_t> record);

} // namespace journal
