#include "platform/forms/box_script.h"

#include <deque>

namespace platform {

namespace {
std::deque<bool>& Answers() {
    static std::deque<bool> answers;
    return answers;
}
} // namespace

void testing::AnswerNextBoxes(std::vector<bool> answers) {
    Answers().assign(answers.begin(), answers.end());
}

std::vector<TShownBox>& testing::ShownBoxes() {
    static std::vector<TShownBox> shown;
    return shown;
}

std::optional<bool> box_script::Shown(TBoxKind kind, const std::string& title,
                                      const std::string& text) {
    testing::ShownBoxes().push_back({kind, title, text});
    if (Answers().empty()) {
        return std::nullopt;
    }
    const bool answer = Answers().front();
    Answers().pop_front();
    return answer;
}

} // namespace platform
