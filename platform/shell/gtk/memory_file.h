#pragma once
// Sealed memory files, the vessel of large messages between the shell and its web-process
// extension; shared by both, so it uses nothing of WebKit.

#include <gio/gunixfdlist.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quill::shell {

// A memory file holding `bytes`, sealed so that neither side can change it afterwards;
// -1 on failure.
int sealed_memory_file(std::string_view bytes);

// Reads the whole file into `into`, whose size must be the file's; false on a short read.
bool read_memory_file(int fd, std::span<char> into);

// A large message's token and memory file, from its parameters "(s)" and its one file;
// nothing for any other shape. The descriptor is the caller's to close.
struct TokenedFile {
    std::string token;
    int fd = -1;
};
std::optional<TokenedFile> tokened_file(GVariant* parameters, GUnixFDList* files);

}  // namespace quill::shell
