#include "journal/session_journal.h"

#include "journal/attempt.h"
#include "platform/errors.h"
#include "session/session_directory.h"

#include <utility>

namespace journal {

namespace {

using platform::EInOutError;
using platform::TLockedFile;

} // namespace

TSessionJournal::TSessionJournal(TLockedFile file, std::string folder, std::string refusal)
    : file_(std::move(file)), folder_(std::move(folder)), refusal_(std::move(refusal)) {}

void TSessionJournal::MustHold() const {
    if (!refusal_.empty()) {
        throw EInOutError(refusal_);
    }
}

std::string TSessionJournal::SessionName() const {
    return std::string(session::LastPart(folder_));
}

TSessionJournal TSessionJournal::TakeForRun(const std::string& folder, const TTell& tell,
                                            const TPulse& keepResponsive,
                                            const TPulsesAhead& pulsesAhead) {
    const std::string session(session::LastPart(folder));
    const auto cannotCreate = [&](const std::string& why) {
        return CannotMakeRecord(session, folder, why);
    };
    // A journal that is not followed is set aside under another name; the session's lock is
    // then made anew. An empty file a killed run's end left is no lock: the recovery before the
    // question dropped it, and the end drops one that came since where it needs the name.
    for (int attempt = 0; attempt < 3; ++attempt) {
        TLockedFile file;
        TLockedFile::TOpen opened = TLockedFile::TOpen::Exists;
        // Made at once where nothing is at the name, as at almost every run, by the call that
        // takes it: what is there is looked at, and set aside if it is odd, only then.
        std::string why;
        bool taken = Attempt([&] { opened = TLockedFile::Make(Journal, file); }, &why);
        if (taken && opened == TLockedFile::TOpen::Exists) {
            (void)SetAsideOddEntry(folder, tell);
            taken = Attempt([&] { opened = TLockedFile::Open(Journal, true, file); }, &why);
        }
        if (!taken) {
            // The journal is also the session's lock: with nothing of its name there, no run
            // holds the session, and one that only reads it needs none. Anything there (a file
            // this run cannot open, or a look that fails) may be another run's.
            bool nothingThere = false;
            (void)Attempt([&] { nothingThere = !platform::FileState(Journal).Exists; });
            if (!nothingThere) {
                throw EInOutError(cannotCreate(why));
            }
            return TSessionJournal(TLockedFile(), folder, cannotCreate(why));
        }
        if (opened != TLockedFile::TOpen::Held) {
            throw EInOutError(AnotherRun(folder));
        }
        if (RecoverHeld(file, folder, true, tell, keepResponsive, pulsesAhead) ==
            TRecovered::HeldAsLock) {
            return TSessionJournal(std::move(file), folder);
        }
    }
    throw EInOutError(cannotCreate(KeepsComingBack()));
}

void TSessionJournal::Write(std::span<const TJournalEntry> entries) {
    MustHold();
    const std::vector<std::uint8_t> bytes = EncodeJournal(entries);
    Must(CannotWriteRecord(SessionName()), [&] { file_.WriteAt(0, bytes); });
    Must(CannotSaveRecord(SessionName()), [&] { file_.Sync(); });
    Must(CannotSaveFolder(SessionName()), [] { platform::SyncDirectory(); });
    size_ = bytes.size();
}

void TSessionJournal::Commit() {
    try {
        file_.WriteAt(size_, CommitMark());
    } catch (const platform::Exception& error) {
        mark_ = TMarkWritten::Partial;
        throw EInOutError(CannotWriteRecord(SessionName()), error.Why());
    }
    mark_ = TMarkWritten::Whole;
    Must(CannotSaveRecord(SessionName()), [&] { file_.Sync(); });
    mark_ = TMarkWritten::Durable;
}

TMark TSessionJournal::DropCommitMark(std::string& why) {
    switch (mark_) {
    case TMarkWritten::None:
        return TMark::Gone;
    case TMarkWritten::Partial: {
        // Never whole: a later opening reads what is left of it as no mark. Tidied if it can be.
        (void)Attempt([&] {
            file_.Truncate(size_);
            file_.Sync();
        });
        return TMark::Gone;
    }
    case TMarkWritten::Whole:
    case TMarkWritten::Durable:
        break;
    }
    if (!Attempt([&] { file_.Truncate(size_); }, &why)) {
        return TMark::Stands; // the file says the run was finished, and goes on saying it
    }
    if (Attempt([&] { file_.Sync(); }, &why)) {
        mark_ = TMarkWritten::None;
        return TMark::Gone;
    }
    // Gone from the file as it is read now, but perhaps not from the disk: written again and
    // synced, the mark stands for sure, and the next opening finishes the run.
    if (Attempt([&] {
            file_.WriteAt(size_, CommitMark());
            file_.Sync();
        })) {
        return TMark::Stands;
    }
    return TMark::Unknown;
}

TRecoveryReport TSessionJournal::PutBack(std::span<const TJournalEntry> written,
                                         const TPulse& keepResponsive) {
    TRecoveryReport report;
    report.Session = SessionName();
    report.Found = TFound::DealFailed;
    report.Units = written.size();
    report.Mark = DropCommitMark(report.Why);
    if (report.Mark != TMark::Gone) {
        // Every unit was dealt and on the disk before the mark was written: putting units back
        // under a mark that may stand would leave a record that contradicts them.
        report.Record = TRecordFate::AtItsName;
        return report;
    }
    try {
        report.Left = RollBackUnits(written, keepResponsive);
    } catch (const platform::Exception& error) {
        // A unit that could not be read or written: the record stays, and the next opening
        // puts back what is still dealt.
        report.Failed = TFailure::Units;
        report.Why = error.Why();
        report.Refused = error.Message();
        report.Warns = true;
        report.Record = TRecordFate::AtItsName;
        return report;
    }
    if (TRecordLeft left; !TryEnd(left)) {
        report.Record = TRecordFate::AtItsName;
        report.Why = left.Why;
    }
    if (keepResponsive) {
        keepResponsive(); // the journal's end
    }
    return report;
}

bool TSessionJournal::EndClosedFirst(TRecordLeft& left) {
    // The journal is the session's lock, and the lock goes with the close: before it, the session
    // is brought to a state no run can misread, and the lock's name is taken from the file.
    //  1. Emptied, durably: a journal with nothing in it is one no run acted on. A run that takes
    //     it takes it as its lock, an opening drops it without a word; unit by unit the session is
    //     already as this run leaves it.
    //  2. Renamed, still locked, to a name of its own: from here no run finds it where the lock
    //     is looked for, and one that opened it before and takes its lock after the close finds
    //     the journal's name no longer its file, and makes the lock anew (TLockedFile::Open).
    //     A removal by name after the close could instead take the name of a file another run
    //     had just taken as its lock, and leave that run writing its journal where no opening
    //     looks.
    //  3. Closed, then removed by that name, with nothing holding it.
    // Killed between 2 and 3, the run leaves that empty file, which the next opening removes.
    if (!Attempt([&] {
            file_.Truncate(0);
            file_.Sync();
        })) {
        return false; // as it was: taken away while held, as elsewhere
    }
    // Renamed first: the name is free at almost every end, and a look for what a killed run's
    // end left there is made only where the rename is refused.
    const auto rename = [&] { return Attempt([&] { file_.Rename(EndedJournal); }, &left.Why); };
    bool renamed = rename();
    if (!renamed && DropEndedJournal()) {
        left.Why.clear();
        renamed = rename();
    }
    if (!renamed) {
        left.Name = Journal; // empty at its name: the next opening drops it
        file_.Close();
        return true;
    }
    file_.Close();
    if (!Attempt([&] { (void)platform::DeleteFile(EndedJournal); }, &left.Why)) {
        left.Name = EndedJournal;
        return true;
    }
    (void)Attempt([] { platform::SyncDirectory(); });
    return true;
}

bool TSessionJournal::TryEnd(TRecordLeft& left) {
    if (!refusal_.empty()) {
        return true; // no journal was made
    }
    if (file_.IsOpen() && platform::RemovedFilesStayWhileOpen() && EndClosedFirst(left)) {
        return true;
    }
    if (Attempt([&] { file_.Remove(); }, &left.Why)) {
        // Should a power cut bring the name back, the next opening finds every unit as the
        // journal's end left it, and says so.
        (void)Attempt([] { platform::SyncDirectory(); });
        return true;
    }
    left.Name = Journal;
    // An empty journal left behind is dropped without a word when the folder is next opened.
    return file_.IsOpen() && Attempt([&] {
               file_.Truncate(0);
               file_.Sync();
           });
}

TRecordLeft TSessionJournal::End() {
    TRecordLeft left;
    (void)TryEnd(left);
    return left;
}

void TSessionJournal::Keep() {
    // Marked as the record of a run that ended, so that the next opening tells it as one and
    // lets it go even where an undo history still cannot be deleted. A mark that cannot be
    // written, or is cut short, leaves a record of a committed run, finished as an interrupted
    // one is. Only a committed record is marked: the mark stands after the commit mark.
    if (mark_ == TMarkWritten::Durable) {
        (void)Attempt([&] {
            file_.WriteAt(size_ + CommitMark().size(), EndedMark());
            file_.Sync();
        });
    }
    file_.Close();
}

} // namespace journal
