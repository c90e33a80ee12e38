#include "commands/held_replies.hpp"

#include "database/uuid.hpp"

namespace ferovanta::commands {

std::string HeldReplies::hold(std::string& text, Clock::time_point now) {
    auto name = database::new_uuid_v4();
    if (!name.ok()) return {};
    std::lock_guard lock(mutex_);
    auto [it, added] = held_.emplace(std::move(name).value(), Held{std::move(text), now + keep_for_});
    if (!added) return {};
    return it->first;
}

std::optional<std::string> HeldReplies::take(std::string_view name, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = held_.find(name);
    if (it == held_.end()) return std::nullopt;
    auto node = held_.extract(it);
    if (now > node.mapped().until) return std::nullopt;
    return std::move(node.mapped().text);
}

void HeldReplies::drop_expired(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::erase_if(held_, [&](const auto& entry) { return now > entry.second.until; });
}

std::size_t HeldReplies::size() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

std::string held_marker(std::string_view name) {
    // The name is a UUID: nothing in it needs escaping.
    std::string out = "{\"held\":\"";
    out += kHeldReplyPath;
    out += name;
    out += "\"}";
    return out;
}

}  // namespace ferovanta::commands
