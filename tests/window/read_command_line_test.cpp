// The command line read once for both builds: what it answers, refuses or starts in.
#include "window/command_line.h"

#include <gtest/gtest.h>

namespace {

struct CommandLineCase {
    std::vector<std::string> Arguments;
    bool WindowsQuoting;
    std::string Folder;
    std::string Error;
    bool Answered;
};

class ReadCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(ReadCommandLineTest, StartsRefusesOrAnswers) {
    const CommandLineCase& c = GetParam();
    const mainform::TCommandLine line =
        mainform::ReadCommandLine(c.Arguments, "traymixer", "1.2.3", c.WindowsQuoting);
    EXPECT_EQ(line.Folder, c.Folder);
    EXPECT_EQ(line.Error, c.Error);
    EXPECT_EQ(!line.Answer.empty(), c.Answered);
    EXPECT_EQ(line.Error.find('\n'), std::string::npos); // one line
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCommandLineTest,
    ::testing::Values(
        CommandLineCase{{}, false, "", "", false},
        CommandLineCase{{"Sessions/Battle"}, false, "Sessions/Battle", "", false},
        CommandLineCase{
            {"--bogus"}, false, "", "Unknown option --bogus (see traymixer --help)", false},
        CommandLineCase{
            {"Battle", "-style"}, false, "", "Unknown option -style (see traymixer --help)", false},
        CommandLineCase{{"A", "B"}, false, "", "One folder to start in, not 2", false},
        // After "--" a name that starts with "-" is a folder; a lone "-" is one anyway.
        CommandLineCase{{"--", "-odd"}, false, "-odd", "", false},
        CommandLineCase{{"-"}, false, "-", "", false},
        CommandLineCase{{"--bogus", "--version"}, false, "", "", true},
        CommandLineCase{{"Battle", "-h"}, false, "", "", true},
        // Explorer's quoted "D:\" and "C:\Some folder\" as the C run time hands them on.
        CommandLineCase{{"D:\""}, true, "D:\\", "", false},
        CommandLineCase{{"C:\\Some folder\""}, true, "C:\\Some folder\\", "", false},
        CommandLineCase{{"odd\""}, false, "odd\"", "", false}));

TEST(ReadCommandLine, UsageNamesTheFolderAndTheVersionIsTold) {
    EXPECT_EQ(mainform::ReadCommandLine({"--version"}, "traymixer", "1.2.3", false).Answer,
              "TrayMixer 1.2.3\n");
    const std::string usage =
        mainform::ReadCommandLine({"--help"}, "TrayMixer", "1.2.3", true).Answer;
    EXPECT_EQ(usage.substr(0, usage.find('\n')), "Usage: TrayMixer [--help | --version | DIR]");
}

} // namespace
