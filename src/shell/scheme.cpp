// The app: scheme. Every request of the web view for the application's own content lands here and
// is answered from the embedded table; documents carry the content security policy.
#include <libsoup/soup.h>

#include "assets/assets.hpp"
#include "logging/log.hpp"
#include "shell/shell.hpp"
#include "shellconfig/csp.hpp"

namespace ferovanta::shell {

namespace {

bool is_document(const std::string& mime) { return mime.rfind("text/html", 0) == 0; }

void finish_not_found(WebKitURISchemeRequest* request, const char* path) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded file for %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void finish_with(WebKitURISchemeRequest* request, std::string body, const char* mime_type, const std::string& csp) {
    // The stream owns the bytes until WebKit has read them.
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, mime_type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// A long command answer the bridge kept back for the page (commands/held_replies.hpp). Only the
// application's own page in the window's own view gets it, and only once.
void serve_held_reply(Shell& shell, WebKitURISchemeRequest* request, const char* path) {
    std::optional<std::string> text;
    if (webkit_uri_scheme_request_get_web_view(request) == shell.view() && shell.showing_app_content()) {
        text = shell.held_replies().take(std::string_view(path).substr(commands::kHeldReplyPath.size()));
    }
    if (!text) {
        finish_not_found(request, path);
        return;
    }
    finish_with(request, std::move(*text), "application/json; charset=utf-8", {});
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (path != nullptr && std::string_view(path).starts_with(commands::kHeldReplyPath)) {
        serve_held_reply(*shell, request, path);
        return;
    }
    auto served = assets::lookup(path != nullptr ? path : "");
    if (!served) {
        finish_not_found(request, path);
        return;
    }

    std::string csp;
    if (is_document(served->mime_type)) {
        const auto& frontend = shell->config().frontend;
        auto prepared = shellconfig::prepare_document(std::move(served->body), shell->config().app.security.csp,
                                                      shellconfig::script_hashes_for(frontend, served->path));
        served->body = std::move(prepared.body);
        csp = std::move(prepared.csp);
    }

    const std::string mime_type = served->mime_type;
    finish_with(request, std::move(served->body), mime_type.c_str(), csp);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, Shell& shell) {
    const std::string scheme(shellconfig::kAppScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, &shell, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ferovanta::shell
