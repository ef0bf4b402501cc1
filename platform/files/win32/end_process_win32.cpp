#include "platform/files/fault_plan.h"

#include <cstdlib>
#include <windows.h>

namespace platform {

void EndProcessAtOnce() {
    // As Task Manager ends a process: no DLL is told, no buffer flushed.
    ::TerminateProcess(::GetCurrentProcess(), 137);
    std::_Exit(137);
}

} // namespace platform
