// The directory list's behaviour, the same on every backend: moving to a folder, and keeping
// its label. The backends build the control and draw the entries (Show).
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/forms/directory_entries.h"
#include "platform/forms/forms.h"
#include "platform/forms/minimize_name.h"
#include "platform/shown_name.h"

#include <algorithm>
#include <utility>

namespace platform {

std::string TDirectoryListBox::Directory() const {
    return directory_;
}

void TDirectoryListBox::OpenDirectory(const std::string& path) {
    if (SameDirectory(path, directory_)) {
        if (OnReopen) {
            OnReopen();
        }
        return;
    }
    SetCurrentDir(path); // EInOutError leaves everything where it was
    std::string entered;
    std::vector<std::string> subfolders;
    try {
        entered = GetCurrentDir();
        subfolders = ListSubdirectories(entered, showHidden_);
    } catch (const EInOutError&) {
        // A folder that can be entered but not listed: back to the folder the list shows, so
        // that the session's unit files are never looked for in the wrong one.
        try {
            SetCurrentDir(directory_);
        } catch (const EInOutError&) {
            // The old folder has gone too; the listing's error is the one to report.
        }
        throw;
    }
    directory_ = std::move(entered);
    Show(DirectoryEntries(directory_, std::move(subfolders)));
    UpdateDirLabel();
    if (OnChange) {
        OnChange();
    }
}

void TDirectoryListBox::SetShowHidden(bool show) {
    Show(DirectoryEntries(directory_, ListSubdirectories(directory_, show)));
    showHidden_ = show;
}

void TDirectoryListBox::Refresh() {
    const int selected = SelectedIndex();
    const std::string selectedPath =
        selected >= 0 && static_cast<std::size_t>(selected) < paths_.size()
            ? paths_[static_cast<std::size_t>(selected)]
            : std::string();
    Show(DirectoryEntries(directory_, ListSubdirectories(directory_, showHidden_)));
    if (const auto kept = std::find(paths_.begin(), paths_.end(), selectedPath);
        kept != paths_.end()) {
        SetSelectedIndex(static_cast<int>(kept - paths_.begin()));
    }
}

void TDirectoryListBox::ShowStartDirectory() {
    std::vector<std::string> subfolders;
    try {
        subfolders = ListSubdirectories(directory_, showHidden_);
    } catch (const EInOutError&) {
        // Started in a folder that cannot be listed: the way down to it still shows, and the
        // session's own listing reports the trouble.
    }
    Show(DirectoryEntries(directory_, std::move(subfolders)));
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
    // Shortened as the player reads it: the width measured is the width drawn, and no escape
    // adds a separator to cut at.
    const std::string whole = ShownName(directory_);
    const std::string shown = MinimizeName(
        whole, Bounds().Width, [&label](std::string_view text) { return label.TextWidth(text); },
        PathSeparator(), PathsHaveDrives());
    dirLabel_->SetCaption(shown);
    dirLabel_->SetHint(shown == whole ? std::string() : whole);
}

} // namespace platform
