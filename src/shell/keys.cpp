#include "shell/keys.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <string_view>
#include <tuple>

#include "logging/log.hpp"

namespace ferovanta::shell {

namespace {

using nlohmann::json;

bool is_key(GdkEventType type) { return type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE; }

// One of the window's own keys: a mark, or the start or end of keys handed back.
bool is_mark(const GdkEventKey& event) {
    constexpr guint kMods = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK | GDK_META_MASK;
    const bool own = event.keyval == KeyPath::kMarkKeyval || event.keyval == KeyPath::kBackStartKeyval ||
                     event.keyval == KeyPath::kBackEndKeyval;
    return own && (event.state & kMods) == KeyPath::kMarkState;
}

// The event GDK is dispatching from the X server's queue right now. A key event that reaches the
// view any other way is one WebKit hands GTK again (a key the page did not handle) or made itself;
// a key the X server sent is always new, even one alike in every field to a key kept (a scanner's
// "00" can come in one millisecond on a busy machine).
GdkEvent* dispatching_from_x = nullptr;

void dispatch_from_x(GdkEvent* event, gpointer /*data*/) {
    GdkEvent* outer = dispatching_from_x;
    dispatching_from_x = event;
    gtk_main_do_event(event);
    dispatching_from_x = outer;
}

// The X keycodes of F24, F23 and F22 (evdev's 194, 193 and 192, plus 8): WebKit names the key's
// place ("F24") from it.
constexpr guint16 kMarkKeycode = 202;
constexpr guint16 kBackStartKeycode = 201;
constexpr guint16 kBackEndKeycode = 200;

// A pointer's motion and wheel after a held press keep their place behind it; so many of them can
// come while a press waits that the held motions are thinned past this many events.
constexpr std::size_t kHeldCap = 4096;

// How far a key's press time and the page's stamp for it may differ, after the offset: WebKit turns
// the X server's milliseconds into its own clocks and back, and the page's stamp is rounded.
constexpr std::int64_t kStampSlackMs = 1;

// The fields of a message from the page, each of the kind it must be; a missing or mistyped field
// refuses the message.
std::optional<std::string> text_field(const json& message, const char* name) {
    const auto it = message.find(name);
    if (it == message.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<bool> bool_field(const json& message, const char* name) {
    const auto it = message.find(name);
    if (it == message.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<double> number_field(const json& message, const char* name) {
    const auto it = message.find(name);
    if (it == message.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> count_field(const json& message, const char* name) {
    const auto it = message.find(name);
    if (it == message.end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value >= 0) return static_cast<std::uint64_t>(value);
    }
    return std::nullopt;
}

// The name WebKit gives the page for a key that types no character, for the keys a shop's
// keyboard has; empty for any other.
std::string_view key_name(guint keyval) {
    static constexpr std::array<std::string_view, 20> kFunctionKeys = {
        "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
        "F11", "F12", "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20",
    };
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F20) return kFunctionKeys.at(keyval - GDK_KEY_F1);
    switch (keyval) {
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: return "Alt";
    case GDK_KEY_ISO_Level3_Shift: return "AltGraph";
    case GDK_KEY_Caps_Lock: return "CapsLock";
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: return "Control";
    case GDK_KEY_Meta_L: case GDK_KEY_Meta_R: return "Meta";
    case GDK_KEY_Super_L: case GDK_KEY_Super_R: return "Super";
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return "Shift";
    case GDK_KEY_Num_Lock: return "NumLock";
    case GDK_KEY_Scroll_Lock: return "ScrollLock";
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: return "Enter";
    case GDK_KEY_Tab: case GDK_KEY_KP_Tab: return "Tab";
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return "ArrowUp";
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return "ArrowDown";
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return "ArrowLeft";
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return "ArrowRight";
    case GDK_KEY_Home: case GDK_KEY_KP_Home: return "Home";
    case GDK_KEY_End: case GDK_KEY_KP_End: return "End";
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return "PageUp";
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return "PageDown";
    case GDK_KEY_BackSpace: return "Backspace";
    case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return "Delete";
    case GDK_KEY_Insert: case GDK_KEY_KP_Insert: return "Insert";
    case GDK_KEY_Escape: return "Escape";
    case GDK_KEY_Menu: return "ContextMenu";
    case GDK_KEY_Pause: return "Pause";
    case GDK_KEY_Print: return "PrintScreen";
    default: return {};
    }
}

}  // namespace

KeyPath::~KeyPath() {
    if (catch_up_source_ != 0) g_source_remove(catch_up_source_);
    for (GdkEvent* event : held_) gdk_event_free(event);
    for (Record& record : recent_) gdk_event_free(record.event);
}

void KeyPath::watch(GtkWidget* view) {
    view_ = view;
    static const bool from_x_watched = [] {
        gdk_event_handler_set(dispatch_from_x, nullptr, nullptr);
        return true;
    }();
    (void)from_x_watched;
    // Connected before WebKit's own handlers run: a held event never reaches them until its turn.
    g_signal_connect(view, "key-press-event", G_CALLBACK(key_event), this);
    g_signal_connect(view, "key-release-event", G_CALLBACK(key_event), this);
    g_signal_connect(view, "button-press-event", G_CALLBACK(button_event), this);
    g_signal_connect(view, "button-release-event", G_CALLBACK(button_event), this);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(pointer_event), this);
    g_signal_connect(view, "scroll-event", G_CALLBACK(pointer_event), this);
    // A page may say it listens before its window is on screen: the first mark goes once it is.
    g_signal_connect_swapped(view, "realize", G_CALLBACK(+[](KeyPath* self) {
                                 if (self->attached_ && !self->offset_ && self->marks_.empty()) self->send_mark();
                             }),
                             this);
}

gboolean KeyPath::key_event(GtkWidget* /*widget*/, GdkEventKey* event, gpointer self) {
    return static_cast<KeyPath*>(self)->on_key(event);
}

gboolean KeyPath::button_event(GtkWidget* /*widget*/, GdkEventButton* event, gpointer self) {
    return static_cast<KeyPath*>(self)->on_button(event);
}

gboolean KeyPath::pointer_event(GtkWidget* /*widget*/, GdkEvent* event, gpointer self) {
    return static_cast<KeyPath*>(self)->on_pointer(event);
}

void KeyPath::reset() {
    attached_ = false;
    busy_ = false;
    // A new page starts with no keys handed back.
    handing_back_ = false;
    offset_.reset();
    answer_none();
    marks_.clear();
    unheard_buttons_.clear();
    // What the user typed or clicked still goes to the window, in order. The keys kept stay: the
    // new page may yet report keys WebKit handed it while it loaded.
    std::deque<GdkEvent*> held;
    held.swap(held_);
    for (GdkEvent* event : held) {
        if (is_key(event->type) && is_mark(event->key)) {
            // A mark for the page that was: the new one learns its clock afresh.
            gdk_event_free(event);
        } else if (is_key(event->type)) {
            record_key(event);
            hand_over(event);
        } else {
            hand_over(event);
            gdk_event_free(event);
        }
    }
    keys_heard_ = keys_handed_;
    marked_to_ = keys_handed_;
}

// ---------------------------------------------------------------------------- events from X

bool KeyPath::duplicate(const GdkEventKey* event) const {
    // WebKit hands a key the page did not handle back to GTK, through this handler again, however
    // long after it was typed: one the window held or kept as new would leave WebKit waiting for
    // it, and WebKit would then take the next key for it. The keys kept are in the order typed, so
    // the search ends at the first one typed before it.
    if (reinterpret_cast<const GdkEvent*>(event) == dispatching_from_x || event->time == GDK_CURRENT_TIME) return false;
    const bool press = event->type == GDK_KEY_PRESS;
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
        if (it->press == press && it->time == event->time && it->keyval == event->keyval &&
            it->keycode == event->hardware_keycode)
            return true;
        if (static_cast<std::int32_t>(it->time - event->time) < 0) break;
    }
    return false;
}

gboolean KeyPath::on_key(GdkEventKey* event) {
    // The window's own marks, and WebKit's re-dispatch of a key it already had, are not new keys.
    if (handing_over_ || is_mark(*event) || duplicate(event)) return FALSE;
    GdkEvent* copy = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    // Behind a held click, or a press the page has not heard yet: WebKit hands the page keys and
    // clicks on two roads, and a key must not overtake the click before it.
    if (!held_.empty() || (attached_ && !unheard_buttons_.empty())) {
        hold(copy);
        return TRUE;
    }
    // Keys handed back go on ahead of this one: the page hears that they have ended first.
    hand_back_run(false);
    record_key(copy);
    return FALSE;
}

gboolean KeyPath::on_button(GdkEventButton* event) {
    if (handing_over_) return FALSE;
    if (!held_.empty()) {
        hold(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
        return TRUE;
    }
    if (event->type == GDK_BUTTON_PRESS && attached_ && press_must_wait()) {
        hold(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
        send_mark();
        return TRUE;
    }
    if (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE) handed_button(*event);
    return FALSE;
}

gboolean KeyPath::on_pointer(GdkEvent* event) {
    // The pointer's motion and wheel move only with a press held before them.
    if (handing_over_ || held_.empty()) return FALSE;
    hold(gdk_event_copy(event));
    return TRUE;
}

void KeyPath::record_key(GdkEvent* owned) {
    Record record;
    record.event = owned;
    record.press = owned->type == GDK_KEY_PRESS;
    record.time = owned->key.time;
    record.keyval = owned->key.keyval;
    record.keycode = owned->key.hardware_keycode;
    record.seq = ++keys_handed_;
    recent_.push_back(record);
    while (recent_.size() > kKept) {
        gdk_event_free(recent_.front().event);
        recent_.pop_front();
        if (paired_to_ > 0) --paired_to_;
    }
}

void KeyPath::handed_button(const GdkEventButton& event) {
    if (attached_) unheard_buttons_.push_back(Button{event.type == GDK_BUTTON_PRESS, event.time, event.button});
}

// ---------------------------------------------------------------------------- holding clicks

bool KeyPath::press_must_wait() const { return busy_ || keys_heard_ < keys_handed_; }

guint32 KeyPath::next_mark_time() {
    // A time the page's clock can be set against: the X server stamps its events with the
    // monotonic clock's milliseconds, and each mark's own time tells it from the others.
    auto time = static_cast<guint32>(g_get_monotonic_time() / 1000);
    if (static_cast<std::int32_t>(time - last_mark_time_) <= 2) time = last_mark_time_ + 3;
    last_mark_time_ = time;
    return time;
}

GdkEvent* KeyPath::make_own_key(GdkEventType type, guint keyval, guint16 keycode, guint32 time) const {
    GdkWindow* window = view_ == nullptr ? nullptr : gtk_widget_get_window(gtk_widget_get_toplevel(view_));
    if (window == nullptr) return nullptr;
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = FALSE;
    event->key.time = time;
    event->key.state = kMarkState;
    event->key.keyval = keyval;
    event->key.length = 0;
    event->key.string = g_strdup("");
    event->key.hardware_keycode = keycode;
    event->key.group = 0;
    event->key.is_modifier = 0;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view_));
    GdkDevice* keyboard = seat == nullptr ? nullptr : gdk_seat_get_keyboard(seat);
    if (keyboard != nullptr) gdk_event_set_device(event, keyboard);
    return event;
}

std::pair<GdkEvent*, GdkEvent*> KeyPath::make_mark(guint32 time) const {
    GdkEvent* press = make_own_key(GDK_KEY_PRESS, kMarkKeyval, kMarkKeycode, time);
    if (press == nullptr) return {nullptr, nullptr};
    return {press, make_own_key(GDK_KEY_RELEASE, kMarkKeyval, kMarkKeycode, time)};
}

void KeyPath::hand_mark(GdkEvent* event) {
    // The page hears the marks in the order they are handed, each after the keys handed before it.
    if (event->type == GDK_KEY_PRESS) {
        Mark mark{event->key.time, keys_handed_, {}};
        std::erase_if(held_mark_answers_, [&](std::pair<guint32, Later>& waiting) {
            if (waiting.first != mark.time) return false;
            mark.answers.push_back(std::move(waiting.second));
            return true;
        });
        marks_.push_back(std::move(mark));
        marked_to_ = keys_handed_;
    }
    hand_over(event);
    gdk_event_free(event);
}

void KeyPath::send_mark() {
    // The first mark sets the page's clock; after it, one mark behind the last key handed is
    // enough, and none is needed once the page has heard that key.
    if (!attached_ || view_ == nullptr) return;
    if (offset_ && (keys_heard_ >= keys_handed_ || (marked_to_ >= keys_handed_ && !marks_.empty()))) return;
    const auto [press, release] = make_mark(next_mark_time());
    if (press == nullptr) return;
    hand_mark(press);
    hand_mark(release);
}

gboolean KeyPath::catch_up_idle(gpointer self) {
    auto* path = static_cast<KeyPath*>(self);
    path->catch_up_source_ = 0;
    path->catch_up();
    return G_SOURCE_REMOVE;
}

void KeyPath::catch_up() {
    // Runs once GTK has read every event the X server had sent (an idle waits behind them): each
    // key pressed before now is then handed to WebKit or held, and the mark goes right behind the
    // keys that may go, ahead of any press still held and what came after it. (Behind a held press
    // it would wait for what the page is still busy with, and the page may be waiting for it.)
    // The answer waits for the page's report of this very mark, and is the time the page gave it:
    // the page need not pick the mark out by its time stamp.
    std::deque<Later> asked;
    asked.swap(catch_ups_);
    GdkEvent* press = nullptr;
    GdkEvent* release = nullptr;
    guint32 time = 0;
    if (attached_ && offset_) {
        time = next_mark_time();
        std::tie(press, release) = make_mark(time);
    }
    if (press == nullptr) {
        for (const Later& answer : asked) answer(std::nullopt);
        return;
    }
    for (Later& answer : asked) held_mark_answers_.emplace_back(time, std::move(answer));
    const auto first_press = std::find_if(held_.begin(), held_.end(), [](const GdkEvent* e) {
        return e->type == GDK_BUTTON_PRESS;
    });
    const auto place = held_.insert(first_press, release);
    held_.insert(place, press);
    pump();
}

void KeyPath::answer_none() {
    // The page that asked is gone: its questions are answered, with nothing to go on.
    std::vector<Later> answers;
    for (Mark& mark : marks_) {
        for (Later& answer : mark.answers) answers.push_back(std::move(answer));
    }
    for (auto& [time, answer] : held_mark_answers_) answers.push_back(std::move(answer));
    held_mark_answers_.clear();
    for (const Later& answer : answers) answer(std::nullopt);
}

void KeyPath::hold(GdkEvent* owned) {
    if (held_.size() >= kHeldCap && owned->type == GDK_MOTION_NOTIFY && held_.back()->type == GDK_MOTION_NOTIFY) {
        // The last position stands for the motions between.
        gdk_event_free(held_.back());
        held_.back() = owned;
        return;
    }
    held_.push_back(owned);
}

void KeyPath::hand_over(GdkEvent* event) {
    // Straight to the view, as it came: through GTK's window it would go to whichever widget that
    // has the focus on, and a key WebKit handed back to GTK just before leaves the view passing the
    // next key it meets on to GTK instead of the page.
    handing_over_ = true;
    if (view_ != nullptr) gtk_widget_event(view_, event);
    else gtk_main_do_event(event);
    handing_over_ = false;
}

void KeyPath::hand_back_run(bool start) {
    // Only a change is told: keys handed back one after another need one F23 before them all. A
    // press alone says it; the page drops it unseen.
    if (start == handing_back_) return;
    GdkEvent* event = make_own_key(GDK_KEY_PRESS, start ? kBackStartKeyval : kBackEndKeyval,
                                   start ? kBackStartKeycode : kBackEndKeycode,
                                   static_cast<guint32>(g_get_monotonic_time() / 1000));
    if (event == nullptr) return;
    handing_back_ = start;
    hand_over(event);
    gdk_event_free(event);
}

void KeyPath::pump() {
    while (!held_.empty()) {
        GdkEvent* event = held_.front();
        if (attached_) {
            if (event->type == GDK_BUTTON_PRESS && press_must_wait()) {
                send_mark();
                return;
            }
            if (is_key(event->type) && !unheard_buttons_.empty()) return;
        }
        held_.pop_front();
        if (is_key(event->type) && is_mark(event->key)) {
            hand_mark(event);
            continue;
        }
        if (is_key(event->type)) {
            hand_back_run(false);
            record_key(event);
            hand_over(event);
            continue;
        }
        if (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE) handed_button(event->button);
        hand_over(event);
        gdk_event_free(event);
    }
}

bool KeyPath::press_held() const {
    return std::any_of(held_.begin(), held_.end(), [](const GdkEvent* e) { return e->type == GDK_BUTTON_PRESS; });
}

// ---------------------------------------------------------------------------- the page's word

bool KeyPath::apart(guint32 time, double ts) const {
    // Without the page's clock, or a time of the X server's, nothing is known to be the same event.
    if (!offset_ || time == GDK_CURRENT_TIME) return true;
    const auto stamp = static_cast<std::int64_t>(std::llround(ts));
    const std::int64_t gap = static_cast<std::int64_t>(time) - *offset_ - stamp;
    return gap < -kStampSlackMs || gap > kStampSlackMs;
}

bool KeyPath::key_seen(bool press, const std::string& key, double ts, std::uint64_t n) {
    // Before the first mark is heard the page's clock is unknown, and nothing can be paired.
    if (!offset_) return false;
    // How surely a kept key is the one the page tells of: the very character or key name, or (for
    // a key whose name the window does not know) only some key that types no character.
    enum class Fit { none, maybe, same };
    const auto pair = [&](std::size_t i) {
        Record& r = recent_[i];
        r.n = n;
        // WebKit hands the page its keys in order: every key before this one has reached it, or
        // never will (it went to a page that was leaving).
        keys_heard_ = std::max(keys_heard_, r.seq);
        paired_to_ = std::max(paired_to_, i + 1);
        return true;
    };
    const glong length = g_utf8_strlen(key.c_str(), -1);
    const auto fit = [&](const Record& r) {
        if (r.press != press || r.n != 0 || apart(r.time, ts)) return Fit::none;
        const gunichar c = gdk_keyval_to_unicode(r.keyval);
        if (c >= 0x20 && c != 0x7f) {
            if (length != 1) return Fit::none;
            char text[8] = {};
            g_unichar_to_utf8(c, text);
            return key == text ? Fit::same : Fit::none;
        }
        if (length == 1) return Fit::none;
        const std::string_view name = key_name(r.keyval);
        if (name.empty()) return Fit::maybe;
        return key == name ? Fit::same : Fit::none;
    };
    // The page tells of a key once it is to be handed back, mostly in the order typed: the search
    // starts after the last key paired and then looks back before it. Two keys pressed within the
    // same millisecond (Ctrl let go and Esc pressed) differ by name, and a key is paired by its
    // own name before any key whose name the window does not know.
    const std::size_t count = recent_.size();
    std::optional<std::size_t> maybe;
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t i = paired_to_ + step < count ? paired_to_ + step : count - 1 - step;
        const Fit found = fit(recent_[i]);
        if (found == Fit::same) return pair(i);
        if (found == Fit::maybe && !maybe) maybe = i;
    }
    if (maybe) return pair(*maybe);
    // A key the window did not hand over (one WebKit's own driver made): nothing to pair.
    return false;
}

bool KeyPath::button_seen(bool press, int button, double ts) {
    // The page hears a click as a pointer event and, unless it lands on a disabled control, as a
    // mouse event too: the first of the two settles it.
    if (!offset_) return false;
    // A click WebKit's own driver makes carries no time of the X server's: in its order, its button
    // is all there is to go by.
    const auto it = std::find_if(unheard_buttons_.begin(), unheard_buttons_.end(), [&](const Button& b) {
        return b.press == press && static_cast<int>(b.button) == button + 1 &&
               (b.time == GDK_CURRENT_TIME || !apart(b.time, ts));
    });
    if (it == unheard_buttons_.end()) return false;
    unheard_buttons_.erase(unheard_buttons_.begin(), it + 1);
    return true;
}

void KeyPath::mark_seen(double ts) {
    // The page hears every mark sent since it said it listens, in the order they were sent.
    if (marks_.empty()) {
        logging::warn("app", "the page reported a mark the window did not send");
        return;
    }
    const Mark mark = std::move(marks_.front());
    marks_.pop_front();
    if (!offset_) {
        offset_ = static_cast<std::int64_t>(mark.time) - static_cast<std::int64_t>(std::llround(ts));
    } else if (apart(mark.time, ts)) {
        logging::warn("app", "the page's clock moved against the window's; learning it again");
        offset_ = static_cast<std::int64_t>(mark.time) - static_cast<std::int64_t>(std::llround(ts));
    }
    keys_heard_ = std::max(keys_heard_, mark.after_keys);
    for (const Later& answer : mark.answers) answer(ts);
}

bool KeyPath::replay(std::uint64_t n, bool again) {
    if (n == 0) return false;
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
        if (it->n != n) continue;
        // A key goes back to WebKit once, unless the page says it took back what the key did.
        if (it->replayed && !again) {
            logging::warn("app", "the page asked for a key it had back already ({})", n);
            return false;
        }
        it->replayed = true;
        hand_back_run(true);
        hand_over(it->event);
        return true;
    }
    logging::warn("app", "a key the page let go was no longer kept by the window ({})", n);
    return false;
}

std::optional<bool> KeyPath::on_page_message(const std::string& text, const HoldReply& hold_reply) {
    // Called from GLib: nothing the page sends may end the program.
    try {
        return handle(text, hold_reply);
    } catch (const std::exception& error) {
        logging::warn("app", "the page's key message was refused: {}", error.what());
        return false;
    }
}

std::optional<bool> KeyPath::handle(const std::string& text, const HoldReply& hold_reply) {
    const json message = json::parse(text, nullptr, false);
    if (!message.is_object()) return false;
    const auto op = text_field(message, "op");
    if (!op) return false;
    if (*op == "attach") {
        reset();
        attached_ = true;
        // The new page has had none of the keys back: it may ask for any of them once.
        for (Record& record : recent_) {
            record.n = 0;
            record.replayed = false;
        }
        paired_to_ = 0;
        // The first mark sets the page's clock against the X server's.
        send_mark();
        return true;
    }
    if (!attached_) return false;
    if (*op == "busy") {
        const auto busy = bool_field(message, "busy");
        if (!busy) return false;
        busy_ = *busy;
        pump();
        return true;
    }
    if (*op == "mark") {
        const auto ts = number_field(message, "ts");
        const auto busy = bool_field(message, "busy");
        if (!ts || !busy) return false;
        mark_seen(*ts);
        busy_ = *busy;
        pump();
        // The answer says whether a press still waits behind keys the page has had: the page then
        // keeps itself from moving under the pointer until the press lands, so it lands where the
        // hand saw it.
        return press_held();
    }
    if (*op == "seen") {
        const auto type = text_field(message, "type");
        const auto ts = number_field(message, "ts");
        if (!type || !ts) return false;
        if (!offset_ && marks_.empty()) send_mark();
        bool kept = false;
        if (*type == "keydown" || *type == "keyup") {
            const auto key = text_field(message, "key");
            const auto n = count_field(message, "n");
            if (!key || !n || *n == 0) return false;
            kept = key_seen(*type == "keydown", *key, *ts, *n);
        } else if (*type == "mousedown" || *type == "pointerdown" || *type == "mouseup" || *type == "pointerup") {
            const auto button = count_field(message, "button");
            if (!button || *button > 32) return false;
            kept = button_seen(*type == "mousedown" || *type == "pointerdown", static_cast<int>(*button), *ts);
        } else {
            return false;
        }
        pump();
        return kept;
    }
    if (*op == "caught_up") {
        // Without the page's clock the mark's time would tell the page nothing.
        if (!offset_ || !hold_reply) return false;
        catch_ups_.push_back(hold_reply());
        if (catch_up_source_ == 0) catch_up_source_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, catch_up_idle, this, nullptr);
        return std::nullopt;
    }
    if (*op == "replay") {
        const auto n = count_field(message, "n");
        const auto again = bool_field(message, "again");
        return n && again && replay(*n, *again);
    }
    return false;
}

}  // namespace ferovanta::shell
