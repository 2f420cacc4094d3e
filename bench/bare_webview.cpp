// The yardstick of the shell benchmarks: a bare WebKitGTK window with one script-message
// handler with reply, driven over WebDriver like the automation build of the application.
// Given a file, it shows that page instead of its own trivial one.
#include <webkit2/webkit2.h>

namespace {

constexpr const char* page = R"(<!doctype html><html><head><title>bare</title></head>
<body><div id="root">bare</div></body></html>)";

// Answers each call with a greeting, as JSON text, as the application answers greet.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    char* body = jsc_value_to_string(message);
    JSCValue* parsed = jsc_value_new_from_json(jsc_value_get_context(message), body);
    JSCValue* args = jsc_value_object_get_property(parsed, "args");
    JSCValue* name = jsc_value_object_get_property(args, "name");
    char* text = jsc_value_to_string(name);
    char* answer = g_strdup_printf(R"({"ok":true,"value":"Hello, %s!"})", text);
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), answer);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    g_free(answer);
    g_free(text);
    g_object_unref(name);
    g_object_unref(args);
    g_object_unref(parsed);
    g_free(body);
    return TRUE;
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_automation_allowed(context, TRUE);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bench", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::bench", G_CALLBACK(on_message), nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              manager, "is-controlled-by-automation", TRUE, nullptr));
    // Painted on the CPU as the application's own view is, so both weigh the same engine.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    if (argc > 1) {
        char* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
        webkit_web_view_load_uri(view, uri);
        g_free(uri);
    } else {
        webkit_web_view_load_html(view, page, "about:blank");
    }
    gtk_main();
    return 0;
}
