#pragma once
// The plug-in "opener": open_url hands an address within the call's scope (the
// permission table's {"url": pattern} entries) to the system opener;
// reveal_item_in_dir shows the folder that holds a file, never opening the file itself.

#include <string>

#include "plugin.h"

namespace quill::shell {

// The desktop's opener of addresses and folders.
inline constexpr const char* system_opener = "xdg-open";

// `program` is started with the address or folder as its one argument.
Plugin opener_plugin(std::string program = system_opener);

}  // namespace quill::shell
