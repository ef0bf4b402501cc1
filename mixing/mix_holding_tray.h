// The mixing run: the Holding Tray units of a session trade their positions at random and are
// left face down, hint off, status-bar hint cut and undo history deleted.
#pragma once

#include "mixing/random_source.h"
#include "platform/string_list.h"
#include "session/session_directory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace mixing {

// What a run works on and whom it asks and tells.
struct MixContext {
    session::UnitFileList& UnitFiles;
    const std::string& SessionDir;
    platform::TStringList& TrayPositions;
    TRandomSource& Random;
    // Shows the question; true only for Yes.
    std::function<bool(const std::string&)> AskToConfirm;
    // Shows the notice and returns when it is dismissed.
    std::function<void(const std::string&)> Notify;
    // Called at every unit read or written, before every undo history deleted and after the
    // deal's one sync (once for each unit it makes durable), its commit, the deletions' sync
    // and the journal's end, so that a window can keep painting through a long run; may be
    // empty.
    std::function<void()> KeepResponsive = {};
    // The same with the warning icon, for a notice of a recovery that warns; when empty,
    // Notify shows it.
    std::function<void(const std::string&)> Warn = {};
    // Told how many more calls of KeepResponsive come before the run's end, up front and again
    // where that becomes clearer, so that a window can show how far the run is; never fewer
    // than come. May be empty.
    std::function<void(std::size_t)> PulsesAhead = {};
};

// One run: ask, collect, shuffle, deal, tell. A run that cannot finish raises the error that
// stopped it and leaves every file of the session as it was.
void MixHoldingTray(const MixContext& context);

// A position as the pool keeps it: "X|Y", signed decimal.
std::string PositionText(std::int32_t x, std::int32_t y);
// The two values back from a pool text.
std::pair<std::int32_t, std::int32_t> ParsePositionText(std::string_view text);

} // namespace mixing
