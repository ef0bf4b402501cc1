// The session journal at work: the lock a run holds on its session, the journal it writes
// before the first unit file and commits after the last, and the recovery of a journal that a
// run which died, or could not put the session back, has left behind.
#pragma once

#include "mixing/journal_format.h"
#include "platform/files.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace mixing {

// Gives each unit a journal names its bytes from before the deal back, when its file holds
// those, the ones the deal gave it, or a mix of the two (a write cut short); then makes them
// durable. A unit that someone changed since in any other way (or removed) is left as it is,
// and its name returned. Raises the error of a unit file that cannot be put back.
std::vector<std::string> RollBackUnits(std::span<const TJournalEntry> entries);

// A session of the working directory held by a run: its journal file, locked.
class TSessionJournal {
public:
    // Takes the session for a run, first recovering whatever a journal left there and telling
    // `notify` what was done. Raises EInOutError naming `folder` when another run holds the
    // session, when the journal cannot be made there, or when a recovery cannot finish.
    static TSessionJournal TakeForRun(const std::string& folder,
                                      const std::function<void(const std::string&)>& notify);

    // Writes the deal's entries and makes them durable, file and folder. Raises EInOutError.
    void Write(std::span<const TJournalEntry> entries);
    // Marks the journal committed, durably. Raises EInOutError.
    void Commit();
    // Ends the journal: the name goes and the lock with it. Where the name cannot go, the
    // journal is emptied instead. False when neither could be done.
    bool Remove();

    const std::string& Folder() const { return folder_; }

private:
    TSessionJournal(platform::TLockedFile file, std::string folder);
    platform::TLockedFile file_;
    std::string folder_;
    std::uint64_t size_ = 0;
};

// For a folder being opened (the working directory): recovers a journal left there. Returns the
// notice to show, or empty when there is nothing to tell, also when another run holds the
// session. Raises EInOutError when a recovery cannot finish: the journal stays for next time.
std::string RecoverSession(const std::string& folder);

// The sentence for a session whose put-back could not finish.
std::string NotPutBackYet(const std::string& folder);

} // namespace mixing
