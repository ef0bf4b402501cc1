// What a recovery of a session's journal, the put-back of a deal that failed, or the end of a
// run found and did: decided once by whoever did it, then told in one voice by the functions
// below (notice.cpp), which hold every sentence the journal and the run give the player and
// decide nothing themselves. The names a report holds are the files' own; the words show each
// as platform::ShownName writes it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace journal {

// What the player is told, and whether the box warns.
struct TNotice {
    std::string Text;
    bool Warning = false;
};

// Shows a notice and returns once the player has dismissed it.
using TTell = std::function<void(const TNotice&)>;

// Shows a text in a box and returns once it is dismissed.
using TShow = std::function<void(const std::string&)>;

// The one choice of box: `warn` for a notice that warns, where there is one; `notify` otherwise.
void Show(const TNotice& notice, const TShow& notify, const TShow& warn);

enum class TFound {
    Nothing,     // no journal, an empty one, or one cut short before any unit was written
    OddEntry,    // a folder, a link or a FIFO where the journal goes
    Foreign,     // a journal of another version
    Damaged,     // a journal of ours that fails a check: what its run did cannot be known
    Uncommitted, // a run that did not commit: undone
    Committed,   // a run that committed: finished
    DealFailed,  // the put-back of this run's own deal, which failed
};

// Where the journal's record ends up once the notice was given.
enum class TRecordFate {
    Removed,   // its work is done
    SetAside,  // kept under another name, `RecordName`
    AtItsName, // kept where it is: a later opening goes on with it
};

// The step that failed, when one did.
enum class TFailure {
    None,
    ReadRecord, // the journal could not be read
    Units,      // a unit could not be put back, or the units could not be made durable
    Folder,     // the folder's entries could not be made durable
    SaveRecord, // the record could not be made durable before its units were put back
};

// The put-back's commit mark: whether a later opening may find the run finished.
enum class TMark {
    Gone,    // never whole, or taken away durably: the units were put back
    Stands,  // whole and durable: the units stay dealt, a later opening finishes the run
    Unknown, // on the disk or not: the units stay dealt, a later opening goes by what it finds
};

struct TRecoveryReport {
    std::string Session; // the session's own name
    TFound Found = TFound::Nothing;
    std::size_t Units = 0; // the units its journal names
    // Committed: false when none of its units holds what the run gave it any more.
    bool Finished = false;
    // Committed: its run said it was done, and kept the record only for undo histories it could
    // not delete or for units it could not read again.
    bool RunEnded = false;
    // Its notice warns: the player is asked to look at something.
    bool Warns = false;
    // Units changed, moved or removed since, which were left as they are.
    std::vector<std::string> Left;
    // Undone: units whose undo history the journal says they had, and which is gone.
    std::vector<std::string> UndoGone;
    // Finished: undo histories that could not be deleted, which are left as they are, and the
    // system's words for the first of them.
    std::vector<std::string> UndoLeft;
    std::string UndoLeftWhy;
    // Damaged: units that may still hold what the run gave them, and how many more there are
    // whose names cannot be read.
    std::vector<std::string> MaybeMixed;
    std::size_t UnnamedMaybeMixed = 0;
    // Damaged: the list of every name in MaybeMixed, where there are more than a notice names;
    // empty when it could not be written, and then the notice names them all.
    std::string MaybeMixedList;
    // The record names no unit that can still be read.
    bool NamesNone = false;
    TRecordFate Record = TRecordFate::Removed;
    std::string RecordName; // SetAside: the name it was given
    TFailure Failed = TFailure::None;
    std::string Why; // the system's words for the failure (platform::Exception::Why())
    // Units: the words of the call that was refused (platform::Exception::Message()).
    std::string Refused;
    TMark Mark = TMark::Gone;
};

// What the end of a committed run left undone: told after "Done shuffling Session X.".
struct TRunEnd {
    std::string Session; // the session's own name
    // Changed since the deal: their undo histories were left alone.
    std::vector<std::string> Changed;
    // Could not be read again to tell whether they hold their deal: undo histories left.
    std::vector<std::string> Unread;
    std::string UnreadWhy;
    // Undo files that could not be deleted.
    std::vector<std::string> UndoLeft;
    std::string UndoLeftWhy;
    // The folder's deletions could not be made durable: the system's words.
    std::string FolderWhy;
    // The record of the run stays at its name for the next opening to finish: something above
    // was left undone.
    bool RecordKept = false;
    // The name the record of the run was left at when it could not be removed, and why.
    std::string RecordLeft;
    std::string RecordLeftWhy;
    // Its notice warns.
    bool Warns = false;
};

// "Done shuffling Session X.", and what was left undone.
TNotice DoneNotice(const TRunEnd& end);

// The notice for a report of a recovery that did its work: empty Text when there is nothing to
// tell. For a failure, the error's words (without the full stop the error box adds).
TNotice NoticeOf(const TRecoveryReport& report);
// What a failed deal's put-back adds to the error that stopped it; empty when every unit is
// back and the journal gone.
std::string PutBackWords(const TRecoveryReport& report);

// A failed deal's error with what its put-back adds, for a put-back that adds something.
std::string WithPutBack(const std::string& error, const TRecoveryReport& report);

// What the player can do when the session could not be dealt with yet, for the system's words
// `why` of what stopped it: the files' permissions, or a program that holds them or a disk that
// failed or is full.
std::string TryAgain(const std::string& why);

// The words of the steps that stop an opening or a run, raised as errors: `why` is the
// system's words, and `session` the session's own name.

// The question a run asks first.
std::string MixQuestion(const std::string& sessionDir);
// The recovered record could not be renamed, or removed, once its notice was given.
std::string CannotSetAside(const TRecoveryReport& report, const std::string& why);
std::string CannotRemove(const TRecoveryReport& report, const std::string& why);
// What comes before the system's words ("WHAT: WHY").
std::string CannotRemoveCutShort(const std::string& session);
std::string CannotLookForRecord(const std::string& session);
std::string CannotOpenRecord(const std::string& session);
std::string CannotWriteRecord(const std::string& session);
std::string CannotSaveRecord(const std::string& session);
std::string CannotSaveFolder(const std::string& session);
std::string CannotSaveUnitFiles();
std::string CannotSaveUnitFilesOf(const std::string& session);
// Something other than a plain file where the journal goes, which could not be moved away.
std::string CannotSetAsideOddEntry(const std::string& session, const std::string& why);
// A run's journal could not be made in `folder`.
std::string CannotMakeRecord(const std::string& session, const std::string& folder,
                             const std::string& why);
// Why, when a name set aside comes back each time.
std::string KeepsComingBack();
std::string AnotherRun(const std::string& folder);
std::string TwoNamesOfOneFile(const std::string& first, const std::string& second);
// A tray unit whose file has a name besides its own, which a deal would write through.
std::string OneFileUnderMoreNames(const std::string& name);
std::string ChangedDuringTheRun(const std::string& name);

// How many names a notice gives of a list before it counts the rest.
inline constexpr std::size_t NamesShown = 10;

// Unit names for a sentence: "a.vct", "a.vct and b.vct", "a.vct, b.vct, ... and 3 more"; at
// most `shown` of them, `more` names that are not given counted in.
std::string NameList(const std::vector<std::string>& names, std::size_t more = 0,
                     std::size_t shown = NamesShown);

} // namespace journal
