// What the held files share on every system: one handle each, handed on when moved and closed
// when they go.
#include "platform/files/file_operation_notice.h"
#include "platform/files/files.h"

#include <utility>

namespace platform {

// The source is left with -1, the mark of no handle, so its destructor closes nothing and the
// handle keeps a single owner.
THeldFile::THeldFile(THeldFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), name_(std::move(other.name_)),
      names_(std::exchange(other.names_, 1)), moved_(std::exchange(other.moved_, false)) {}

THeldFile& THeldFile::operator=(THeldFile&& other) noexcept {
    // Without this test a move onto itself would close the handle and then lose its number to the
    // exchange below.
    if (this != &other) {
        if (handle_ != -1) {
            CloseFileHandle(handle_);
        }
        handle_ = std::exchange(other.handle_, -1);
        name_ = std::move(other.name_);
        names_ = std::exchange(other.names_, 1);
        moved_ = std::exchange(other.moved_, false);
    }
    return *this;
}

THeldFile::~THeldFile() {
    if (handle_ != -1) {
        CloseFileHandle(handle_);
    }
}

TLockedFile::TLockedFile(TLockedFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), name_(std::move(other.name_)) {}

TLockedFile& TLockedFile::operator=(TLockedFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is let go first: overwriting its number would leave it open, with
        // nothing left to close it.
        Close();
        handle_ = std::exchange(other.handle_, -1);
        name_ = std::move(other.name_);
    }
    return *this;
}

TLockedFile::~TLockedFile() {
    Close();
}

void TLockedFile::Close() {
    if (handle_ != -1) {
        CloseFileHandle(handle_);
    }
    // Makes a second Close, such as the destructor's after an explicit one, do nothing, and IsOpen
    // answer false.
    handle_ = -1;
}

// Unlike the handle, refused_ is copied, so the source keeps its old value beside a handle_ of -1.
TOddEntry::TOddEntry(TOddEntry&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), name_(std::move(other.name_)),
      refused_(other.refused_) {}

TOddEntry& TOddEntry::operator=(TOddEntry&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) {
            CloseFileHandle(handle_);
        }
        handle_ = std::exchange(other.handle_, -1);
        name_ = std::move(other.name_);
        refused_ = other.refused_;
    }
    return *this;
}

TOddEntry::~TOddEntry() {
    if (handle_ != -1) {
        CloseFileHandle(handle_);
    }
}

TNewFile::TNewFile(TNewFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), name_(std::move(other.name_)) {}

TNewFile& TNewFile::operator=(TNewFile&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, -1);
        name_ = std::move(other.name_);
    }
    return *this;
}

TNewFile::~TNewFile() {
    Close();
}

// Lets go of the handle only: name_ keeps its value, and the move assignment relies on this
// running before it takes the other's handle.
void TNewFile::Close() {
    if (handle_ != -1) {
        CloseFileHandle(handle_);
    }
    handle_ = -1;
}

} // namespace platform
