// Deleting files by name as the Windows file system finds them, the same on every system.
#include "platform/ascii_case.h"
#include "platform/at_once.h"
#include "platform/file_operation_notice.h"
#include "platform/files.h"

#include <algorithm>
#include <unordered_set>

namespace platform {

void DeleteFilesIgnoringCase(const std::string& pattern, const std::vector<std::string>& names,
                             const std::function<void()>& eachFile) {
    if (names.empty()) {
        return;
    }
    std::unordered_set<std::string> wanted;
    wanted.reserve(names.size());
    for (const std::string& name : names) {
        wanted.insert(AsciiFolded(name));
    }
    // One listing for all, then the deletions: asking for a name that is not there scans the
    // folder on some systems, and a folder is not changed while it is being read.
    std::vector<std::string> found;
    for (const TListedFile& file : ListFilesMatching(pattern)) {
        if (wanted.contains(AsciiFolded(file.Name)) ||
            (!file.ShortName.empty() && wanted.contains(AsciiFolded(file.ShortName)))) {
            found.push_back(file.Name);
        }
    }
    // A few at once, since a deletion on a disk is mostly waiting for it, a batch at a time for
    // the pulses; one by one, in the listing's order, while a hook counts.
    const unsigned workers = FileOperationHookSet() ? 1 : 4;
    const std::size_t batchSize = workers == 1 ? 1 : 256;
    for (std::size_t first = 0; first < found.size(); first += batchSize) {
        const std::size_t count = std::min(batchSize, found.size() - first);
        for (std::size_t k = 0; k < count && eachFile; ++k) {
            eachFile();
        }
        AtOnce(count, workers, [&](std::size_t k) { (void)DeleteFile(found[first + k]); });
    }
}

} // namespace platform
