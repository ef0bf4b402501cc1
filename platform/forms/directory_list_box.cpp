// The directory list's behaviour, the same on every backend: moving to a folder, and keeping
// its label. The backends build the control and draw the entries (Refill).
#include "platform/files.h"
#include "platform/forms/forms.h"
#include "platform/forms/minimize_name.h"

namespace platform {

std::string TDirectoryListBox::Directory() const {
    return directory_;
}

void TDirectoryListBox::OpenDirectory(const std::string& path) {
    if (SameDirectory(path, directory_)) {
        return;
    }
    SetCurrentDir(path); // EInOutError leaves the list where it was
    directory_ = GetCurrentDir();
    Refill();
    UpdateDirLabel();
    if (OnChange) {
        OnChange();
    }
}

void TDirectoryListBox::SetDirLabel(TLabel* label) {
    dirLabel_ = label;
    UpdateDirLabel();
}

void TDirectoryListBox::UpdateDirLabel() {
    if (dirLabel_ == nullptr) {
        return;
    }
    const TLabel& label = *dirLabel_;
    dirLabel_->SetCaption(MinimizeName(
        directory_, Bounds().Width,
        [&label](std::string_view text) { return label.TextWidth(text); }, PathSeparator(),
        PathsHaveDrives()));
}

} // namespace platform
