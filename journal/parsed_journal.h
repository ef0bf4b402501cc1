// What the journal's reader tells of a record: whether it is ours, whole and committed, and
// what can still be read of one that is not. Below the salvage, which makes the damaged ones.
#pragma once

#include "journal/journal_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace journal {

// A unit name read in a journal whose entry failed a check, or was cut short: the unit may have
// been written, but what it was given cannot be known.
struct TUncheckedName {
    std::string Name;
    bool BeforeKnown = false; // the entry's checksum of the record before the deal was read
    std::uint32_t BeforeChecksum = 0;
};

enum class TJournalState {
    Torn,        // shorter than its sound header says, or no header yet: cut short while it
                 // was written, unless a unit it names shows otherwise
    Damaged,     // ours, but failing a check: what the run did cannot be known
    Foreign,     // a whole header of another version: not ours to read
    Uncommitted, // whole: a run was dealing, or had dealt but not yet committed
    Committed,   // every unit was dealt; undo histories may be left to delete
};

struct TParsedJournal {
    TJournalState State = TJournalState::Torn;
    // Uncommitted and Committed: every entry. Torn and Damaged: the entries that could still be
    // read whole with their own checksums holding, to tell which units may be mixed.
    std::vector<TJournalEntry> Entries;
    // Torn and Damaged: the other unit names that can still be read.
    std::vector<TUncheckedName> Unchecked;
    // How many entries the journal has: its header's count where that can be trusted; else,
    // for a damaged one, those its body's own layout shows, never fewer than the entries
    // found whole nor more than the body could hold.
    std::size_t EntryCount = 0;
    // Committed: the run said it was done, and kept its record only for the undo histories it
    // could not delete.
    bool RunEnded = false;
};

} // namespace journal
