// Every sentence the player reads about a session's journal and a run, made here from what a
// report says: nothing is decided here that the report does not say.
#include "journal/journal_format.h"
#include "journal/report.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/shown_name.h"

namespace journal {

namespace {

using platform::ShownName;

// "1 unit", "3 units".
std::string Units(std::size_t count) {
    // Only a count of 1 takes the singular, so 0 would read "0 units".
    return std::to_string(count) + (count == 1 ? " unit" : " units");
}

// A run that said it was done is not told as an interrupted one.
std::string Mix(const TRecoveryReport& report) {
    // Gives the subject of a sentence without a verb, so that a caller can go on with " was
    // undone", " had finished" or " could not be finished yet".
    return (report.RunEnded ? "The last mix of session " : "An interrupted mix of session ") +
           ShownName(report.Session);
}

// " These 2 units may still be mixed: a.vct and b.vct."
std::string MaybeMixedSentence(const TRecoveryReport& report) {
    // The units with a readable name and those only counted are added up, since the wording for
    // one or for many follows the sum: 2 names and 3 unnamed make "These 5 units", while 0 names
    // and 1 unnamed take the singular.
    const std::size_t named = report.MaybeMixed.size();
    const std::size_t all = named + report.UnnamedMaybeMixed;
    // With nothing to warn of, the two answers must stay apart: a record without a readable name
    // shows nothing about the units, while one with names had them looked at and none was found
    // that clearly holds its deal.
    if (all == 0) {
        return report.NamesNone
                   ? " No unit name can be read in it."
                   : " None of the units it still names clearly holds what that run gave it.";
    }
    std::string sentence;
    if (named == 0) {
        if (all == 1) {
            sentence = " One unit whose name cannot be read in it may still be mixed.";
        } else {
            sentence = " ";
            sentence += Units(all);
            sentence += " whose names cannot be read in it may still be mixed.";
        }
    } else if (all == 1) {
        // A sum of 1 with at least one name means exactly one name and no unnamed unit, so the
        // first element is there and stands for the whole.
        sentence = " This unit may still be mixed: " + ShownName(report.MaybeMixed[0]) + ".";
    } else {
        std::string names;
        // With a list file beside the record, NameList may cut the names at its usual limit, as
        // the file holds the rest. The file holds readable names only, so the units without one
        // are counted in words of their own after it.
        if (!report.MaybeMixedList.empty()) {
            names =
                NameList(report.MaybeMixed) + ", all listed in " + ShownName(report.MaybeMixedList);
            if (report.UnnamedMaybeMixed > 0) {
                names += ", and " + std::to_string(report.UnnamedMaybeMixed) +
                         " whose names cannot be read";
            }
        } else {
            // Without a list file this sentence is the only place the names appear, so the limit
            // is raised to their full number and none is cut. Names a.vct and b.vct with 3 unnamed
            // units give "a.vct, b.vct and 3 more whose names cannot be read".
            names =
                NameList(report.MaybeMixed, report.UnnamedMaybeMixed, report.MaybeMixed.size()) +
                (report.UnnamedMaybeMixed == 0 ? "" : " whose names cannot be read");
        }
        sentence = " These " + Units(all) + " may still be mixed: " + names + ".";
    }
    // The advice follows the sum too, not the number of names: one name and one unnamed unit still
    // make "Check them".
    return sentence + (all == 1 ? " Check it" : " Check them") +
           " when the session is loaded into Tavrel; a copy of the session made before that run " +
           "puts " + (all == 1 ? "it back as it was." : "them back as they were.");
}

// What was left of an undone run, with the words for one and for many.
std::string UndoneLeft(const TRecoveryReport& report) {
    // The result continues the words " was undone" in NoticeOf, so it brings its own colon or
    // comma and closes the sentence with a full stop.
    const std::vector<std::string>& left = report.Left;
    if (left.empty()) {
        return ": every unit is back where it was.";
    }
    return left.size() == 1 ? ", but for one unit that was changed, moved or removed since, which "
                              "was left as it is: " +
                                  ShownName(left[0]) + "."
                            : ", but for " + Units(left.size()) +
                                  " that were changed, moved or removed since, which were left "
                                  "as they are: " +
                                  NameList(left) + ".";
}

std::string UndoGoneSentence(const TRecoveryReport& report) {
    // Undo puts a unit here only when it was put back, its entry says it had an undo history, and
    // the listing found none. A unit left as changed is told by UndoneLeft alone.
    const std::vector<std::string>& gone = report.UndoGone;
    if (gone.empty()) {
        return "";
    }
    return gone.size() == 1 ? " The undo history of " + ShownName(gone[0]) + " was gone already."
                            : " The undo histories of these " + Units(gone.size()) +
                                  " were gone already: " + NameList(gone) + ".";
}

// The run of a record that says it ended: it said "Done", and kept the record only for what it
// could not finish then.
std::string EndedText(const TRecoveryReport& report) {
    const std::vector<std::string>& left = report.Left;
    // "Had finished" tells of the earlier run, not of this recovery, which only came back for the
    // undo histories that run had left.
    const std::string head = Mix(report) + " had finished";
    if (left.empty()) {
        // Deletion is claimed only when no undo history stayed behind. Otherwise the sentence just
        // ends, and UndoLeftSentence, which NoticeOf appends, names those that stayed and why.
        return head + (report.UndoLeft.empty()
                           ? ": the undo histories it had left were deleted now."
                           : ".");
    }
    return head + "; " +
           (left.size() == 1 ? "one unit no longer holds what the mix gave it and was left as it "
                               "is: " +
                                   ShownName(left[0])
                             : Units(left.size()) +
                                   " no longer hold what the mix gave them and were left as "
                                   "they are: " +
                                   NameList(left)) +
           ".";
}

std::string FinishedText(const TRecoveryReport& report) {
    // Asked first, because a run that said it was done must not be told as finished only now,
    // whatever units are left.
    if (report.RunEnded) {
        return EndedText(report);
    }
    const std::vector<std::string>& left = report.Left;
    if (left.empty()) {
        // As in EndedText, the undo histories are called deleted only when none is left over; the
        // exception comes from UndoLeftSentence.
        return Mix(report) + (report.UndoLeft.empty()
                                  ? " was finished: the undo histories of its mixed units were "
                                    "deleted."
                                  : " was finished.");
    }
    // Finish clears this flag only when every entry's unit was left: 3 entries with 3 left is not
    // finished, 3 with 2 left is. One unit left here therefore means the run had just one, which
    // is why the words can say "its unit".
    if (!report.Finished) {
        return Mix(report) + " was not finished: " +
               (left.size() == 1 ? "its unit no longer holds what the mix gave it, so it was "
                                   "left as it is: " +
                                       ShownName(left[0])
                                 : "none of its units holds what the mix gave it any more, so "
                                   "they were left as they are: " +
                                       NameList(left)) +
               ".";
    }
    // Here some units were left and at least one still held its deal, so the run counts as
    // finished with exceptions, and the number and names are those of the exceptions only.
    return Mix(report) + " was finished, but for " +
           (left.size() == 1 ? "one unit that no longer holds what the mix gave it, which was "
                               "left as it is: " +
                                   ShownName(left[0])
                             : Units(left.size()) +
                                   " that no longer hold what the mix gave them, which were "
                                   "left as they are: " +
                                   NameList(left)) +
           ".";
}

// Undo histories that could not be deleted are left, and named: nothing else of the run hangs
// on them, so the record does not stay for them.
std::string UndoLeftSentence(const TRecoveryReport& report) {
    // Independent of the units left: a unit may hold its deal and so count as finished while its
    // undo history could not be deleted.
    const std::vector<std::string>& undoLeft = report.UndoLeft;
    if (undoLeft.empty()) {
        return "";
    }
    // One reason is given for all the names, since the report carries a single text for them
    // however many there are.
    std::string sentence =
        undoLeft.size() == 1
            ? " The undo history " + ShownName(undoLeft[0]) + " could not be deleted (" +
                  report.UndoLeftWhy + ") and was left as it is."
            : " These undo histories could not be deleted (" + report.UndoLeftWhy +
                  ") and were left as they are: " + NameList(undoLeft) + ".";
    // Said only when the record really goes. If units were left too, KeepLeft has the record set
    // aside and RecordSentence names it; if it stays at its own name, neither sentence is added,
    // so the notice claims nothing untrue.
    if (report.Record == TRecordFate::Removed) {
        sentence +=
            " The record of the run (" + Journal + ") was removed; TrayMixer does not try again.";
    }
    return sentence;
}

std::string RecordSentence(const TRecoveryReport& report) {
    // The other fates add nothing here, so the result can be appended to a notice unconditionally.
    return report.Record == TRecordFate::SetAside
               ? " The record of the run was kept as " + ShownName(report.RecordName) + "."
               : "";
}

// The words of the step that failed, with the system's.
std::string FailedStep(const TRecoveryReport& report) {
    // FailureText asks only for the units, the folder and the record's sync, so the default stands
    // for the units: there the message of the refused call and the system's reason are both in the
    // report, as RecoverHeld caught them.
    switch (report.Failed) {
    case TFailure::Folder:
        return CannotSaveFolder(report.Session) + ": " + report.Why;
    case TFailure::SaveRecord:
        return "Cannot save the record of the run (" + Journal + ") safely to disk: " + report.Why;
    default:
        return platform::Told(report.Refused, report.Why);
    }
}

std::string FailureText(const TRecoveryReport& report) {
    const std::string record =
        "the record of the last run of session " + ShownName(report.Session) + " (" + Journal + ")";
    // No failure falls out of the switch to an empty text. A record that could not be read returns
    // early because nothing is known of its run, not even whether it would be undone or finished.
    switch (report.Failed) {
    case TFailure::None:
        break;
    case TFailure::ReadRecord:
        return "Cannot read " + record + ": " + report.Why;
    case TFailure::Units:
    case TFailure::Folder:
    case TFailure::SaveRecord:
        // RecoverHeld sets what was found before it looks at the units, so it is known even when
        // that look fails. A damaged or foreign record is not followed, so the words may speak
        // neither of undoing nor of finishing.
        if (report.Found == TFound::Damaged || report.Found == TFound::Foreign) {
            return "The record of the last run of session " + ShownName(report.Session) + " (" +
                   Journal + ") could not be checked yet: " + FailedStep(report) +
                   ". Nothing was changed; the record was kept where it is." + TryAgain(report.Why);
        }
        // The verb follows what recovery had settled on when it stopped: a folder sync that fails
        // in Finish reads "could not be finished yet", a record sync that fails in Undo "could not
        // be undone yet".
        return Mix(report) + " could not be " +
               (report.Found == TFound::Committed ? "finished" : "undone") +
               " yet: " + FailedStep(report) + ". Nothing is lost: its record was kept." +
               TryAgain(report.Why);
    }
    return "";
}

} // namespace

TNotice NoticeOf(const TRecoveryReport& report) {
    // Must come before the kinds of record: a recovery that failed has its kind set as well, and
    // would otherwise be told as if it had been carried out.
    if (report.Failed != TFailure::None) {
        return {FailureText(report), report.Warns};
    }
    // The first two kinds give an empty text, which TellAndLetGo takes as nothing to tell.
    switch (report.Found) {
    case TFound::Nothing:
    case TFound::DealFailed:
        return {};
    case TFound::OddEntry:
        return {"Session " + ShownName(report.Session) +
                    " held a folder, a link or another special file named " + Journal +
                    ", where TrayMixer keeps the record of a run. Nothing was changed; it was "
                    "set aside as " +
                    ShownName(report.RecordName) + ".",
                report.Warns};
    case TFound::Foreign:
        return {"Session " + ShownName(report.Session) + " held a record of a run (" + Journal +
                    ") that this version of TrayMixer did not write. Nothing was changed; it " +
                    "was set aside as " + ShownName(report.RecordName) + ".",
                report.Warns};
    case TFound::Damaged:
        // The name must be settled before this is called: SetAsideUnfollowed chooses it, and the
        // list of units with it, ahead of the notice. Where that list was dropped again,
        // MaybeMixedSentence names every unit instead.
        return {"The record of the last run of session " + ShownName(report.Session) + " (" +
                    Journal +
                    ") is damaged, so what that run did could not be checked. Nothing was " +
                    "changed; the record was set aside as " + ShownName(report.RecordName) + "." +
                    MaybeMixedSentence(report),
                report.Warns};
    case TFound::Uncommitted:
        // Each part brings its own leading space or punctuation and may be empty, so they join
        // without a test. The undo histories come before the record, so that the last words say
        // where the record is.
        return {Mix(report) + " was undone" + UndoneLeft(report) + UndoGoneSentence(report) +
                    RecordSentence(report),
                report.Warns};
    case TFound::Committed:
        // UndoLeftSentence may say that the record was removed and RecordSentence that it was
        // kept; they test different fates of the record, so the two never contradict each other in
        // one notice.
        return {FinishedText(report) + UndoLeftSentence(report) + RecordSentence(report),
                report.Warns};
    }
    return {};
}

// The words for a run that failed and was to be put back. The commit mark is judged first, because
// a put-back touches no unit while the mark may stand; only with the mark gone do the failed step,
// the units left and the record matter. The result has no closing full stop, and is empty when all
// went back and the record needs no word.
std::string PutBackWords(const TRecoveryReport& report) {
    const std::string session = ShownName(report.Session);
    switch (report.Mark) {
    case TMark::Stands:
        // The mark is known to be on the disk, so the next opening will finish the run, and the
        // words can promise that the undo histories go.
        return "Session " + session + " was left mixed, since its record of the run says the " +
               "run was finished and could not be changed (" + report.Why + "); the undo " +
               "histories go when the folder is next opened or MIX 'EM UP is pressed";
    case TMark::Unknown:
        // Here it is open which state the disk holds, so the words promise neither outcome and
        // leave it to the record.
        return "Session " + session + " was left mixed, since its record of the run could not " +
               "be changed safely (" + report.Why + "); when the folder is next opened or MIX " +
               "'EM UP is pressed, the run is finished or undone as the record on the disk says";
    case TMark::Gone:
        break;
    }
    // Part of the units may be back already, so nothing is said about single units; the record
    // still holds what is needed to go on.
    if (report.Failed == TFailure::Units) {
        return "Session " + session + " could not be put back yet (" +
               platform::Told(report.Refused, report.Why) +
               "). Nothing is lost: its record of the run was kept." + TryAgain(report.Why);
    }
    // Shared by both endings below. "Every other unit" is used once one was left, so the sentence
    // stays true for the rest.
    const std::vector<std::string>& left = report.Left;
    const std::string back =
        left.empty()
            ? "Every unit of session " + session + " was put back as it was"
            : "Every other unit of session " + session + " was put back as it was; " +
                  (left.size() == 1
                       ? "this unit was changed by another program meanwhile and was left as "
                         "it is: " +
                             ShownName(left[0])
                       : "these " + Units(left.size()) +
                             " were changed by another program meanwhile and were left as they "
                             "are: " +
                             NameList(left));
    // The units are done with, but a record still at its name would be acted on again at the next
    // opening, so the player is told even when no unit was left.
    if (report.Record == TRecordFate::AtItsName) {
        return back + ". Its record of the run (" + Journal + ") could not be removed (" +
               report.Why + "); it goes when the folder is next opened or MIX 'EM UP is pressed";
    }
    return left.empty() ? "" : back;
}

// Starts with the good news and adds a sentence for each thing that did not go smoothly. Every
// addition begins with a space and ends with a full stop, so any of them may be absent.
TNotice DoneNotice(const TRunEnd& end) {
    std::string text = "Done shuffling Session " + ShownName(end.Session) + ".";
    const std::vector<std::string>& changed = end.Changed;
    if (changed.size() == 1) {
        text += " One unit was changed or is held by another program since it was mixed, and its "
                "undo history was left alone: " +
                ShownName(changed[0]) + ".";
    } else if (!changed.empty()) {
        text += " These " + std::to_string(changed.size()) +
                " units were changed or are held by another program since they were mixed, and "
                "their undo histories were left alone: " +
                NameList(changed) + ".";
    }
    const std::vector<std::string>& unread = end.Unread;
    // Kept apart from the changed units: a read that failed does not show that another program
    // altered the unit, so the words blame nobody and give the reason.
    if (unread.size() == 1) {
        text += " One unit could not be read again to see whether it still holds what the mix "
                "gave it (" +
                end.UnreadWhy + "), so its undo history was left: " + ShownName(unread[0]) + ".";
    } else if (!unread.empty()) {
        text += " These " + Units(unread.size()) +
                " could not be read again to see whether they still hold what the mix gave them (" +
                end.UnreadWhy + "), so their undo histories were left: " + NameList(unread) + ".";
    }
    const std::vector<std::string>& undoLeft = end.UndoLeft;
    if (undoLeft.size() == 1) {
        text += " The undo history " + ShownName(undoLeft[0]) + " could not be deleted (" +
                end.UndoLeftWhy + ").";
    } else if (!undoLeft.empty()) {
        text += " These undo histories could not be deleted (" + end.UndoLeftWhy +
                "): " + NameList(undoLeft) + ".";
    }
    // An empty reason means there is no failure to tell; the same holds for the name of a record
    // left, further down.
    if (!end.FolderWhy.empty()) {
        text += " The deletions in the folder could not be saved safely to disk (" + end.FolderWhy +
                ").";
    }
    if (end.RecordKept) {
        text += " The record of the run (" + Journal + ") was kept: when the folder is next " +
                "opened or MIX 'EM UP is pressed, TrayMixer tries once more to delete the undo " +
                "histories of the units that still hold what the mix gave them.";
    }
    // The name comes from the run's end and is not taken to be the journal's usual one, since the
    // record may be left under another.
    if (!end.RecordLeft.empty()) {
        text += " The record of the run (" + end.RecordLeft + ") could not be removed (" +
                end.RecordLeftWhy + "); it goes when the folder is next opened or MIX 'EM UP " +
                "is pressed.";
    }
    // A record left behind warns by itself, even when the run's end did not ask for a warning.
    return {text, end.Warns || !end.RecordLeft.empty()};
}

// The error must come without its closing full stop, which is added here.
std::string WithPutBack(const std::string& error, const TRecoveryReport& report) {
    return error + ". " + PutBackWords(report);
}

// A warning goes to the ordinary channel when no warning channel was given. The ordinary one is
// called without a test, so a caller must supply it.
void Show(const TNotice& notice, const TShow& notify, const TShow& warn) {
    (notice.Warning && warn ? warn : notify)(notice.Text);
}

std::string MixQuestion(const std::string& sessionDir) {
    return "Are you sure you want to mix up the Holding Tray for session " + ShownName(sessionDir) +
           "?";
}

// The list is mentioned only while its name is in the report. DropList clears that name once the
// file is deleted, so a list that could not be deleted is still told of here.
std::string CannotSetAside(const TRecoveryReport& report, const std::string& why) {
    return "The record of the last run of session " + ShownName(report.Session) + " (" + Journal +
           ") could not be set aside as " + ShownName(report.RecordName) + " (" + why +
           "); it stays where it is, and is looked at again when the folder is next opened or "
           "MIX 'EM UP is pressed" +
           (report.MaybeMixedList.empty()
                ? ""
                : ". The units it names that may still be mixed are listed in " +
                      report.MaybeMixedList);
}

// In the first case the record has its new name already and only the old one stayed. The next
// recovery finds that second name through NameAlreadyGiven and keeps it, which is why the words
// can say that the same is told again.
std::string CannotRemove(const TRecoveryReport& report, const std::string& why) {
    if (report.Record == TRecordFate::SetAside) {
        return "The record of the last run of session " + ShownName(report.Session) +
               " was set aside as " + ShownName(report.RecordName) + ", but its old name " +
               Journal + " could not be removed (" + why +
               "); when the folder is next opened or MIX 'EM UP is pressed, this is told again "
               "and the old name removed";
    }
    return "The record of the last run of session " + ShownName(report.Session) + " (" + Journal +
           ") could not be removed (" + why +
           "); it goes when the folder is next opened or MIX 'EM UP is pressed";
}

// Names only the step that failed, without a reason or a full stop: RecoverHeld hands the system's
// reason to the exception beside it.
std::string CannotRemoveCutShort(const std::string& session) {
    return "Cannot remove the record of a run of session " + ShownName(session) + " (" + Journal +
           ") that was cut short";
}

std::string CannotLookForRecord(const std::string& session) {
    return "Cannot look for the record of the last run of session " + ShownName(session) + " (" +
           Journal + ")";
}

std::string CannotOpenRecord(const std::string& session) {
    return "Cannot open the record of the last run of session " + ShownName(session) + " (" +
           Journal + ")";
}

std::string CannotWriteRecord(const std::string& session) {
    return "Cannot write the record of the run (" + Journal + ") of session " + ShownName(session);
}

std::string CannotSaveRecord(const std::string& session) {
    return "Cannot save the record of the run (" + Journal + ") of session " + ShownName(session) +
           " safely to disk";
}

// Also used by FailedStep, which puts a colon and the reason after it.
std::string CannotSaveFolder(const std::string& session) {
    return "Cannot save the folder of session " + ShownName(session) + " safely to disk";
}

// Names no session because RollBackUnits, which raises it, is given only the entries.
std::string CannotSaveUnitFiles() {
    return "Cannot save the unit files safely to disk";
}

std::string CannotSaveUnitFilesOf(const std::string& session) {
    return "Cannot save the unit files of session " + ShownName(session) + " safely to disk";
}

// Takes the reason into its own sentence, as the advice to the player has to follow it.
std::string CannotSetAsideOddEntry(const std::string& session, const std::string& why) {
    return "Session " + ShownName(session) +
           " holds a folder, a link or another special file named " + Journal +
           ", where TrayMixer keeps the record of a run, and it could not be set aside (" + why +
           "). Remove it or give it another name, then open the folder again or press MIX "
           "'EM UP";
}

std::string CannotMakeRecord(const std::string& session, const std::string& folder,
                             const std::string& why) {
    return "Session " + ShownName(session) +
           " cannot be mixed: TrayMixer could not make its record of the " + "run (" + Journal +
           ") in the folder " + ShownName(folder) + " (" + why + ")";
}

// A bare clause without capital or full stop, so that it can stand as the reason inside another
// sentence.
std::string KeepsComingBack() {
    return "another program keeps putting a file of that name there";
}

std::string AnotherRun(const std::string& folder) {
    return "Another run is working on the session in " + ShownName(folder) +
           "; try again when it has finished";
}

std::string TwoNamesOfOneFile(const std::string& first, const std::string& second) {
    return "Unit files " + ShownName(first) + " and " + ShownName(second) +
           " are one file under two names, which a run would deal twice; remove one of the names "
           "or give it a copy of its own";
}

// Only one name is passed in, so unlike TwoNamesOfOneFile this cannot tell the player what the
// other names are.
std::string OneFileUnderMoreNames(const std::string& name) {
    return "Unit file " + ShownName(name) +
           " is one file under more than one name, which a run would deal under each of them; "
           "remove the other names or give it a copy of its own";
}

std::string ChangedDuringTheRun(const std::string& name) {
    return "Unit file " + ShownName(name) +
           " was changed by another program while the run was under way";
}

// The kind of refusal is read back from the reason's text. Only a denied access gets advice about
// permissions; every other reason gets the general advice. The result starts with a space, to
// follow a finished sentence, and has no closing full stop.
std::string TryAgain(const std::string& why) {
    const std::string again = ", then open the folder again or press MIX 'EM UP";
    if (platform::RefusalOf(why) == platform::TRefusal::Denied) {
        return " Change the permissions of the session's files so that TrayMixer may read and "
               "write them" +
               again;
    }
    return " Close the program that uses its files or free the disk" + again;
}

// Joins names for a sentence, naming at most `shown` and counting the rest together with `more`.
// With 12 names, a limit of 10 and no more, ten are named and " and 2 more" follows. A caller
// should have a name to show when anything is counted, or the text would begin with " and".
std::string NameList(const std::vector<std::string>& names, std::size_t more, std::size_t shown) {
    // Capped at the number of names, so the unsigned subtraction below cannot wrap around.
    const std::size_t named = names.size() > shown ? shown : names.size();
    const std::size_t rest = names.size() - named + more;
    std::string text;
    for (std::size_t i = 0; i < named; ++i) {
        // The last name gets " and " only when no count follows: three names read "a, b and c",
        // but with 2 more they read "a, b, c and 2 more".
        text += i == 0 ? "" : (i + 1 == named && rest == 0 ? " and " : ", ");
        text += ShownName(names[i]);
    }
    if (rest > 0) {
        text += " and " + std::to_string(rest) + " more";
    }
    return text;
}

} // namespace journal
