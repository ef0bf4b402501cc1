// The program's own command line, read where every program of the project reads it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The program's arguments after its own name, in UTF-8: on Windows read from the system's wide
// command line, which holds every name whole whatever the code page (the C run time's argv is
// in the ANSI code page, which turns a name outside it into another name); elsewhere as main has
// them.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

} // namespace platform
