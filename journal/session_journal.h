// The session journal at work: the lock a run holds on its session, the journal it writes
// before the first unit file and commits after the last, and the put-back of a deal that failed.
#pragma once

#include "journal/journal_format.h"
#include "journal/recovery.h"
#include "journal/report.h"
#include "platform/files/files.h"

#include <span>
#include <string>

namespace journal {

// Where a run's record was left when its name could not be taken away: Name empty when it went.
struct TRecordLeft {
    std::string Name;
    std::string Why; // the system's words
};

// A session of the working directory held by a run: its journal file, locked.
class TSessionJournal {
public:
    // Takes the session for a run, first recovering whatever a journal left there and telling
    // `tell` what was done. Raises EInOutError naming the session when another run holds it,
    // when a recovery cannot finish, or when the journal cannot be made and something of its
    // name is there (or may be). Where the journal cannot be made and nothing of its name is
    // there (a folder that cannot be written), no run holds the session: it is returned not
    // held, for a run that may read it and must call MustHold before it would write.
    static TSessionJournal TakeForRun(const std::string& folder, const TTell& tell,
                                      const TPulse& keepResponsive = {},
                                      const TPulsesAhead& pulsesAhead = {});

    // Raises the refusal of a session the run does not hold, in the words of why its journal
    // could not be made; nothing when it holds it.
    void MustHold() const;

    // Writes the deal's entries and makes them durable, file and folder. Raises EInOutError,
    // also as MustHold does.
    void Write(std::span<const TJournalEntry> entries);
    // Marks the journal committed, durably. Raises EInOutError.
    void Commit();
    // After a deal that failed: gives the units in `written` their bytes from before, unless
    // the commit mark may stand, and ends the journal. The report says what was done and left.
    // Pulses RollBackPulses(written.size()) + 1 times where it puts the units back.
    TRecoveryReport PutBack(std::span<const TJournalEntry> written,
                            const TPulse& keepResponsive = {});
    // Ends the journal of a run whose units are as the journal's end has them (not yet written,
    // or dealt and committed): the name goes and the lock with it. Where the name cannot go,
    // the journal is emptied instead; where neither can be done, the next opening finds the
    // run as it is and says so, so nothing here is an error; what is left is told, for the run's
    // notice to name. Of a session not held, nothing.
    TRecordLeft End();
    // Lets the journal go and leaves it at its name, committed and marked as a run that ended,
    // for the next opening to finish: for a run whose undo histories could not all be deleted.
    void Keep();

    // The session's own name, as the notices give it.
    std::string SessionName() const;

private:
    // How far the commit mark got.
    enum class TMarkWritten {
        None,    // not begun
        Partial, // its write failed: never whole on the disk
        Whole,   // written, but its sync failed: it may be on the disk
        Durable,
    };
    TSessionJournal(platform::TLockedFile file, std::string folder, std::string refusal = {});
    // Takes a mark that may be on the disk away again, durably; the mark as it is left.
    TMark DropCommitMark(std::string& why);
    // End, telling whether the record is gone or empty; `left` says where a name stays.
    bool TryEnd(TRecordLeft& left);
    // End where the file system keeps a removed open file under a hidden name: the journal is
    // closed before its name is removed. False, with nothing changed, where it cannot be emptied.
    bool EndClosedFirst(TRecordLeft& left);

    platform::TLockedFile file_;
    std::string folder_;
    std::uint64_t size_ = 0;
    TMarkWritten mark_ = TMarkWritten::None;
    std::string refusal_; // of a session not held: why its journal could not be made
};

} // namespace journal
