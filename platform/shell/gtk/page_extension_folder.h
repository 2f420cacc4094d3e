#pragma once
// The web-process extension travels inside the executable, so an update replaces it with
// the shell; WebKit loads extensions only from a folder, so it is written out at start.

#include <expected>
#include <string>
#include <string_view>

namespace quill::shell {

// The extension's bytes, embedded at build time.
std::string_view page_extension_image();

// Writes the extension into a folder made for this start, "<identifier>/page-XXXXXX" under
// the user's runtime folder, open to the user alone, and answers that folder. WebKit loads
// every library in the folder it is given, so it is never given one that was there before:
// anyone with the user's rights could have put a library of their own, or a FIFO, there.
std::expected<std::string, std::string> page_extension_folder(std::string_view identifier);

// Removes the extension and its folder once the web view is gone.
void remove_page_extension_folder(const std::string& folder);

}  // namespace quill::shell
