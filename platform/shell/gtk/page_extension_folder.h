#pragma once
// The web-process extension travels inside the executable, so an update replaces it with
// the shell; WebKit loads extensions only from a folder, so it is written out at start.

#include <expected>
#include <string>
#include <string_view>

namespace quill::shell {

// The extension's bytes, embedded at build time.
std::string_view page_extension_image();

// Writes the extension into "<identifier>/page-<digest>" under the user's runtime folder
// (private to the user) unless an identical copy is already there, and answers that folder.
// The digest in the name keeps two versions of the application running side by side apart.
std::expected<std::string, std::string> page_extension_folder(std::string_view identifier);

}  // namespace quill::shell
