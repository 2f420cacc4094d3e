#pragma once
// Decides, before anything runs, whether the page may make a call. This is the one
// place where the permission table is consulted.

#include <expected>
#include <string>
#include <string_view>

#include "command_call.h"
#include "permission_table.h"

namespace quill::shell {

// Success lets the call through; the error is the refusal the page receives.
std::expected<void, std::string> admit_call(const PermissionTable& table, std::string_view name,
                                            const CallOrigin& origin);

}  // namespace quill::shell
