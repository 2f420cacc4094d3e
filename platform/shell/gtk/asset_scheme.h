#pragma once
// The custom scheme that serves the embedded web files from memory.

#include <webkit2/webkit2.h>

#include "platform/shell/context.h"

namespace quill::shell {

// `context` must outlive the web context.
void register_asset_scheme(WebKitWebContext* web_context, const Context& context);

}  // namespace quill::shell
