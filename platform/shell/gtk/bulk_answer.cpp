/*
 * Passes a large text to the web process by descriptor: the text is written to a sealed memory
 * file, which goes out in a user message together with a fresh random token. The caller gets the
 * same token back as the key to that text.
 */
#include "bulk_answer.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "bulk_answer_names.h"

namespace quill::shell {

namespace {

// A memory file holding `text`, sealed so that neither side can change it afterwards; -1 on failure.
int sealed_memory_file(std::string_view text) {
    const int fd = ::memfd_create("quill-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        // A write may accept only part of the text, so the loop continues from what was taken; an
        // interrupted call is simply repeated.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Sealing has to follow the writing, because F_SEAL_WRITE forbids further writes; F_SEAL_SEAL
    // then fixes the set of seals itself.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<std::string> send_bulk_answer(WebKitWebView* view, std::string_view text) {
    const int fd = sealed_memory_file(text);
    if (fd < 0) return std::nullopt;
    GUnixFDList* files = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    char* drawn = g_uuid_string_random();
    std::string token(drawn);
    g_free(drawn);
    WebKitUserMessage* message =
        webkit_user_message_new_with_fd_list(bulk_answer_message, g_variant_new("(s)", token.c_str()), files);
    g_object_unref(files);
    // No callback is given, so a failed delivery goes unnoticed here.
    webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
    return token;
}

}  // namespace quill::shell
