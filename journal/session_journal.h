// The session journal at work: the lock a run holds on its session, the journal it writes
// before the first unit file and commits after the last, and the recovery of a journal that a
// run which died, or could not put the session back, has left behind.
#pragma once

#include "journal/journal_format.h"
#include "platform/files/files.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace journal {

// Gives each unit a journal names its bytes from before the deal back, when its file holds
// those, the ones the deal gave it, or a mix of the two (a write cut short); then makes them
// durable. A unit that was changed since in any other way (another length, removed, a link, a
// folder, other bytes) is left as it is, and its name returned. Raises the error of a unit file
// that cannot be put back (held by another program, read-only) or of a failed sync.
std::vector<std::string> RollBackUnits(std::span<const TJournalEntry> entries);

// A session of the working directory held by a run: its journal file, locked.
class TSessionJournal {
public:
    // Takes the session for a run, first recovering whatever a journal left there and telling
    // `notify` what was done. Raises EInOutError naming the session when another run holds it,
    // when the journal cannot be made there, or when a recovery cannot finish.
    static TSessionJournal TakeForRun(const std::string& folder,
                                      const std::function<void(const std::string&)>& notify);

    // Writes the deal's entries and makes them durable, file and folder. Raises EInOutError.
    void Write(std::span<const TJournalEntry> entries);
    // Marks the journal committed, durably. Raises EInOutError.
    void Commit();
    // Takes a commit mark that may have been written away again, durably, before the units
    // are put back. Empty when there is none now; otherwise the system's words for why not.
    std::string DropCommitMark();
    // Ends the journal: the name goes and the lock with it. Where the name cannot go, the
    // journal is emptied instead. Empty when one of the two was done; otherwise the system's
    // words for why not.
    std::string Remove();

    const std::string& Folder() const { return folder_; }
    // The session's own name, as the notices give it.
    std::string SessionName() const;

private:
    TSessionJournal(platform::TLockedFile file, std::string folder);
    platform::TLockedFile file_;
    std::string folder_;
    std::uint64_t size_ = 0;
    bool markWritten_ = false; // a commit mark may be in the file
};

// For a folder being opened (the working directory): recovers a journal left there. Returns the
// notice to show, or empty when there is nothing to tell, also when another run holds the
// session. Raises EInOutError when a recovery cannot finish: the journal stays for next time.
std::string RecoverSession(const std::string& folder);

// Unit names for a sentence: "a.vct", "a.vct and b.vct", "a.vct, b.vct, ... and 3 more".
std::string NameList(const std::vector<std::string>& names);

// What the player can do when the session could not be dealt with yet.
std::string TryAgain();

} // namespace journal
