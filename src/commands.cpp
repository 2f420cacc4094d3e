#include "commands.h"

#include "greet.h"
#include "src/backup/backup_export.h"
#include "src/files/file_commands.h"

namespace quill::app {

// One row per command: its name, how it is answered, its body and the arguments the
// body takes, by key and type, in order. A new command is one row here plus the
// include of its body's header.
std::vector<CommandRow> application_commands() {
    return {
        sync_command("greet", greet, arg::Text{"name"}),
        sync_command("quill_fs_read_text", files::fs_read_text, arg::Text{"path"}),
        sync_command("quill_fs_write_text", files::fs_write_text, arg::Text{"path"}, arg::Text{"content"},
                     arg::Flag{"executable"}),
        sync_command("quill_fs_append_text", files::fs_append_text, arg::Text{"path"}, arg::Text{"content"}),
        sync_command("quill_fs_exists", files::fs_exists, arg::Text{"path"}),
        sync_command("quill_fs_list_dir", files::fs_list_dir, arg::Text{"path"}),
        sync_command("quill_backup_export", backup::backup_export, arg::Text{"fileName"}, arg::Text{"content"}),
    };
}

}  // namespace quill::app
