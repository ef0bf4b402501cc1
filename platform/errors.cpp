#include "platform/errors.h"

namespace platform {

EFOpenError::EFOpenError(const std::string& fileName) : Exception("Cannot open file " + fileName) {}

EFCreateError::EFCreateError(const std::string& fileName)
    : Exception("Cannot create file " + fileName) {}

ERangeError::ERangeError() : Exception("Range check error") {}

EListError::EListError() : Exception("List index out of bounds") {}

EInOutError::EInOutError(int errorCode) : Exception("I/O error " + std::to_string(errorCode)) {}

EInOutError::EInOutError(const std::string& message) : Exception(message) {}

EInOutError EInOutError::CannotOpenFolder(const std::string& folder, const std::string& reason) {
    return EInOutError("Cannot open folder " + folder + ": " + reason);
}

} // namespace platform
