#pragma once

#include "platform/shell/main_thread.h"

namespace quill::shell {

// Hands work to the default GLib main context, where GTK and WebKit run.
class GlibMainThread final : public MainThread {
public:
    void post(std::function<void()> work) override;
};

}  // namespace quill::shell
