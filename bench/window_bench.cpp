// window_bench DIR: one mixing run through the main window (on Qt, its offscreen platform):
// DIR opened in the directory list, MIX 'EM UP pressed, the question answered Yes and the
// notice taken. Compared with mix_bench, it shows what the window adds to a run. The time of
// the run alone, without starting Qt, goes to stderr as "run: MILLISECONDS ms".
#include "platform/forms/forms.h"
#include "window/mainform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: window_bench DIR\n", stderr);
        return 2;
    }
#ifndef _WIN32
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0); // no display needed, unless one is asked for
#endif
    const std::string dir = std::filesystem::absolute(argv[1]).lexically_normal().string();
    platform::TApplication application(argc, argv);
    mainform::TForm1 form;
    const auto start = std::chrono::steady_clock::now();
    form.DirectoryListBox1.OpenDirectory(dir);
    platform::testing::AnswerNextBoxes({true, true});
    form.Button1.Click();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "run: %.1f ms\n", took.count());
    const auto& boxes = platform::testing::ShownBoxes();
    if (boxes.empty() || boxes.back().Kind != platform::TBoxKind::Notice) {
        std::fprintf(stderr, "%s\n", boxes.empty() ? "no box" : boxes.back().Text.c_str());
        return 1;
    }
    std::puts(boxes.back().Text.c_str());
    return 0;
}
