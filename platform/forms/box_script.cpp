#include "platform/forms/box_script.h"

#include <deque>

namespace platform {

namespace {
std::deque<bool>& Answers() {
    static std::deque<bool> answers;
    return answers;
}
std::vector<TShownBox>& Recorded() {
    static std::vector<TShownBox> shown;
    return shown;
}
// Boxes are recorded only once a test has asked for them or answered one: the program itself
// never does, so a long session keeps no list of every box it showed.
bool recording = false;
} // namespace

void testing::AnswerNextBoxes(std::vector<bool> answers) {
    recording = true;
    Answers().assign(answers.begin(), answers.end());
}

std::vector<TShownBox>& testing::ShownBoxes() {
    recording = true;
    return Recorded();
}

std::optional<bool> box_script::Shown(TBoxKind kind, const std::string& title,
                                      const std::string& text) {
    if (recording) {
        Recorded().push_back({kind, title, text});
    }
    if (Answers().empty()) {
        return std::nullopt;
    }
    const bool answer = Answers().front();
    Answers().pop_front();
    return answer;
}

} // namespace platform
