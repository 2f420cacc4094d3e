#include "commands.h"

#include "greet.h"

namespace quill::app {

// One row per command: its name, how it is answered, its body and the arguments the
// body takes, by key and type, in order. A new command is one row here plus the
// include of its body's header.
std::vector<CommandRow> application_commands() {
    return {
        sync_command("greet", greet, arg::Text{"name"}),
    };
}

}  // namespace quill::app
