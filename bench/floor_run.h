// The least any mixing run could cost: list the unit files, read each twice, write each tray
// unit once and delete its undo file, with bare system calls and nothing else.
#pragma once

#include <string>

namespace bench {

int FloorRun(const std::string& dir);

} // namespace bench
