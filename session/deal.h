// What a deal does to the record of a Holding Tray unit, written once: the unit takes the
// position it is dealt, is turned face down with its hint toggled off, and keeps only its short
// hint with one bar behind it. No other byte of the record changes. The run plans its writes by
// it, the journal judges its entries by it and recovery tells a dealt unit by it.
#pragma once

#include "session/unit_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace session {

// One byte of a unit record that a deal changes.
struct TDealtByte {
    std::uint16_t Offset = 0;
    std::uint8_t Before = 0;
    std::uint8_t After = 0;
    bool operator==(const TDealtByte&) const = default;
};

// X and Y as the file holds them, from TUnitRecord::XOffset on.
inline constexpr std::size_t PositionSize = 8;

// The most bytes a deal changes in one record: the position (8), the hint's length byte and the
// bar put behind its short part (2), the two view flags (2).
inline constexpr std::size_t MaxDealtBytes = 12;

// Keeps the short hint and one "|" behind it, cut to the field's 255 characters.
void CutStatusBarHint(TUnitRecord& record);
// Face down, hint toggled off.
void ClearViewFlags(TUnitRecord& record);

// What the deal changes in the record besides its position, the same whichever position it is
// dealt: the view flags cleared, the hint cut. In ascending order of offset.
std::vector<TDealtByte> FaceDownChanges(const TUnitRecord& record);

// The same changes held in place, for a run that keeps them for each of its tray units.
struct TFaceDownChanges {
    std::array<TDealtByte, MaxDealtBytes - PositionSize> Bytes{};
    std::uint8_t Count = 0;
    std::span<const TDealtByte> Changes() const { return std::span(Bytes).first(Count); }
};
TFaceDownChanges FaceDownChangesInPlace(const TUnitRecord& record);

// The bytes of a position, `from` as the file holds it, that change when the unit is dealt
// (x, y). In ascending order of offset.
std::vector<TDealtByte> PositionChanges(std::span<const std::uint8_t, PositionSize> from,
                                        std::int32_t x, std::int32_t y);

// Whether an offset lies where a deal writes: the position, the hint field, a view flag.
bool IsDealtOffset(std::size_t offset);

// Whether changed bytes, seen without the record they were changed in, could be a deal's: a
// view flag only cleared; the hint's length byte, and at most the bar put behind its short part,
// which then ends the new hint; no byte given the value it had.
bool HasDealtShape(std::span<const TDealtByte> changes);

// Whether the changes at the hint and the view flags are what a deal makes of `before`, the
// whole record before it: the flags cleared, the hint cut, nothing else of either changed.
bool IsFaceDownOf(std::span<const TDealtByte> changes, std::span<const std::uint8_t> before);

// Whether a record, its bytes as the file holds them, has the shape every deal leaves: both view
// flags clear, the hint cut. One without it was never dealt.
bool LooksDealt(std::span<const std::uint8_t> record);

} // namespace session
