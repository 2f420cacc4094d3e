#pragma once
// Where a running job's progress goes: one event text (a compact JSON object with its
// keys in alphabetical order) per call, in the order the events happen. The run command
// forwards each text on its channel; a receiver that has gone away is not the job's
// concern.

#include <functional>
#include <string>

namespace quill::tollan::run {

using EventSink = std::function<void(std::string const&)>;

}  // namespace quill::tollan::run
