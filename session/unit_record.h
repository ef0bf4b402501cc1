// The record a unit file holds: 1564 raw bytes, of which the tool names only a few. Every other
// byte is the game's own and goes back to disk exactly as it was read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace session {

inline constexpr std::size_t UnitRecordSize = 1564;

struct TUnitRecord {
    std::array<std::uint8_t, UnitRecordSize> Bytes{};

    static constexpr std::size_t XOffset = 4;
    static constexpr std::size_t YOffset = 8;
    static constexpr std::size_t HintOffset = 1292;
    static constexpr std::size_t HintCapacity = 255; // characters after the length byte
    static constexpr std::size_t ViewFlagOffsets[2] = {1551, 1553};
    static constexpr std::size_t LocationCodeOffset = 1554;
    static constexpr std::int32_t OffTrayLocation = 1;

    std::int32_t X() const { return ReadInt32(XOffset); }
    std::int32_t Y() const { return ReadInt32(YOffset); }
    std::int32_t LocationCode() const { return ReadInt32(LocationCodeOffset); }
    // The hint's characters, as many as its length byte says.
    std::string_view Hint() const;

    void SetX(std::int32_t value) { WriteInt32(XOffset, value); }
    void SetY(std::int32_t value) { WriteInt32(YOffset, value); }
    void SetLocationCode(std::int32_t value) { WriteInt32(LocationCodeOffset, value); }
    // Stores the length byte and the characters; the field's bytes behind them keep what they
    // held. Texts longer than the field are cut to its 255 characters.
    void SetHint(std::string_view text);

    bool operator==(const TUnitRecord&) const = default;

private:
    std::int32_t ReadInt32(std::size_t offset) const;
    void WriteInt32(std::size_t offset, std::int32_t value);
};

// Reads the unit file `name` (opened without sharing). Raises EFOpenError when it cannot be
// opened, and EInOutError when the file is not exactly one record long.
TUnitRecord LoadUnitFile(const std::string& name);

// Replaces the unit file `name` by exactly the record's 1564 bytes. Raises EFCreateError.
void SaveUnitFile(const std::string& name, const TUnitRecord& record);

// The text before the first "|", or the whole text when it holds none.
std::string_view ShortPart(std::string_view text);
// The text after the first "|", or the whole text when it holds none.
std::string_view LongPart(std::string_view text);

void SetPosition(TUnitRecord& record, std::int32_t x, std::int32_t y);
// Every location other than "off the tray" is the Holding Tray.
bool IsTrayUnit(const TUnitRecord& record);

} // namespace session
