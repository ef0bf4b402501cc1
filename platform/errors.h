// The exception classes of the run: every failure of a file, a list or a range check is one of
// these, carrying the message the error box shows (the box adds the closing ".").
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A file could not be opened for reading: "Cannot open file NAME".
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& fileName);
};

// A file could not be created for writing: "Cannot create file NAME".
class EFCreateError : public Exception {
public:
    explicit EFCreateError(const std::string& fileName);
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
    // A folder that could not be entered or listed: "Cannot open folder PATH: REASON", the reason
    // in the system's words.
    static EInOutError CannotOpenFolder(const std::string& folder, const std::string& reason);
};

} // namespace platform
