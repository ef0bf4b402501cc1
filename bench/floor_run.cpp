#include "bench/floor_run.h"

#include "journal/checksum.h"
#include "mixing/random_source.h"
#include "platform/ascii_case.h"
#include "platform/little_endian.h"
#include "session/session_directory.h"
#include "session/unit_record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace bench {

namespace {

using session::TUnitRecord;

// What the collect pass keeps of a tray unit, and what the deal then writes into it.
struct TTrayUnit {
    std::uint32_t Checksum = 0;
    std::uint8_t Position[8];
    std::uint8_t HintLength = 0; // the hint's length byte after the cut
    std::uint8_t Bar = 0;        // where the cut puts its bar, in the hint's characters (0: none)
};

bool IsTray(const unsigned char* record) {
    return static_cast<std::int32_t>(platform::ReadLittleEndian32(
               std::span(record, session::UnitRecordSize)
                   .subspan(TUnitRecord::LocationCodeOffset))) != TUnitRecord::OffTrayLocation;
}

TTrayUnit Collected(const unsigned char* record) {
    TTrayUnit unit;
    unit.Checksum = journal::Crc32c(std::span(record, session::UnitRecordSize));
    std::memcpy(unit.Position, record + TUnitRecord::XOffset, sizeof unit.Position);
    const unsigned char* hint = record + TUnitRecord::HintOffset;
    const void* bar = std::memchr(hint + 1, '|', hint[0]);
    const std::size_t kept =
        bar != nullptr ? static_cast<const unsigned char*>(bar) - hint - 1 : hint[0];
    unit.HintLength = static_cast<std::uint8_t>(std::min<std::size_t>(kept + 1, 255));
    unit.Bar = kept < 255 ? static_cast<std::uint8_t>(kept + 1) : 0;
    return unit;
}

// What one tray unit is dealt: its collected state and its new position.
struct TDeal {
    const TTrayUnit* Unit;
    const std::uint8_t* Position;
};

void Apply(unsigned char* record, const void* plan) {
    const TDeal& deal = *static_cast<const TDeal*>(plan);
    if (journal::Crc32c(std::span(record, session::UnitRecordSize)) != deal.Unit->Checksum) {
        std::fputs("a unit changed during the floor's run\n", stderr);
        std::exit(1);
    }
    std::memcpy(record + TUnitRecord::XOffset, deal.Position, 8);
    record[TUnitRecord::HintOffset] = deal.Unit->HintLength;
    if (deal.Unit->Bar != 0) {
        record[TUnitRecord::HintOffset + deal.Unit->Bar] = '|';
    }
    record[TUnitRecord::ViewFlagOffsets[0]] = 0;
    record[TUnitRecord::ViewFlagOffsets[1]] = 0;
}

// One entry of the journal, as long as a run's: the name, the checksum before, a flags byte, the
// dealt bytes (at most twelve, each its offset, before and after), the entry's own checksum.
void AppendEntry(std::vector<std::uint8_t>& out, const std::string& name, const TTrayUnit& unit,
                 const std::uint8_t* position, const unsigned char* before) {
    const std::size_t start = out.size();
    platform::AppendLittleEndian(out, static_cast<std::uint16_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    platform::AppendLittleEndian(out, unit.Checksum);
    out.push_back(1);
    const std::size_t count = out.size();
    out.push_back(0);
    const auto dealt = [&](std::size_t offset, std::uint8_t was, std::uint8_t is) {
        if (was != is) {
            platform::AppendLittleEndian(out, static_cast<std::uint16_t>(offset));
            out.push_back(was);
            out.push_back(is);
            ++out[count];
        }
    };
    for (std::size_t b = 0; b < 8; ++b) {
        dealt(TUnitRecord::XOffset + b, unit.Position[b], position[b]);
    }
    dealt(TUnitRecord::HintOffset, before[TUnitRecord::HintOffset], unit.HintLength);
    if (unit.Bar != 0) {
        dealt(TUnitRecord::HintOffset + unit.Bar, before[TUnitRecord::HintOffset + unit.Bar], '|');
    }
    for (const std::size_t offset : TUnitRecord::ViewFlagOffsets) {
        dealt(offset, before[offset], 0);
    }
    platform::AppendLittleEndian(out, journal::Crc32c(std::span(out).subspan(start)));
}

} // namespace

int FloorRun(const std::string& dir) {
    static_assert(floor_os::RecordBuffer == session::UnitRecordSize + 1);
    floor_os::Enter(dir);
    floor_os::LockJournal();
    std::vector<std::string> names;
    std::vector<std::string> undoFiles;
    floor_os::List(names, undoFiles);
    // In the list's order, as a run collects: case-free, ties by byte order.
    {
        std::vector<std::pair<std::string, std::string>> keyed;
        keyed.reserve(names.size());
        for (std::string& name : names) {
            keyed.emplace_back(platform::AsciiFolded(name), std::move(name));
        }
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            names[i] = std::move(keyed[i].second);
        }
    }
    std::unordered_map<std::string, std::vector<const std::string*>> undoByFolded;
    for (const std::string& name : undoFiles) {
        undoByFolded[platform::AsciiFolded(name)].push_back(&name);
    }

    // Collect, in the list's order. The records of the tray units are kept for the journal.
    const std::size_t count = names.size();
    std::vector<std::int32_t> trayIndex(count, -1);
    std::vector<TTrayUnit> tray;
    std::vector<unsigned char> trayRecords;
    unsigned char record[floor_os::RecordBuffer];
    for (std::size_t i = 0; i < count; ++i) {
        floor_os::ReadRecord(names[i], record);
        if (IsTray(record)) {
            trayIndex[i] = static_cast<std::int32_t>(tray.size());
            tray.push_back(Collected(record));
            trayRecords.insert(trayRecords.end(), record + TUnitRecord::HintOffset,
                               record + session::UnitRecordSize);
        }
    }

    // Shuffle: four passes of swaps over the whole list.
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        order[i] = static_cast<std::uint32_t>(i);
    }
    mixing::TRandomSource random;
    random.SeedFromClock();
    for (int pass = 0; pass < 4; ++pass) {
        for (std::size_t i = 0; i < count; ++i) {
            std::swap(order[i], order[random.Random(static_cast<std::uint32_t>(count))]);
        }
    }

    // The journal: the k-th tray unit of the shuffled order takes the k-th collected position.
    constexpr std::size_t Kept = session::UnitRecordSize - TUnitRecord::HintOffset;
    std::vector<TDeal> deals;
    deals.reserve(tray.size());
    std::vector<std::uint8_t> journal(24, 0);
    for (const std::uint32_t i : order) {
        if (trayIndex[i] >= 0) {
            const std::size_t k = deals.size();
            const TTrayUnit& unit = tray[static_cast<std::size_t>(trayIndex[i])];
            deals.push_back({&unit, tray[k].Position});
            unsigned char before[session::UnitRecordSize];
            std::memcpy(before + TUnitRecord::HintOffset,
                        &trayRecords[static_cast<std::size_t>(trayIndex[i]) * Kept], Kept);
            AppendEntry(journal, names[i], unit, tray[k].Position, before);
        }
    }
    if (deals.empty()) {
        floor_os::RemoveJournal();
        return 0;
    }
    floor_os::WriteJournal(0, journal);
    floor_os::SyncFolder();

    // The deal, in the shuffled order: off-tray units read again, tray units dealt in place.
    std::size_t next = 0;
    for (const std::uint32_t i : order) {
        if (trayIndex[i] < 0) {
            floor_os::ReadRecord(names[i], record);
        } else {
            floor_os::DealRecord(names[i], record, Apply, &deals[next++]);
        }
    }
    floor_os::SyncUnitFiles();
    static constexpr std::uint8_t Commit[] = {'C', 'o', 'm', 'm', 'i', 't', '!', '\n'};
    floor_os::WriteJournal(journal.size(), Commit);

    // The undo histories of the dealt units, found in the one listing, each unit checked first.
    for (const std::uint32_t i : order) {
        if (trayIndex[i] < 0) {
            continue;
        }
        const auto found =
            undoByFolded.find(platform::AsciiFolded(session::UndoFileName(names[i])));
        if (found != undoByFolded.end()) {
            // A unit another program changed since its deal keeps its undo history: each one
            // is read again before its history goes, as the run must.
            floor_os::ReadRecord(names[i], record);
            for (const std::string* undo : found->second) {
                floor_os::DeleteFile(*undo);
            }
        }
    }
    floor_os::SyncFolder();
    floor_os::RemoveJournal();
    floor_os::SyncFolder();
    return 0;
}

} // namespace bench
