#include "mixing/mix_holding_tray.h"

#include "journal/checksum.h"
#include "journal/deal_check.h"
#include "journal/journal_format.h"
#include "journal/report.h"
#include "journal/session_journal.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "session/deal.h"
#include "session/undo_files.h"
#include "session/unit_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace mixing {

namespace {

using journal::TDealtByte;
using journal::TJournalEntry;
using journal::TSessionJournal;
using session::TUnitRecord;

std::int32_t ParseInt32(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("not a position: " + std::string(text));
    }
    return value;
}

// What the collect pass learns of a Holding Tray unit: enough to write its journal entry once
// its new position is known, and to tell in the deal whether its file is still what was read.
struct TTrayUnit {
    std::uint32_t Checksum = 0;
    std::array<std::uint8_t, session::PositionSize> Position{}; // X and Y as the file holds them
    session::TFaceDownChanges HintAndFlags; // what the hint cut and the view flags change
};

// The collect pass: which of the list's units lie on the Holding Tray, in the list's order.
struct TCollected {
    std::vector<std::int32_t> TrayIndex; // per list index: its place in Units, or -1
    std::vector<TTrayUnit> Units;
    std::vector<std::uint32_t> TrayListIndex; // per place in Units: its list index
};

void KeepResponsive(const MixContext& context) {
    if (context.KeepResponsive) {
        context.KeepResponsive();
    }
}

void PulsesAhead(const MixContext& context, std::size_t pulses) {
    if (context.PulsesAhead) {
        context.PulsesAhead(pulses);
    }
}

// Pools unit `i` of the list when it lies on the Holding Tray. A run that does not hold its
// session stops at the first such unit, which it would deal.
void CollectUnit(const MixContext& context, std::size_t i, const TUnitRecord& record,
                 const TSessionJournal& journal, TCollected& collected) {
    if (session::IsTrayUnit(record)) {
        journal.MustHold();
        context.TrayPositions.Add(PositionText(record.X(), record.Y()));
        TTrayUnit unit;
        unit.Checksum = journal::Crc32c(record.Bytes);
        std::copy_n(record.Bytes.begin() + TUnitRecord::XOffset, unit.Position.size(),
                    unit.Position.begin());
        unit.HintAndFlags = session::FaceDownChangesInPlace(record);
        collected.TrayIndex[i] = static_cast<std::int32_t>(collected.Units.size());
        collected.Units.push_back(std::move(unit));
        collected.TrayListIndex.push_back(static_cast<std::uint32_t>(i));
    }
}

// Two names of one file on the tray would be dealt twice, the second time over the first
// deal's bytes, which the run would take for another program's change. Two names of one file
// gave the same bytes to the collect pass, so only tray units whose bytes have the same
// checksum are asked which file they are: a run of distinct units asks the system nothing more.
// Of the pairs of names of one file, the one whose second name comes first in the list is named.
void RefuseTwoNamesOfOneFile(const MixContext& context, const TCollected& collected) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byChecksum; // checksum, list index
    byChecksum.reserve(collected.Units.size());
    for (std::size_t k = 0; k < collected.Units.size(); ++k) {
        byChecksum.emplace_back(collected.Units[k].Checksum, collected.TrayListIndex[k]);
    }
    std::sort(byChecksum.begin(), byChecksum.end());
    std::optional<std::pair<std::uint32_t, std::uint32_t>> named;
    for (std::size_t start = 0; start < byChecksum.size();) {
        std::size_t end = start + 1;
        while (end < byChecksum.size() && byChecksum[end].first == byChecksum[start].first) {
            ++end;
        }
        // Alike bytes: each later name against the earlier ones, in the list's order.
        std::vector<std::pair<platform::TFileIdentity, std::uint32_t>> seen;
        for (std::size_t k = start; k < end && end - start > 1; ++k) {
            const std::uint32_t index = byChecksum[k].second;
            const std::optional<platform::TFileIdentity> file =
                platform::FileIdentity(context.UnitFiles.Get(index));
            if (!file) {
                continue;
            }
            const auto same = std::find_if(seen.begin(), seen.end(), [&](const auto& earlier) {
                return earlier.first == *file;
            });
            if (same != seen.end()) {
                if (!named || index < named->second) {
                    named = {same->second, index};
                }
                break;
            }
            seen.emplace_back(*file, index);
        }
        start = end;
    }
    if (named) {
        throw platform::EInOutError(journal::TwoNamesOfOneFile(
            context.UnitFiles.Get(named->first), context.UnitFiles.Get(named->second)));
    }
}

// Reads every unit file in the list's order and pools the Holding Tray positions. Whether a
// unit file can be written is not asked here: the deal meets a read-only or locked one where
// its order has it, and puts back what it wrote before.
TCollected Collect(const MixContext& context, std::size_t count, const TSessionJournal& journal) {
    TCollected collected;
    collected.TrayIndex.assign(count, -1);
    for (std::size_t i = 0; i < count; ++i) {
        CollectUnit(context, i, session::LoadUnitFile(context.UnitFiles.Get(i)), journal,
                    collected);
        KeepResponsive(context);
    }
    RefuseTwoNamesOfOneFile(context, collected);
    return collected;
}

// Four passes of swaps, each partner drawn from the whole list. `origin` follows the names: it
// holds, at each index, the index the name had before.
void Shuffle(const MixContext& context, std::size_t count, std::vector<std::uint32_t>& origin) {
    constexpr int Passes = 4;
    const auto n = static_cast<std::uint32_t>(count);
    for (int pass = 0; pass < Passes; ++pass) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t j = context.Random.Random(n);
            context.UnitFiles.Exchange(i, j);
            std::swap(origin[i], origin[j]);
        }
    }
}

// The deal, worked out before anything is written: the k-th Holding Tray unit met in the
// shuffled order takes the k-th pooled position, is turned face down, hint off, hint cut.
std::vector<TJournalEntry> PlanDeal(const MixContext& context, const TCollected& collected,
                                    const std::vector<std::uint32_t>& origin) {
    std::vector<TJournalEntry> entries;
    entries.reserve(collected.Units.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < origin.size(); ++i) {
        const std::int32_t tray = collected.TrayIndex[origin[i]];
        if (tray < 0) {
            continue;
        }
        const TTrayUnit& unit = collected.Units[static_cast<std::size_t>(tray)];
        const auto [x, y] = ParsePositionText(context.TrayPositions.Get(k++));
        TJournalEntry entry{context.UnitFiles.Get(i), unit.Checksum,
                            session::PositionChanges(unit.Position, x, y)};
        const std::span<const TDealtByte> faceDown = unit.HintAndFlags.Changes();
        entry.Bytes.insert(entry.Bytes.end(), faceDown.begin(), faceDown.end());
        entries.push_back(std::move(entry));
    }
    return entries;
}

[[noreturn]] void ChangedDuringTheRun(const std::string& name) {
    throw platform::EInOutError(journal::ChangedDuringTheRun(name));
}

// Deals one Holding Tray unit through the one handle that holds it: read, checked to be what
// the collect pass read, given its dealt bytes and written back in place. `written` counts the
// units a write has reached, this one as soon as its write begins.
// Through the one handle, no program that takes the lock (this one, the other build, the game
// on Windows) can change the unit between the check and the write. On POSIX the lock is
// advisory: a program that takes none can still write in between, and its change is lost to
// the deal's. Nor can the check see a change made after the collect pass read the unit and put
// back byte for byte before the deal's read, which changes nothing the deal relies on.
// A unit whose file has another name besides (a hard link a copy or a backup left, outside the
// folder or in it) is refused as two names of one tray unit are: the write would deal the file
// under every name. The handle that holds it tells, as its open looked at it.
void DealUnit(const TJournalEntry& entry, std::size_t& written) {
    platform::THeldFile file;
    if (platform::THeldFile::OpenForUpdate(entry.Name, file) ==
        platform::THeldFile::TOpen::Missing) {
        throw platform::EFOpenError(entry.Name);
    }
    if (file.HasOtherNames()) {
        throw platform::EInOutError(journal::OneFileUnderMoreNames(entry.Name));
    }
    std::array<std::uint8_t, session::UnitRecordSize + 1> buffer;
    const std::span<std::uint8_t> record(buffer.data(), session::UnitRecordSize);
    if (file.Read(buffer) != session::UnitRecordSize ||
        journal::Crc32c(record) != entry.BeforeChecksum) {
        ChangedDuringTheRun(entry.Name);
    }
    for (const TDealtByte& byte : entry.Bytes) {
        record[byte.Offset] = byte.After;
    }
    ++written;
    file.Overwrite(record);
}

// Reads the units again in the shuffled order and deals the Holding Tray ones as planned,
// one at a time. A unit that is on the tray now but was not when collected stops the deal as
// a pool with no entry left would, before its file is written. On any failure what was written
// is put back before the error goes on.
void Deal(const MixContext& context, const TCollected& collected,
          const std::vector<std::uint32_t>& origin, std::span<const TJournalEntry> entries,
          TSessionJournal& journal) {
    std::size_t written = 0;
    std::size_t next = 0;
    try {
        for (std::size_t i = 0; i < origin.size(); ++i) {
            if (collected.TrayIndex[origin[i]] < 0) {
                if (session::IsTrayUnit(session::LoadUnitFile(context.UnitFiles.Get(i)))) {
                    throw platform::EListError();
                }
            } else {
                DealUnit(entries[next], written);
                ++next;
            }
            KeepResponsive(context);
        }
        if (!entries.empty()) {
            try {
                platform::SyncFileSystem();
            } catch (const platform::Exception& error) {
                throw platform::EInOutError(journal::CannotSaveUnitFilesOf(journal.SessionName()),
                                            error.Why());
            }
            journal::Pulses(context.KeepResponsive, entries.size());
            journal.Commit();
            KeepResponsive(context);
        }
    } catch (const std::exception& error) {
        // Not caught with (...): whatever is not an error of the run, a crash and the like,
        // leaves the session to the journal and its recovery.
        PulsesAhead(context, journal::RollBackPulses(written) + 1); // and the journal's end
        const journal::TRecoveryReport report =
            journal.PutBack(entries.first(written), context.KeepResponsive);
        if (journal::PutBackWords(report).empty()) {
            throw;
        }
        throw platform::EInOutError(journal::WithPutBack(error.what(), report));
    }
}

// The session's folder, for messages.
std::string SessionFolder(const MixContext& context) {
    const std::string& listed = context.UnitFiles.Directory();
    return listed.empty() ? platform::GetCurrentDir() : listed;
}

// Whether the unit still holds what the deal gave it: one that another program changed since
// keeps its undo history. Raises when it cannot be read: that is no answer. Judged by the
// checksum from before the deal, which the entry has: the dealt record needs none of its own.
bool HoldsItsDeal(const TJournalEntry& entry) {
    std::array<std::uint8_t, session::UnitRecordSize + 1> buffer;
    return platform::ReadFileExclusive(entry.Name, buffer).Size == session::UnitRecordSize &&
           journal::HoldsDealtBytes(entry, std::span(buffer).first(session::UnitRecordSize));
}

// Deletes the undo histories of the dealt units that hold their deal, telling `end` what could
// not be done (a unit that could not be read again, an undo history that could not be deleted,
// the folder not made durable): that keeps the record of the run for the next opening.
void DeleteUndoHistories(const MixContext& context, std::span<const TJournalEntry> entries,
                         const std::vector<std::vector<std::string>>& undoFiles,
                         journal::TRunEnd& end) {
    bool deleted = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::vector<std::string>& files = undoFiles[i];
        if (files.empty()) {
            continue;
        }
        KeepResponsive(context);
        // A unit whose undo histories stay counts their pulses all the same.
        const auto passOver = [&] { journal::Pulses(context.KeepResponsive, files.size()); };
        try {
            if (!HoldsItsDeal(entries[i])) {
                end.Changed.push_back(entries[i].Name);
                passOver();
                continue;
            }
        } catch (const platform::Exception& error) {
            if (end.Unread.empty()) {
                end.UnreadWhy = error.Why();
            }
            end.Unread.push_back(entries[i].Name);
            passOver();
            continue;
        }
        std::string why;
        for (std::string& left : session::DeleteUndoFiles(files, context.KeepResponsive, &why)) {
            if (end.UndoLeft.empty()) {
                end.UndoLeftWhy = why;
            }
            end.UndoLeft.push_back(std::move(left));
        }
        deleted = true;
    }
    if (deleted) {
        try {
            platform::SyncDirectory();
        } catch (const platform::Exception& error) {
            end.FolderWhy = error.Why();
        }
    }
    if (std::any_of(undoFiles.begin(), undoFiles.end(),
                    [](const std::vector<std::string>& files) { return !files.empty(); })) {
        KeepResponsive(context); // the deletions' sync
    }
    end.RecordKept = !end.Unread.empty() || !end.UndoLeft.empty() || !end.FolderWhy.empty();
    end.Warns = end.RecordKept;
}

} // namespace

void MixHoldingTray(const MixContext& context) {
    const journal::TTell tell = [&context](const journal::TNotice& notice) {
        journal::Show(notice, context.Notify, context.Warn);
    };
    // What an interrupted run left is dealt with, and told, before the question: the player
    // answers for the session as it is now.
    journal::RecoverSession(SessionFolder(context), tell, context.KeepResponsive,
                            context.PulsesAhead);
    if (!context.AskToConfirm(journal::MixQuestion(context.SessionDir))) {
        return;
    }
    context.TrayPositions.Clear();
    const std::size_t count = context.UnitFiles.Count();
    if (count > session::MaxUnitFiles) {
        throw platform::ERangeError();
    }
    journal::TRunEnd end;
    end.Session = std::string(session::LastPart(context.SessionDir));
    if (count > 0) {
        // In a folder where no journal can be made, the run goes on without it only while it
        // reads: with nothing on the tray it writes and deletes nothing.
        TSessionJournal journal = TSessionJournal::TakeForRun(
            SessionFolder(context), tell, context.KeepResponsive, context.PulsesAhead);
        // A pulse for each unit collected and each dealt, and for the deal's sync and commit;
        // the undo histories are told once they are found.
        PulsesAhead(context, 2 * count + 2);
        TCollected collected;
        std::vector<std::uint32_t> origin(count);
        std::vector<TJournalEntry> entries;
        std::vector<std::vector<std::string>> undoFiles; // per entry, found before the journal
        try {
            collected = Collect(context, count, journal);
            for (std::size_t i = 0; i < count; ++i) {
                origin[i] = static_cast<std::uint32_t>(i);
            }
            Shuffle(context, count, origin);
            entries = PlanDeal(context, collected, origin);
            if (!entries.empty()) {
                // Which units have an undo history goes into the journal: one gone later shows
                // a recovery that the run was committed.
                const session::TUndoFiles undo = session::TUndoFiles::List(context.UnitFiles);
                undoFiles.reserve(entries.size());
                for (TJournalEntry& entry : entries) {
                    undoFiles.push_back(undo.Of(entry.Name));
                    entry.HadUndoHistory = !undoFiles.back().empty();
                }
                journal.Write(entries);
            }
        } catch (const std::exception&) {
            (void)journal.End(); // no unit was written: the session is as it was
            throw;
        }
        // From here: a pulse for each unit dealt, the deal's sync (as many as the units it makes
        // durable) and commit, for each undo history's unit and each of its files and the
        // deletions' sync, and for the journal's end.
        std::size_t undoPulses = 0;
        for (const std::vector<std::string>& files : undoFiles) {
            undoPulses += files.empty() ? 0 : 1 + files.size();
        }
        PulsesAhead(context, count + (entries.empty() ? 0 : entries.size() + 1) + undoPulses +
                                 (undoPulses > 0 ? 1 : 0) + 1);
        Deal(context, collected, origin, entries, journal);
        // Undo histories go only once the deal is committed: nothing is left to put back then.
        DeleteUndoHistories(context, entries, undoFiles, end);
        if (end.RecordKept) {
            journal.Keep(); // the next opening deletes what is left, as a recovery does
        } else {
            // Should the journal stay, the next opening of the folder finishes the run again;
            // a name left is told with the rest.
            const journal::TRecordLeft left = journal.End();
            end.RecordLeft = left.Name;
            end.RecordLeftWhy = left.Why;
        }
        KeepResponsive(context);
    }
    tell(journal::DoneNotice(end));
}

std::string PositionText(std::int32_t x, std::int32_t y) {
    return std::to_string(x) + "|" + std::to_string(y);
}

std::pair<std::int32_t, std::int32_t> ParsePositionText(std::string_view text) {
    return {ParseInt32(session::ShortPart(text)), ParseInt32(session::LongPart(text))};
}

} // namespace mixing
