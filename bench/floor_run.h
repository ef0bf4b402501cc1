// The least a mixing run could cost, on its one thread: list the unit files, read each twice,
// write each tray unit once and delete its undo file, with bare system calls and nothing else.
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
// Deletes the undo files of the units `dealt` names, where they exist, the cheapest way the OS
// has: on Windows, where asking for a missing name scans the folder, one listing first.
void DeleteUndoFiles(const std::vector<const std::string*>& dealt);
} // namespace floor_os

} // namespace bench
