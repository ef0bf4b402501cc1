/*
 * Lists the working directory's undo files once, then answers from memory which of them belong to
 * a given unit, and deletes a list of such files. Names that fold to the same key are chained by
 * index through one vector, while a map holds each chain's first and last index. Lookup walks a
 * chain and leaves out names that another unit owns, working out that set of owned names only when
 * a variant turns up.
 */
#include "session/undo_files.h"

#include "platform/ascii_case.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "session/session_directory.h"

#include <algorithm>

namespace session {

void TUndoFiles::Add(std::string folded, std::string name) {
    const auto index = static_cast<std::uint32_t>(listed_.size());
    listed_.push_back({std::move(name)});
    const auto [found, made] = byFolded_.try_emplace(std::move(folded), index, index);
    if (!made) {
        // Appending at the tail keeps listing order without walking the chain: with entries 0 and
        // 3 under one key, adding 7 sets entry 3's Next to 7 and the pair to (0, 7).
        listed_[found->second.second].Next = index;
        found->second.second = index;
    }
}

TUndoFiles TUndoFiles::ListUndoFiles() {
    TUndoFiles undo;
    std::string pattern = "*";
    pattern += UndoFileExtension;
    std::vector<platform::TListedFile> files = platform::ListFilesMatching(pattern);
    undo.listed_.reserve(files.size());
    undo.byFolded_.reserve(files.size());
    for (platform::TListedFile& file : files) {
        std::string folded = platform::AsciiFolded(file.Name);
        undo.Add(std::move(folded), std::move(file.Name));
        if (!file.ShortName.empty()) {
            undo.Add(platform::AsciiFolded(file.ShortName), undo.listed_.back().Name);
        }
    }
    return undo;
}

TUndoFiles TUndoFiles::List(const UnitFileList& units) {
    TUndoFiles undo = ListUndoFiles();
    // Only the address is kept, so `units` must outlive the result's lookups.
    undo.units_ = &units;
    return undo;
}

TUndoFiles TUndoFiles::List() {
    return ListUndoFiles(); // the units are listed only if a case variant has to be told apart
}

const std::unordered_set<std::string>& TUndoFiles::Owned() const {
    if (!owned_) {
        owned_.emplace();
        const auto own = [this](std::string_view unit) { owned_->insert(UndoFileName(unit)); };
        if (units_ != nullptr) {
            for (std::size_t i = 0; i < units_->Count(); ++i) {
                own(units_->Get(i));
            }
        } else {
            std::string pattern = "*";
            pattern += UnitFileExtension;
            for (const platform::TListedFile& file : platform::ListFilesMatching(pattern)) {
                // On Windows a pattern can also match through a short name; 'Tiger.vctx' would
                // yield 'Tiger..vcu', since four characters are cut unseen.
                if (HasUnitFileExtension(file.Name)) {
                    own(file.Name);
                }
            }
        }
    }
    return *owned_;
}

std::vector<std::string> TUndoFiles::Of(std::string_view unitName) const {
    const std::string own = UndoFileName(unitName);
    const auto found = byFolded_.find(platform::AsciiFolded(own));
    if (found == byFolded_.end()) {
        return {};
    }
    std::vector<std::string> files;
    for (std::uint32_t at = found->second.first; at != NoNext; at = listed_[at].Next) {
        const std::string& name = listed_[at].Name;
        // Most sessions have no case variant: the folder's units are looked at only for one.
        if ((name == own || !Owned().contains(name)) &&
            std::find(files.begin(), files.end(), name) == files.end()) {
            files.push_back(name);
        }
    }
    return files;
}

std::vector<std::string> DeleteUndoFiles(const std::vector<std::string>& files,
                                         const std::function<void()>& eachFile, std::string* why) {
    std::vector<std::string> left;
    for (const std::string& name : files) {
        if (eachFile) {
            eachFile();
        }
        try {
            (void)platform::DeleteFile(name); // one gone already is no failure
        } catch (const platform::Exception& error) {
            // Tested before the push below, so `left` is empty only at the first failure.
            if (why != nullptr && left.empty()) {
                *why = error.Why();
            }
            left.push_back(name);
        }
    }
    return left;
}

} // namespace session
