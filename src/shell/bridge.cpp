// The page bridge. The page posts one text message per call on the "ipc" handler:
//
//   {"kind": "command" | "shell", "name": "<name>", "args": <JSON value>}
//
// and the Promise it gets back resolves with one text: {"ok": <value>} or {"err": <value>}. A long
// text is held and the page told {"pieces": {"id", "count", "rows"}} instead; it then takes the text
// a piece at a time with {"kind": "piece", "name": "reply", "args": {"id", "index"}}, each answered
// with the piece itself (commands/held_replies.hpp says what a piece holds).
// "command" calls go to the dispatcher and are never checked against the permission table; "shell"
// calls are the shell's own operations ("window.set_title", "event.listen", …) and are checked
// against it first. Both are refused unless the page shown is the application's own content.
#include <atomic>

#include "commands/held_replies.hpp"
#include "logging/log.hpp"
#include "shell/shell.hpp"
#include "shellconfig/acl.hpp"
#include "util/reply_buffers.hpp"

namespace ferovanta::shell {

namespace {

using nlohmann::json;

// One page call waiting for its answer. Answers go out on the main thread only; a task command
// answers from a pool thread and is carried over.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::atomic<bool> answered{false};

    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
};

// Releases the WebKit objects on the main thread, wherever the last holder lets go.
std::shared_ptr<PendingReply> make_pending(WebKitScriptMessageReply* reply, JSCContext* context) {
    return std::shared_ptr<PendingReply>(new PendingReply(reply, context), [](PendingReply* p) {
        g_main_context_invoke(
            nullptr,
            [](gpointer data) -> gboolean {
                delete static_cast<PendingReply*>(data);
                return G_SOURCE_REMOVE;
            },
            p);
    });
}

// Touched on the main thread only, like every answer.
commands::HeldReplies& held_replies() {
    static commands::HeldReplies held;
    return held;
}

void send_text(PendingReply& pending, std::string_view text) {
    if (pending.answered.exchange(true)) return;  // a request is answered once
    // From bytes, not a C string: a text of plain ASCII is then copied once, with no UTF-16 copy
    // of twice its size made and thrown away on the way.
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(pending.context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(pending.reply, value);
    g_object_unref(value);
}

void send(PendingReply& pending, commands::Reply&& reply) {
    // A long list's text is taken over, not copied again.
    std::string text = commands::answer_text(std::move(reply));
    if (auto held = held_replies().hold(text)) {
        send_text(pending, commands::held_reply_text(*held));
        return;
    }
    send_text(pending, text);
    // WebKit has its own copy now.
    util::give_reply_buffer(std::move(text));
}

void send_piece(PendingReply& pending, const nlohmann::ordered_json& args) {
    const auto id = args.find("id");
    const auto index = args.find("index");
    const bool taken = id != args.end() && id->is_number_unsigned() && index != args.end() &&
                       index->is_number_unsigned() &&
                       held_replies().take_piece(id->get<std::uint64_t>(), index->get<std::size_t>(),
                                                 [&](std::string_view piece) { send_text(pending, piece); });
    if (!taken && !pending.answered.exchange(true)) {
        // Rejects the page's promise: the road failed, the command did not.
        webkit_script_message_reply_return_error_message(pending.reply, "That reply is no longer held.");
    }
}

struct Carried {
    std::shared_ptr<PendingReply> pending;
    commands::Reply reply;
};

commands::Responder responder_for(std::shared_ptr<PendingReply> pending) {
    return [pending = std::move(pending)](commands::Reply reply) {
        // On the main thread (inside the loop) this runs at once; from a pool thread it is queued.
        auto* carried = new Carried{pending, std::move(reply)};
        g_main_context_invoke(
            nullptr,
            [](gpointer data) -> gboolean {
                std::unique_ptr<Carried> c(static_cast<Carried*>(data));
                send(*c->pending, std::move(c->reply));
                return G_SOURCE_REMOVE;
            },
            carried);
    };
}

gboolean on_message(WebKitUserContentManager* /*manager*/, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    auto pending = make_pending(reply, jsc_value_get_context(value));
    auto respond = responder_for(pending);

    if (!jsc_value_is_string(value)) {
        respond(commands::Reply::failure("invalid bridge message: expected text"));
        return TRUE;
    }
    char* raw = jsc_value_to_string(value);
    // Parsed once, noting keys repeated inside an argument (a parsed object keeps only one); a
    // second full parse would build what the reader refused as too deep.
    commands::ParsedArgs parsed = commands::parse_args_text(raw, "args");
    g_free(raw);
    nlohmann::ordered_json& message = parsed.envelope;
    if (!parsed.ok || !message.is_object() || !message.contains("name") ||
        !message["name"].is_string() || !message.contains("kind") || !message["kind"].is_string()) {
        respond(commands::Reply::failure("invalid bridge message: expected {\"kind\", \"name\", \"args\"}"));
        return TRUE;
    }
    const std::string kind = message["kind"].get<std::string>();
    std::string name = message["name"].get<std::string>();
    nlohmann::ordered_json args = std::move(parsed.args);
    const bool app_content = shell.showing_app_content();

    if (kind == "command") {
        if (!app_content) {
            logging::warn("app", "command {} from content that is not the application's refused", name);
            respond(commands::Reply::failure(shellconfig::acl_refusal_text(name)));
            return TRUE;
        }
        commands::Request request{name, std::move(args), shell.label(), respond, std::move(parsed.repeated_keys),
                                  std::move(parsed.too_deep)};
        if (!commands::invoke_handler(shell.host(), std::move(request))) {
            respond(commands::Reply::failure(commands::not_found_text(name)));
        }
        return TRUE;
    }
    if (kind == "shell") {
        if (auto refusal =
                shellconfig::check_operation(shell.config().permissions, name, shell.label(), app_content)) {
            respond(commands::Reply::failure(*refusal));
            return TRUE;
        }
        if (parsed.too_deep) {
            respond(commands::Reply::failure(
                commands::invalid_args_text(*parsed.too_deep, name, commands::nested_too_deeply_reason())));
            return TRUE;
        }
        run_shell_operation(shell, name, args, respond);
        return TRUE;
    }
    if (kind == "piece") {
        if (!app_content) {
            respond(commands::Reply::failure("invalid bridge message: pieces are for the application's own pages"));
            return TRUE;
        }
        send_piece(*pending, args);
        return TRUE;
    }
    respond(commands::Reply::failure("invalid bridge message: unknown kind " + kind));
    return TRUE;
}

// The key path's messages: what the page has seen of the keys, and which key that waited may go.
gboolean on_keys_message(WebKitUserContentManager* /*manager*/, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    std::optional<bool> answer = false;
    if (shell.showing_app_content() && jsc_value_is_string(value)) {
        char* raw = jsc_value_to_string(value);
        // An answer that comes later holds the reply until then.
        answer = shell.keys().on_page_message(raw, [reply, value]() -> KeyPath::Later {
            auto pending = make_pending(reply, jsc_value_get_context(value));
            return [pending](std::optional<double> at) {
                JSCValue* result = at ? jsc_value_new_number(pending->context, *at)
                                      : jsc_value_new_boolean(pending->context, FALSE);
                webkit_script_message_reply_return_value(pending->reply, result);
                g_object_unref(result);
            };
        });
        g_free(raw);
    }
    if (!answer) return TRUE;
    JSCValue* result = jsc_value_new_boolean(jsc_value_get_context(value), *answer ? TRUE : FALSE);
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* manager, Shell& shell) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ipc", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), &shell);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "keys", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::keys", G_CALLBACK(on_keys_message), &shell);
}

}  // namespace ferovanta::shell
