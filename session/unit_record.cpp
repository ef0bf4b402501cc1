/*
 * Moves a unit record between its file and memory, and reads or changes a few fields straight in
 * its raw bytes. Loading and saving pass the whole array through, so bytes no setter touches
 * survive a round trip. Setters change memory only; nothing reaches the disk until SaveUnitFile is
 * called.
 */
#include "session/unit_record.h"

#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/little_endian.h"
#include "platform/shown_name.h"

#include <algorithm>

namespace session {

std::int32_t TUnitRecord::ReadInt32(std::size_t offset) const {
    // The location code sits at 1554, no multiple of four, so fields are read through a byte span,
    // not an int pointer.
    return static_cast<std::int32_t>(
        platform::ReadLittleEndian32(std::span(Bytes).subspan(offset)));
}

void TUnitRecord::WriteInt32(std::size_t offset, std::int32_t value) {
    platform::WriteLittleEndian32(std::span(Bytes).subspan(offset),
                                  static_cast<std::uint32_t>(value));
}

std::string_view TUnitRecord::Hint() const {
    // The view points into this record's own bytes, so it must not outlive the record, and a later
    // SetHint changes what it shows.
    const auto* chars = reinterpret_cast<const char*>(Bytes.data() + HintOffset + 1);
    return {chars, Bytes[HintOffset]};
}

void TUnitRecord::SetHint(std::string_view text) {
    // The cap also keeps the length within its single byte: 300 characters become 255, the last at
    // offset 1547.
    const std::size_t length = std::min(text.size(), HintCapacity);
    Bytes[HintOffset] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length, Bytes.begin() + HintOffset + 1);
}

TUnitRecord LoadUnitFile(const std::string& name) {
    // One byte of room more than a record tells a longer file from a whole one.
    std::array<std::uint8_t, UnitRecordSize + 1> buffer;
    const platform::TReadResult read = platform::ReadFileExclusive(name, buffer);
    if (read.Size != UnitRecordSize) {
        throw platform::EInOutError(
            "Unit file " + platform::ShownName(name) + " is " + std::to_string(read.Size) +
            " bytes long, not one unit record of " + std::to_string(UnitRecordSize) + " bytes");
    }
    TUnitRecord record;
    std::copy_n(buffer.begin(), UnitRecordSize, record.Bytes.begin());
    return record;
}

void SaveUnitFile(const std::string& name, const TUnitRecord& record) {
    platform::CreateFileExclusive(name, record.Bytes);
}

std::string_view ShortPart(std::string_view text) {
    const std::size_t bar = text.find('|');
    return bar == std::string_view::npos ? text : text.substr(0, bar);
}

std::string_view LongPart(std::string_view text) {
    const std::size_t bar = text.find('|');
    // Only the first bar splits: "A|B|C" gives "B|C", and "A|" gives an empty text.
    return bar == std::string_view::npos ? text : text.substr(bar + 1);
}

void SetPosition(TUnitRecord& record, std::int32_t x, std::int32_t y) {
    record.SetX(x);
    record.SetY(y);
}

bool IsTrayUnit(const TUnitRecord& record) {
    // A zeroed record counts as on the tray, since 0 is not 1.
    return record.LocationCode() != TUnitRecord::OffTrayLocation;
}

} // namespace session
