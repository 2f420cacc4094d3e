#pragma once
// The plug-in "process": restart replaces the running process with a fresh start of the
// same executable (after an application update). The old image's child processes (the
// web engine's) outlive it as children of the fresh start, which reaps exactly those.

#include <vector>

#include "plugin.h"

namespace quill::shell {

// Its setup reaps the children a restart handed over.
Plugin process_plugin();

// Waits in the background for each child process the image before a restart started,
// as that image named them; no other child is waited for. Answers their process ids.
std::vector<int> reap_handed_over_children();

}  // namespace quill::shell
