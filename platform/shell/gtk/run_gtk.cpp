#include "platform/shell/run.h"

#include <webkit2/webkit2.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "asset_scheme.h"
#include "large_message.h"
#include "main_thread_gtk.h"
#include "page_extension_folder.h"
#include "platform/runtime/process.h"
#include "platform/shell/bridge_script.h"
#include "platform/shell/navigation.h"
#include "platform/shell/opener_plugin.h"
#include "platform/shell/own_pages.h"

namespace quill::shell {

namespace {

// What the signal handlers reach; lives for the whole run.
struct Session {
    std::shared_ptr<MainThread> main_thread;
    WebKitWebView* view = nullptr;
    std::unique_ptr<App> app;
    bool window_closed = false;
    std::string outside_test_origin;
    // Texts of large calls that arrived ahead of their script messages, by token.
    std::map<std::string, std::string> large_calls;
};

// All of the message's text: a NUL inside it must reach the shell's check instead of
// cutting the message short.
std::string message_text(JSCValue* message) {
    GBytes* bytes = jsc_value_to_string_as_bytes(message);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", data ? size : 0);
    g_bytes_unref(bytes);
    return text;
}

// Texts from this size on are answered as they are rather than as JSON text: written out
// as JSON only for the page to read it back, a pool of several megabytes would be escaped
// and parsed once more on each side. The bridge script sends calls from the same size on
// through the extension.
constexpr std::size_t large_text = 64 * 1024;

// A large UTF-8 text answered as the object {ok, value} or {ok, error}; null for anything
// else, which goes as JSON text (the writer puts U+FFFD where a byte is not UTF-8).
JSCValue* large_text_answer(JSCContext* js, bool ok, const OrderedJson& value) {
    if (!value.is_string()) return nullptr;
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() < large_text || !g_utf8_validate_len(text.data(), text.size(), nullptr)) return nullptr;
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* carried = jsc_value_new_string_from_bytes(js, bytes);
    g_bytes_unref(bytes);
    JSCValue* answer = jsc_value_new_object(js, nullptr, nullptr);
    JSCValue* flag = jsc_value_new_boolean(js, ok);
    jsc_value_object_set_property(answer, "ok", flag);
    jsc_value_object_set_property(answer, ok ? "value" : "error", carried);
    g_object_unref(flag);
    g_object_unref(carried);
    return answer;
}

// The reply that points the page at a large text sent ahead through the extension; null
// when the answer is not such a text or cannot be sent so.
JSCValue* large_answer(JSCContext* js, WebKitWebView* view, bool ok, const OrderedJson& value) {
    if (!ok || !value.is_string()) return nullptr;
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() < large_text || !g_utf8_validate_len(text.data(), text.size(), nullptr)) return nullptr;
    const auto token = send_large_answer(view, text);
    if (!token) return nullptr;
    return jsc_value_new_string(js, OrderedJson{{"large", *token}, {"ok", true}}.dump().c_str());
}

// Answers the page's postMessage promise with {"ok", "value"|"error"}: as JSON text, for a
// large text as that object itself, or, to a page with the extension, as {"ok", "large"}.
Resolver reply_resolver(const Session& session, JSCValue* message, WebKitScriptMessageReply* reply,
                        bool page_has_extension) {
    webkit_script_message_reply_ref(reply);
    auto* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    auto* view = page_has_extension ? WEBKIT_WEB_VIEW(g_object_ref(session.view)) : nullptr;
    return Resolver([main_thread = session.main_thread, reply, js, view](bool ok, OrderedJson value) {
        main_thread->post([reply, js, view, ok, value = std::move(value)] {
            JSCValue* answer = view ? large_answer(js, view, ok, value) : nullptr;
            if (answer == nullptr) answer = large_text_answer(js, ok, value);
            if (answer == nullptr) answer = jsc_value_new_string(js, answer_text(ok, value).c_str());
            webkit_script_message_reply_return_value(reply, answer);
            g_object_unref(answer);
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
            if (view) g_object_unref(view);
        });
    });
}

// The call's text: the message itself, or for {"large": token} the text sent ahead by the
// extension. Nothing when that text never arrived.
std::optional<std::string> call_text(Session& session, JSCValue* message) {
    if (jsc_value_is_string(message)) return message_text(message);
    if (!jsc_value_is_object(message)) return std::string();
    JSCValue* token_value = jsc_value_object_get_property(message, "large");
    char* token = jsc_value_is_string(token_value) ? jsc_value_to_string(token_value) : nullptr;
    g_object_unref(token_value);
    if (token == nullptr) return std::string();
    const auto found = session.large_calls.find(token);
    g_free(token);
    if (found == session.large_calls.end()) return std::nullopt;
    auto text = std::move(found->second);
    session.large_calls.erase(found);
    return text;
}

gboolean handle_message(Session& session, JSCValue* message, WebKitScriptMessageReply* reply, bool page_has_extension) {
    const char* uri = webkit_web_view_get_uri(session.view);
    // Whether the top frame sent it, the call's frame key tells (App::handle_message).
    CallOrigin origin{.url = uri ? uri : "", .window = session.app->context().window.label};
    auto resolver = reply_resolver(session, message, reply, page_has_extension);
    const auto text = call_text(session, message);
    if (!text) {
        resolver.reject("the call was lost on its way from the page");
        return TRUE;
    }
    session.app->handle_message(*text, std::move(origin), std::move(resolver));
    return TRUE;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    return handle_message(*static_cast<Session*>(data), message, reply, false);
}

// Calls from a page whose web process loaded the extension: large calls and answers go through it.
gboolean on_large_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                          gpointer data) {
    return handle_message(*static_cast<Session*>(data), message, reply, true);
}

// A large call's text, kept until its script message comes.
gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto call = read_large_call(message);
    if (!call) return FALSE;
    static_cast<Session*>(data)->large_calls[call->token] = std::move(call->text);
    return TRUE;
}

bool is_outside_test_page(const Session& session, std::string_view url) {
    const std::string_view origin = session.outside_test_origin;
    return !origin.empty() && url.starts_with(origin) && url.size() > origin.size() && url[origin.size()] == '/';
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const NavigationRequest request{
        .url = uri ? uri : "",
        .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
        .link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
    };
    if (!request.new_window && is_outside_test_page(*static_cast<Session*>(data), request.url)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    switch (judge_navigation(request)) {
        case NavigationVerdict::load: webkit_policy_decision_use(decision); break;
        case NavigationVerdict::open_outside:
            // A failure to start the opener leaves the click without effect, as a refusal would.
            (void)runtime::spawn_detached(system_opener, {std::string(request.url)});
            webkit_policy_decision_ignore(decision);
            break;
        case NavigationVerdict::refuse: webkit_policy_decision_ignore(decision); break;
    }
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto& session = *static_cast<Session*>(data);
    session.app->events().forget_all();
    session.large_calls.clear();
}

WebKitWebView* on_create_automation_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Session*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, g_get_prgname());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_automation_view), data);
}

void on_window_destroyed(GtkWidget*, gpointer data) {
    static_cast<Session*>(data)->window_closed = true;
    gtk_main_quit();
}

// Every size the window manager may choose from; a picture that does not decode is skipped.
void set_window_icons(GtkWindow* window, const std::vector<std::string>& icons) {
    GList* pixbufs = nullptr;
    for (const auto& png : icons) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        const bool written =
            gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
        // The loader is closed even after a failed write, as GdkPixbuf requires.
        const bool decoded = gdk_pixbuf_loader_close(loader, nullptr) && written;
        if (GdkPixbuf* pixbuf = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
            pixbufs = g_list_append(pixbufs, g_object_ref(pixbuf));
        }
        g_object_unref(loader);
    }
    gtk_window_set_icon_list(window, pixbufs);
    g_list_free_full(pixbufs, g_object_unref);
}

WebKitUserContentManager* bridge_content_manager(Session& session, const std::string& test_page_script) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    const std::string script(bridge_script());
    WebKitUserScript* bridge = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, bridge);
    webkit_user_script_unref(bridge);
    if (!test_page_script.empty()) {
        WebKitUserScript* test_script =
            webkit_user_script_new(test_page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, test_script);
        webkit_user_script_unref(test_script);
    }
    const auto listen = [&](const char* handler, GCallback callback) {
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler, nullptr);
        const std::string signal = std::string("script-message-with-reply-received::") + handler;
        g_signal_connect(manager, signal.c_str(), callback, &session);
    };
    listen(message_handler_name, G_CALLBACK(on_message));
    listen(large_message_handler_name, G_CALLBACK(on_large_message));
    return manager;
}

// The page's storage as an earlier version kept it on disk, where a signed-in session outlived
// its sign-out in the database's journal. The page keeps nothing there any more.
void forget_former_page_storage(const std::string& identifier) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(g_get_user_data_dir()) / identifier / "localstorage", ignored);
}

}  // namespace

std::expected<void, std::string> run_app(AppBuilder builder, Context context, RunOptions options) {
    // A closed pipe to a child process must fail the write, not end the application.
    std::signal(SIGPIPE, SIG_IGN);
    g_set_prgname(context.identifier.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");

    Session session;
    session.outside_test_origin = options.outside_test_origin;
    session.main_thread = std::make_shared<GlibMainThread>();

    // The web view writes nothing to disk: the page keeps its files, the signed-in session among
    // them, in the data root through the shell, where they are private and can be removed.
    forget_former_page_storage(context.identifier);
    WebKitWebContext* web_context = webkit_web_context_new_ephemeral();
    // Allowed before the view that automation controls is made: allowed after it, that view took
    // about 30 ms longer to make and its page began to load later.
    if (options.allow_automation) {
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), &session);
    }
    // Without the extension every answer takes the ordinary way, only slower when large.
    const auto extension_folder = page_extension_folder(context.identifier);
    if (extension_folder) {
        webkit_web_context_set_web_extensions_directory(web_context, extension_folder->c_str());
    } else {
        std::cerr << "large answers go the slow way: " << extension_folder.error() << '\n';
    }
    WebKitUserContentManager* manager = bridge_content_manager(session, options.test_page_script);
    session.view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", manager,
                                     "is-controlled-by-automation", options.allow_automation, nullptr));
    g_object_ref_sink(session.view);
    g_object_unref(manager);
    // The page is text and cards that need no GPU: painted on the CPU, the web process holds no GL
    // context with its glyph atlases and layer textures, which a software GL keeps in memory.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(session.view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // Deliveries hold their own reference, so a late one never reaches a freed view.
    std::shared_ptr<WebKitWebView> view_ref(WEBKIT_WEB_VIEW(g_object_ref(session.view)),
                                            [](WebKitWebView* view) { g_object_unref(view); });
    PageLink link(session.main_thread, [view_ref](const std::string& script) {
        webkit_web_view_evaluate_javascript(view_ref.get(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    });
    session.app = std::make_unique<App>(std::move(builder), std::move(context), std::move(link));
    const auto& window_spec = session.app->context().window;

    register_asset_scheme(web_context, session.app->context());
    g_signal_connect(session.view, "decide-policy", G_CALLBACK(on_decide_policy), &session);
    g_signal_connect(session.view, "load-changed", G_CALLBACK(on_load_changed), &session);
    g_signal_connect(session.view, "user-message-received", G_CALLBACK(on_user_message), &session);

    // Plug-ins and the setup callback run before the page loads, so no early call misses
    // the data root; the web process then starts while the window is built and drawn.
    if (auto started = session.app->start(); !started) {
        g_object_unref(session.view);
        g_object_unref(web_context);
        return std::unexpected(started.error());
    }
    const auto url = own_page_url(window_spec.url);
    webkit_web_view_load_uri(session.view, url.c_str());

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), window_spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), window_spec.width, window_spec.height);
    set_window_icons(GTK_WINDOW(window), window_spec.icons);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(session.view));
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), &session);
    gtk_widget_show_all(window);

    gtk_main();

    if (!session.window_closed) gtk_widget_destroy(window);
    g_object_unref(session.view);
    g_object_unref(web_context);
    if (extension_folder) remove_page_extension_folder(*extension_folder);
    return {};
}

}  // namespace quill::shell
