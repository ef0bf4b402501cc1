// While the toolkit starts, what it says is held back. When it cannot open a display it ends
// the program with a page of advice and an abort; the user gets one line naming what is missing
// instead, and exit status 1. Once it has started, what it said is passed on as usual.
#pragma once

#include <QtGlobal>

namespace platform::qt {

class StartUpMessages {
public:
    // `program` begins the line printed when no display can be opened.
    explicit StartUpMessages(const char* program);
    StartUpMessages(const StartUpMessages&) = delete;
    StartUpMessages& operator=(const StartUpMessages&) = delete;
    // The toolkit has started: its messages go where they went before, the held ones first.
    ~StartUpMessages();

private:
    QtMessageHandler previous_;
};

} // namespace platform::qt
