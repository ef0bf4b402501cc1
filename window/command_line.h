// What the program's command line may ask before any window is made: its usage or its version.
#pragma once

#include <string>
#include <vector>

namespace mainform {

// The text to print for a command line that asks for --help or --version (the first of them
// given), or empty when the window is to be shown. `command` is the program's name as typed.
std::string CommandLineAnswer(const std::vector<std::string>& arguments, const std::string& command,
                              const std::string& version);

} // namespace mainform
