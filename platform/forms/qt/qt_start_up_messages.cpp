/*
 * Between construction and destruction of a StartUpMessages, a process-wide handler queues the
 * toolkit's messages in one static list, and the destructor replays them in order to the handler
 * that was there before. A fatal message skips the queue and ends the process with one line built
 * from the program's name and the display variables. List and name are shared by the whole
 * process, so one such object should live at a time.
 */
#include "platform/forms/qt/qt_start_up_messages.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform::qt {

namespace {

struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

std::vector<HeldMessage>& Held() {
    static std::vector<HeldMessage> held;
    return held;
}

// Only the pointer is kept, so the string must outlive the start-up.
const char*& Program() {
    static const char* program = "";
    return program;
}

// An empty variable counts as missing: DISPLAY="" gives "DISPLAY is not set", DISPLAY=:0 gives
// "DISPLAY=:0".
std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0' ? std::string(name) + " is not set"
                                              : std::string(name) + "=" + value;
}

// The toolkit's fatal message at start-up: no platform could be opened, which on a desktop
// means no display. Qt aborts once this returns, so it does not.
[[noreturn]] void NoDisplay() {
    std::string line = std::string(Program()) + ": no display could be opened (" +
                       Setting("DISPLAY") + ", " + Setting("WAYLAND_DISPLAY");
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform != nullptr) {
        line += ", QT_QPA_PLATFORM=" + std::string(platform);
    }
    line += "); start it in a desktop session\n";
    std::fputs(line.c_str(), stderr);
    // Nothing of the half-made toolkit is to be torn down.
    std::_Exit(1);
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        NoDisplay();
    }
    // The category is copied, as the context's pointer need not outlast this call.
    Held().push_back({type, context.category != nullptr ? context.category : "", text});
}

} // namespace

StartUpMessages::StartUpMessages(const char* program) : previous_(qInstallMessageHandler(Hold)) {
    Program() = program;
}

StartUpMessages::~StartUpMessages() {
    // Restored before the replay, so that no new message grows the list while the loop walks it.
    qInstallMessageHandler(previous_);
    for (const HeldMessage& message : Held()) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        if (previous_ != nullptr) {
            previous_(message.type, context, message.text);
        } else {
            std::fprintf(stderr, "%s\n",
                         qUtf8Printable(qFormatLogMessage(message.type, context, message.text)));
        }
    }
    Held().clear();
}

} // namespace platform::qt
