#include "journal/session_journal.h"

#include "journal/checksum.h"
#include "platform/errors.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

namespace journal {

namespace {

using platform::EInOutError;
using platform::TLockedFile;
using session::UnitRecordSize;

const std::string Journal(JournalName);

// An error of a recovery that has done its work on the units and says itself what is left.
class ETold : public EInOutError {
public:
    using EInOutError::EInOutError;
};

std::string NameOf(const std::string& folder) {
    return std::string(session::LastPart(folder));
}

// "1 unit", "3 units".
std::string Units(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " unit" : " units");
}

// What a unit a journal names holds now, compared with its entry.
enum class TUnitNow {
    Changed, // not there as a plain file one record long, or bytes no deal or put-back gave it
    Before,  // its bytes from before the deal
    Dealt,   // exactly the bytes the deal gave it
    Between, // some of the dealt bytes: a write cut short
};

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
    return allBefore ? TUnitNow::Before : allDealt ? TUnitNow::Dealt : TUnitNow::Between;
}

// Whether the unit's entry is a plain file one record long, as a run leaves it: anything else
// (gone, a link, a folder, a FIFO, another length) was put there by someone else.
bool IsUnitFile(const std::string& name) {
    const platform::TFileState state = platform::FileState(name);
    return state.Exists && state.PlainFile && !state.Hidden && !state.System &&
           state.Size == UnitRecordSize;
}

using TRecord = std::array<std::uint8_t, UnitRecordSize>;

// Looks at a unit a journal names, without writing: what it holds, and its bytes from before
// the deal. Raises EFOpenError when another program holds it.
TUnitNow Examine(const TJournalEntry& entry, TRecord& before) {
    if (!IsUnitFile(entry.Name)) {
        return TUnitNow::Changed;
    }
    // One byte of room more than a record tells a longer file from a whole one.
    std::array<std::uint8_t, UnitRecordSize + 1> buffer{};
    if (platform::ReadFileExclusive(entry.Name, buffer).Size != UnitRecordSize) {
        return TUnitNow::Changed;
    }
    return Compare(entry, std::span(buffer).first(UnitRecordSize), before);
}

// The units of a journal that is not followed which hold some of what its deal gave them.
std::vector<std::string> MaybeMixed(std::span<const TJournalEntry> entries) {
    std::vector<std::string> mixed;
    for (const TJournalEntry& entry : entries) {
        TRecord before;
        try {
            const TUnitNow now = Examine(entry, before);
            if (!entry.Bytes.empty() && (now == TUnitNow::Dealt || now == TUnitNow::Between)) {
                mixed.push_back(entry.Name);
            }
        } catch (const platform::Exception&) {
            mixed.push_back(entry.Name); // held by another program: it may be
        }
    }
    return mixed;
}

// Whether every unit that still holds what the journal says was written as a deal writes.
bool EveryUnitDealtAsADealDoes(std::span<const TJournalEntry> entries) {
    for (const TJournalEntry& entry : entries) {
        TRecord before;
        if (Examine(entry, before) != TUnitNow::Changed && !IsDealOf(entry, before)) {
            return false;
        }
    }
    return true;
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

// Moves the journal, or whatever has its name, out of the way under a name of its own, with
// `move`; the name it now has, or empty with `why` set to the system's words. A name already
// taken is never replaced, and the time stamp and a count after it mean that names never run
// out.
template <typename Move>
std::string TrySetAside(const std::string& kind, const Move& move, std::string& why) {
    const std::string first = Journal + "." + kind;
    const std::string stamped = first + "-" + TimeStamp();
    for (std::uint64_t n = 0;; ++n) {
        const std::string name = n == 0   ? first
                                 : n == 1 ? stamped
                                          : stamped + "-" + std::to_string(n);
        if (platform::FileState(name).Exists) {
            continue;
        }
        if (!move(name)) {
            why = platform::LastFailureText();
            return "";
        }
        (void)platform::SyncDirectory(); // a rename lost to a power cut is only done again
        return name;
    }
}

std::string SetAsideFile(TLockedFile& file, const std::string& session, const std::string& kind) {
    std::string why;
    std::string name = TrySetAside(
        kind, [&file](const std::string& newName) { return file.Rename(newName); }, why);
    if (name.empty()) {
        throw EInOutError("Cannot set aside the record of the last run of session " + session +
                          " (" + Journal + "): " + why);
    }
    return name;
}

// Something other than a plain file where the journal goes (a folder, a link, a FIFO): it is
// moved away without being opened, so that it never blocks the session. The notice, or empty.
std::string SetAsideOddEntry(const std::string& folder) {
    const platform::TFileState state = platform::FileState(Journal);
    if (!state.Exists || state.PlainFile) {
        return "";
    }
    const std::string session = NameOf(folder);
    const std::string odd = " a folder, a link or another special file named " + Journal +
                            ", where TrayMixer keeps the record of a run";
    std::string why;
    const std::string name = TrySetAside(
        "foreign",
        [](const std::string& newName) { return platform::RenameEntry(Journal, newName); }, why);
    if (name.empty()) {
        throw EInOutError("Session " + session + " holds" + odd +
                          ", and it could not be set aside (" + why +
                          "). Remove it or give it another name, then open the folder again or " +
                          "press MIX 'EM UP");
    }
    return "Session " + session + " held" + odd + ". Nothing was changed; it was set aside as " +
           name + ".";
}

// " These 2 units may still be mixed: a.vct and b.vct."
std::string MaybeMixedSentence(const std::vector<std::string>& mixed, bool sayNone) {
    if (mixed.empty()) {
        return sayNone ? " None of the units it still names clearly holds what that run gave it."
                       : "";
    }
    return mixed.size() == 1
               ? " This unit may still be mixed: " + mixed[0] + "."
               : " These " + Units(mixed.size()) + " may still be mixed: " + NameList(mixed) + ".";
}

struct TRecovered {
    std::string Notice;
    bool SetAside = false; // the journal file is gone from its name
};

// A journal that is not followed: set aside, and the units it names that may still be mixed
// told.
TRecovered NotFollowed(TLockedFile& file, const std::string& session,
                       const TParsedJournal& journal) {
    const std::vector<std::string> mixed = MaybeMixed(journal.Entries);
    TRecovered recovered{"", true};
    if (journal.State == TJournalState::Damaged) {
        const std::string name = SetAsideFile(file, session, "damaged");
        recovered.Notice = "The record of the last run of session " + session + " (" + Journal +
                           ") is damaged, so what that run did could not be checked. Nothing " +
                           "was changed; the record was set aside as " + name + "." +
                           MaybeMixedSentence(mixed, true);
    } else {
        const std::string name = SetAsideFile(file, session, "foreign");
        recovered.Notice = "Session " + session + " held a record of a run (" + Journal +
                           ") that this version of TrayMixer did not write. Nothing was " +
                           "changed; it was set aside as " + name + "." +
                           MaybeMixedSentence(mixed, false);
    }
    return recovered;
}

// The journal's content is dealt with: a run keeps the file, empty, as its lock; anyone else
// lets it go. Empty when done; otherwise the system's words for why not.
std::string Discard(TLockedFile& file, bool keepAsLock) {
    const bool done =
        keepAsLock ? file.Truncate(0) && file.Sync() : file.Remove() && platform::SyncDirectory();
    return done ? "" : platform::LastFailureText();
}

// The units a recovery left are named, and the journal, which holds their bytes from before,
// is kept under another name rather than deleted.
TRecovered KeptFor(TLockedFile& file, const std::string& session, std::string notice) {
    const std::string name = SetAsideFile(file, session, "kept");
    return {std::move(notice) + " The record of the run was kept as " + name + ".", true};
}

// A recovery that left no unit behind: its record goes, or the error says it stays.
TRecovered AllDone(TLockedFile& file, const std::string& notice, bool keepAsLock) {
    if (const std::string why = Discard(file, keepAsLock); !why.empty()) {
        throw ETold(notice + " But its record (" + Journal + ") could not be removed (" + why +
                    "); it goes when the folder is next opened or MIX 'EM UP is pressed");
    }
    return {notice, false};
}

TRecovered RollBack(TLockedFile& file, const std::string& session,
                    std::span<const TJournalEntry> entries, bool keepAsLock) {
    const std::vector<std::string> left = RollBackUnits(entries);
    const std::string undone = "An interrupted mix of session " + session + " was undone";
    if (!left.empty()) {
        return KeptFor(file, session,
                       undone + (left.size() == 1
                                     ? ", but for one unit that was changed, moved or removed "
                                       "since, which was left as it is: " +
                                           left[0] + "."
                                     : ", but for " + Units(left.size()) +
                                           " that were changed, moved or removed since, which "
                                           "were left as they are: " +
                                           NameList(left) + "."));
    }
    const std::string notice = undone + ": every unit is back where it was.";
    return AllDone(file, notice, keepAsLock);
}

TRecovered RollForward(TLockedFile& file, const std::string& session,
                       std::span<const TJournalEntry> entries, bool keepAsLock) {
    std::vector<std::string> finished;
    std::vector<std::string> left;
    for (const TJournalEntry& entry : entries) {
        TRecord before;
        (Examine(entry, before) == TUnitNow::Dealt ? finished : left).push_back(entry.Name);
    }
    session::DeleteUndoFiles(finished);
    if (!finished.empty() && !platform::SyncDirectory()) {
        throw EInOutError("Cannot save the folder of session " + session +
                          " safely to disk: " + platform::LastFailureText());
    }
    const std::string mix = "An interrupted mix of session " + session;
    if (finished.empty()) {
        return KeptFor(file, session,
                       mix + " was not finished: none of its units holds what the mix gave it " +
                           "any more, so every undo history was kept.");
    }
    if (!left.empty()) {
        return KeptFor(file, session,
                       mix + " was finished" +
                           (left.size() == 1
                                ? ", but for one unit that no longer holds what the mix gave "
                                  "it, which kept its undo history: " +
                                      left[0] + "."
                                : ", but for " + Units(left.size()) +
                                      " that no longer hold what the mix gave them, which kept "
                                      "their undo histories: " +
                                      NameList(left) + "."));
    }
    const std::string notice = mix + " was finished: the undo histories of its mixed units "
                                     "were deleted.";
    return AllDone(file, notice, keepAsLock);
}

// Deals with the journal held in `file`.
TRecovered Recover(TLockedFile& file, const std::string& folder, bool keepAsLock) {
    const std::string session = NameOf(folder);
    std::vector<std::uint8_t> content;
    TParsedJournal journal;
    switch (file.ReadAll(content, MaxJournalSize())) {
    case TLockedFile::TRead::Failed:
        throw EInOutError("Cannot read the record of the last run of session " + session + " (" +
                          Journal + "): " + platform::LastFailureText());
    case TLockedFile::TRead::TooLong:
        journal.State = TJournalState::Foreign;
        break;
    case TLockedFile::TRead::Read:
        if (content.empty()) {
            // Made by a run that died before it wrote it, or just now by this one.
            if (!keepAsLock) {
                (void)(file.Remove() && platform::SyncDirectory());
            }
            return {};
        }
        journal = ParseJournal(content);
        break;
    }
    const bool committed = journal.State == TJournalState::Committed;
    try {
        if ((committed || journal.State == TJournalState::Uncommitted) &&
            !EveryUnitDealtAsADealDoes(journal.Entries)) {
            journal.State = TJournalState::Foreign;
        }
        if (journal.State == TJournalState::Torn && !MaybeMixed(journal.Entries).empty()) {
            // Cut short, yet a unit it names holds what the deal gives it: not torn before any
            // unit was written, so not to be dropped.
            journal.State = TJournalState::Damaged;
        }
        switch (journal.State) {
        case TJournalState::Torn:
            break;
        case TJournalState::Damaged:
        case TJournalState::Foreign:
            return NotFollowed(file, session, journal);
        case TJournalState::Uncommitted:
            return RollBack(file, session, journal.Entries, keepAsLock);
        case TJournalState::Committed:
            return RollForward(file, session, journal.Entries, keepAsLock);
        }
    } catch (const ETold&) {
        throw;
    } catch (const std::exception& error) {
        if (journal.State != TJournalState::Uncommitted &&
            journal.State != TJournalState::Committed) {
            throw;
        }
        throw EInOutError("An interrupted mix of session " + session + " could not be " +
                          (committed ? "finished" : "undone") + " yet: " + error.what() +
                          ". Nothing is lost: its record was kept." + TryAgain());
    }
    // Cut short while it was written, before any unit was: nothing to undo.
    if (const std::string why = Discard(file, keepAsLock); !why.empty()) {
        throw EInOutError("Cannot remove the record of a run of session " + session + " (" +
                          Journal + ") that was cut short: " + why);
    }
    return {};
}

} // namespace

std::vector<std::string> RollBackUnits(std::span<const TJournalEntry> entries) {
    std::vector<std::string> changed;
    std::array<std::uint8_t, UnitRecordSize + 1> buffer;
    for (const TJournalEntry& entry : entries) {
        platform::THeldFile file;
        if (!IsUnitFile(entry.Name) ||
            platform::THeldFile::OpenForUpdate(entry.Name, file) ==
                platform::THeldFile::TOpen::Missing ||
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
            break;
        case TUnitNow::Dealt:
        case TUnitNow::Between:
            file.Overwrite(before);
            break;
        }
    }
    if (!entries.empty() && !platform::SyncFileSystem()) {
        throw EInOutError("Cannot save the unit files safely to disk: " +
                          platform::LastFailureText());
    }
    return changed;
}

TSessionJournal::TSessionJournal(TLockedFile file, std::string folder)
    : file_(std::move(file)), folder_(std::move(folder)) {}

std::string TSessionJournal::SessionName() const {
    return NameOf(folder_);
}

TSessionJournal TSessionJournal::TakeForRun(const std::string& folder,
                                            const std::function<void(const std::string&)>& notify) {
    const std::string session = NameOf(folder);
    const auto cannotCreate = [&](const std::string& why) {
        return EInOutError("Cannot create the record of the run (" + Journal +
                           ") in the folder of session " + session + ", " + folder + ": " + why);
    };
    // A journal that is not followed is set aside under another name; the session's lock is
    // then made anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (const std::string notice = SetAsideOddEntry(folder); !notice.empty()) {
            notify(notice);
        }
        TLockedFile file;
        TLockedFile::TOpen opened = TLockedFile::TOpen::Missing;
        try {
            opened = TLockedFile::Open(Journal, true, file);
        } catch (const platform::Exception&) {
            throw cannotCreate(platform::LastFailureText());
        }
        if (opened != TLockedFile::TOpen::Held) {
            throw EInOutError("Another run is working on the session in " + folder +
                              "; try again when it has finished");
        }
        const TRecovered recovered = Recover(file, folder, true);
        if (!recovered.Notice.empty()) {
            notify(recovered.Notice);
        }
        if (!recovered.SetAside) {
            return TSessionJournal(std::move(file), folder);
        }
    }
    throw cannotCreate("another program keeps putting a file of that name there");
}

void TSessionJournal::Write(std::span<const TJournalEntry> entries) {
    const std::vector<std::uint8_t> bytes = EncodeJournal(entries);
    if (!file_.WriteAt(0, bytes)) {
        throw EInOutError("Cannot write the record of the run (" + Journal + ") of session " +
                          SessionName() + ": " + platform::LastFailureText());
    }
    if (!file_.Sync()) {
        throw EInOutError("Cannot save the record of the run (" + Journal + ") of session " +
                          SessionName() + " safely to disk: " + platform::LastFailureText());
    }
    if (!platform::SyncDirectory()) {
        throw EInOutError("Cannot save the folder of session " + SessionName() +
                          " safely to disk: " + platform::LastFailureText());
    }
    size_ = bytes.size();
}

void TSessionJournal::Commit() {
    markWritten_ = true;
    if (!file_.WriteAt(size_, CommitMark())) {
        throw EInOutError("Cannot write the record of the run (" + Journal + ") of session " +
                          SessionName() + ": " + platform::LastFailureText());
    }
    if (!file_.Sync()) {
        throw EInOutError("Cannot save the record of the run (" + Journal + ") of session " +
                          SessionName() + " safely to disk: " + platform::LastFailureText());
    }
}

std::string TSessionJournal::DropCommitMark() {
    if (!markWritten_) {
        return "";
    }
    if (!file_.Truncate(size_) || !file_.Sync()) {
        return platform::LastFailureText();
    }
    markWritten_ = false;
    return "";
}

std::string TSessionJournal::Remove() {
    if (file_.Remove() && platform::SyncDirectory()) {
        return "";
    }
    const std::string why = platform::LastFailureText();
    // An empty journal left behind is dropped without a word when the folder is next opened.
    return file_.IsOpen() && file_.Truncate(0) && file_.Sync() ? "" : why;
}

std::string RecoverSession(const std::string& folder) {
    std::string notice = SetAsideOddEntry(folder);
    if (!platform::FileState(Journal).Exists) {
        return notice; // looked for, nothing opened
    }
    TLockedFile file;
    TLockedFile::TOpen opened = TLockedFile::TOpen::Missing;
    try {
        opened = TLockedFile::Open(Journal, false, file);
    } catch (const platform::Exception&) {
        throw EInOutError("Cannot open the record of the last run of session " + NameOf(folder) +
                          " (" + Journal + "): " + platform::LastFailureText());
    }
    if (opened != TLockedFile::TOpen::Held) {
        return notice; // no journal, or a run of its own holds it
    }
    const std::string recovered = Recover(file, folder, false).Notice;
    return notice.empty() ? recovered : recovered.empty() ? notice : notice + "\n\n" + recovered;
}

std::string NameList(const std::vector<std::string>& names) {
    constexpr std::size_t Shown = 10;
    std::string text;
    const std::size_t named = names.size() > Shown ? Shown : names.size();
    for (std::size_t i = 0; i < named; ++i) {
        text += i == 0 ? "" : (i + 1 == names.size() ? " and " : ", ");
        text += names[i];
    }
    if (names.size() > Shown) {
        text += " and " + std::to_string(names.size() - Shown) + " more";
    }
    return text;
}

std::string TryAgain() {
    return " Close the program that uses its files or free the disk, then open the folder again "
           "or press MIX 'EM UP";
}

} // namespace journal
