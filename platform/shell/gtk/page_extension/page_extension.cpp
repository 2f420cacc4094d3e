// Loaded by WebKit into the web process: the page's end of large answers. The shell puts
// each large text answer into a sealed memory file and hands it to this extension, so the
// text never crosses the script-message channel, which copies and converts it several
// times on the way. The top frame takes an answer by its token, once.

#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <map>
#include <string>

#include "platform/shell/gtk/bulk_answer_names.h"

namespace {

// Memory files waiting for the page, by token; closed when taken or when the top frame
// starts a new document.
std::map<std::string, int>& waiting() {
    static std::map<std::string, int> files;
    return files;
}

void forget_waiting() {
    for (const auto& [token, fd] : waiting()) ::close(fd);
    waiting().clear();
}

// The file's bytes in a Uint8Array made by the engine (its buffers must be its own
// memory), which the bridge decodes as UTF-8; null for an unknown token.
JSCValue* take_answer(const char* token, gpointer) {
    JSCContext* context = jsc_context_get_current();
    const auto found = waiting().find(token ? token : "");
    if (found == waiting().end()) return jsc_value_new_null(context);
    const int fd = found->second;
    waiting().erase(found);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return jsc_value_new_null(context);
    }
    JSCValue* bytes = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, static_cast<gsize>(info.st_size));
    gsize size = 0;
    auto* data = static_cast<char*>(jsc_value_typed_array_get_data(bytes, &size));
    for (gsize done = 0; done < size;) {
        const ssize_t got = ::pread(fd, data + done, size - done, static_cast<off_t>(done));
        if (got <= 0) {
            ::close(fd);
            g_object_unref(bytes);
            return jsc_value_new_null(context);
        }
        done += static_cast<gsize>(got);
    }
    ::close(fd);
    return bytes;
}

gboolean on_user_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), quill::shell::bulk_answer_message) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    GUnixFDList* files = webkit_user_message_get_fd_list(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")) || !files ||
        g_unix_fd_list_get_length(files) != 1) {
        return TRUE;
    }
    const char* token = nullptr;
    g_variant_get(parameters, "(&s)", &token);
    const int fd = g_unix_fd_list_get(files, 0, nullptr);
    if (fd >= 0) waiting()[token] = fd;
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

// Offered to the top frame only, as a property the bridge script removes before any page
// script runs.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    forget_waiting();
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* take = jsc_value_new_function(context, nullptr, G_CALLBACK(take_answer), nullptr, nullptr, JSC_TYPE_VALUE,
                                            1, G_TYPE_STRING);
    JSCValue* global = jsc_context_get_global_object(context);
    jsc_value_object_define_property_data(global, quill::shell::bulk_answer_taker, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                          take);
    g_object_unref(global);
    g_object_unref(take);
    g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
