// The least any mixing run could cost: list the unit files, read each twice, write each tray
// unit once and delete its undo file, with bare system calls and nothing else.
#pragma once

#include <string>
#include <vector>

namespace bench {

int FloorRun(const std::string& dir);

// The bare system calls, one file per OS. Each ends the program with a message on failure.
namespace floor_os {
constexpr unsigned RecordBuffer = 1565; // one record and one byte more, as a run reads
void Enter(const std::string& dir);
// The plain, unhidden entries of the working directory whose names end in ".vct".
std::vector<std::string> ListUnitFiles();
// Reads exactly one record into `record` (RecordBuffer bytes long).
void ReadRecord(const std::string& name, unsigned char* record);
void WriteRecord(const std::string& name, const unsigned char* record);
void Delete(const std::string& name);
} // namespace floor_os

} // namespace bench
