// What recovery holds to, and the tests that hold it to that:
//
//  1. No unit byte is written before the journal and its folder are on the disk, so a journal
//     that is missing or cut short was never acted on by a unit write of its run.
//     (crash_durable_order_test; SessionJournalTest.RunStoppedDeadAtAnyStepIsUndoneOrFinished...)
//  2. Undo histories go only after the commit mark is on the disk, so an undo history that the
//     journal says a unit had, and which is gone, shows the run was committed: such a run is
//     finished, never undone. (RecoveryTest.CommitShownByAGoneUndoHistoryIsFinished)
//  3. A put-back takes the commit mark away, durably, before it puts any unit back; where the
//     mark may still stand, every unit stays dealt and the words say what the next opening does.
//     (MixRunFailureTest.FailedCommitIsPutBackOnlyWhereTheRecordAgrees)
//  4. A unit is written only when it holds its bytes from before, its dealt bytes, or a mix of
//     the two, and its file has no other name; an entry that changes no byte is held by its
//     unit whatever the deal drew. Any other unit is left as it is and named.
//     (RecoveryTest.UnitChangedAfterACrash..., RecoveryTest.UnitWithASecondName...,
//     RecoveryTest.SecondMixKilledAtEachUndoDeletionIsFinishedNamingNobody)
//  5. A journal is deleted without a word only when it is cut short before any unit was
//     written, as far as anything can tell: no unit it names holds what the deal gave it, and
//     the units it counts are all named, or one holding its bytes from before shows the deal
//     never began (a deal writes its units in the order of their entries), or no name in it is
//     whole. Any other journal of ours that fails a check is damaged: set aside, never deleted,
//     and every readable unit that may hold what its run gave it named, the rest counted.
//     (RecoveryTest.JournalWithABitFlippedAnywhere..., RecoveryTest.TornJournalIsDropped...,
//     JournalFormatTest.*)
//  6. The journal leaves its name only after its notice was given, and a notice names a record
//     set aside only once that name holds it (but on a file system without second names, where
//     it is told, then moved): a recovery killed on the way is done again, and told, at the
//     next opening. A step that fails keeps the journal at its
//     name with what is left to do, and the words say so.
//     (RecoveryTest.RecoveryKilledOrFailingAtEachOfItsCallsIsDoneAgainAndToldTruly) A record
//     that has its set-aside name already keeps it. The list of the units past ten is made new,
//     never over or through anything there, and is on the disk before a notice names it; one
//     that no notice will name goes again, only the file that was made.
//     (RecoverySetAsideTest.*, RecoveryListTest.*)
//  7. What a notice says is what the files show: crash_truth_oracle_test judges every kind of
//     notice against them with a model of a finished run of its own.
//  8. A look, a listing or a read that fails is no answer: a unit is changed only when its bytes
//     were read and differ, an undo history is gone only when a listing that succeeded lacks it,
//     a name is free only when a look said so. Such a failure stops recovery before it sets
//     aside, deletes or names anything, the journal kept at its name, the words saying why.
//     (RecoveryTest.RecoveryKilledOrFailingAtEachOfItsCallsIsDoneAgainAndToldTruly,
//     RecoveryTest.DamagedRecordIsSetAsideOnlyUnderANameSeenToBeFree,
//     MixRunFailureTest.PutBackThatCannotLookAtOrReadAUnitBlamesNobodyAndKeepsTheRecord)
//
// The journal's states. Each arrow names the function that makes it; a step that fails leaves
// the journal in its state, at its name, and the words say so. Where a run holds the journal as
// its lock, "absent" is an empty file it keeps, and the run goes on from "being written".
//
//                TakeForRun                     Write
//   absent ---------------------> being written ---------> uncommitted
//     ^                            |         |              |   ^   |
//     |  End: nothing dealt yet    |         |              |   |   | Commit; or
//     +----------------------------+         | killed in    |   |   | ShowsCommitted, where
//     |                                      | Write        |   |   | an undo history is gone
//     |                                      |              |   |   v
//     |  CutShortBeforeAnyWrite, then        v              |   |  committed <--+ Keep: undo
//     +--- LetGoOrRaise ------------------ damaged          |   |   |  |  |     | histories
//     |                                    (ParseJournal:   |   |   |  |  +-----+ left
//     |                                    torn, or failing |   +---+  |
//     |                                    a check)         |  DropCommitMark (PutBack)
//     |                                     |   ^           |          |
//     |  PutBack: RollBackUnits, TryEnd;    |   |           |          |
//     |  RecoverHeld: Follow, Undo,         |   |           |          |
//     +--- RollBackUnits, TellAndLetGo -----|---|-----------+          |
//     |                                     |   | ExamineUnits: an     |
//     |  End after DeleteUndoHistories;     |   | entry no deal writes |
//     |  RecoverHeld: Follow, Finish,       |   | from either state    |
//     +--- DeleteUndoFiles, TellAndLetGo ---|---|----------------------+
//     |                                     |
//   removed: absent again                   | TellAndLetGo
//                                           v
//   foreign (ParseJournal: -----------> set aside: .foreign, .damaged, .kept; never deleted
//   another version)     TellAndLetGo     ^              ^
//   odd: a folder, a link or a FIFO ------+              | TellAndLetGo: units changed since,
//   of its name        SetAsideOddEntry                  | left as they are (KeepLeft, after
//                                                        | Undo or Finish)
#include "journal/recovery.h"

#include "journal/attempt.h"
#include "journal/checksum.h"
#include "journal/deal_check.h"
#include "journal/journal_reader.h"
#include "platform/errors.h"
#include "platform/shown_name.h"
#include "session/deal.h"
#include "session/session_directory.h"
#include "session/undo_files.h"
#include "session/unit_record.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <unordered_set>
#include <utility>

namespace journal {

namespace {

using platform::EInOutError;
using platform::TLockedFile;
using session::UnitRecordSize;

void Pulse(const TPulse& keepResponsive) {
    if (keepResponsive) {
        keepResponsive();
    }
}

// Told before the notice of a recovery it followed: the record's link to its set-aside name and
// its sync, or nothing, is the last of its work the progress counts.
constexpr std::size_t RecordPulses = 1;

void Ahead(const TPulsesAhead& pulsesAhead, std::size_t pulses) {
    if (pulsesAhead) {
        pulsesAhead(pulses);
    }
}

[[noreturn]] void Raise(const TRecoveryReport& report) {
    throw EInOutError(NoticeOf(report).Text);
}

// The step `failed` could not be done, for the reason `why`: its notice warns.
void Fail(TRecoveryReport& report, TFailure failed, std::string why) {
    report.Failed = failed;
    report.Why = std::move(why);
    report.Warns = true;
}

// Makes the folder's entries durable where the system lets it: a change of a name lost to a
// power cut is only done again, and told again, at the next opening.
void SyncDirectoryIfItCan() {
    (void)Attempt([] { platform::SyncDirectory(); });
}

// What a unit a journal names holds now, compared with its entry.
enum class TUnitNow {
    Changed,   // not there as a plain file one record long, or bytes no deal or put-back gave it
    Before,    // its bytes from before the deal
    Dealt,     // exactly the bytes the deal gave it
    Between,   // some of the dealt bytes: a write cut short
    Unchanged, // its bytes from before, which are its dealt bytes too: the entry changes none
};

bool HoldsItsDeal(TUnitNow now) {
    return now == TUnitNow::Dealt || now == TUnitNow::Unchanged;
}

// Compares `record` (one record, as its file holds it now) with the entry, and gives `before`
// the record as it was before the deal where that can be told.
TUnitNow Compare(const TJournalEntry& entry, std::span<const std::uint8_t> record,
                 std::span<std::uint8_t> before) {
    std::copy(record.begin(), record.end(), before.begin());
    bool allBefore = true;
    bool allDealt = true;
    for (const TDealtByte& byte : entry.Bytes) {
        const std::uint8_t now = record[byte.Offset];
        if (now != byte.Before && now != byte.After) {
            return TUnitNow::Changed;
        }
        allBefore = allBefore && now == byte.Before;
        allDealt = allDealt && now == byte.After;
        before[byte.Offset] = byte.Before;
    }
    if (Crc32c(before) != entry.BeforeChecksum) {
        return TUnitNow::Changed;
    }
    if (allBefore && allDealt) {
        return TUnitNow::Unchanged;
    }
    return allBefore ? TUnitNow::Before : allDealt ? TUnitNow::Dealt : TUnitNow::Between;
}

using TRecord = std::array<std::uint8_t, UnitRecordSize>;

// Reads the unit `name` without writing; false when it is not a plain file one record long, as
// a run leaves it, told by the handle that reads it: anything else (gone, a link, a folder, a
// FIFO, another length) was put there by someone else. Raises when the entry could not be looked
// at (that is no answer), and EFOpenError when another program holds it.
bool ReadUnit(const std::string& name, TRecord& record) {
    return platform::ReadWholePlainFile(name, record).Found == platform::TWholeFound::Whole;
}

// Looks at a unit a journal names, without writing: what it holds, and its bytes from before
// the deal.
TUnitNow Examine(const TJournalEntry& entry, TRecord& before) {
    TRecord now;
    return ReadUnit(entry.Name, now) ? Compare(entry, now, before) : TUnitNow::Changed;
}

// Whether `error` says that no file of this system can have the name it was asked about (longer
// than its names may be; on Windows, not UTF-8): no run of ours wrote such a unit, so its name
// tells no more than one that cannot be read.
bool NoFileCanHave(const platform::Exception& error) {
    return platform::RefusalOf(error.Why()) == platform::TRefusal::ImpossibleName;
}

// Examine, or nothing where no file of this system can have the entry's name.
std::optional<TUnitNow> ExamineIfItCanBe(const TJournalEntry& entry, TRecord& before) {
    if (!platform::IsNameAFileCanHave(entry.Name)) {
        return std::nullopt;
    }
    try {
        return Examine(entry, before);
    } catch (const platform::Exception& error) {
        if (NoFileCanHave(error)) {
            return std::nullopt;
        }
        throw;
    }
}

// ReadWholePlainFile, or no entry at all where no file of this system can have the name.
platform::TWholeFile ReadIfItCanBe(const std::string& name, TRecord& now) {
    if (!platform::IsNameAFileCanHave(name)) {
        return {};
    }
    try {
        return platform::ReadWholePlainFile(name, now);
    } catch (const platform::Exception& error) {
        if (NoFileCanHave(error)) {
            return {};
        }
        throw;
    }
}

// The units a report names as maybe mixed, each once: a damaged journal may give one twice.
class TMaybeMixed {
public:
    explicit TMaybeMixed(TRecoveryReport& report) : report_(report) {}
    void Add(const std::string& name) {
        if (named_.insert(name).second) {
            report_.MaybeMixed.push_back(name);
        }
    }

private:
    TRecoveryReport& report_;
    std::unordered_set<std::string> named_;
};

// What the unit an unchecked name names holds, as far as it shows whose entry that is.
enum class TUncheckedNow {
    MayBeMixed, // shaped as a deal leaves a unit: named as one that may be mixed
    Before,     // the bytes the entry says it had before the deal: this entry's unit, not dealt
    Other,      // neither: the damage may have turned the name into another unit's
};

// What the unit of an unchecked name holds, from what one look and read of it found (`found`)
// and read (`now`).
TUncheckedNow LookAtUnchecked(const TUncheckedName& name, const platform::TWholeFile& found,
                              const TRecord& now) {
    if (found.Found != platform::TWholeFound::Whole) {
        return TUncheckedNow::Other;
    }
    if (name.BeforeKnown && Crc32c(now) == name.BeforeChecksum) {
        return TUncheckedNow::Before;
    }
    // A unit without the shape every deal leaves was never dealt, whatever the journal says.
    return session::LooksDealt(now) ? TUncheckedNow::MayBeMixed : TUncheckedNow::Other;
}

// The units of a journal that is not followed which may hold what its run gave them. True when
// one of its entries shows that the deal never began: its unit holds its bytes from before,
// and a deal writes its units in the order of their entries. A unit that cannot be read, or is
// held by another program, raises: what it holds is not known, and the record stays.
bool LookForMixed(const TParsedJournal& journal, TRecoveryReport& report, const TPulse& pulse,
                  const TPulsesAhead& ahead) {
    Ahead(ahead, journal.Entries.size() + journal.Unchecked.size());
    bool dealNeverBegan = false;
    TMaybeMixed maybeMixed(report);
    // An entry whose name no file here can have is counted with those whose names cannot be read.
    std::size_t read = 0;
    for (const TJournalEntry& entry : journal.Entries) {
        TRecord before;
        const std::optional<TUnitNow> now = ExamineIfItCanBe(entry, before);
        read += now ? 1 : 0;
        if (now == TUnitNow::Dealt || now == TUnitNow::Between) {
            maybeMixed.Add(entry.Name);
        } else if (now == TUnitNow::Before && report.MaybeMixed.empty()) {
            dealNeverBegan = true;
        }
        Pulse(pulse);
    }
    for (const TUncheckedName& name : journal.Unchecked) {
        // In a damaged journal a name stands for its entry only where its unit is named, or
        // shows it is that entry's by its bytes from before; any other may be what the damage
        // hit, another unit's name or none, and its entry is counted with those whose names
        // cannot be read. Each is looked at and read through one handle.
        TRecord now;
        if (const platform::TWholeFile found = ReadIfItCanBe(name.Name, now);
            found.Found != platform::TWholeFound::None) {
            switch (LookAtUnchecked(name, found, now)) {
            case TUncheckedNow::MayBeMixed:
                // Named as the folder spells it, where the player looks for it: on Windows a
                // name the damage turned into another case still opens the unit.
                maybeMixed.Add(found.Name);
                ++read;
                break;
            case TUncheckedNow::Before:
                ++read;
                break;
            case TUncheckedNow::Other:
                // A journal only cut short has no name the damage turned into another.
                read += journal.State == TJournalState::Torn ? 1 : 0;
                break;
            }
        }
        Pulse(pulse);
    }
    report.UnnamedMaybeMixed = journal.EntryCount > read ? journal.EntryCount - read : 0;
    return dealNeverBegan && report.MaybeMixed.empty();
}

// "2024-05-01 12:00:00" as a part of a file name: "20240501-120000".
std::string TimeStamp() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss time(now - day);
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d%02u%02u-%02d%02d%02d", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()));
    return text.data();
}

// A name to set the journal, or whatever has its name, aside under: a name already taken is
// never replaced, and the time stamp and a count after it mean that names never run out. A name
// is free only when the system said there is no such entry; raises when it could not tell.
// `beside`, asked of each name seen free, makes what goes beside the record under that name
// with ".txt" after it: false where that name is taken, and then both take the next name.
template <class Beside> std::string FreeName(const std::string& kind, Beside&& beside) {
    const std::string first = Journal + "." + kind;
    const std::string stamped = first + "-" + TimeStamp();
    for (std::uint64_t n = 0;; ++n) {
        const std::string name = n == 0   ? first
                                 : n == 1 ? stamped
                                          : stamped + "-" + std::to_string(n);
        if (!platform::FileState(name).Exists && beside(name)) {
            return name;
        }
    }
}

std::string FreeName(const std::string& kind) {
    return FreeName(kind, [](const std::string&) { return true; });
}

// Whether the file `name` holds exactly `text`: read, never written; false where it cannot be
// read (a link, a folder, another program's).
bool HoldsExactly(const std::string& name, const std::string& text) {
    std::vector<std::uint8_t> buffer(text.size() + 1);
    platform::TReadResult read;
    return Attempt([&] { read = platform::ReadFileExclusive(name, buffer); }) &&
           read.Size == text.size() &&
           std::equal(text.begin(), text.end(), buffer.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// What a record set aside goes with: the list beside it, held until a notice names it, and
// whether the name it is set aside under is one it has already.
struct TAside {
    platform::TNewFile List;
    bool Named = false;
};

// The name of `kind` that the record held as `file` has already: a second name a recovery gave
// it, cut short before it took the record's own name away. Empty where it has none; raises
// where that could not be told.
std::string NameAlreadyGiven(TLockedFile& file, const std::string& kind) {
    if (!file.HasOtherNames()) {
        return {};
    }
    const std::optional<platform::TFileIdentity> own = platform::FileIdentity(Journal);
    const std::string first = Journal + "." + kind;
    for (const platform::TListedFile& entry : platform::ListFilesMatching(first + "*")) {
        if (own && entry.Name.starts_with(first) && platform::FileIdentity(entry.Name) == own) {
            return entry.Name;
        }
    }
    return {};
}

// The name to set the record aside under: the one of its kind it has already, told again and
// never another given; else a free one. `beside` as FreeName has it.
template <class Beside>
std::string AsideName(TLockedFile& file, const std::string& kind, TAside& aside, Beside&& beside) {
    if (std::string given = NameAlreadyGiven(file, kind); !given.empty()) {
        aside.Named = true;
        (void)beside(given); // a list beside it where one can be, else none
        return given;
    }
    return FreeName(kind, std::forward<Beside>(beside));
}

// Gives a record that is not followed the name it is set aside under. Where more units may be
// mixed than a notice names, all of them are written, as a text file of this system's own
// tools, into a list made new beside it (never a file that is there, never through a link), on
// the disk before any notice names it, and held in `aside` until then; its name and the
// record's are free together, but for a list there already that holds exactly these names.
// Where it cannot be made or written whole, nothing of it is left, and the notice names every
// one instead.
void NameSetAside(TRecoveryReport& report, const std::string& kind, TLockedFile& file,
                  TAside& aside) {
    if (report.MaybeMixed.size() <= NamesShown) {
        report.RecordName = AsideName(file, kind, aside, [](const std::string&) { return true; });
        return;
    }
    std::vector<std::string> shown; // a line break in a name ends no line
    shown.reserve(report.MaybeMixed.size());
    for (const std::string& name : report.MaybeMixed) {
        shown.push_back(platform::ShownName(name));
    }
    const std::string text = platform::TextFileOf(shown);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    report.RecordName = AsideName(file, kind, aside, [&](const std::string& name) {
        auto made = platform::TNewFile::TMade::Made;
        if (!Attempt([&] {
                made = platform::TNewFile::Make(name + ".txt", std::span(bytes, text.size()),
                                                aside.List);
            })) {
            return true;
        }
        if (made == platform::TNewFile::TMade::Taken && !HoldsExactly(name + ".txt", text)) {
            return false;
        }
        // Made now; or made by an opening cut short (told, and stopped before the record's
        // move where the folder has no second names), which this one tells again in its words.
        report.MaybeMixedList = name + ".txt";
        return true;
    });
}

// Takes the list away again where no notice will name it: only the file that was made, by the
// handle that holds it. One that cannot be deleted is whole and on the disk: still named, by
// the notice or the error.
void DropList(TRecoveryReport& report, platform::TNewFile& list) {
    if (list.IsOpen() && Attempt([&] { list.Remove(); })) {
        report.MaybeMixedList.clear();
    }
}

// Makes the folder's names durable before a notice names them: the record's second name (one
// lost to a power cut is only set aside and told again at the next opening), and the list's,
// which no notice names before it is on the disk: where the folder cannot be made durable, the
// list goes again and the notice names every unit itself. The list is let go then, for the
// player to open while the notice is shown.
void SyncBeforeTelling(TRecoveryReport& report, platform::TNewFile& list) {
    if (!Attempt([] { platform::SyncDirectory(); })) {
        DropList(report, list);
    }
    list.Close();
}

// The units of a journal to follow, each looked at (ExamineUnits): what each holds now; nothing
// where an entry has a name no file here can have, or what no deal writes: the journal is not
// what a run of ours left.
std::optional<std::vector<TUnitNow>> ExamineUnits(const std::vector<TJournalEntry>& entries,
                                                  const TPulse& pulse) {
    std::vector<TUnitNow> now(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TRecord before;
        const std::optional<TUnitNow> examined = ExamineIfItCanBe(entries[i], before);
        if (!examined || (*examined != TUnitNow::Changed && !IsDealOf(entries[i], before))) {
            return std::nullopt;
        }
        now[i] = *examined;
        Pulse(pulse);
    }
    return now;
}

// The undo histories of each entry's unit.
using TUndoOf = std::vector<std::vector<std::string>>;

// Which undo histories are there, from one listing that succeeded: a failed one raises, and is
// never taken for a folder without them.
TUndoOf ListUndoHistories(const std::vector<TJournalEntry>& entries) {
    const session::TUndoFiles undo = session::TUndoFiles::List();
    TUndoOf undoOf;
    undoOf.reserve(entries.size());
    for (const TJournalEntry& entry : entries) {
        undoOf.push_back(undo.Of(entry.Name));
    }
    return undoOf;
}

// Whether the run was committed (ShowsCommitted): its journal has the commit mark, or an undo
// history that a unit holding its deal had is gone (they go only after the mark is on the disk)
// and no unit shows that the deal never ended (then the undo history went some other way).
bool ShowsCommitted(const TParsedJournal& journal, const std::vector<TUnitNow>& now,
                    const TUndoOf& undoOf) {
    if (journal.State == TJournalState::Committed) {
        return true;
    }
    const std::vector<TJournalEntry>& entries = journal.Entries;
    bool undoGoneOfDealt = false;
    bool notDealt = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        undoGoneOfDealt = undoGoneOfDealt ||
                          (entries[i].HadUndoHistory && HoldsItsDeal(now[i]) && undoOf[i].empty());
        notDealt = notDealt || now[i] == TUnitNow::Before || now[i] == TUnitNow::Between;
    }
    return undoGoneOfDealt && !notDealt;
}

// Finishes a committed run (Finish): the undo histories of the units that hold their deal are
// deleted; any other unit is left as it is, and named.
void Finish(const TParsedJournal& journal, const std::vector<TUnitNow>& now, TUndoOf& undoOf,
            TRecoveryReport& report, const TPulse& pulse, const TPulsesAhead& ahead) {
    const std::vector<TJournalEntry>& entries = journal.Entries;
    report.Found = TFound::Committed;
    std::vector<std::string> toDelete;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (HoldsItsDeal(now[i])) {
            for (std::string& name : undoOf[i]) {
                toDelete.push_back(std::move(name));
            }
        } else {
            report.Left.push_back(entries[i].Name);
        }
    }
    // A pulse for each undo history, one for the folder's sync, and the record's.
    Ahead(ahead, toDelete.size() + 1 + RecordPulses);
    report.Finished = report.Left.empty() || report.Left.size() < entries.size();
    report.RunEnded = journal.RunEnded;
    // An undo history that cannot be deleted (read-only, held by another program) is left and
    // named: it would stop every later opening and run of the session otherwise, and the deal
    // it belongs to is on the disk.
    report.UndoLeft = session::DeleteUndoFiles(toDelete, pulse, &report.UndoLeftWhy);
    if (toDelete.size() > report.UndoLeft.size()) {
        try {
            platform::SyncDirectory();
        } catch (const platform::Exception& error) {
            Fail(report, TFailure::Folder, error.Why());
        }
    }
    Pulse(pulse);
}

// Undoes a run that was never committed (Undo): every unit put back (RollBackUnits), or left as
// it is and named where it was changed since.
void Undo(const std::vector<TJournalEntry>& entries, const TUndoOf& undoOf, TLockedFile& file,
          TRecoveryReport& report, const TPulse& pulse, const TPulsesAhead& ahead) {
    report.Found = TFound::Uncommitted;
    // What is undone is what the disk holds: a mark taken away only in memory could otherwise
    // come back under units already put back.
    try {
        file.Sync();
    } catch (const platform::Exception& error) {
        Fail(report, TFailure::SaveRecord, error.Why());
        return;
    }
    Ahead(ahead, RollBackPulses(entries.size()) + RecordPulses);
    report.Left = RollBackUnits(entries, pulse);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].HadUndoHistory && undoOf[i].empty() &&
            std::find(report.Left.begin(), report.Left.end(), entries[i].Name) ==
                report.Left.end()) {
            report.UndoGone.push_back(entries[i].Name);
        }
    }
}

// Warns where a unit or an undo history was left, and keeps the journal where a unit was
// (KeepLeft): it holds the left units' bytes from before, so it is set aside, never deleted.
void KeepLeft(TRecoveryReport& report, TLockedFile& file, TAside& aside) {
    report.Warns = !report.Left.empty() || !report.UndoLeft.empty();
    if (!report.Left.empty()) {
        report.Record = TRecordFate::SetAside;
        report.RecordName = AsideName(file, "kept", aside, [](const std::string&) { return true; });
    }
}

// How following a journal ended.
enum class TFollowed {
    Done,    // undone or finished, or stopped by a step that failed, as the report says
    Damaged, // an entry shows it is not what a run of ours left: its units looked at, no more
};

// A journal to act on: its units examined, whether it was committed decided, and then the run
// undone or finished.
TFollowed Follow(const TParsedJournal& journal, TLockedFile& file, TRecoveryReport& report,
                 TAside& aside, const TPulse& pulse, const TPulsesAhead& ahead) {
    // Each unit looked at, then put back or its undo history deleted: told again once known.
    Ahead(ahead, 2 * journal.Entries.size());
    const std::optional<std::vector<TUnitNow>> now = ExamineUnits(journal.Entries, pulse);
    if (!now) {
        report.Found = TFound::Damaged;
        (void)LookForMixed(journal, report, pulse, ahead);
        return TFollowed::Damaged;
    }
    TUndoOf undoOf = ListUndoHistories(journal.Entries);
    if (ShowsCommitted(journal, *now, undoOf)) {
        Finish(journal, *now, undoOf, report, pulse, ahead);
    } else {
        Undo(journal.Entries, undoOf, file, report, pulse, ahead);
    }
    if (report.Failed == TFailure::None) {
        KeepLeft(report, file, aside);
    }
    return TFollowed::Done;
}

// Whether a journal that is not followed was cut short while it was written, before any unit
// was (CutShortBeforeAnyWrite): nothing to undo. So when it is torn, no unit it names holds its
// deal, and every unit it counts is named or the deal shows it never began; or when it was cut
// before any name in it was whole. Its units are looked at for what may be mixed either way.
bool CutShortBeforeAnyWrite(const TParsedJournal& journal, TRecoveryReport& report,
                            const TPulse& pulse, const TPulsesAhead& ahead) {
    const bool neverBegan = LookForMixed(journal, report, pulse, ahead);
    return journal.State == TJournalState::Torn && report.MaybeMixed.empty() &&
           (neverBegan || report.UnnamedMaybeMixed == 0 ||
            (journal.Entries.empty() && journal.Unchecked.empty()));
}

// Sets aside a journal that is not followed: nothing was written, so only the record moves, to
// a name the system said is free.
void SetAsideUnfollowed(TRecoveryReport& report, TLockedFile& file, TAside& aside) {
    report.Record = TRecordFate::SetAside;
    report.Warns = report.Found == TFound::Damaged;
    NameSetAside(report, report.Found == TFound::Foreign ? "foreign" : "damaged", file, aside);
}

// Takes the journal's name away; a run that keeps the file as its lock empties it instead. A
// file with a name besides its own (a record that a recovery cut short had set aside) is never
// emptied, nor written again as a lock: its own name goes, and the run makes its lock anew.
// Where that cannot be done, raises what `cannot` makes of the reason. Then makes it durable
// where the system lets it: should a power cut bring the name back, the next opening finds
// every unit as this recovery left it, and does and says the same again.
template <class Cannot>
TRecovered LetGoOrRaise(TLockedFile& file, bool keepAsLock, Cannot&& cannot) {
    bool held = false;
    try {
        bool alone = false;
        if (keepAsLock) {
            (void)Attempt([&] { alone = !file.HasOtherNames(); }); // not known: taken as not alone
        }
        if (alone) {
            file.Truncate(0);
            held = true;
        } else {
            file.Remove();
        }
    } catch (const platform::Exception& error) {
        throw cannot(error.Why());
    }
    (void)Attempt([&] { held ? file.Sync() : platform::SyncDirectory(); });
    return held ? TRecovered::HeldAsLock : TRecovered::LetGo;
}

// Sets the record aside where its folder gives no file a second name: told first, then moved,
// so that it never leaves its name untold; a recovery cut short between the two finds it at its
// name at the next opening, and tells again.
TRecovered TellAndRename(TLockedFile& file, TRecoveryReport& report, platform::TNewFile& list,
                         const TTell& tell) {
    if (list.IsOpen()) {
        SyncBeforeTelling(report, list); // the list on the disk before the notice names it
    }
    tell(NoticeOf(report));
    try {
        file.Rename(report.RecordName);
    } catch (const platform::Exception& error) {
        throw EInOutError(CannotSetAside(report, error.Why()));
    }
    SyncDirectoryIfItCan(); // a rename lost to a power cut is only done again
    return TRecovered::LetGo;
}

// Tells what was done, then lets the journal go as the notice said. A record set aside is on
// the disk under its new name before the notice names it, and leaves its own name only after
// the notice: a recovery cut short between the two finds it at its name again at the next
// opening, and is done and told again.
TRecovered TellAndLetGo(TLockedFile& file, TRecoveryReport& report, TAside& aside, bool keepAsLock,
                        const TTell& tell, const TPulse& pulse) {
    platform::TNewFile& list = aside.List;
    // The record's own pulse, counted by Follow, comes once its name is settled for the notice.
    const bool followed = report.Found == TFound::Uncommitted || report.Found == TFound::Committed;
    const auto settled = [&] {
        if (followed) {
            Pulse(pulse);
        }
    };
    if (report.Failed != TFailure::None) {
        DropList(report, list);
        Raise(report); // the journal stays at its name, for the next opening
    }
    if (report.Record == TRecordFate::SetAside) {
        // A record that has its name already keeps it: told again under it, never given another.
        bool linked = aside.Named;
        try {
            linked = linked || file.Link(report.RecordName);
        } catch (const platform::Exception& error) {
            // Nothing was told yet. What was done to the units is, without a word of a name
            // the record does not have; a record that changed nothing is only said to stay.
            if (report.Found == TFound::Uncommitted || report.Found == TFound::Committed) {
                TRecoveryReport done = report;
                done.Record = TRecordFate::AtItsName;
                tell(NoticeOf(done));
            }
            DropList(report, list);
            throw EInOutError(CannotSetAside(report, error.Why()));
        }
        if (!linked) {
            settled();
            return TellAndRename(file, report, list, tell);
        }
        SyncBeforeTelling(report, list);
        settled();
        tell(NoticeOf(report));
        try {
            file.Remove();
        } catch (const platform::Exception& error) {
            throw EInOutError(CannotRemove(report, error.Why()));
        }
        SyncDirectoryIfItCan();
        return TRecovered::LetGo;
    }
    settled();
    if (const TNotice notice = NoticeOf(report); !notice.Text.empty()) {
        tell(notice);
    }
    return LetGoOrRaise(file, keepAsLock, [&](const std::string& why) {
        return EInOutError(CannotRemove(report, why));
    });
}

// Reads the record `file` holds and what it says of itself; nothing where it is empty (made by
// a run that died before it wrote it, or just now by this one). Raises where it cannot be read.
std::optional<TParsedJournal> ReadJournal(TLockedFile& file, TRecoveryReport& report) {
    std::vector<std::uint8_t> content;
    TLockedFile::TRead read = TLockedFile::TRead::Read;
    try {
        read = file.ReadAll(content, MaxJournalSize());
    } catch (const platform::Exception& error) {
        Fail(report, TFailure::ReadRecord, error.Why());
        Raise(report);
    }
    if (read == TLockedFile::TRead::TooLong) {
        TParsedJournal journal;
        journal.State = TJournalState::Damaged; // longer than any run of ours writes
        return journal;
    }
    if (content.empty()) {
        return std::nullopt;
    }
    return ParseJournal(content);
}

} // namespace

TRecovered RecoverHeld(TLockedFile& file, const std::string& folder, bool keepAsLock,
                       const TTell& tell, const TPulse& keepResponsive,
                       const TPulsesAhead& pulsesAhead) {
    TRecoveryReport report;
    report.Session = std::string(session::LastPart(folder));
    const std::optional<TParsedJournal> read = ReadJournal(file, report);
    if (!read) {
        if (keepAsLock) {
            return TRecovered::HeldAsLock;
        }
        // An empty record left is dropped again at the next opening.
        (void)Attempt([&] {
            file.Remove();
            platform::SyncDirectory();
        });
        return TRecovered::LetGo;
    }
    const TParsedJournal& journal = *read;
    report.Units = journal.Entries.size();
    report.NamesNone = journal.Entries.empty() && journal.Unchecked.empty();
    TAside aside; // the list of every unit that may be mixed, where a notice names too few
    bool drop = false;
    try {
        // What the journal says of itself; following it may find it committed after all, or
        // no record of ours.
        switch (journal.State) {
        case TJournalState::Foreign:
            report.Found = TFound::Foreign;
            SetAsideUnfollowed(report, file, aside);
            break;
        case TJournalState::Torn:
        case TJournalState::Damaged:
            report.Found = TFound::Damaged;
            drop = CutShortBeforeAnyWrite(journal, report, keepResponsive, pulsesAhead);
            if (!drop) {
                SetAsideUnfollowed(report, file, aside);
            }
            break;
        case TJournalState::Uncommitted:
        case TJournalState::Committed:
            report.Found =
                journal.State == TJournalState::Committed ? TFound::Committed : TFound::Uncommitted;
            if (Follow(journal, file, report, aside, keepResponsive, pulsesAhead) ==
                TFollowed::Damaged) {
                SetAsideUnfollowed(report, file, aside);
            }
            break;
        }
    } catch (const platform::Exception& error) {
        // A unit, a listing or a name that could not be read or written: the record stays at
        // its name, and the next opening looks again.
        drop = false;
        Fail(report, TFailure::Units, error.Why());
        report.Refused = error.Message();
        report.Record = TRecordFate::AtItsName;
    }
    if (drop) {
        // Cut short while it was written, before any unit was: nothing to undo, nothing to tell.
        return LetGoOrRaise(file, keepAsLock, [&](const std::string& why) {
            return EInOutError(CannotRemoveCutShort(report.Session), why);
        });
    }
    return TellAndLetGo(file, report, aside, keepAsLock, tell, keepResponsive);
}

namespace {

// Looks at the entry where the journal goes; raises when it cannot be, in words that claim no
// record is there: whether one is, is what could not be told.
platform::TFileState JournalEntryState(const std::string& folder) {
    try {
        return platform::FileState(Journal);
    } catch (const platform::Exception& error) {
        throw EInOutError(CannotLookForRecord(std::string(session::LastPart(folder))), error.Why());
    }
}

} // namespace

platform::TOddEntry::TLook SetAsideOddEntry(const std::string& folder, const TTell& tell) {
    const std::string session(session::LastPart(folder));
    // Another opening may set the entry aside meanwhile, and a run make its record at the name:
    // only the entry looked at is moved, by the handle that holds it. One gone since was set
    // aside or removed by someone else, who told it: nothing is left to do here. A new odd
    // entry at the name is looked at in turn.
    for (int attempt = 0; attempt < 3; ++attempt) {
        platform::TOddEntry entry;
        platform::TOddEntry::TLook look = platform::TOddEntry::TLook::None;
        try {
            look = platform::TOddEntry::Look(Journal, entry);
        } catch (const platform::Exception& error) {
            throw EInOutError(CannotLookForRecord(session), error.Why());
        }
        if (look != platform::TOddEntry::TLook::Odd) {
            return look;
        }
        TRecoveryReport report;
        report.Session = session;
        report.Found = TFound::OddEntry;
        report.Record = TRecordFate::SetAside;
        // No unit hangs on it: moved first, then told.
        try {
            report.RecordName = FreeName("foreign");
            if (!entry.Rename(report.RecordName)) {
                continue;
            }
        } catch (const platform::Exception& error) {
            throw EInOutError(CannotSetAsideOddEntry(report.Session, error.Why()));
        }
        SyncDirectoryIfItCan();
        tell(NoticeOf(report));
        return platform::TOddEntry::TLook::Odd;
    }
    return platform::TOddEntry::TLook::Odd;
}

bool DropEndedJournal() {
    if (!platform::RemovedFilesStayWhileOpen()) {
        return false; // no run's end leaves one here
    }
    bool dropped = false;
    (void)Attempt([&dropped] {
        const platform::TFileState ended = platform::FileState(EndedJournal);
        if (ended.Exists && ended.PlainFile && ended.Size == 0) {
            dropped = platform::DeleteFile(EndedJournal);
        }
    });
    return dropped;
}

void RecoverSession(const std::string& folder, const TTell& tell, const TPulse& keepResponsive,
                    const TPulsesAhead& pulsesAhead) {
    DropEndedJournal();
    // Looked at once where nothing odd was there; after a set-aside a run may have made its
    // record at the name meanwhile, so it is looked at again.
    const platform::TOddEntry::TLook look = SetAsideOddEntry(folder, tell);
    if (look == platform::TOddEntry::TLook::None ||
        (look == platform::TOddEntry::TLook::Odd && !JournalEntryState(folder).Exists)) {
        return; // looked for, nothing opened
    }
    TLockedFile file;
    TLockedFile::TOpen opened = TLockedFile::TOpen::Missing;
    try {
        opened = TLockedFile::Open(Journal, false, file);
    } catch (const platform::Exception& error) {
        throw EInOutError(CannotOpenRecord(std::string(session::LastPart(folder))), error.Why());
    }
    if (opened != TLockedFile::TOpen::Held) {
        return; // no journal, or a run of its own holds it
    }
    (void)RecoverHeld(file, folder, false, tell, keepResponsive, pulsesAhead);
}

std::vector<std::string> RollBackUnits(std::span<const TJournalEntry> entries,
                                       const TPulse& keepResponsive) {
    std::vector<std::string> changed;
    std::array<std::uint8_t, UnitRecordSize + 1> buffer;
    for (const TJournalEntry& entry : entries) {
        Pulse(keepResponsive);
        // A unit is left as changed only on what was read of it: one that cannot be looked at
        // or read raises, and the record stays.
        // Looked at and held through one handle: a unit that is gone, or anything but a plain
        // file one record long as a run leaves it, is changed.
        platform::THeldFile file;
        if (platform::THeldFile::OpenWholePlainFile(entry.Name, UnitRecordSize, file) !=
                platform::TWholeFound::Whole ||
            file.Read(buffer) != UnitRecordSize) {
            changed.push_back(entry.Name);
            continue;
        }
        TRecord before;
        switch (Compare(entry, std::span(buffer).first(UnitRecordSize), before)) {
        case TUnitNow::Changed:
            changed.push_back(entry.Name);
            break;
        case TUnitNow::Before:
        case TUnitNow::Unchanged:
            break;
        case TUnitNow::Dealt:
        case TUnitNow::Between:
            // A file with a name besides this one (a hard link made since) would be put back
            // under that name too, wherever it is: it is left as it is, and named.
            if (file.HasOtherNames()) {
                changed.push_back(entry.Name);
            } else {
                file.Overwrite(before);
            }
            break;
        }
    }
    if (!entries.empty()) {
        Must(CannotSaveUnitFiles(), [] { platform::SyncFileSystem(); });
    }
    Pulses(keepResponsive, entries.size());
    return changed;
}

void Pulses(const TPulse& keepResponsive, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        Pulse(keepResponsive);
    }
}

} // namespace journal
