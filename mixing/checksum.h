// The checksum of the session journal: CRC-32 (the polynomial of zip and PNG), fast enough to
// take over every Holding Tray record twice in a run.
#pragma once

#include <cstdint>
#include <span>

namespace mixing {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

} // namespace mixing
