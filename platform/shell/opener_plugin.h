#pragma once
// The plug-in "opener": open_url hands an address within the call's scope (the
// permission table's {"url": pattern} entries) to the system opener;
// reveal_item_in_dir shows the folder that holds a file, never opening the file itself,
// and only for files inside the folders the application itself writes to.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plugin.h"

namespace quill::shell {

// The desktop's opener of addresses and folders.
inline constexpr const char* system_opener = "xdg-open";

// The folders whose files may be revealed, asked at each call (they may change while
// the application runs); none when it is not given.
using RevealRoots = std::function<std::vector<std::filesystem::path>()>;

// `program` is started with the address or folder as its one argument.
Plugin opener_plugin(std::string program = system_opener, RevealRoots reveal_roots = {});

}  // namespace quill::shell
