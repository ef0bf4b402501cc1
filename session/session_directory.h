// The unit files of the chosen session directory, and the naming of their undo-history files.
#pragma once

#include "platform/ascii_case.h"
#include "platform/files/files.h"
#include "platform/files/folder_listing.h"
#include "platform/string_list.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace session {

inline constexpr std::string_view UnitFileExtension = ".vct";
inline constexpr std::string_view UndoFileExtension = ".vcu";

// A 16-bit file index serves at most this many unit files.
inline constexpr std::size_t MaxUnitFiles = 65536;

// The text after the last folder delimiter of `sessionDir`: the session's own name.
std::string_view LastPart(std::string_view sessionDir);

// The bare names of a session's unit files. Filled sorted without regard to case; a Put keeps
// the name where it was put, so the order a run leaves stays until another directory is chosen.
class UnitFileList {
public:
    UnitFileList() = default;
    // A list of names given by the caller, in the caller's order.
    explicit UnitFileList(std::vector<std::string> names) : names_(std::move(names)) {}

    std::size_t Count() const { return names_.Count(); }
    const std::string& Get(std::size_t index) const { return names_.Get(index); }
    void Put(std::size_t index, std::string name) { names_.Put(index, std::move(name)); }
    // The same as taking both names and putting each at the other's index.
    void Exchange(std::size_t a, std::size_t b) { names_.Exchange(a, b); }

    // Makes `path` (absolute) the working directory and fills the list from it, unless it is
    // the directory the list was last filled from: then nothing changes. Raises EInOutError,
    // keeping list and working directory, when the directory cannot be listed or entered.
    void ChooseSessionDirectory(const std::string& path);
    // The same, but filled from `listing` when it is one of `path` that EnterFolder has just
    // made, the working directory that folder still: the folder opened is not listed again.
    // Without one, or with one of another folder, as above.
    void ChooseSessionDirectory(const std::string& path,
                                std::optional<platform::TFolderListing> listing);

    // The directory the list was last filled from; empty before the first fill.
    const std::string& Directory() const { return directory_; }

private:
    platform::TStringList names_;
    std::string directory_;
};

// Whether `name` ends in ".vct", ASCII case ignored.
inline bool HasUnitFileExtension(std::string_view name) {
    // Inline: a damaged journal's salvage asks this at every place a name could begin.
    if (name.size() < UnitFileExtension.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - UnitFileExtension.size());
    return std::equal(tail.begin(), tail.end(), UnitFileExtension.begin(),
                      [](char a, char b) { return platform::AsciiLower(a) == b; });
}

// Whether the bare name `name` (no folder part) is a unit file's, as the unit list takes it: it
// ends in ".vct" (ASCII case ignored), and the system opens a file for it, not a device
// (platform::IsDeviceName).
inline bool IsUnitFileName(std::string_view name) {
    // Inline, and a device told by the stem before the first dot alone (a long name is read no
    // further for it): a damaged journal's salvage asks this of every name it finds.
    return HasUnitFileExtension(name) &&
           !platform::IsDeviceName(name.substr(0, name.find('.') + 1));
}

// 'Tiger.vct' -> 'Tiger.vcu': the name less its last four characters, then ".vcu".
std::string UndoFileName(std::string_view name);

} // namespace session
