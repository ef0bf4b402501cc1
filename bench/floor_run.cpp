#include "bench/floor_run.h"

#include "session/session_directory.h"
#include "session/unit_record.h"

#include <cstdint>
#include <cstring>

namespace bench {

namespace {

bool ReadAndTellTray(const std::string& name, unsigned char* record) {
    floor_os::ReadRecord(name, record);
    std::int32_t location = 0;
    std::memcpy(&location, record + session::TUnitRecord::LocationCodeOffset, sizeof location);
    return location != session::TUnitRecord::OffTrayLocation;
}

} // namespace

int FloorRun(const std::string& dir) {
    static_assert(floor_os::RecordBuffer == session::UnitRecordSize + 1);
    floor_os::Enter(dir);
    const std::vector<std::string> names = floor_os::ListUnitFiles();

    unsigned char record[floor_os::RecordBuffer];
    for (const std::string& name : names) {
        (void)ReadAndTellTray(name, record);
    }
    std::vector<const std::string*> dealt;
    for (const std::string& name : names) {
        if (!ReadAndTellTray(name, record)) {
            continue;
        }
        dealt.push_back(&name);
        record[session::TUnitRecord::ViewFlagOffsets[0]] = 0;
        record[session::TUnitRecord::ViewFlagOffsets[1]] = 0;
        floor_os::WriteRecord(name, record);
    }
    floor_os::DeleteUndoFiles(dealt);
    return 0;
}

} // namespace bench
