#include "session/deal.h"

#include "platform/little_endian.h"

#include <algorithm>
#include <array>
#include <optional>

namespace session {

namespace {

static_assert(TUnitRecord::YOffset == TUnitRecord::XOffset + 4, "Y follows X in the record");
static_assert(TUnitRecord::HintOffset + TUnitRecord::HintCapacity <
                      TUnitRecord::ViewFlagOffsets[0] &&
                  TUnitRecord::ViewFlagOffsets[0] < TUnitRecord::ViewFlagOffsets[1],
              "the hint field, then the view flags");

// What the deal writes into a view flag, and behind the short hint.
constexpr std::uint8_t ClearedFlag = 0;
constexpr char Bar = '|';

bool IsPositionOffset(std::size_t offset) {
    return offset >= TUnitRecord::XOffset && offset < TUnitRecord::XOffset + PositionSize;
}

// The length byte and the 255 characters behind it.
bool IsHintOffset(std::size_t offset) {
    return offset >= TUnitRecord::HintOffset &&
           offset <= TUnitRecord::HintOffset + TUnitRecord::HintCapacity;
}

bool IsFlagOffset(std::size_t offset) {
    return offset == TUnitRecord::ViewFlagOffsets[0] || offset == TUnitRecord::ViewFlagOffsets[1];
}

// The record whose bytes are the first of `bytes`.
TUnitRecord RecordOf(std::span<const std::uint8_t> bytes) {
    TUnitRecord record;
    std::copy_n(bytes.begin(), record.Bytes.size(), record.Bytes.begin());
    return record;
}

// Where the cut puts its bar, counted as the hint's length byte counts its characters, which is
// the cut hint's length too: the short part stays where it is and the bar goes behind it. None
// where that would pass the field's 255 characters, as the hint was 255 long already.
std::optional<std::size_t> CutBarAt(const TUnitRecord& record) {
    const std::size_t kept = ShortPart(record.Hint()).size();
    return kept < TUnitRecord::HintCapacity ? std::optional<std::size_t>(kept + 1) : std::nullopt;
}

// The record turned face down, hint off and cut: all a deal does but place it.
TUnitRecord FacedDown(const TUnitRecord& record) {
    TUnitRecord after = record;
    ClearViewFlags(after);
    CutStatusBarHint(after);
    return after;
}

} // namespace

void CutStatusBarHint(TUnitRecord& record) {
    if (const std::optional<std::size_t> bar = CutBarAt(record)) {
        record.Bytes[TUnitRecord::HintOffset + *bar] = Bar;
        record.Bytes[TUnitRecord::HintOffset] = static_cast<std::uint8_t>(*bar);
    }
}

void ClearViewFlags(TUnitRecord& record) {
    for (const std::size_t offset : TUnitRecord::ViewFlagOffsets) {
        record.Bytes[offset] = ClearedFlag;
    }
}

TFaceDownChanges FaceDownChangesInPlace(const TUnitRecord& record) {
    // The few bytes the cut and the flags can change, looked at alone: a run asks this of every
    // tray unit it collects.
    TFaceDownChanges changes;
    const auto change = [&](std::size_t offset, std::uint8_t after) {
        if (record.Bytes[offset] != after) {
            changes.Bytes[changes.Count++] = {static_cast<std::uint16_t>(offset),
                                              record.Bytes[offset], after};
        }
    };
    if (const std::optional<std::size_t> bar = CutBarAt(record)) {
        change(TUnitRecord::HintOffset, static_cast<std::uint8_t>(*bar));
        change(TUnitRecord::HintOffset + *bar, static_cast<std::uint8_t>(Bar));
    }
    for (const std::size_t offset : TUnitRecord::ViewFlagOffsets) {
        change(offset, ClearedFlag);
    }
    return changes;
}

std::vector<TDealtByte> FaceDownChanges(const TUnitRecord& record) {
    const TFaceDownChanges changes = FaceDownChangesInPlace(record);
    return {changes.Changes().begin(), changes.Changes().end()};
}

std::vector<TDealtByte> PositionChanges(std::span<const std::uint8_t, PositionSize> from,
                                        std::int32_t x, std::int32_t y) {
    std::array<std::uint8_t, PositionSize> placed{};
    platform::WriteLittleEndian32(std::span(placed).first(4), static_cast<std::uint32_t>(x));
    platform::WriteLittleEndian32(std::span(placed).subspan(4), static_cast<std::uint32_t>(y));
    std::vector<TDealtByte> changed;
    // Room for the hint's and the flags' changes, which a run's journal entry puts behind these.
    changed.reserve(MaxDealtBytes);
    for (std::size_t b = 0; b < PositionSize; ++b) {
        const std::size_t offset = TUnitRecord::XOffset + b;
        if (from[b] != placed[b]) {
            changed.push_back({static_cast<std::uint16_t>(offset), from[b], placed[b]});
        }
    }
    return changed;
}

bool IsDealtOffset(std::size_t offset) {
    return IsPositionOffset(offset) || IsHintOffset(offset) || IsFlagOffset(offset);
}

bool HasDealtShape(std::span<const TDealtByte> changes) {
    std::optional<std::uint8_t> length;
    std::optional<std::size_t> bar;
    for (const TDealtByte& byte : changes) {
        if (IsFlagOffset(byte.Offset) && byte.After != ClearedFlag) {
            return false;
        }
        if (byte.Offset == TUnitRecord::HintOffset) {
            length = byte.After;
        } else if (IsHintOffset(byte.Offset)) {
            if (bar || byte.After != Bar) {
                return false;
            }
            bar = byte.Offset - TUnitRecord::HintOffset;
        }
        if (byte.Before == byte.After) {
            return false;
        }
    }
    return !bar || (length && *bar == *length);
}

bool IsFaceDownOf(std::span<const TDealtByte> changes, std::span<const std::uint8_t> before) {
    const TUnitRecord dealt = FacedDown(RecordOf(before));
    std::size_t next = 0;
    for (std::size_t offset = TUnitRecord::HintOffset; offset < dealt.Bytes.size(); ++offset) {
        if (!IsHintOffset(offset) && !IsFlagOffset(offset)) {
            continue;
        }
        while (next < changes.size() && changes[next].Offset < offset) {
            ++next;
        }
        const bool listed = next < changes.size() && changes[next].Offset == offset;
        if (dealt.Bytes[offset] != (listed ? changes[next].After : before[offset])) {
            return false;
        }
    }
    return true;
}

bool LooksDealt(std::span<const std::uint8_t> bytes) {
    const TUnitRecord record = RecordOf(bytes);
    return FacedDown(record) == record;
}

} // namespace session
