// Loaded by WebKit into the web process: the page's end of large messages. A call or an
// answer of tens of megabytes crosses the script-message channel slowly, copied and
// converted several times on the way; here it travels as a sealed memory file instead,
// and the script message carries only its token.

#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <map>
#include <string>

#include "platform/shell/gtk/large_message_names.h"
#include "platform/shell/gtk/memory_file.h"

namespace {

using quill::shell::large_answer_message;
using quill::shell::large_call_message;

// Answers waiting for the page, by token; closed when taken or when the top frame starts
// a new document.
std::map<std::string, int>& waiting_answers() {
    static std::map<std::string, int> files;
    return files;
}

void forget_waiting_answers() {
    for (const auto& [token, fd] : waiting_answers()) ::close(fd);
    waiting_answers().clear();
}

// The answer's bytes in a Uint8Array made by the engine (its buffers must be its own
// memory), which the bridge decodes as UTF-8; null for an unknown token.
JSCValue* take_answer(const char* token, gpointer) {
    JSCContext* context = jsc_context_get_current();
    const auto found = waiting_answers().find(token ? token : "");
    if (found == waiting_answers().end()) return jsc_value_new_null(context);
    const int fd = found->second;
    waiting_answers().erase(found);
    struct stat info {};
    JSCValue* bytes = nullptr;
    if (::fstat(fd, &info) == 0) {
        bytes = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, static_cast<gsize>(info.st_size));
        gsize size = 0;
        auto* data = static_cast<char*>(jsc_value_typed_array_get_data(bytes, &size));
        if (!quill::shell::read_memory_file(fd, {data, size})) g_clear_object(&bytes);
    }
    ::close(fd);
    return bytes ? bytes : jsc_value_new_null(context);
}

// The call's text in a sealed memory file: a string converted to UTF-8, or a Uint8Array of
// UTF-8 bytes as it stands; -1 for anything else or when the file cannot be made.
int call_file(JSCValue* text) {
    if (jsc_value_is_typed_array(text) && jsc_value_typed_array_get_type(text) == JSC_TYPED_ARRAY_UINT8) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(jsc_value_typed_array_get_data(text, &size));
        return quill::shell::sealed_memory_file({data ? data : "", data ? size : 0});
    }
    if (!jsc_value_is_string(text)) return -1;
    GBytes* utf8 = jsc_value_to_string_as_bytes(text);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(utf8, &size));
    const int fd = quill::shell::sealed_memory_file({data ? data : "", data ? size : 0});
    g_bytes_unref(utf8);
    return fd;
}

// Sends the call's text to the shell ahead of its script message and answers its token;
// null when it cannot, and the bridge then posts the text itself.
JSCValue* send_call(JSCValue* text, WebKitWebPage* page) {
    JSCContext* context = jsc_context_get_current();
    int fd = call_file(text);
    if (fd < 0) return jsc_value_new_null(context);
    GUnixFDList* files = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    char* token = g_uuid_string_random();
    WebKitUserMessage* message =
        webkit_user_message_new_with_fd_list(large_call_message, g_variant_new("(s)", token), files);
    g_object_unref(files);
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
    JSCValue* answer = jsc_value_new_string(context, token);
    g_free(token);
    return answer;
}

gboolean on_user_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), large_answer_message) != 0) return FALSE;
    const auto file = quill::shell::tokened_file(webkit_user_message_get_parameters(message),
                                                 webkit_user_message_get_fd_list(message));
    if (file) waiting_answers()[file->token] = file->fd;
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

// Offered to the top frame only, as a property the bridge script removes before any page
// script runs.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    forget_waiting_answers();
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* carrier = jsc_value_new_object(context, nullptr, nullptr);
    JSCValue* take = jsc_value_new_function(context, nullptr, G_CALLBACK(take_answer), nullptr, nullptr, JSC_TYPE_VALUE,
                                            1, G_TYPE_STRING);
    JSCValue* send = jsc_value_new_function(context, nullptr, G_CALLBACK(send_call), page, nullptr, JSC_TYPE_VALUE, 1,
                                            JSC_TYPE_VALUE);
    jsc_value_object_set_property(carrier, "take", take);
    jsc_value_object_set_property(carrier, "send", send);
    JSCValue* global = jsc_context_get_global_object(context);
    jsc_value_object_define_property_data(global, quill::shell::large_message_carrier, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                          carrier);
    for (JSCValue* value : {global, send, take, carrier}) g_object_unref(value);
    g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
