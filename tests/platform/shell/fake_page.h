#pragma once
// A page link whose main thread runs work at once and whose page records the scripts
// it is asked to evaluate.

#include <memory>
#include <string>
#include <vector>

#include "platform/shell/page_link.h"

namespace quill::shell::testing {

class ImmediateMainThread final : public MainThread {
public:
    void post(std::function<void()> work) override { work(); }
};

struct FakePage {
    std::shared_ptr<std::vector<std::string>> scripts = std::make_shared<std::vector<std::string>>();
    PageLink link{std::make_shared<ImmediateMainThread>(),
                  [scripts = scripts](const std::string& script) { scripts->push_back(script); }};
};

// Records how a call was settled.
struct Outcome {
    bool settled = false;
    bool ok = false;
    Json value;
};

inline Resolver recording_resolver(std::shared_ptr<Outcome> outcome) {
    return Resolver(
        [outcome](bool ok, Json value) { *outcome = Outcome{.settled = true, .ok = ok, .value = std::move(value)}; });
}

}  // namespace quill::shell::testing
