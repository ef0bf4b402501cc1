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

namespace {

// The names of the subfolders the list shows, from a listing of their folder.
std::vector<std::string> ShownFolders(const TFolderListing& listing, bool hidden) {
    std::vector<std::string> names;
    for (const TSearchRec& entry : listing.Entries) {
        if (IsListedFolder(entry, hidden)) {
            names.push_back(entry.Name);
        }
    }
    return names;
}

} // namespace

void TDirectoryListBox::OpenDirectory(const std::string& path) {
    listing_.reset();
    if (SameDirectory(path, directory_)) {
        if (OnReopen) {
            OnReopen();
        }
        return;
    }
    // A folder that cannot be entered, or entered but not listed, leaves everything where it
    // was, so that the session's unit files are never looked for in the wrong one.
    TFolderListing listing = EnterFolder(path);
    directory_ = listing.Directory;
    Show(DirectoryEntries(directory_, ShownFolders(listing, showHidden_)));
    UpdateDirLabel();
    // For OnChange's handler to take, and gone once it is over, taken or not.
    listing_ = std::move(listing);
    struct TDropped {
        std::optional<TFolderListing>& listing;
        ~TDropped() { listing.reset(); }
    } const dropped{listing_};
    if (OnChange) {
        OnChange();
    }
}

std::optional<TFolderListing> TDirectoryListBox::TakeListing() {
    return std::exchange(listing_, std::nullopt);
}

void TDirectoryListBox::SetShowHidden(bool show) {
    listing_.reset();
    Show(DirectoryEntries(directory_, ListSubdirectories(directory_, show)));
    showHidden_ = show;
}

void TDirectoryListBox::Refresh() {
    listing_.reset();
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
        // Entered though it is the working directory already: the listing is of the very
        // folder the unit list then takes as the session's.
        listing_ = EnterFolder(directory_);
        subfolders = ShownFolders(*listing_, showHidden_);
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
