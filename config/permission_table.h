#pragma once
// The permission table, generated at build time from the manifests in permissions/ and
// the capability files in capabilities/.

#include "platform/shell/permission_table.h"

namespace quill::config {

shell::PermissionTable permission_table();

}  // namespace quill::config
