#include "mixing/session_journal.h"

#include "mixing/checksum.h"
#include "mixing/mix_holding_tray.h"
#include "platform/errors.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <array>
#include <utility>

namespace mixing {

namespace {

using platform::EInOutError;
using platform::TLockedFile;
using session::TUnitRecord;
using session::UnitRecordSize;

const std::string Journal(JournalName);

std::string SessionName(const std::string& folder) {
    return std::string(LastPart(folder));
}

// "a.vct, b.vct and 3 more": enough names to find them, not a wall of them.
std::string SomeNames(const std::vector<std::string>& names) {
    constexpr std::size_t Shown = 10;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < Shown; ++i) {
        text += (i == 0 ? "" : ", ") + names[i];
    }
    if (names.size() > Shown) {
        text += " and " + std::to_string(names.size() - Shown) + " more";
    }
    return text;
}

// The journal's content is dealt with: a run keeps the file, empty, as its lock; anyone else
// lets it go.
void Discard(TLockedFile& file, bool keepAsLock) {
    const bool done =
        keepAsLock ? file.Truncate(0) && file.Sync() : file.Remove() && platform::SyncDirectory();
    if (!done) {
        throw EInOutError("Cannot remove the journal " + Journal);
    }
}

// Moves a foreign journal out of the way under a name of its own; the name it now has.
std::string SetAside(TLockedFile& file) {
    for (int n = 1; n <= 100; ++n) {
        std::string name = Journal;
        name += ".foreign";
        if (n > 1) {
            name += '-';
            name += std::to_string(n);
        }
        if (!platform::FileState(name).Exists && file.Rename(name)) {
            (void)platform::SyncDirectory();
            return name;
        }
    }
    throw EInOutError("Cannot set aside the journal " + Journal);
}

// Whether every unit a journal names is a file a run could have written: a plain, visible file
// one record long. A missing one is a unit someone removed since.
bool NamesOnlyUnitFiles(std::span<const TJournalEntry> entries) {
    for (const TJournalEntry& entry : entries) {
        const platform::TFileState state = platform::FileState(entry.Name);
        if (state.Exists &&
            (!state.PlainFile || state.Hidden || state.System || state.Size != UnitRecordSize)) {
            return false;
        }
    }
    return true;
}

struct TRecovered {
    std::string Notice;
    bool SetAside = false;
};

// Deals with the journal held in `file`.
TRecovered Recover(TLockedFile& file, const std::string& folder, bool keepAsLock) {
    const std::string session = SessionName(folder);
    std::vector<std::uint8_t> content;
    TParsedJournal journal;
    switch (file.ReadAll(content, MaxJournalSize())) {
    case TLockedFile::TRead::Failed:
        throw EInOutError("Cannot read the journal " + Journal + " of session " + session);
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
    if (journal.State == TJournalState::Uncommitted && !NamesOnlyUnitFiles(journal.Entries)) {
        journal.State = TJournalState::Foreign;
    }
    TRecovered recovered;
    try {
        switch (journal.State) {
        case TJournalState::Incomplete:
            // Torn while it was written, before any unit was: nothing to undo.
            Discard(file, keepAsLock);
            break;
        case TJournalState::Foreign: {
            const std::string asideName = SetAside(file);
            recovered.SetAside = true;
            recovered.Notice = "Session " + session + " held a journal that this version of " +
                               "TrayMixer did not write. Nothing was changed; the journal was " +
                               "set aside as " + asideName + ".";
            break;
        }
        case TJournalState::Uncommitted: {
            const std::vector<std::string> changed = RollBackUnits(journal.Entries);
            Discard(file, keepAsLock);
            recovered.Notice = "An interrupted mix of session " + session + " was undone: ";
            recovered.Notice +=
                changed.empty()
                    ? "every unit is back where it was."
                    : "every unit is back where it was, but for these, which were changed by "
                      "another program since and were left as they are: " +
                          SomeNames(changed) + ".";
            break;
        }
        case TJournalState::Committed:
            session::DeleteUndoFiles(UnitNames(journal.Entries));
            if (!platform::SyncDirectory()) {
                throw EInOutError("Cannot make the session folder durable");
            }
            Discard(file, keepAsLock);
            recovered.Notice = "An interrupted mix of session " + session +
                               " was finished: the undo histories of its mixed units were "
                               "deleted.";
            break;
        }
    } catch (const std::exception& error) {
        throw EInOutError("An interrupted mix of session " + session +
                          " could not be recovered yet (" + error.what() +
                          "); that will be tried again when its folder is next opened");
    }
    return recovered;
}

} // namespace

std::vector<std::string> RollBackUnits(std::span<const TJournalEntry> entries) {
    std::vector<std::string> changed;
    // One byte of room more than a record tells a longer file from a whole one.
    std::array<std::uint8_t, UnitRecordSize + 1> buffer;
    for (const TJournalEntry& entry : entries) {
        platform::THeldFile file;
        if (platform::THeldFile::OpenForUpdate(entry.Name, file) ==
                platform::THeldFile::TOpen::Missing ||
            file.Read(buffer) != UnitRecordSize) {
            changed.push_back(entry.Name);
            continue;
        }
        bool ours = true;
        bool dealt = false;
        for (const TDealtByte& byte : entry.Bytes) {
            std::uint8_t& now = buffer[byte.Offset];
            ours = ours && (now == byte.Before || now == byte.After);
            dealt = dealt || now != byte.Before;
            now = byte.Before;
        }
        const std::span<const std::uint8_t> record(buffer.data(), UnitRecordSize);
        if (!ours || Crc32c(record) != entry.BeforeChecksum) {
            changed.push_back(entry.Name);
        } else if (dealt) {
            file.Overwrite(record);
        }
    }
    if (!entries.empty() && !platform::SyncFileSystem()) {
        throw EInOutError("Cannot make the unit files durable");
    }
    return changed;
}

TSessionJournal::TSessionJournal(TLockedFile file, std::string folder)
    : file_(std::move(file)), folder_(std::move(folder)) {}

TSessionJournal TSessionJournal::TakeForRun(const std::string& folder,
                                            const std::function<void(const std::string&)>& notify) {
    // A foreign journal is set aside under another name; the session's lock is then made anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        TLockedFile file;
        TLockedFile::TOpen opened = TLockedFile::TOpen::Missing;
        try {
            opened = TLockedFile::Open(Journal, true, file);
        } catch (const platform::Exception&) {
            throw EInOutError("Cannot create the journal of a run in the session folder " + folder);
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
    throw EInOutError("Cannot create the journal of a run in the session folder " + folder);
}

void TSessionJournal::Write(std::span<const TJournalEntry> entries) {
    const std::vector<std::uint8_t> bytes = EncodeJournal(entries);
    if (!file_.WriteAt(0, bytes) || !file_.Sync() || !platform::SyncDirectory()) {
        throw EInOutError("Cannot write the journal of a run in the session folder " + folder_);
    }
    size_ = bytes.size();
}

void TSessionJournal::Commit() {
    if (!file_.WriteAt(size_, CommitMark()) || !file_.Sync()) {
        // A mark that may have reached the disk must not outlive the put-back that follows.
        (void)(file_.Truncate(size_) && file_.Sync());
        throw EInOutError("Cannot write the journal of a run in the session folder " + folder_);
    }
    size_ += CommitMark().size();
}

bool TSessionJournal::Remove() {
    if (file_.Remove() && platform::SyncDirectory()) {
        return true;
    }
    // An empty journal left behind is dropped without a word when the folder is next opened.
    return file_.IsOpen() && file_.Truncate(0) && file_.Sync();
}

std::string RecoverSession(const std::string& folder) {
    TLockedFile file;
    TLockedFile::TOpen opened = TLockedFile::TOpen::Missing;
    try {
        opened = TLockedFile::Open(Journal, false, file);
    } catch (const platform::Exception&) {
        throw EInOutError("Cannot open the journal " + Journal + " of session " +
                          SessionName(folder));
    }
    if (opened != TLockedFile::TOpen::Held) {
        return ""; // no journal, or a run of its own holds it
    }
    return Recover(file, folder, false).Notice;
}

std::string NotPutBackYet(const std::string& folder) {
    return "Session " + SessionName(folder) +
           " could not be put back yet; it will be when its folder is next opened";
}

} // namespace mixing
