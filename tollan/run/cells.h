#pragma once
// What every job of the runner shares for the life of the process: the host's tool
// manager (so that a job's in-use guard protects its tool from the host's pruning) and
// the client name the runner gives Codex. Each is set at most once; the first one wins.

#include <expected>
#include <string>

#include "tollan/core/tollan.h"
#include "tollan/core/tool.h"
#include "tollan/run/error.h"

namespace quill::tollan::run::cell {

// Registers the host's tool manager; dropped when one is there already.
void set(const Tollan& tollan);

// The registered tool manager. Without one a job fails with `unexpected`: the runner
// keeps no store of its own, so it never runs a tool the host has not checked.
std::expected<Tollan, AiError> get();

// The in-use guard of the tool on the registered manager.
std::expected<InUse, AiError> begin(Tool tool);

// Stored once by the host; later calls change nothing.
void set_client_name(std::string name);
// The stored name, or "tollan-run" while none is stored (nothing is stored by asking).
std::string client_name();

}  // namespace quill::tollan::run::cell
