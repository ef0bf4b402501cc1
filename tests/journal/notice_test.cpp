// The words of every kind of report, as the player reads them: a recovery's notice, what a
// failed deal's put-back adds to its error, the end of a run, and the errors that stop an
// opening or a run. Each row builds a report as its producer leaves it; the texts are the ones
// the program has always given, byte for byte.
#include "journal/report.h"
#include "platform/files/file_operation_notice.h"
#include "platform/files/files.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace journal;

// Gives a report with just the session and the kind of find set, so that a row states what differs
// from the defaults of TRecoveryReport. "Battle" is the name the expected texts carry, and a
// change here would have to be made in them as well.
TRecoveryReport Of(TFound found) {
    TRecoveryReport report;
    report.Session = "Battle";
    report.Found = found;
    return report;
}

// Sets the fate and the name together, since the sentence about the record needs both: the fate
// chooses "set aside as" or "kept as", and the name ends it. Warns is left alone on purpose,
// because a foreign record or an odd entry is set aside without a warning.
void SetAside(TRecoveryReport& report, const std::string& name) {
    report.Record = TRecordFate::SetAside;
    report.RecordName = name;
}

// The flag is part of the report, apart from its words. A NoticeOf row that expects true has to
// set it here or through Fail or Refused, or its text would match and its Warning would not.
void Warns(TRecoveryReport& report) {
    report.Warns = true;
}

// Matters together with Left. With one unit in Left, true leads to "was finished, but for one
// unit" and false to "was not finished: its unit no longer holds what the mix gave it". Rows that
// don't call this keep the default of the report.
void Finished(TRecoveryReport& report, bool finished) {
    report.Finished = finished;
}

// A step that failed for a reason the system gave.
void Fail(TRecoveryReport& report, TFailure failed, const std::string& why) {
    // The kind of failure and the system's reason travel apart, and the expected texts join them:
    // Folder with "Input/output error" reads "Cannot save the folder of session Battle safely to
    // disk: Input/output error". Record isn't touched, so a row that needs a certain fate sets it
    // itself.
    report.Failed = failed;
    report.Why = why;
    report.Warns = true;
}

// A call that was refused while units were looked at or put back: the record stays.
void Refused(TRecoveryReport& report, const std::string& message, const std::string& why) {
    // Fail comes in for its three fields, the warning among them. The message is the step's own
    // sentence and why is the system's reason; the two may overlap, and several rows below turn on
    // how much.
    Fail(report, TFailure::Units, why);
    report.Refused = message;
    report.Record = TRecordFate::AtItsName;
}

// The counterpart of Of for the end of a run: a named session and nothing else, which reads as a
// plain "Done shuffling Session Battle."
TRunEnd End() {
    TRunEnd end;
    end.Session = "Battle";
    return end;
}

// Something was left undone: the record stays for the next opening.
void Kept(TRunEnd& end) {
    // Both flags go together here: the kept record brings the closing sentence about trying once
    // more, and the warning decides the expected Warning. Units that merely changed since the mix
    // don't call for either.
    end.RecordKept = true;
    end.Warns = true;
}

// Words that go into an error, never into a box of their own.
TNotice Words(const std::string& text) {
    // Wraps a bare string as a notice so that functions that return words fit the same table as
    // NoticeOf and DoneNotice. The flag is fixed at false, so for these rows the text is the part
    // that is really tested.
    return {text, false};
}

// Counts from 1 in the names and from 0 in the loop: Names(12) gives unit1.vct to unit12.vct, and
// Names(0) an empty list. Used where a list has to be longer than the ten names a notice spells
// out.
std::vector<std::string> Names(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back("unit" + std::to_string(i + 1) + ".vct");
    }
    return names;
}

// One row of a table: how to make a notice, and what it must say.
struct TCase {
    // Goes into the trace of a failed check. Some names are used in both tables; the name of the
    // test tells them apart.
    const char* Name;
    // A function and not a finished notice, so the report is built and worded while the test runs,
    // inside the trace of its row, and not when the table is set up. Each call builds its own
    // report, so rows don't depend on their order.
    std::function<TNotice()> Give;
    // The whole expected text, compared by content with the std::string in the notice. An empty
    // one means that there is nothing to tell the player.
    const char* Text;
    // Whether the notice must ask for the warning box. Rows that go through Words have false here
    // because Words sets it so.
    bool Warning;
};

// Grouped by the function that is called: NoticeOf first, then PutBackWords, DoneNotice, and the
// sentences for steps that stop an opening or a run. To add a kind of report, add a row; the test
// walks the table to its end.
const TCase Cases[] = {
    // NoticeOf: what a recovery found and did.
    {"nothing", [] { return NoticeOf(Of(TFound::Nothing)); }, "", false},
    {"put back, told by its error", [] { return NoticeOf(Of(TFound::DealFailed)); }, "", false},
    {"odd entry",
     [] {
         // An entry that isn't a plain record gets words of its own, and they don't mention a last
         // run. Without a call to Warns the notice goes out as a plain one, since nothing was
         // changed.
         TRecoveryReport r = Of(TFound::OddEntry);
         SetAside(r, ".traymixer-journal.foreign");
         return NoticeOf(r);
     },
     "Session Battle held a folder, a link or another special file named .traymixer-journal, where "
     "TrayMixer keeps the record of a run. Nothing was changed; it was set aside as "
     ".traymixer-journal.foreign.",
     false},
    {"foreign",
     [] {
         // The name the record was given may carry more than the plain ".foreign" ending. The
         // sentence has to give the whole name, or the player couldn't find the file.
         TRecoveryReport r = Of(TFound::Foreign);
         SetAside(r, ".traymixer-journal.foreign-20240501-120000");
         return NoticeOf(r);
     },
     "Session Battle held a record of a run (.traymixer-journal) that this version of TrayMixer "
     "did not write. Nothing was changed; it was set aside as "
     ".traymixer-journal.foreign-20240501-120000.",
     false},
    {"damaged, no unit holds its deal",
     [] {
         // Neither MaybeMixed nor UnnamedMaybeMixed is filled, and NamesNone isn't set: names
         // could be read, but no unit looks mixed. That gives the closing sentence "None of the
         // units it still names clearly holds what that run gave it."
         TRecoveryReport r = Of(TFound::Damaged);
         SetAside(r, ".traymixer-journal.damaged");
         Warns(r);
         return NoticeOf(r);
     },
     "The record of the last run of session Battle (.traymixer-journal) is damaged, so what that "
     "run did could not be checked. Nothing was changed; the record was set aside as "
     ".traymixer-journal.damaged. None of the units it still names clearly holds what that run "
     "gave it.",
     true},
    {"damaged, no name readable",
     [] {
         TRecoveryReport r = Of(TFound::Damaged);
         SetAside(r, ".traymixer-journal.damaged");
         // Tells an empty list that means "no unit looks mixed" from one that means "no name could
         // be read". Without this flag the report would be the same as in the row before, which
         // speaks of units the record still names.
         r.NamesNone = true;
         Warns(r);
         return NoticeOf(r);
     },
     "The record of the last run of session Battle (.traymixer-journal) is damaged, so what that "
     "run did could not be checked. Nothing was changed; the record was set aside as "
     ".traymixer-journal.damaged. No unit name can be read in it.",
     true},
    {"damaged, one named",
     [] {
         TRecoveryReport r = Of(TFound::Damaged);
         SetAside(r, ".traymixer-journal.damaged");
         // A single name takes the singular through the whole passage: "This unit", "Check it",
         // "puts it back as it was".
         r.MaybeMixed = {"a.vct"};
         Warns(r);
         return NoticeOf(r);
     },
     "The record of the last run of session Battle (.traymixer-journal) is damaged, so what that "
     "run did could not be checked. Nothing was changed; the record was set aside as "
     ".traymixer-journal.damaged. This unit may still be mixed: a.vct. Check it when the session "
     "is loaded into Tavrel; a copy of the session made before that run puts it back as it was.",
     true},
    {"damaged, one unnamed",
     [] {
         TRecoveryReport r = Of(TFound::Damaged);
         SetAside(r, ".traymixer-journal.damaged");
         // Units without a readable name are only counted, so a report can have units to warn
         // about while MaybeMixed is empty. One of them is written as the word "One".
         r.UnnamedMaybeMixed = 1;
         Warns(r);
         return NoticeOf(r);
     },
     "The record of the last run of session Battle (.traymixer-journal) is damaged, so what that "
     "run did could not be checked. Nothing was changed; the record was set aside as "
     ".traymixer-journal.damaged. One unit whose name cannot be read in it may still be mixed. "
     "Check it when the session is loaded into Tavrel; a copy of the session made before that run "
     "puts it back as it was.",
     true},
    {"damaged, three unnamed",
     [] {
         TRecoveryReport r = Of(TFound::Damaged);
         SetAside(r, ".traymixer-journal.damaged");
         // From two on, the number is written in digits and the sentence is in the plural: "3
         // units whose names", "Check them", "puts them back as they were".
         r.UnnamedMaybeMixed = 3;
         Warns(r);
         return NoticeOf(r);
     },
     "The record of the last run of session Battle (.traymixer-journal) is damaged, so what that "
     "run did could not be checked. Nothing was changed; the record was set aside as "
     ".traymixer-journal.damaged. 3 units whose names cannot be read in it may still be mixed. "
     "Check them when the session is loaded into Tavrel; a copy of the session made before that "
     "run puts them back as they were.",
     true},
    {"damaged, named and unnamed, no list",
     [] {
         TRecoveryReport r = Of(TFound::Damaged);
         SetAside(r, ".traymixer-journal.damaged");
         r.MaybeMixed = {"a.vct", "b.vct"};
         // The total covers both kinds: two named units and one unnamed give "These 3 units",
         // followed by the two names and "1 more whose names cannot be read". With no list file
         // set, the text mentions none.
         r.UnnamedMaybeMixed = 1;
         Warns(r);
         return NoticeOf(r);
     },
     "The record of the last run of session Battle (.traymixer-journal) is damaged, so what that "
     "run did could not be checked. Nothing was changed; the record was set aside as "
     ".traymixer-journal.damaged. These 3 units may still be mixed: a.vct, b.vct and 1 more whose "
     "names cannot be read. Check them when the session is loaded into Tavrel; a copy of the "
     "session made before that run puts them back as they were.",
     true},
    {"damaged, more than a notice names, listed",
     [] {
         TRecoveryReport r = Of(TFound::Damaged);
         SetAside(r, ".traymixer-journal.damaged");
         // Twelve named and two unnamed units make the "14 units" of the text. Ten names are
         // spelled out, which leaves 12 - 10 = 2 more.
         r.MaybeMixed = Names(12);
         // This 2 happens to equal the number of names left out, but it is a separate count. The
         // text keeps them apart: "2 more, all listed in" the file, then "and 2 whose names cannot
         // be read", which the file couldn't name.
         r.UnnamedMaybeMixed = 2;
         // The name of the file that holds the full list. With it set, the notice may stop after
         // ten names, because the player can read the others there.
         r.MaybeMixedList = ".traymixer-journal.damaged.txt";
         Warns(r);
         return NoticeOf(r);
     },
     "The record of the last run of session Battle (.traymixer-journal) is damaged, so what that "
     "run did could not be checked. Nothing was changed; the record was set aside as "
     ".traymixer-journal.damaged. These 14 units may still be mixed: unit1.vct, unit2.vct, "
     "unit3.vct, unit4.vct, unit5.vct, unit6.vct, unit7.vct, unit8.vct, unit9.vct, unit10.vct and "
     "2 more, all listed in .traymixer-journal.damaged.txt, and 2 whose names cannot be read. "
     "Check them when the session is loaded into Tavrel; a copy of the session made before that "
     "run puts them back as they were.",
     true},
    {"damaged, more than a notice names, list not written",
     [] {
         TRecoveryReport r = Of(TFound::Damaged);
         SetAside(r, ".traymixer-journal.damaged");
         // The same twelve names as in the row before, but with MaybeMixedList left empty. All
         // twelve are then written out, since cutting the line after ten would leave two units the
         // player is told of nowhere.
         r.MaybeMixed = Names(12);
         Warns(r);
         return NoticeOf(r);
     },
     "The record of the last run of session Battle (.traymixer-journal) is damaged, so what that "
     "run did could not be checked. Nothing was changed; the record was set aside as "
     ".traymixer-journal.damaged. These 12 units may still be mixed: unit1.vct, unit2.vct, "
     "unit3.vct, unit4.vct, unit5.vct, unit6.vct, unit7.vct, unit8.vct, unit9.vct, unit10.vct, "
     "unit11.vct and unit12.vct. Check them when the session is loaded into Tavrel; a copy of the "
     "session made before that run puts them back as they were.",
     true},
    {"undone", [] { return NoticeOf(Of(TFound::Uncommitted)); },
     "An interrupted mix of session Battle was undone: every unit is back where it was.", false},
    {"undone but one, its undo history gone",
     [] {
         TRecoveryReport r = Of(TFound::Uncommitted);
         // A unit in Left turns "every unit is back where it was" into "but for one unit", so the
         // notice doesn't claim a full undo.
         r.Left = {"a.vct"};
         // UndoGone holds names of units, not of history files: the text speaks of "the undo
         // history of b.vct". Compare UndoLeft further down, which holds the names of the .vcu
         // files themselves.
         r.UndoGone = {"b.vct"};
         // With units left as they are, the record is kept under another name instead of being
         // removed, and the notice ends by naming it.
         SetAside(r, ".traymixer-journal.kept");
         Warns(r);
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle was undone, but for one unit that was changed, moved or "
     "removed since, which was left as it is: a.vct. The undo history of b.vct was gone already. "
     "The record of the run was kept as .traymixer-journal.kept.",
     true},
    {"undone but two, two undo histories gone",
     [] {
         TRecoveryReport r = Of(TFound::Uncommitted);
         // Two names are joined by "and" without a comma, and the verbs follow the number: "were
         // changed", "were left as they are".
         r.Left = {"a.vct", "b.vct"};
         r.UndoGone = {"c.vct", "d.vct"};
         // A longer name with a number at its end has to come through whole, like the dated name
         // of a foreign record.
         SetAside(r, ".traymixer-journal.kept-20240501-120000-2");
         Warns(r);
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle was undone, but for 2 units that were changed, moved or "
     "removed since, which were left as they are: a.vct and b.vct. The undo histories of these 2 "
     "units were gone already: c.vct and d.vct. The record of the run was kept as "
     ".traymixer-journal.kept-20240501-120000-2.",
     true},
    {"undone, an undo history gone",
     [] {
         TRecoveryReport r = Of(TFound::Uncommitted);
         // A history that was gone already is worth telling but no cause for a warning: the units
         // themselves are all back. Record keeps its default, and the text says nothing of the
         // record.
         r.UndoGone = {"b.vct"};
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle was undone: every unit is back where it was. The undo "
     "history of b.vct was gone already.",
     false},
    {"finished",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         // With Left empty this is the full success of a committed run: the mix stands and its
         // undo histories are deleted, so the text says so and the box is the plain one.
         Finished(r, true);
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle was finished: the undo histories of its mixed units "
     "were deleted.",
     false},
    {"not finished, its one unit",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         // The run's one unit is also the one that was left, so there was nothing to finish. The
         // text says "its unit", where the next row, with two units, says "none of its units".
         r.Left = {"a.vct"};
         Finished(r, false);
         SetAside(r, ".traymixer-journal.kept");
         Warns(r);
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle was not finished: its unit no longer holds what the mix "
     "gave it, so it was left as it is: a.vct. The record of the run was kept as "
     ".traymixer-journal.kept.",
     true},
    {"not finished, none of its units",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         r.Left = {"a.vct", "b.vct"};
         // False here stands for a run in which no unit still held its deal. The same two names
         // with true would read as "finished, but for 2 units", which would be wrong for the
         // player.
         Finished(r, false);
         SetAside(r, ".traymixer-journal.kept");
         Warns(r);
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle was not finished: none of its units holds what the mix "
     "gave it any more, so they were left as they are: a.vct and b.vct. The record of the run was "
     "kept as .traymixer-journal.kept.",
     true},
    {"finished but one",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         r.Left = {"a.vct"};
         // True with a unit in Left means that the others were finished, so the sentence opens
         // with "was finished, but for one unit" and names the exception.
         Finished(r, true);
         SetAside(r, ".traymixer-journal.kept");
         Warns(r);
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle was finished, but for one unit that no longer holds "
     "what the mix gave it, which was left as it is: a.vct. The record of the run was kept as "
     ".traymixer-journal.kept.",
     true},
    {"finished but twelve",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         // Here the names stop after ten, "and 2 more", although no list file exists; in the
         // damaged record's row without a list all twelve are written. The record kept under its
         // new name still follows the shortened list.
         r.Left = Names(12);
         Finished(r, true);
         SetAside(r, ".traymixer-journal.kept");
         Warns(r);
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle was finished, but for 12 units that no longer hold what "
     "the mix gave them, which were left as they are: unit1.vct, unit2.vct, unit3.vct, unit4.vct, "
     "unit5.vct, unit6.vct, unit7.vct, unit8.vct, unit9.vct, unit10.vct and 2 more. The record of "
     "the run was kept as .traymixer-journal.kept.",
     true},
    // NoticeOf: a step that failed, raised with the record kept at its name.
    {"record unreadable",
     [] {
         // Nothing together with a failure: a find of Nothing alone gives an empty text, so the
         // failure has to be looked at first or an unreadable record would go untold. The sentence
         // ends with the system's reason, without a full stop or advice.
         TRecoveryReport r = Of(TFound::Nothing);
         Fail(r, TFailure::ReadRecord, "Input/output error");
         return NoticeOf(r);
     },
     "Cannot read the record of the last run of session Battle (.traymixer-journal): Input/output "
     "error",
     true},
    {"not undone: a unit refused, with the reason apart",
     [] {
         TRecoveryReport r = Of(TFound::Uncommitted);
         // The message doesn't contain the reason, so the reason is added in brackets: "Cannot
         // open file a.vct (Input/output error)".
         Refused(r, "Cannot open file a.vct", "Input/output error");
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle could not be undone yet: Cannot open file a.vct "
     "(Input/output error). Nothing is lost: its record was kept. Close the program that uses its "
     "files or free the disk, then open the folder again or press MIX 'EM UP",
     true},
    {"not finished yet: a step refused in its own words",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         // The message already ends with the reason. The text must give it once, without "(No
         // space left on device)" after it, which would say the same thing twice.
         Refused(r, "Cannot save the unit files safely to disk: No space left on device",
                 "No space left on device");
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle could not be finished yet: Cannot save the unit files "
     "safely to disk: No space left on device. Nothing is lost: its record was kept. Close the "
     "program that uses its files or free the disk, then open the folder again or press MIX 'EM UP",
     true},
    {"not undone: an error without a reason",
     [] {
         TRecoveryReport r = Of(TFound::Uncommitted);
         // Message and reason are the same words, as with an error that has no separate cause from
         // the system. They too must appear once, with no brackets.
         Refused(r, "List index out of bounds", "List index out of bounds");
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle could not be undone yet: List index out of bounds. "
     "Nothing is lost: its record was kept. Close the program that uses its files or free the "
     "disk, then open the folder again or press MIX 'EM UP",
     true},
    {"damaged, not checked yet",
     [] {
         TRecoveryReport r = Of(TFound::Damaged);
         // For a damaged record a refusal means that the check wasn't made, so the text says
         // "could not be checked yet" and "Nothing was changed" and doesn't speak of a mix that
         // was undone or finished.
         Refused(r, "Cannot open file a.vct", "Input/output error");
         return NoticeOf(r);
     },
     "The record of the last run of session Battle (.traymixer-journal) could not be checked yet: "
     "Cannot open file a.vct (Input/output error). Nothing was changed; the record was kept where "
     "it is. Close the program that uses its files or free the disk, then open the folder again or "
     "press MIX 'EM UP",
     true},
    {"foreign, not checked yet",
     [] {
         // A foreign record that couldn't be looked at gets the same sentence as a damaged one;
         // only the message inside it differs. The words for a foreign record that was set aside
         // must not appear, as it still has its old name.
         TRecoveryReport r = Of(TFound::Foreign);
         Refused(r, "Cannot open file .traymixer-journal.foreign", "Input/output error");
         return NoticeOf(r);
     },
     "The record of the last run of session Battle (.traymixer-journal) could not be checked yet: "
     "Cannot open file .traymixer-journal.foreign (Input/output error). Nothing was changed; the "
     "record was kept where it is. Close the program that uses its files or free the disk, then "
     "open the folder again or press MIX 'EM UP",
     true},
    {"folder not saved",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         // No message is passed, just the kind of step and the reason. The text supplies the
         // step's sentence from the kind, with the session's name in it, and puts the reason after
         // a colon.
         Fail(r, TFailure::Folder, "Input/output error");
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle could not be finished yet: Cannot save the folder of "
     "session Battle safely to disk: Input/output error. Nothing is lost: its record was kept. "
     "Close the program that uses its files or free the disk, then open the folder again or press "
     "MIX 'EM UP",
     true},
    {"record not saved before the put-back",
     [] {
         TRecoveryReport r = Of(TFound::Uncommitted);
         // The same path as a folder that wasn't saved, with another kind of step. Since the find
         // is Uncommitted, the text says "could not be undone yet" where the row before says
         // "could not be finished yet".
         Fail(r, TFailure::SaveRecord, "No space left on device");
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle could not be undone yet: Cannot save the record of the "
     "run (.traymixer-journal) safely to disk: No space left on device. Nothing is lost: its "
     "record was kept. Close the program that uses its files or free the disk, then open the "
     "folder again or press MIX 'EM UP",
     true},
    // Undo histories that still cannot be deleted are left and named, in a warning; the record
    // goes unless units were left, whatever run it was.
    {"interrupted, one undo history left",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         // The name of the history file itself, with its .vcu ending, because that is the file the
         // player would have to look for.
         r.UndoLeft = {"a.vcu"};
         // One reason serves the whole list, and it is given once, in brackets, before the names
         // or after the single name.
         r.UndoLeftWhy = "Permission denied";
         // No SetAside follows: no unit was left, so the text ends with the record "was removed",
         // and says that there won't be another try. That is why the player must be told now, in a
         // warning.
         Warns(r);
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle was finished. The undo history a.vcu could not be "
     "deleted (Permission denied) and was left as it is. The record of the run "
     "(.traymixer-journal) was removed; TrayMixer does not try again.",
     true},
    {"interrupted, three undo histories left",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         // The names are shown as they are written on the disk, so c.VCU keeps its capitals. Three
         // names take a comma and then "and".
         r.UndoLeft = {"a.vcu", "b.vcu", "c.VCU"};
         r.UndoLeftWhy = "Permission denied";
         Warns(r);
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle was finished. These undo histories could not be "
     "deleted (Permission denied) and were left as they are: a.vcu, b.vcu and c.VCU. The record "
     "of the run (.traymixer-journal) was removed; TrayMixer does not try again.",
     true},
    // The record of a run that said it was done: never told as an interrupted one.
    {"ended run, undo histories deleted now",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         // Changes the opening words: "The last mix of session Battle had finished" in place of
         // "An interrupted mix". The find is still Committed, so this flag alone tells the two
         // apart.
         r.RunEnded = true;
         return NoticeOf(r);
     },
     "The last mix of session Battle had finished: the undo histories it had left were deleted "
     "now.",
     false},
    {"ended run, one undo history still left",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         r.RunEnded = true;
         // The text after the opening words is the same as for an interrupted run whose history
         // couldn't be deleted; RunEnded changes the first sentence and leaves the rest.
         r.UndoLeft = {"a.vcu"};
         r.UndoLeftWhy = "Access denied";
         Warns(r);
         return NoticeOf(r);
     },
     "The last mix of session Battle had finished. The undo history a.vcu could not be deleted "
     "(Access denied) and was left as it is. The record of the run (.traymixer-journal) was "
     "removed; TrayMixer does not try again.",
     true},
    {"ended run, units changed since and an undo history left",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         r.RunEnded = true;
         // Left and UndoLeft are told in sentences of their own: first the units that no longer
         // hold what the mix gave them, then the history file that couldn't be deleted.
         r.Left = {"b.vct", "c.vct"};
         r.UndoLeft = {"a.vcu"};
         r.UndoLeftWhy = "Access denied";
         Warns(r);
         // With units left, the record was kept, so "was kept as" takes the place of "was removed;
         // TrayMixer does not try again." Both at once would contradict each other.
         SetAside(r, ".traymixer-journal.kept");
         return NoticeOf(r);
     },
     "The last mix of session Battle had finished; 2 units no longer hold what the mix gave them "
     "and were left as they are: b.vct and c.vct. The undo history a.vcu could not be deleted "
     "(Access denied) and was left as it is. The record of the run was kept as "
     ".traymixer-journal.kept.",
     true},
    {"ended run, one unit changed since",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         r.RunEnded = true;
         // For an ended run, a changed unit follows a semicolon, "; one unit no longer holds", and
         // not "but for": the mix had finished whatever became of that unit since.
         r.Left = {"b.vct"};
         Warns(r);
         SetAside(r, ".traymixer-journal.kept");
         return NoticeOf(r);
     },
     "The last mix of session Battle had finished; one unit no longer holds what the mix gave it "
     "and was left as it is: b.vct. The record of the run was kept as .traymixer-journal.kept.",
     true},
    {"ended run, folder not saved",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         r.RunEnded = true;
         // The failure wins over the tale of an ended run: the text says "could not be finished
         // yet", and RunEnded shows only in "The last mix" at its start.
         Fail(r, TFailure::Folder, "Input/output error");
         return NoticeOf(r);
     },
     "The last mix of session Battle could not be finished yet: Cannot save the folder of "
     "session Battle safely to disk: Input/output error. Nothing is lost: its record was kept. "
     "Close the program that uses its files or free the disk, then open the folder again or press "
     "MIX 'EM UP",
     true},
    // PutBackWords: what a failed deal's put-back adds to its error.
    {"put back", [] { return Words(PutBackWords(Of(TFound::DealFailed))); }, "", false},
    {"put back but one",
     [] {
         // From here on the words are added to a deal's error, so they end without a full stop,
         // and NoticeOf gives an empty text for the same kind of find. "Every other unit" replaces
         // "Every unit" as soon as one is left out.
         TRecoveryReport r = Of(TFound::DealFailed);
         r.Left = {"a.vct"};
         return Words(PutBackWords(r));
     },
     "Every other unit of session Battle was put back as it was; this unit was changed by another "
     "program meanwhile and was left as it is: a.vct",
     false},
    {"put back but two",
     [] {
         TRecoveryReport r = Of(TFound::DealFailed);
         // Unlike in a recovery, the cause is stated plainly as another program's change
         // "meanwhile": the put-back comes right after the deal that failed.
         r.Left = {"a.vct", "b.vct"};
         return Words(PutBackWords(r));
     },
     "Every other unit of session Battle was put back as it was; these 2 units were changed by "
     "another program meanwhile and were left as they are: a.vct and b.vct",
     false},
    {"put back, record not removed",
     [] {
         TRecoveryReport r = Of(TFound::DealFailed);
         // The units are back and the record alone is still there. No Failed kind is set in this
         // row; the fate and the reason are enough for the sentence about a record that couldn't
         // be removed.
         r.Record = TRecordFate::AtItsName;
         r.Why = "Device or resource busy";
         return Words(PutBackWords(r));
     },
     "Every unit of session Battle was put back as it was. Its record of the run "
     "(.traymixer-journal) could not be removed (Device or resource busy); it goes when the folder "
     "is next opened or MIX 'EM UP is pressed",
     false},
    {"put back but one, record not removed",
     [] {
         TRecoveryReport r = Of(TFound::DealFailed);
         // Both endings in one text. The sentence about the record must follow the name after a
         // full stop, "a.vct. Its record", although the words for the unit alone end without one.
         r.Left = {"a.vct"};
         r.Record = TRecordFate::AtItsName;
         r.Why = "Device or resource busy";
         return Words(PutBackWords(r));
     },
     "Every other unit of session Battle was put back as it was; this unit was changed by another "
     "program meanwhile and was left as it is: a.vct. Its record of the run (.traymixer-journal) "
     "could not be removed (Device or resource busy); it goes when the folder is next opened or "
     "MIX 'EM UP is pressed",
     false},
    {"left mixed, the mark stands",
     [] {
         TRecoveryReport r = Of(TFound::DealFailed);
         // The record still says that the run was finished, so the units weren't put back. Record
         // and Why are set as in the rows before, and the mark has to decide first, or the text
         // would say that every unit was put back.
         r.Mark = TMark::Stands;
         r.Record = TRecordFate::AtItsName;
         r.Why = "Input/output error";
         return Words(PutBackWords(r));
     },
     "Session Battle was left mixed, since its record of the run says the run was finished and "
     "could not be changed (Input/output error); the undo histories go when the folder is next "
     "opened or MIX 'EM UP is pressed",
     false},
    {"left mixed, the mark unknown",
     [] {
         TRecoveryReport r = Of(TFound::DealFailed);
         // It isn't known what the record on the disk says now, so the text can't promise either
         // outcome. It says that the next opening finishes or undoes the run by what it finds
         // there.
         r.Mark = TMark::Unknown;
         r.Record = TRecordFate::AtItsName;
         r.Why = "Input/output error";
         return Words(PutBackWords(r));
     },
     "Session Battle was left mixed, since its record of the run could not be changed safely "
     "(Input/output error); when the folder is next opened or MIX 'EM UP is pressed, the run is "
     "finished or undone as the record on the disk says",
     false},
    {"not put back yet",
     [] {
         TRecoveryReport r = Of(TFound::DealFailed);
         // The message with its reason stands in brackets itself, which gives the doubled bracket
         // at its end: "(Cannot create file a.vct (Read-only file system))".
         Refused(r, "Cannot create file a.vct", "Read-only file system");
         return Words(PutBackWords(r));
     },
     "Session Battle could not be put back yet (Cannot create file a.vct (Read-only file system)). "
     "Nothing is lost: its record of the run was kept. Close the program that uses its files or "
     "free the disk, then open the folder again or press MIX 'EM UP",
     false},
    {"the deal's error and its put-back",
     [] {
         TRecoveryReport r = Of(TFound::DealFailed);
         r.Left = {"a.vct"};
         // The deal's own error comes first and the put-back's words follow after ". ". The error
         // is passed without a full stop, which is added in the joining.
         return Words(WithPutBack("Cannot create file b.vct", r));
     },
     "Cannot create file b.vct. Every other unit of session Battle was put back as it was; this "
     "unit was changed by another program meanwhile and was left as it is: a.vct",
     false},
    // DoneNotice: the end of a committed run.
    {"done", [] { return DoneNotice(End()); }, "Done shuffling Session Battle.", false},
    {"done, no session named",
     [] {
         TRunEnd end = End();
         // An empty name isn't replaced by anything: "Session " is followed straight by the full
         // stop. The row holds the sentence to that.
         end.Session = "";
         return DoneNotice(end);
     },
     "Done shuffling Session .", false},
    {"done, one changed since",
     [] {
         TRunEnd end = End();
         // The run itself is done, and leaving the history of a changed unit alone is the intended
         // course. So Kept isn't called, the notice is a plain one and it doesn't mention the
         // record.
         end.Changed = {"a.vct"};
         return DoneNotice(end);
     },
     "Done shuffling Session Battle. One unit was changed or is held by another program since it "
     "was mixed, and its undo history was left alone: a.vct.",
     false},
    {"done, two changed since",
     [] {
         TRunEnd end = End();
         // The plural runs through the whole sentence: "were changed or are held", "they were
         // mixed", "their undo histories".
         end.Changed = {"a.vct", "b.vct"};
         return DoneNotice(end);
     },
     "Done shuffling Session Battle. These 2 units were changed or are held by another program "
     "since they were mixed, and their undo histories were left alone: a.vct and b.vct.",
     false},
    {"done, one unread",
     [] {
         TRunEnd end = End();
         // A unit that couldn't be read is not the same as a changed one: it may still hold its
         // deal. Its history is left for now, and the record is kept so that the next opening can
         // try once more.
         end.Unread = {"a.vct"};
         end.UnreadWhy = "Input/output error";
         Kept(end);
         return DoneNotice(end);
     },
     "Done shuffling Session Battle. One unit could not be read again to see whether it still "
     "holds what the mix gave it (Input/output error), so its undo history was left: a.vct. The "
     "record of the run (.traymixer-journal) was kept: when the folder is next opened or MIX 'EM "
     "UP is pressed, TrayMixer tries once more to delete the undo histories of the units that "
     "still hold what the mix gave them.",
     true},
    {"done, two unread",
     [] {
         TRunEnd end = End();
         // The names stand at the very end, after the reason and what followed from it, so that a
         // long list doesn't split the sentence.
         end.Unread = {"a.vct", "b.vct"};
         end.UnreadWhy = "Input/output error";
         Kept(end);
         return DoneNotice(end);
     },
     "Done shuffling Session Battle. These 2 units could not be read again to see whether they "
     "still hold what the mix gave them (Input/output error), so their undo histories were left: "
     "a.vct and b.vct. The record of the run (.traymixer-journal) was kept: when the folder is "
     "next opened or MIX 'EM UP is pressed, TrayMixer tries once more to delete the undo "
     "histories of the units that still hold what the mix gave them.",
     true},
    {"done, one undo history left",
     [] {
         TRunEnd end = End();
         // Compare the recovery's rows for the same trouble. At the end of a run the record is
         // kept and another try is promised; in a recovery the text says that there is no further
         // try.
         end.UndoLeft = {"a.vcu"};
         end.UndoLeftWhy = "Permission denied";
         Kept(end);
         return DoneNotice(end);
     },
     "Done shuffling Session Battle. The undo history a.vcu could not be deleted (Permission "
     "denied). The record of the run (.traymixer-journal) was kept: when the folder is next opened "
     "or MIX 'EM UP is pressed, TrayMixer tries once more to delete the undo histories of the "
     "units "
     "that still hold what the mix gave them.",
     true},
    {"done, two undo histories left",
     [] {
         TRunEnd end = End();
         // With two files the reason comes before the names: "could not be deleted (Permission
         // denied): a.vcu and b.VCU". With one file the name comes first.
         end.UndoLeft = {"a.vcu", "b.VCU"};
         end.UndoLeftWhy = "Permission denied";
         Kept(end);
         return DoneNotice(end);
     },
     "Done shuffling Session Battle. These undo histories could not be deleted (Permission "
     "denied): a.vcu and b.VCU. The record of the run (.traymixer-journal) was kept: when the "
     "folder is next opened or MIX 'EM UP is pressed, TrayMixer tries once more to delete the "
     "undo histories of the units that still hold what the mix gave them.",
     true},
    {"done, folder not saved",
     [] {
         TRunEnd end = End();
         // There is no flag for this failure; the reason being set is what brings the sentence.
         // The run is still told as done, as it is the deletions that may not have reached the
         // disk.
         end.FolderWhy = "Input/output error";
         Kept(end);
         return DoneNotice(end);
     },
     "Done shuffling Session Battle. The deletions in the folder could not be saved safely to "
     "disk (Input/output error). The record of the run (.traymixer-journal) was kept: when the "
     "folder is next opened or MIX 'EM UP is pressed, TrayMixer tries once more to delete the "
     "undo histories of the units that still hold what the mix gave them.",
     true},
    {"done, all of it",
     [] {
         // Fills every kind at once to fix the order of the sentences: changed units, unread
         // units, histories left, the folder, and the record last. Unread units and the folder
         // have the same reason here, and it must be given in both sentences.
         TRunEnd end = End();
         end.Changed = {"a.vct"};
         end.Unread = {"b.vct", "c.vct"};
         end.UnreadWhy = "Input/output error";
         end.UndoLeft = {"d.vcu"};
         end.UndoLeftWhy = "Permission denied";
         end.FolderWhy = "Input/output error";
         Kept(end);
         return DoneNotice(end);
     },
     "Done shuffling Session Battle. One unit was changed or is held by another program since it "
     "was mixed, and its undo history was left alone: a.vct. These 2 units could not be read "
     "again to see whether they still hold what the mix gave them (Input/output error), so their "
     "undo histories were left: b.vct and c.vct. The undo history d.vcu could not be deleted "
     "(Permission denied). The deletions in the folder could not be saved safely to disk "
     "(Input/output error). The record of the run (.traymixer-journal) was kept: when the folder "
     "is next opened or MIX 'EM UP is pressed, TrayMixer tries once more to delete the undo "
     "histories of the units that still hold what the mix gave them.",
     true},
    // The words of the steps that stop an opening or a run.
    {"question", [] { return Words(MixQuestion("/home/player/Battle")); },
     "Are you sure you want to mix up the Holding Tray for session /home/player/Battle?", false},
    {"question, no folder chosen", [] { return Words(MixQuestion("")); },
     "Are you sure you want to mix up the Holding Tray for session ?", false},
    {"record not set aside",
     [] {
         TRecoveryReport r = Of(TFound::Uncommitted);
         // The report already says SetAside, though the step failed: the name is the one that was
         // meant for the record. The sentence needs both names, the old one where the record stays
         // and the new one it couldn't get.
         SetAside(r, ".traymixer-journal.kept");
         return Words(CannotSetAside(r, "Permission denied"));
     },
     "The record of the last run of session Battle (.traymixer-journal) could not be set aside as "
     ".traymixer-journal.kept (Permission denied); it stays where it is, and is looked at again "
     "when the folder is next opened or MIX 'EM UP is pressed",
     false},
    {"record not set aside, its list left",
     [] {
         TRecoveryReport r = Of(TFound::Damaged);
         SetAside(r, ".traymixer-journal.damaged");
         // The list was written before the record could be renamed, so it is there even though the
         // step failed. The text points to it, or the player would find a file nobody had
         // explained.
         r.MaybeMixedList = ".traymixer-journal.damaged.txt";
         return Words(CannotSetAside(r, "Input/output error"));
     },
     "The record of the last run of session Battle (.traymixer-journal) could not be set aside as "
     ".traymixer-journal.damaged (Input/output error); it stays where it is, and is looked at "
     "again when the folder is next opened or MIX 'EM UP is pressed. The units it names that may "
     "still be mixed are listed in .traymixer-journal.damaged.txt",
     false},
    {"record set aside, its old name not removed",
     [] {
         TRecoveryReport r = Of(TFound::Damaged);
         // With a name set aside, the record exists under its new name and just the old one is
         // left over, so the text says both. The row after this one passes a report without it,
         // and the sentence is then about a record that couldn't be removed at all.
         SetAside(r, ".traymixer-journal.damaged");
         return Words(CannotRemove(r, "Permission denied"));
     },
     "The record of the last run of session Battle was set aside as .traymixer-journal.damaged, "
     "but its old name .traymixer-journal could not be removed (Permission denied); when the "
     "folder is next opened or MIX 'EM UP is pressed, this is told again and the old name "
     "removed",
     false},
    {"record not removed",
     [] { return Words(CannotRemove(Of(TFound::Committed), "Permission denied")); },
     "The record of the last run of session Battle (.traymixer-journal) could not be removed "
     "(Permission denied); it goes when the folder is next opened or MIX 'EM UP is pressed",
     false},
    {"cut short, not removed", [] { return Words(CannotRemoveCutShort("Battle")); },
     "Cannot remove the record of a run of session Battle (.traymixer-journal) that was cut short",
     false},
    {"record not looked for", [] { return Words(CannotLookForRecord("Battle")); },
     "Cannot look for the record of the last run of session Battle (.traymixer-journal)", false},
    {"record not opened", [] { return Words(CannotOpenRecord("Battle")); },
     "Cannot open the record of the last run of session Battle (.traymixer-journal)", false},
    {"record not written", [] { return Words(CannotWriteRecord("Battle")); },
     "Cannot write the record of the run (.traymixer-journal) of session Battle", false},
    {"record not saved", [] { return Words(CannotSaveRecord("Battle")); },
     "Cannot save the record of the run (.traymixer-journal) of session Battle safely to disk",
     false},
    {"folder not saved, run", [] { return Words(CannotSaveFolder("Battle")); },
     "Cannot save the folder of session Battle safely to disk", false},
    {"unit files not saved", [] { return Words(CannotSaveUnitFiles()); },
     "Cannot save the unit files safely to disk", false},
    {"unit files of the session not saved", [] { return Words(CannotSaveUnitFilesOf("Battle")); },
     "Cannot save the unit files of session Battle safely to disk", false},
    {"odd entry not set aside",
     [] { return Words(CannotSetAsideOddEntry("Battle", "Permission denied")); },
     "Session Battle holds a folder, a link or another special file named .traymixer-journal, "
     "where TrayMixer keeps the record of a run, and it could not be set aside (Permission "
     "denied). Remove it or give it another name, then open the folder again or press MIX 'EM UP",
     false},
    {"record not made",
     [] { return Words(CannotMakeRecord("Battle", "/home/player/Battle", "Permission denied")); },
     "Session Battle cannot be mixed: TrayMixer could not make its record of the run "
     "(.traymixer-journal) in the folder /home/player/Battle (Permission denied)",
     false},
    {"record not made, it keeps coming back",
     [] { return Words(CannotMakeRecord("Battle", "/home/player/Battle", KeepsComingBack())); },
     "Session Battle cannot be mixed: TrayMixer could not make its record of the run "
     "(.traymixer-journal) in the folder /home/player/Battle (another program keeps putting a file "
     "of that name there)",
     false},
    {"another run", [] { return Words(AnotherRun("/home/player/Battle")); },
     "Another run is working on the session in /home/player/Battle; try again when it has finished",
     false},
    {"two names of one file", [] { return Words(TwoNamesOfOneFile("a.vct", "A.vct")); },
     "Unit files a.vct and A.vct are one file under two names, which a run would deal twice; "
     "remove one of the names or give it a copy of its own",
     false},
    {"a tray unit's file under another name too",
     [] { return Words(OneFileUnderMoreNames("a.vct")); },
     "Unit file a.vct is one file under more than one name, which a run would deal under each of "
     "them; remove the other names or give it a copy of its own",
     false},
    {"changed during the run", [] { return Words(ChangedDuringTheRun("a.vct")); },
     "Unit file a.vct was changed by another program while the run was under way", false},
};

// Names that would act on a terminal or a box instead of showing: a title set, a line of their
// own, a name turned around. Each is written out in every sentence that names it; a name with a
// backslash of its own stays as it is.
const std::string TitleSetter = "Sess\x1b]0;pwned\x07";
// What a sentence must show for the name above: each control character becomes its code point in
// angle brackets, U+001B and U+0007 here, and the characters between them stay as they are.
const std::string TitleSetterShown = "Sess<U+001B>]0;pwned<U+0007>";
// The line break would put the second half on a line of its own, where it would read like a notice
// of success. The full stop at its end is part of the name, which is why some texts below end in
// "fake..".
const std::string FalseLine = "x\nDone shuffling Session fake.";
const std::string FalseLineShown = "x<U+000A>Done shuffling Session fake.";
// The three bytes e2 80 ae are U+202E in UTF-8, which makes the text after it run from right to
// left. The escape ends before the g, since that isn't a hex digit.
const std::string Reversed = "rtl\xe2\x80\xaegpj.vct";
// The three bytes give one code point, not three. The letters after it stay in the order in which
// they are stored, "gpj", as nothing turns them around any more.
const std::string ReversedShown = "rtl<U+202E>gpj.vct";

// The same kinds of report as in the first table, now with awkward names in them. Rows take in the
// session, units, history files and folders, because each of these reaches a sentence by a
// different field or argument.
const TCase NameCases[] = {
    {"odd entry, the session's name turns the rest around",
     [] {
         TRecoveryReport r = Of(TFound::OddEntry);
         // U+2066, which starts a stretch of text with its own direction. The literal is split
         // because B is a hex digit: written in one piece, the last escape would take in the
         // letters after it.
         r.Session = "\xe2\x81\xa6"
                     "Battle";
         SetAside(r, ".traymixer-journal.foreign");
         return NoticeOf(r);
     },
     "Session <U+2066>Battle held a folder, a link or another special file named "
     ".traymixer-journal, where TrayMixer keeps the record of a run. Nothing was changed; it was "
     "set aside as .traymixer-journal.foreign.",
     false},
    {"damaged, listed, every kind of name",
     [] {
         TRecoveryReport r = Of(TFound::Damaged);
         r.Session = TitleSetter;
         SetAside(r, ".traymixer-journal.damaged");
         // Twelve names with a list file, so ten are shown and "2 more" stands for h.vct and
         // i.vct. The awkward ones come first, so that none falls among those left out. The name
         // with U+009B is split because the 2 after it would count as part of the escape; its
         // backslash neighbour must come through unchanged.
         r.MaybeMixed = {FalseLine,
                         Reversed,
                         "a\r.vct",
                         "b\x07.vct",
                         "c\x7f.vct",
                         "d\xc2\x9b"
                         "2J.vct",
                         "e\xe2\x81\xa6.vct",
                         "Win\\Lose.vct",
                         "f\x1b[2J.vct",
                         "g.vct",
                         "h.vct",
                         "i.vct"};
         r.MaybeMixedList = ".traymixer-journal.damaged.txt";
         Warns(r);
         return NoticeOf(r);
     },
     "The record of the last run of session Sess<U+001B>]0;pwned<U+0007> (.traymixer-journal) is "
     "damaged, so what that run did could not be checked. Nothing was changed; the record was set "
     "aside as .traymixer-journal.damaged. These 12 units may still be mixed: x<U+000A>Done "
     "shuffling Session fake., rtl<U+202E>gpj.vct, a<U+000D>.vct, b<U+0007>.vct, c<U+007F>.vct, "
     "d<U+009B>2J.vct, e<U+2066>.vct, Win\\Lose.vct, f<U+001B>[2J.vct, g.vct and 2 more, all "
     "listed in .traymixer-journal.damaged.txt. Check them when the session is loaded into "
     "Tavrel; a copy of the session made before that run puts them back as they were.",
     true},
    {"damaged, one named",
     [] {
         TRecoveryReport r = Of(TFound::Damaged);
         SetAside(r, ".traymixer-journal.damaged");
         // A single name may take another path to the sentence than a list does, so it has its own
         // row.
         r.MaybeMixed = {Reversed};
         Warns(r);
         return NoticeOf(r);
     },
     "The record of the last run of session Battle (.traymixer-journal) is damaged, so what that "
     "run did could not be checked. Nothing was changed; the record was set aside as "
     ".traymixer-journal.damaged. This unit may still be mixed: rtl<U+202E>gpj.vct. Check it when "
     "the session is loaded into Tavrel; a copy of the session made before that run puts it back "
     "as it was.",
     true},
    {"undone but one, its undo history gone",
     [] {
         TRecoveryReport r = Of(TFound::Uncommitted);
         // The session, the unit that was left and the unit without a history all carry such a
         // character here, so one text checks the three places together.
         r.Session = FalseLine;
         r.Left = {Reversed};
         r.UndoGone = {"b\r.vct"};
         SetAside(r, ".traymixer-journal.kept");
         Warns(r);
         return NoticeOf(r);
     },
     "An interrupted mix of session x<U+000A>Done shuffling Session fake. was undone, but for one "
     "unit that was changed, moved or removed since, which was left as it is: rtl<U+202E>gpj.vct. "
     "The undo history of b<U+000D>.vct was gone already. The record of the run was kept as "
     ".traymixer-journal.kept.",
     true},
    {"finished but for two",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         Finished(r, true);
         // The first literal is split because c is a hex digit and would be read as part of the
         // escape. The second name has a backslash of its own and stays as it is.
         r.Left = {"a\x1b"
                   "c.vct",
                   "Win\\Lose.vct"};
         // No SetAside here, unlike the rows with units left in the first table, so the text ends
         // after the names and says nothing of a record.
         Warns(r);
         return NoticeOf(r);
     },
     "An interrupted mix of session Battle was finished, but for 2 units that no longer hold what "
     "the mix gave them, which were left as they are: a<U+001B>c.vct and Win\\Lose.vct.",
     true},
    {"put back but one",
     [] {
         TRecoveryReport r = Of(TFound::DealFailed);
         r.Session = TitleSetter;
         // The name ends in a full stop and the put-back's words add none, so the text ends in
         // "fake." with one. In the rows for whole notices the same name is followed by a second.
         r.Left = {FalseLine};
         return Words(PutBackWords(r));
     },
     "Every other unit of session Sess<U+001B>]0;pwned<U+0007> was put back as it was; this unit "
     "was changed by another program meanwhile and was left as it is: x<U+000A>Done shuffling "
     "Session fake.",
     false},
    {"done, one changed, undo histories left",
     [] {
         TRunEnd end = End();
         // The name of a unit used as the session's: it is the characters that count here, not
         // what the name stands for.
         end.Session = Reversed;
         end.Changed = {FalseLine};
         // The end of a run has its own lists, so its history files are checked apart from those
         // of a recovery.
         end.UndoLeft = {"u\x7f.vcu", "Win\\Lose.vcu"};
         end.UndoLeftWhy = "Permission denied";
         Kept(end);
         return DoneNotice(end);
     },
     "Done shuffling Session rtl<U+202E>gpj.vct. One unit was changed or is held by another "
     "program since it was mixed, and its undo history was left alone: x<U+000A>Done shuffling "
     "Session fake.. These undo histories could not be deleted (Permission denied): u<U+007F>.vcu "
     "and Win\\Lose.vcu. The record of the run (.traymixer-journal) was kept: when the folder is "
     "next opened or MIX 'EM UP is pressed, TrayMixer tries once more to delete the undo "
     "histories of the units that still hold what the mix gave them.",
     true},
    {"the question", [] { return Words(MixQuestion("/home/p\xc2\x85/" + TitleSetter)); },
     "Are you sure you want to mix up the Holding Tray for session "
     "/home/p<U+0085>/Sess<U+001B>]0;pwned<U+0007>?",
     false},
    {"the question, a name shown already",
     [] { return Words(MixQuestion("/home/p<U+0085>/" + TitleSetterShown)); },
     "Are you sure you want to mix up the Holding Tray for session "
     "/home/p<U+0085>/Sess<U+001B>]0;pwned<U+0007>?",
     false},
    {"record not set aside",
     [] {
         TRecoveryReport r = Of(TFound::Damaged);
         r.Session = FalseLine;
         // The session's name is the one awkward part. The record's names, old and new, stay plain
         // and must not be altered on the way.
         SetAside(r, ".traymixer-journal.damaged");
         return Words(CannotSetAside(r, "Permission denied"));
     },
     "The record of the last run of session x<U+000A>Done shuffling Session fake. "
     "(.traymixer-journal) could not be set aside as .traymixer-journal.damaged (Permission "
     "denied); it stays where it is, and is looked at again when the folder is next opened or MIX "
     "'EM UP is pressed",
     false},
    {"record not made",
     [] {
         // The session's name is in two arguments, once alone and once as the end of the folder's
         // path. Both have to be written out, or the sentence would show the name properly in one
         // place and act on the screen in the other.
         return Words(
             CannotMakeRecord(TitleSetter, "/home/player/" + TitleSetter, "Permission denied"));
     },
     "Session Sess<U+001B>]0;pwned<U+0007> cannot be mixed: TrayMixer could not make its record "
     "of the run (.traymixer-journal) in the folder /home/player/Sess<U+001B>]0;pwned<U+0007> "
     "(Permission denied)",
     false},
    {"another run",
     [] {
         // Split before "elttaB" because e is a hex digit and would lengthen the escape. The text
         // must show the letters in this stored order after <U+202E>.
         return Words(AnotherRun("/home/\xe2\x80\xae"
                                 "elttaB"));
     },
     "Another run is working on the session in /home/<U+202E>elttaB; try again when it has "
     "finished",
     false},
    {"two names of one file", [] { return Words(TwoNamesOfOneFile("a\r.vct", Reversed)); },
     "Unit files a<U+000D>.vct and rtl<U+202E>gpj.vct are one file under two names, which a run "
     "would deal twice; remove one of the names or give it a copy of its own",
     false},
    {"changed during the run", [] { return Words(ChangedDuringTheRun(FalseLine)); },
     "Unit file x<U+000A>Done shuffling Session fake. was changed by another program while the "
     "run was under way",
     false},
    {"ended run, one unit changed since, its undo history left",
     [] {
         TRecoveryReport r = Of(TFound::Committed);
         r.RunEnded = true;
         // The false line as a unit of an ended run. Its own full stop and the one of the sentence
         // both stay, "fake..", since the name is given in full and not trimmed.
         r.Left = {FalseLine};
         r.UndoLeft = {"u\x7f.vcu"};
         r.UndoLeftWhy = "Access denied";
         Warns(r);
         SetAside(r, ".traymixer-journal.kept");
         return NoticeOf(r);
     },
     "The last mix of session Battle had finished; one unit no longer holds what the mix gave it "
     "and was left as it is: x<U+000A>Done shuffling Session fake.. The undo history u<U+007F>.vcu "
     "could not be deleted (Access denied) and was left as it is. The record of the run was kept "
     "as .traymixer-journal.kept.",
     true},
    {"the session's name in a step's words",
     [] { return Words(CannotSaveFolder("\x1b[2J") + " / " + CannotOpenRecord("a\x7f")); },
     "Cannot save the folder of session <U+001B>[2J safely to disk / Cannot open the record of the "
     "last run of session a<U+007F> (.traymixer-journal)",
     false},
};

// A failed row doesn't stop the walk: the checks are EXPECT and not ASSERT, so one run shows all
// the rows whose words have changed.
TEST(NoticeTest, EveryKindOfReportGivesItsWords) {
    for (const TCase& c : Cases) {
        // Each row fails at the same lines of this loop, so the trace with the row's name is what
        // tells which report gave the wrong words.
        SCOPED_TRACE(c.Name);
        // The notice is made once and both of its parts are checked from it, so the text and the
        // flag belong to the same report.
        const TNotice notice = c.Give();
        EXPECT_EQ(notice.Text, c.Text);
        EXPECT_EQ(notice.Warning, c.Warning);
    }
}

// Kept apart from the test above so that a failure tells at once whether a sentence changed or the
// way a name is written out did.
TEST(NoticeTest, NamesAreShownAsWhatTheyAre) {
    for (const TCase& c : NameCases) {
        SCOPED_TRACE(c.Name);
        const TNotice notice = c.Give();
        // Compares whole sentences, not just the names in them, so this also shows that the words
        // around a name stay as they are and that a name already in its written-out form isn't
        // changed a second time.
        EXPECT_EQ(notice.Text, c.Text);
        EXPECT_EQ(notice.Warning, c.Warning);
    }
}

// The window and the run choose the box alike: the warning box only for a notice that warns,
// and the plain one where no warning box is given.
// The advice after a step that was refused fits its cause, in the system's own words for it on
// each build: the files' permissions for a denied access; a program that holds them, or a disk
// that failed or is full, for the others.
TEST(NoticeTest, AdviceAfterARefusalFitsItsCause) {
    using platform::InjectedError;
    // Starts with a space because it is added straight after the full stop of the sentence before
    // it.
    const std::string permissions =
        " Change the permissions of the session's files so that TrayMixer may read and write "
        "them, then open the folder again or press MIX 'EM UP";
    // The advice for causes that aren't about permissions. It ends like the other one, without a
    // full stop, as the notices and the put-back's words do.
    const std::string program = " Close the program that uses its files or free the disk, then "
                                "open the folder again or press MIX 'EM UP";
    const struct {
        const char* what;
        // Held as a string of its own, since the system's words come from a call and differ from
        // one platform to another. The expected texts are put together from it for the same
        // reason.
        std::string why;
        // A reference to one of the two strings above, which live to the end of the test. The row
        // says which advice belongs to the cause without repeating the sentence.
        const std::string& advice;
    } cases[] = {
        {"denied", platform::InjectedErrorText(InjectedError::AccessDenied), permissions},
        {"input/output", platform::InjectedErrorText(InjectedError::InputOutput), program},
        {"disk full", platform::InjectedErrorText(InjectedError::DiskFull), program},
        {"held", std::string(platform::HeldByAnotherProgram), program},
    };
    // Takes each cause through three reports that put the refusal into words differently. The
    // advice has to be the same in the three, though the sentence before it isn't.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRecoveryReport damaged = Of(TFound::Damaged);
        Refused(damaged, "Cannot open file a.vct", c.why);
        // The reason appears in brackets after the message, and the advice must be picked by that
        // same reason. For a denied access, for instance, the text may not tell the player to free
        // the disk.
        EXPECT_EQ(NoticeOf(damaged).Text,
                  "The record of the last run of session Battle (.traymixer-journal) could not "
                  "be checked yet: Cannot open file a.vct (" +
                      c.why + "). Nothing was changed; the record was kept where it is." +
                      c.advice);
        TRecoveryReport undone = Of(TFound::Uncommitted);
        // Same reason, other sentence: an undo that was refused says "Nothing is lost: its record
        // was kept." before the advice.
        Refused(undone, "Cannot create file a.vct", c.why);
        EXPECT_EQ(NoticeOf(undone).Text,
                  "An interrupted mix of session Battle could not be undone yet: Cannot create "
                  "file a.vct (" +
                      c.why + "). Nothing is lost: its record was kept." + c.advice);
        TRecoveryReport putBack = Of(TFound::DealFailed);
        Refused(putBack, "Cannot create file a.vct", c.why);
        // PutBackWords gives a plain string, so it is compared directly. The message and its
        // reason are inside brackets here, which is why a second bracket closes before the full
        // stop.
        EXPECT_EQ(PutBackWords(putBack),
                  "Session Battle could not be put back yet (Cannot create "
                  "file a.vct (" +
                      c.why + ")). Nothing is lost: its record of the run was kept." + c.advice);
    }
}

TEST(NoticeTest, OnlyAWarningNoticeGoesToTheWarningBox) {
    struct TShown {
        bool Warning;
        // Says whether Show gets a warning box at all. When it doesn't, a warning must still reach
        // the player through the plain box and not be lost.
        bool WarnGiven;
        const char* Box;
    };
    // The four combinations of the two flags. Only a notice that warns, with a warning box given,
    // goes to "warn"; the third row is the fallback to the plain box.
    const TShown cases[] = {
        {false, true, "notify"},
        {true, true, "warn"},
        {true, false, "notify"},
        {false, false, "notify"},
    };
    for (const TShown& c : cases) {
        // New for each row and caught by reference in both boxes, so a text from the row before
        // can't pass for this one. If no box were called it would stay empty and the check would
        // fail.
        std::string shown;
        const TShow notify = [&shown](const std::string& text) { shown = "notify: " + text; };
        const TShow warn = [&shown](const std::string& text) { shown = "warn: " + text; };
        // A default TShow stands for "no warning box". The notice is made in place, with the same
        // short text for all rows, since here the way it goes matters and not its words.
        Show({"Done.", c.Warning}, notify, c.WarnGiven ? warn : TShow());
        // Checks the box and the text in one comparison, for example "warn: Done.". The two flags
        // are added to the message of a failure because this loop sets no trace of its own.
        EXPECT_EQ(shown, std::string(c.Box) + ": Done.") << c.Warning << c.WarnGiven;
    }
}

} // namespace
