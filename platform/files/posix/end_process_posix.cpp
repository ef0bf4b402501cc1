#include "platform/files/fault_plan.h"

#include <csignal>
#include <unistd.h>

namespace platform {

void EndProcessAtOnce() {
    // The signal a kill sends: the parent sees the process killed, as strace's kill shows it.
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

} // namespace platform
