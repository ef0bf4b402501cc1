#include "mixing/mix_holding_tray.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "session/unit_record.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

namespace mixing {

namespace {

using session::TUnitRecord;

std::int32_t ParseInt32(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("not a position: " + std::string(text));
    }
    return value;
}

// Reads every unit file in the list's order and pools the Holding Tray positions. Each Holding
// Tray unit file is checked to be writable here, so that a run which would stop at one does
// so before anything is written.
void Collect(const MixContext& context, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = context.UnitFiles.Get(i);
        const TUnitRecord record = session::LoadUnitFileCheckingTray(name);
        if (session::IsTrayUnit(record)) {
            context.TrayPositions.Add(PositionText(record.X(), record.Y()));
        }
    }
}

// Four passes of swaps, each partner drawn from the whole list.
void Shuffle(const MixContext& context, std::size_t count) {
    constexpr int Passes = 4;
    const auto n = static_cast<std::uint32_t>(count);
    for (int pass = 0; pass < Passes; ++pass) {
        for (std::size_t i = 0; i < count; ++i) {
            context.UnitFiles.Exchange(i, context.Random.Random(n));
        }
    }
}

// A saved unit, with the original of every byte its deal changed: a dozen bytes, not the
// whole record, so that even a session of 65,536 tray units is cheap to keep.
struct SavedUnit {
    std::size_t Index;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> Originals; // offset, byte before
};

std::vector<std::pair<std::uint16_t, std::uint8_t>> ChangedBytes(const TUnitRecord& before,
                                                                 const TUnitRecord& after) {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> changed;
    for (std::size_t offset = 0; offset < before.Bytes.size(); ++offset) {
        if (before.Bytes[offset] != after.Bytes[offset]) {
            changed.emplace_back(static_cast<std::uint16_t>(offset), before.Bytes[offset]);
        }
    }
    return changed;
}

// The unit whose save was under way when the deal stopped: its file may be half written, so
// it goes back whole.
struct UnitInFlight {
    std::size_t Index;
    TUnitRecord Original;
};

// Puts back, byte for byte, the unit files a failed deal has written: a saved file is read
// again and its changed bytes restored. A file that cannot be put back is passed over: the
// error that stopped the run is the one to report.
void PutBack(const MixContext& context, const std::vector<SavedUnit>& saved,
             const std::optional<UnitInFlight>& inFlight) {
    for (const SavedUnit& unit : saved) {
        try {
            const std::string& name = context.UnitFiles.Get(unit.Index);
            TUnitRecord record = session::LoadUnitFile(name);
            for (const auto& [offset, byte] : unit.Originals) {
                record.Bytes[offset] = byte;
            }
            session::SaveUnitFile(name, record);
        } catch (const platform::Exception&) {
        }
    }
    if (inFlight) {
        try {
            session::SaveUnitFile(context.UnitFiles.Get(inFlight->Index), inFlight->Original);
        } catch (const platform::Exception&) {
        }
    }
}

// Gives the k-th Holding Tray unit met in the shuffled order the k-th pooled position and saves
// it. Returns the saved units; on any failure the saved ones are put back first.
std::vector<SavedUnit> Deal(const MixContext& context, std::size_t count) {
    std::vector<SavedUnit> saved;
    saved.reserve(context.TrayPositions.Count());
    std::optional<UnitInFlight> inFlight;
    std::size_t k = 0;
    try {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& name = context.UnitFiles.Get(i);
            TUnitRecord record = session::LoadUnitFile(name);
            if (!session::IsTrayUnit(record)) {
                continue;
            }
            const auto [x, y] = ParsePositionText(context.TrayPositions.Get(k++));
            inFlight = UnitInFlight{i, record};
            SetPosition(record, x, y);
            ClearViewFlags(record);
            CutStatusBarHint(record);
            session::SaveUnitFile(name, record);
            saved.push_back({i, ChangedBytes(inFlight->Original, record)});
            inFlight.reset();
        }
    } catch (...) {
        PutBack(context, saved, inFlight);
        throw;
    }
    return saved;
}

} // namespace

void MixHoldingTray(const MixContext& context) {
    if (!context.AskToConfirm("Are you sure you want to mix up the Holding Tray for session " +
                              context.SessionDir + "?")) {
        return;
    }
    context.TrayPositions.Clear();
    const std::size_t count = context.UnitFiles.Count();
    if (count > MaxUnitFiles) {
        throw platform::ERangeError();
    }
    Collect(context, count);
    Shuffle(context, count);
    const std::vector<SavedUnit> dealt = Deal(context, count);
    // Undo histories go only once every unit file is saved: nothing is left to put back then.
    for (const SavedUnit& unit : dealt) {
        session::DeleteUndoFile(context.UnitFiles.Get(unit.Index));
    }
    context.Notify("Done shuffling Session " + std::string(LastPart(context.SessionDir)) + ".");
}

std::string PositionText(std::int32_t x, std::int32_t y) {
    return std::to_string(x) + "|" + std::to_string(y);
}

std::pair<std::int32_t, std::int32_t> ParsePositionText(std::string_view text) {
    return {ParseInt32(session::ShortPart(text)), ParseInt32(session::LongPart(text))};
}

std::string_view LastPart(std::string_view sessionDir) {
    const std::size_t last = sessionDir.find_last_of(platform::PathDelimiters());
    return last == std::string_view::npos ? sessionDir : sessionDir.substr(last + 1);
}

} // namespace mixing
