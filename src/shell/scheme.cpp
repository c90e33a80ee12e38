// The app: scheme. Every request of the web view for the application's own content lands here and
// is answered from the embedded table; documents carry the content security policy.
#include <libsoup/soup.h>

#include "assets/assets.hpp"
#include "logging/log.hpp"
#include "shell/shell.hpp"
#include "shellconfig/csp.hpp"

namespace ferovanta::shell {

namespace {

// Only the start is compared, so "text/html; charset=utf-8" counts as a document too.
bool is_document(const std::string& mime) { return mime.rfind("text/html", 0) == 0; }

void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = assets::lookup(path != nullptr ? path : "");
    if (!served) {
        // The request must be finished even when there is no file, or the page would wait for it
        // without end. WebKit takes its own copy of the error, hence the free below.
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded file for %s", path ? path : "");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }

    std::string csp;
    if (is_document(served->mime_type)) {
        const auto& frontend = shell->config().frontend;
        // The body is moved in and comes back in the result. It has to be put back into served,
        // since the moved-from string is no longer the page.
        auto prepared = shellconfig::prepare_document(std::move(served->body), shell->config().app.security.csp,
                                                      shellconfig::script_hashes_for(frontend, served->path));
        served->body = std::move(prepared.body);
        csp = std::move(prepared.csp);
    }

    // The stream owns a copy of the bytes until WebKit has read them.
    auto* body = new std::string(std::move(served->body));
    // GBytes does not copy: it points into the heap string and deletes it with the last reference.
    // A local string would be gone before WebKit reads the stream.
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, served->mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Stays empty for anything that is not a document, so scripts, styles and images are sent
    // without the header.
    if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    // WebKit holds its own references by now; these three only give up the ones made here. The
    // headers are not among them, as the response took them over.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

// Has to run before the context loads its first page, and make_context calls it before the view
// exists. The shell is passed as a bare pointer, so it must outlive the context.
void register_app_scheme(WebKitWebContext* context, Shell& shell) {
    const std::string scheme(shellconfig::kAppScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, &shell, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marks the scheme as secure so that the page does not count as insecure content, and the next
    // call lets it take part in cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ferovanta::shell
