#pragma once
// What the tollan plug-in owns once it is set up: the tool state (the one tool manager
// of the application and its application-update mode) and the job state (the job
// runner's places, its image store and the table of running jobs).

#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include "tollan/core/git_update.h"
#include "tollan/core/tollan.h"
#include "tollan/run/runs.h"

namespace quill::tollan::plugin {

// The application updates itself through the shell's self-updater.
struct UpdaterMode {};
// No application update at all.
struct NoAppUpdate {};
// A developer checkout updated with git.
using AppUpdate = std::variant<UpdaterMode, GitUpdate, NoAppUpdate>;

// "updater", "git" or "none".
std::string_view app_update_mode_name(const AppUpdate& update);

struct TollanState {
    Tollan cli;
    AppUpdate update;
};

struct AiJobsState {
    std::map<std::string, std::filesystem::path> places;
    std::filesystem::path images;
    run::AiRuns runs;
};

// The tool state of the set-up plug-in, for native commands outside it (the picture
// command). Asking before the plug-in's setup has run is a programming error and ends
// the process.
const TollanState& tollan_state();

// Made available by the plug-in's setup; the first one stays.
void publish_tollan_state(const TollanState& state);

}  // namespace quill::tollan::plugin
