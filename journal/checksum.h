// The checksum of the session journal: CRC-32C (Castagnoli), taken over every Holding Tray
// record twice in a run, so it uses the processor's CRC instruction where there is one.
#pragma once

#include <cstdint>
#include <span>

namespace journal {

std::uint32_t Crc32c(std::span<const std::uint8_t> bytes);

// The same without the processor's instruction, on every processor.
std::uint32_t Crc32cPortable(std::span<const std::uint8_t> bytes);

} // namespace journal
