#pragma once
// What every job of the runner shares for the life of the process: the host's tool
// manager (so that a job's in-use guard protects its tool from the host's pruning) and
// the client name the runner gives Codex. Each is set at most once; the first one wins.

#include <string>

#include "tollan/core/tollan.h"
#include "tollan/core/tool.h"

namespace quill::tollan::run::cell {

// Registers the host's tool manager; dropped when one (or the fallback) is there already.
void set(const Tollan& tollan);

// The registered tool manager, else a fallback made once over a store in the temporary
// folder that nothing else uses.
Tollan get();

// The in-use guard of the tool on the shared manager.
InUse begin(Tool tool);

// Stored once by the host; later calls change nothing.
void set_client_name(std::string name);
// The stored name, or "tollan-run" while none is stored (nothing is stored by asking).
std::string client_name();

}  // namespace quill::tollan::run::cell
