#include "shell/keys.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

#include "logging/log.hpp"

namespace ferovanta::shell {

namespace {

gint64 now_us() { return g_get_monotonic_time(); }



bool is_key(GdkEventType type) { return type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE; }
bool is_single_button(GdkEventType type) { return type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE; }

// How far past the first unseen event of its kind (key or press) a report may be matched: events
// WebKit never delivered to the page (typed while it loaded, say) are passed over, but a report
// never reaches far ahead.
constexpr std::uint64_t kMatchReach = 512;

}  // namespace

KeyPath::~KeyPath() {
    if (timer_ != 0) g_source_remove(timer_);
    for (GdkEvent* event : held_) gdk_event_free(event);
    for (Record& record : recent_) gdk_event_free(record.event);
}

void KeyPath::watch(GtkWidget* view) {
    // Connected before WebKit's own handlers run: a held event never reaches them until its turn.
    g_signal_connect(view, "key-press-event", G_CALLBACK(key_event), this);
    g_signal_connect(view, "key-release-event", G_CALLBACK(key_event), this);
    g_signal_connect(view, "button-press-event", G_CALLBACK(button_event), this);
    g_signal_connect(view, "button-release-event", G_CALLBACK(button_event), this);
}

gboolean KeyPath::key_event(GtkWidget* /*widget*/, GdkEventKey* event, gpointer self) {
    return static_cast<KeyPath*>(self)->on_key(event);
}

gboolean KeyPath::button_event(GtkWidget* /*widget*/, GdkEventButton* event, gpointer self) {
    return static_cast<KeyPath*>(self)->on_button(event);
}

gboolean KeyPath::tick(gpointer self) {
    auto& path = *static_cast<KeyPath*>(self);
    path.pump();
    if (!path.held_.empty()) return G_SOURCE_CONTINUE;
    path.timer_ = 0;
    return G_SOURCE_REMOVE;
}

void KeyPath::reset() {
    attached_ = false;
    busy_ = false;
    offset_.reset();
    // What the user typed or clicked still goes to the window, in order.
    std::deque<GdkEvent*> held;
    held.swap(held_);
    for (GdkEvent* event : held) {
        hand_over(event);
        gdk_event_free(event);
    }
    for (Record& record : recent_) gdk_event_free(record.event);
    recent_.clear();
    base_ = key_cursor_ = pointer_cursor_ = 0;
}

// ---------------------------------------------------------------------------- events from X

bool KeyPath::duplicate(const GdkEventKey* event) const {
    // WebKit hands a key the page did not handle back to GTK, through this handler again.
    if (event->time == GDK_CURRENT_TIME) return false;
    const bool press = event->type == GDK_KEY_PRESS;
    for (auto it = recent_.rbegin(); it != recent_.rend() && it - recent_.rbegin() < 64; ++it) {
        if (it->family == Family::key && it->press == press && it->time == event->time &&
            it->keyval == event->keyval && it->keycode == event->hardware_keycode)
            return true;
    }
    return false;
}

gboolean KeyPath::on_key(GdkEventKey* event) {
    if (handing_over_ || !attached_ || duplicate(event)) return FALSE;
    GdkEvent* copy = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    if (!held_.empty()) {
        // Behind a held click.
        hold(copy);
        return TRUE;
    }
    record(copy, now_us());
    return FALSE;
}

gboolean KeyPath::on_button(GdkEventButton* event) {
    if (handing_over_ || !attached_) return FALSE;
    const gint64 now = now_us();
    if (!is_single_button(event->type)) {
        // A double or triple press follows its single presses, wherever they are.
        if (held_.empty()) return FALSE;
        hold(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
        return TRUE;
    }
    GdkEvent* copy = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    if (!held_.empty() || pointer_must_wait(now)) {
        hold(copy);
        return TRUE;
    }
    record(copy, now);
    return FALSE;
}

void KeyPath::record(GdkEvent* owned, gint64 now) {
    Record record;
    record.event = owned;
    record.handed_at = now;
    if (is_key(owned->type)) {
        record.family = Family::key;
        record.press = owned->type == GDK_KEY_PRESS;
        record.time = owned->key.time;
        record.keyval = owned->key.keyval;
        record.keycode = owned->key.hardware_keycode;
    } else {
        record.family = Family::pointer;
        record.press = owned->type == GDK_BUTTON_PRESS;
        record.time = owned->button.time;
        record.button = owned->button.button;
    }
    recent_.push_back(record);
    evict();
}

void KeyPath::evict() {
    while (recent_.size() > kKept) {
        gdk_event_free(recent_.front().event);
        recent_.pop_front();
        ++base_;
    }
    key_cursor_ = std::max(key_cursor_, base_);
    pointer_cursor_ = std::max(pointer_cursor_, base_);
}

// ---------------------------------------------------------------------------- holding clicks

bool KeyPath::unsettled_pointer(gint64 now) const {
    for (std::uint64_t i = pointer_cursor_; i < base_ + recent_.size(); ++i) {
        const Record& r = recent_[static_cast<std::size_t>(i - base_)];
        if (r.family == Family::pointer && !r.settled && now - r.handed_at < kPointerUnseenLimitMs * 1000)
            return true;
    }
    return false;
}

bool KeyPath::pointer_must_wait(gint64 now) const {
    if (busy_ && (held_.empty() || now - held_since_ < kBusyLimitMs * 1000)) return true;
    for (std::uint64_t i = key_cursor_; i < base_ + recent_.size(); ++i) {
        const Record& r = recent_[static_cast<std::size_t>(i - base_)];
        if (r.family == Family::key && !r.settled && now - r.handed_at < kKeyUnseenLimitMs * 1000) return true;
    }
    return unsettled_pointer(now);
}

void KeyPath::hold(GdkEvent* owned) {
    if (held_.empty()) held_since_ = now_us();
    held_.push_back(owned);
    if (timer_ == 0) timer_ = g_timeout_add(10, tick, this);
}

void KeyPath::hand_over(GdkEvent* event) {
    handing_over_ = true;
    gtk_main_do_event(event);
    handing_over_ = false;
}

void KeyPath::pump() {
    while (!held_.empty()) {
        const gint64 now = now_us();
        GdkEvent* event = held_.front();
        // Whatever follows a press the page has not heard yet waits for it: WebKit hands the page
        // keys and clicks on two roads.
        if (unsettled_pointer(now)) return;
        if (is_single_button(event->type) && pointer_must_wait(now)) return;
        held_.pop_front();
        if (held_.empty()) held_since_ = 0;
        const bool recorded = is_key(event->type) || is_single_button(event->type);
        if (recorded) record(event, now);
        hand_over(event);
        if (!recorded) gdk_event_free(event);
    }
}

// ---------------------------------------------------------------------------- the page's word

bool KeyPath::matches(const Record& record, const Seen& report) const {
    if (record.family != report.family || record.press != report.press) return false;
    if (record.family == Family::pointer) return static_cast<int>(record.button) == report.button + 1;
    // The character the key typed, when it typed one, is the page's key; a named key types none.
    const gunichar c = gdk_keyval_to_unicode(record.keyval);
    const bool printable = c >= 0x20 && c != 0x7f;
    const glong length = g_utf8_strlen(report.key.c_str(), -1);
    if (length == 1) {
        if (!printable) return false;
        char text[8] = {};
        g_unichar_to_utf8(c, text);
        if (report.key != text) return false;
    } else if (printable) {
        return false;
    }
    if (offset_ && record.time != GDK_CURRENT_TIME) {
        const auto stamp = static_cast<guint32>(static_cast<std::uint64_t>(std::llround(report.ts)));
        const auto apart = static_cast<std::int32_t>(record.time - *offset_ - stamp);
        if (apart < -1 || apart > 1) return false;
    }
    return true;
}

bool KeyPath::seen(const Seen& report) {
    std::uint64_t& cursor = report.family == Family::key ? key_cursor_ : pointer_cursor_;
    const std::uint64_t end = base_ + recent_.size();
    std::uint64_t looked = 0;
    for (std::uint64_t i = cursor; i < end && looked < kMatchReach; ++i) {
        Record& r = at(i);
        if (r.family != report.family) continue;
        ++looked;
        if (r.settled || !matches(r, report)) continue;
        r.n = report.n;
        // The same family's events before it never reached the page.
        for (std::uint64_t j = cursor; j <= i; ++j) {
            if (at(j).family == report.family) at(j).settled = true;
        }
        if (!offset_ && r.time != GDK_CURRENT_TIME)
            offset_ = r.time - static_cast<guint32>(static_cast<std::uint64_t>(std::llround(report.ts)));
        while (cursor < end && (at(cursor).settled || at(cursor).family != report.family)) ++cursor;
        return true;
    }
    // An event the window did not hand over (one from before the page listened, or one WebKit's own
    // driver made): nothing to settle.
    return false;
}

bool KeyPath::replay(std::uint64_t n) {
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
        if (it->n != n) continue;
        hand_over(it->event);
        return true;
    }
    logging::warn("app", "a key the page let go was no longer kept by the window ({})", n);
    return false;
}

bool KeyPath::on_page_message(const std::string& text) {
    const auto message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object()) return false;
    const std::string op = message.value("op", std::string());
    if (op == "attach") {
        reset();
        attached_ = true;
        return true;
    }
    if (!attached_) return false;
    if (op == "seen") {
        const std::string type = message.value("type", std::string());
        const bool key = type == "keydown" || type == "keyup";
        const bool pointer = type == "mousedown" || type == "mouseup";
        if (!key && !pointer) return false;
        const bool kept = seen(Seen{key ? Family::key : Family::pointer, type == "keydown" || type == "mousedown",
                                    message.value("key", std::string()), message.value("button", 0),
                                    message.value("ts", 0.0), message.value("n", std::uint64_t{0})});
        busy_ = message.value("busy", false);
        pump();
        return kept;
    }
    if (op == "busy") {
        busy_ = message.value("busy", false);
        pump();
        return true;
    }
    if (op == "replay") return replay(message.value("n", std::uint64_t{0}));
    return false;
}

}  // namespace ferovanta::shell
