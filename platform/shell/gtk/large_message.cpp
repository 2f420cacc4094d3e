/*
 * Carries large texts in both directions between the shell and the web process as memory files
 * keyed by a token. One function wraps a text and sends it under a new token; the other unpacks an
 * incoming message into its token and text.
 */
#include "large_message.h"

#include <sys/stat.h>
#include <unistd.h>

#include "large_message_names.h"
#include "memory_file.h"

namespace quill::shell {

std::optional<std::string> send_large_answer(WebKitWebView* view, std::string_view text) {
    const int fd = sealed_memory_file(text);
    if (fd < 0) return std::nullopt;
    GUnixFDList* files = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    char* drawn = g_uuid_string_random();
    std::string token(drawn);
    g_free(drawn);
    WebKitUserMessage* message =
        webkit_user_message_new_with_fd_list(large_answer_message, g_variant_new("(s)", token.c_str()), files);
    g_object_unref(files);
    webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
    return token;
}

std::optional<LargeCall> read_large_call(WebKitUserMessage* message) {
    if (g_strcmp0(webkit_user_message_get_name(message), large_call_message) != 0) return std::nullopt;
    const auto file =
        tokened_file(webkit_user_message_get_parameters(message), webkit_user_message_get_fd_list(message));
    if (!file) return std::nullopt;
    LargeCall call{.token = file->token, .text = {}};
    struct stat info {};
    // Success is kept in a flag instead of returning early, so the descriptor is closed on either
    // outcome.
    bool read = ::fstat(file->fd, &info) == 0;
    if (read) {
        // The buffer gets the file's exact size because read_memory_file fills precisely what it
        // is given. An empty file yields a call with empty text, not nullopt.
        call.text.resize(static_cast<std::size_t>(info.st_size));
        read = read_memory_file(file->fd, call.text);
    }
    ::close(file->fd);
    if (!read) return std::nullopt;
    return call;
}

}  // namespace quill::shell
