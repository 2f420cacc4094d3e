/*
 * Answers requests for the custom scheme from files held in memory. WebKit calls serve with the
 * Context given at registration; serve settles the path, looks the file up and finishes the
 * request with either a not-found error or a 200 response carrying type and policy headers.
 * Ownership of the body passes from the asset to the buffer that WebKit reads.
 */
#include "asset_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "platform/shell/own_pages.h"

namespace quill::shell {

namespace {

// Without a charset WebKit reads text of a custom scheme as Latin-1; the build is UTF-8.
std::string with_charset(const std::string& mime_type) {
    // For example, "text/html" becomes "text/html; charset=utf-8", while "image/png" and a type
    // that already names a charset stay unchanged.
    const bool textual =
        mime_type.starts_with("text/") || mime_type == "application/json" || mime_type == "image/svg+xml";
    if (!textual || mime_type.find("charset=") != std::string::npos) return mime_type;
    return mime_type + "; charset=utf-8";
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& context = *static_cast<const Context*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    // The root stands for the window's start page: with the url "index.html", "/" becomes
    // "/index.html". The lookup and the policy below both see this settled path.
    if (path.empty() || path == "/") path = "/" + context.window.url;

    auto asset = context.find_asset ? context.find_asset(path) : std::nullopt;
    if (!asset) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The size is taken now because the next line moves the body out.
    const auto size = static_cast<gint64>(asset->body.size());
    auto* body = new std::string(std::move(asset->body));
    // The bytes must outlive this function, as WebKit may read them later, so the string lives on
    // the heap and the callback deletes it with the last reference to the GBytes.
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream keeps its own reference to the bytes, and the response one to the stream, so the
    // local ones can be dropped.
    g_bytes_unref(bytes);

    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    const auto content_type = with_charset(asset->mime_type);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    if (context.security_policy) {
        soup_message_headers_append(headers, "Content-Security-Policy", context.security_policy(path).c_str());
    }
    // The response takes ownership of the headers, so they are not freed here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const Context& context) {
    const std::string scheme(own_scheme);
    // The cast only fits the untyped parameter; serve reads the context back as const. With no
    // destroy callback, WebKit never frees it.
    webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), serve, const_cast<Context*>(&context), nullptr);
    // A secure, CORS-enabled scheme lets the page fetch from https origins and keep
    // local storage like any secure page.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace quill::shell
