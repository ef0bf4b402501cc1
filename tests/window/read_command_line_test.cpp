// The command line read once for both builds: what it answers, refuses or starts in.
#include "window/command_line.h"

#include <gtest/gtest.h>

namespace {

struct CommandLineCase {
    std::vector<std::string> Arguments;
    bool WindowsCommandLine;
    std::string Folder;
    std::string Error;
    bool Answered;
};

// A table, not a parameterised suite: the names such a suite gives its cases are the bytes of
// each case, which differ from one process to the next, and a test run under Wine lists its
// cases in one process and runs each in another.
TEST(ReadCommandLineTest, StartsRefusesOrAnswers) {
    const CommandLineCase cases[] = {
        {{}, false, "", "", false},
        {{"Sessions/Battle"}, false, "Sessions/Battle", "", false},
        {{"--bogus"}, false, "", "Unknown option --bogus (see traymixer --help)", false},
        {{"Battle", "-style"}, false, "", "Unknown option -style (see traymixer --help)", false},
        // An option's own characters that would act on the terminal are shown as what they are;
        // a folder is taken by its own name.
        {{"-\x1b]0;pwned\x07\n"},
         false,
         "",
         "Unknown option -<U+001B>]0;pwned<U+0007><U+000A> (see traymixer --help)",
         false},
        {{"Sess\x1b[2J"}, false, "Sess\x1b[2J", "", false},
        {{"A", "B"}, false, "", "One folder to start in, not 2", false},
        // After "--" a name that starts with "-" is a folder; a lone "-" is one anyway.
        {{"--", "-odd"}, false, "-odd", "", false},
        {{"-"}, false, "-", "", false},
        {{"--bogus", "--version"}, false, "", "", true},
        {{"Battle", "-h"}, false, "", "", true},
        // Explorer's quoted "D:\" and "C:\Some folder\" as the C run time hands them on.
        {{"D:\""}, true, "D:\\", "", false},
        {{"C:\\Some folder\""}, true, "C:\\Some folder\\", "", false},
        {{"odd\""}, false, "odd\"", "", false},
        // Every Windows tool's "/?"; on Linux the folder "?" at the root.
        {{"/?"}, true, "", "", true},
        {{"Battle", "/?"}, true, "", "", true},
        {{"/?"}, false, "/?", "", false},
        {{"/x"}, true, "/x", "", false},
        {{"--", "/?"}, true, "/?", "", false},
        // Windows' other spellings, in any case; on Linux folders and an unknown option.
        {{"/h"}, true, "", "", true},
        {{"/HELP"}, true, "", "", true},
        {{"/Version"}, true, "", "", true},
        {{"-?"}, true, "", "", true},
        {{"--", "/help"}, true, "/help", "", false},
        {{"/h"}, false, "/h", "", false},
        {{"/version"}, false, "/version", "", false},
        {{"-?"}, false, "", "Unknown option -? (see traymixer --help)", false},
        {{"--bogus"}, true, "", "Unknown option --bogus (see traymixer /?)", false}};
    for (const CommandLineCase& c : cases) {
        std::string arguments;
        for (const std::string& argument : c.Arguments) {
            arguments += " " + argument;
        }
        SCOPED_TRACE("traymixer" + arguments);
        const mainform::TCommandLine line =
            mainform::ReadCommandLine(c.Arguments, "traymixer", "1.2.3", c.WindowsCommandLine);
        EXPECT_EQ(line.Folder, c.Folder);
        EXPECT_EQ(line.Error, c.Error);
        EXPECT_EQ(!line.Answer.empty(), c.Answered);
        EXPECT_EQ(line.Error.find('\n'), std::string::npos); // one line
    }
}

TEST(ReadCommandLine, UsageNamesTheFolderAndTheVersionIsTold) {
    for (const std::string version : {"--version", "/version", "/VERSION"}) {
        EXPECT_EQ(mainform::ReadCommandLine({version}, "TrayMixer", "1.2.3", true).Answer,
                  "TrayMixer 1.2.3\n")
            << version;
    }
    EXPECT_EQ(mainform::ReadCommandLine({"--version"}, "traymixer", "1.2.3", false).Answer,
              "TrayMixer 1.2.3\n");
    // Each system's own spellings first.
    const auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n')); };
    for (const std::string asked : {"/?", "/h", "/help", "-?", "--help", "-h"}) {
        EXPECT_EQ(firstLine(mainform::ReadCommandLine({asked}, "TrayMixer", "1.2.3", true).Answer),
                  "Usage: TrayMixer [/? | /version | --help | --version | DIR]")
            << asked;
    }
    EXPECT_EQ(firstLine(mainform::ReadCommandLine({"--help"}, "traymixer", "1.2.3", false).Answer),
              "Usage: traymixer [--help | --version | DIR]");
}

} // namespace
