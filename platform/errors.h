// The exception classes of the run: every failure of a file, a list or a range check is one of
// these, carrying the message the error box shows (the box adds the closing "."). A name in a
// message is written as ShownName (platform/shown_name.h) writes it.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, std::string reason = {})
        : std::runtime_error(message), reason_(std::move(reason)) {}
    std::string Message() const { return what(); }
    // The system's words for why it refused, where a call into it failed; empty otherwise.
    const std::string& Reason() const { return reason_; }
    // The reason where there is one, else the whole message: what a sentence of its own gives as
    // its "why".
    std::string Why() const { return reason_.empty() ? Message() : reason_; }

private:
    std::string reason_;
};

// The error's words with the system's reason behind them where the message does not give it
// already: "Cannot open file a.vct (Input/output error)".
std::string Told(const Exception& error);
// The same from an error's message and its Why(), kept apart in a report.
std::string Told(const std::string& message, const std::string& why);

// A file could not be opened for reading: "Cannot open file NAME".
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& fileName, std::string reason = {});
};

// A file could not be created for writing: "Cannot create file NAME".
class EFCreateError : public Exception {
public:
    explicit EFCreateError(const std::string& fileName, std::string reason = {});
};

// A value did not fit where it was to be stored: "Range check error".
class ERangeError : public Exception {
public:
    ERangeError();
};

// An index outside a list: "List index out of bounds".
class EListError : public Exception {
public:
    EListError();
};

// An operating-system input/output failure, "I/O error CODE", or a file that is not what the
// session needs, with a message of its own.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode);
    explicit EInOutError(const std::string& message);
    // "WHAT: REASON", the reason the system's words, kept apart too.
    EInOutError(const std::string& what, std::string reason);
    // A folder that could not be entered or listed: "Cannot open folder PATH: REASON", the reason
    // in the system's words.
    static EInOutError CannotOpenFolder(const std::string& folder, const std::string& reason);
};

} // namespace platform
