// Recovery: what a run that died, or could not put its session back, left in a session folder
// is undone or finished, the player told, and only then the journal let go.
#pragma once

#include "journal/journal_format.h"
#include "journal/report.h"
#include "platform/files/files.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace journal {

using TPulse = std::function<void()>;
// Told how many more pulses come from here to the end of what is being done, so that the window
// can show how far it is; told again where that becomes clearer. The pulses that follow never
// exceed the count. May be empty.
using TPulsesAhead = std::function<void(std::size_t)>;

// For a folder being opened (the working directory): recovers a journal left there, tells
// `tell` what was done, and then lets the journal go as the notice said. Nothing is told when
// there is nothing to tell, also when another run holds the session. Calls `keepResponsive` at
// each unit looked at or recovered. Raises EInOutError when a recovery cannot finish, also when
// a unit, a listing or a name could not be looked at or read: the journal stays for next time,
// and the words say what is left and why. `pulsesAhead` hears how many pulses are to come.
void RecoverSession(const std::string& folder, const TTell& tell, const TPulse& keepResponsive = {},
                    const TPulsesAhead& pulsesAhead = {});

// What RecoverHeld left of the journal's file.
enum class TRecovered {
    // Emptied (or empty already) at the journal's name, and held as the lock of the run that
    // asked for it (`keepAsLock`).
    HeldAsLock,
    // Not held as a lock: the journal's name taken away, or the record set aside under another
    // (an empty record that could not be removed is dropped again at the next opening). A run
    // makes its lock anew.
    LetGo,
};

// Recovers the journal held in `file`, as RecoverSession does. `keepAsLock`: a run holds it,
// and keeps it, emptied, as its lock where it can: the result says whether it did.
TRecovered RecoverHeld(platform::TLockedFile& file, const std::string& folder, bool keepAsLock,
                       const TTell& tell, const TPulse& keepResponsive,
                       const TPulsesAhead& pulsesAhead = {});

// Something other than a plain file where the journal goes (a folder, a link, a FIFO) is moved
// away without being read, so that it never blocks the session, and told: the entry looked at,
// never what has its name later. One that another opening set aside meanwhile is left to it,
// and nothing is told. Raises EInOutError saying what to do when it cannot be moved.
// What its last look found, so that an opening needs no look of its own: None, no entry there;
// PlainFile, a file there; Odd, an entry set aside (or one that kept coming back), after which
// anything may be at the name.
platform::TOddEntry::TLook SetAsideOddEntry(const std::string& folder, const TTell& tell);

// Removes the empty file a run's end leaves at EndedJournal when it is killed between the
// journal's rename and its removal, where the file system keeps removed open files (see
// TSessionJournal::End); anything else of that name is left alone. Only tried: what is left is
// an empty file, which no run reads. Whether one was removed.
bool DropEndedJournal();

// Gives each unit a journal names its bytes from before the deal back, when its file holds
// those, the ones the deal gave it, or a mix of the two (a write cut short); then makes them
// durable. Pulses `RollBackPulses` times: once before each unit, and for the sync that makes
// them durable, as long as a unit's write, once for each unit too. A unit that was changed since in
// any other way (another length, removed, a link, a folder, other bytes) is left as it is, and its
// name returned: only on what was read of it. So is one that would be written while its file has
// another name besides (a hard link). Raises the error of a unit file that cannot be looked at,
// read or put back (held by another program, read-only, a failing disk) or of a failed sync.
std::vector<std::string> RollBackUnits(std::span<const TJournalEntry> entries,
                                       const TPulse& keepResponsive = {});
inline std::size_t RollBackPulses(std::size_t entries) {
    return 2 * entries;
}

// Pulses `count` times. A sync of the units just written counts as many pulses as the units it
// makes durable, since it can take as long as their writes did.
void Pulses(const TPulse& keepResponsive, std::size_t count);

} // namespace journal
