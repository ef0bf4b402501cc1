// The command line on POSIX: argv holds the bytes the program was given.
#include "platform/files/arguments.h"

namespace platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

} // namespace platform
