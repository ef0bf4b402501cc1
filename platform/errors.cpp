/*
 * Composes the messages of the exception classes and joins a message to its reason for display. A
 * reason passed to the base is kept apart for Why(); without one, Why() gives the whole message,
 * which Told() then recognises and does not repeat.
 */
#include "platform/errors.h"

#include "platform/shown_name.h"

namespace platform {

EFOpenError::EFOpenError(const std::string& fileName, std::string reason)
    : Exception("Cannot open file " + ShownName(fileName), std::move(reason)) {}

EFCreateError::EFCreateError(const std::string& fileName, std::string reason)
    : Exception("Cannot create file " + ShownName(fileName), std::move(reason)) {}

std::string Told(const Exception& error) {
    return Told(error.Message(), error.Why());
}

std::string Told(const std::string& message, const std::string& why) {
    // Without a reason of its own, an error's Why() is its message.
    return message.ends_with(why) ? message : message + " (" + why + ")";
}

ERangeError::ERangeError() : Exception("Range check error") {}

EListError::EListError() : Exception("List index out of bounds") {}

EInOutError::EInOutError(int errorCode) : Exception("I/O error " + std::to_string(errorCode)) {}

EInOutError::EInOutError(const std::string& message) : Exception(message) {}

// The reason is copied, not moved: the order in which the two arguments are built is unspecified,
// and a move could empty it before the message is joined.
EInOutError::EInOutError(const std::string& what, std::string reason)
    : Exception(what + ": " + reason, reason) {}

EInOutError EInOutError::CannotOpenFolder(const std::string& folder, const std::string& reason) {
    return EInOutError("Cannot open folder " + ShownName(folder), reason);
}

} // namespace platform
