/*
 * Reads members of relay replies without failing on their shape: a lookup yields null for a
 * non-object or a missing key, and each reader adds its own type test and default.
 */
#include "trade/relay.hpp"

namespace ferovanta::trade {

using json = nlohmann::ordered_json;

namespace {

const json* member(const json& reply, std::string_view key) {
    if (!reply.is_object()) return nullptr;
    auto it = reply.find(key);
    return it == reply.end() ? nullptr : &*it;
}

}  // namespace

bool reply_is_read(std::string_view path) { return path != "/send" && path != "/ack"; }

std::string reply_text(const json& reply, std::string_view key, std::string_view fallback) {
    const json* m = member(reply, key);
    return m != nullptr && m->is_string() ? m->get<std::string>() : std::string(fallback);
}

std::optional<std::string> reply_opt_text(const json& reply, std::string_view key) {
    const json* m = member(reply, key);
    if (m != nullptr && m->is_string()) return m->get<std::string>();
    return std::nullopt;
}

// The string "true" and the number 1 both give false.
bool reply_true(const json& reply, std::string_view key) {
    const json* m = member(reply, key);
    return m != nullptr && m->is_boolean() && m->get<bool>();
}

// The reference points into the reply or to a shared empty array, so the reply must outlive its
// use.
const json& reply_items(const json& reply) {
    static const json kNone = json::array();
    const json* m = member(reply, "items");
    return m != nullptr && m->is_array() ? *m : kNone;
}

}  // namespace ferovanta::trade
