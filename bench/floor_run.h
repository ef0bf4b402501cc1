// The least a mixing run can cost on its one thread and still do what a run owes its session:
// one listing of the folder for the units and their undo files; every unit read through an
// exclusive open in the list's order (by name, case ignored); the shuffle; the journal of the deal
// written and made durable; every unit read again in the shuffled order, each tray unit through one
// handle that reads, checks and rewrites it in place; the unit files made durable; the commit,
// durably; the undo deletions, durably; the journal's removal. Bare system calls and nothing else.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bench {

int FloorRun(const std::string& dir);

// The bare system calls, one file per OS. Each ends the program with a message on failure.
namespace floor_os {
constexpr unsigned RecordBuffer = 1565; // one record and one byte more, as a run reads
void Enter(const std::string& dir);
// One listing of the working directory: the plain, unhidden entries whose names end in ".vct",
// and the names of those that end in ".vcu".
void List(std::vector<std::string>& units, std::vector<std::string>& undoFiles);
// Reads exactly one record into `record` (RecordBuffer bytes long) through an exclusive open
// that follows no link (on Windows, asked its kind before the read, as the run asks it).
void ReadRecord(const std::string& name, unsigned char* record);
// Through one exclusive handle that follows no link, asked for the unit's write bits and its
// number of names, refused where it may not be written or has a second name: reads the record
// into `record`, lets `deal` check and change it, and writes it back in place (on Windows,
// flushed, as there is no one sync for a folder).
void DealRecord(const std::string& name, unsigned char* record,
                void (*deal)(unsigned char*, const void*), const void* plan);
// The session's lock, the journal file, made hidden and held without sharing.
void LockJournal();
// Writes `bytes` into the journal at `offset` and makes them durable.
void WriteJournal(std::uint64_t offset, std::span<const std::uint8_t> bytes);
// Makes the folder's entries durable.
void SyncFolder();
// Makes every unit file written durable: one call for the whole file system (nothing on
// Windows, where each was flushed as it was written).
void SyncUnitFiles();
void DeleteFile(const std::string& name);
// Removes the journal through its handle, which lets go of the lock.
void RemoveJournal();
} // namespace floor_os

} // namespace bench
