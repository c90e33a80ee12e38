// The window's part of the page's ordered key path.
//
// The page decides which key waits and until when (ui/src/lib/typeAhead.ts), but only WebKit can
// do what a key does: an event the page dispatches itself gets no default action. So the window
// keeps a copy of every key it hands WebKit, the page tells it which of them it has heard (in the
// order WebKit handed them over, each with the page's own count), and when a key that waited may
// go, the page names it by that count and the window hands WebKit the very same event again.
// WebKit then does with it exactly what it does with a key typed live.
//
// Nothing here is decided by a clock or a guess. A report is paired with a kept key only where it
// cannot be another: same key, same press time (the page's clock runs at a fixed offset from the
// X server's, and the window learns that offset from a key of its own, a mark, that it sends the
// page when the page starts listening). WebKit hands the page keys one at a time, in order, but a
// click at once; so a press of a mouse button, and whatever the pointer and keyboard do after it,
// waits in the window until the page has heard every key handed to WebKit before it (a mark sent
// behind them says when) and has no key of its own waiting. Keys after a click wait until the
// page has heard its press and release (a disabled button hears them as pointer events only).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ferovanta::shell {

class KeyPath {
public:
    KeyPath() = default;
    ~KeyPath();
    KeyPath(const KeyPath&) = delete;
    KeyPath& operator=(const KeyPath&) = delete;

    // Watches the view's key and pointer events; call once, when the view is made. Keys are kept
    // from then on, so keys typed while the page loads are known when the page reports them.
    void watch(GtkWidget* view);
    // A new document (or the page's process ended): whatever the window held goes on to WebKit,
    // and nothing is held until the new page says it listens.
    void reset();

    // An answer that comes later: the time, on the page's clock, of a mark that follows every key
    // the window had when the page asked, given once the page has reported that very mark; none
    // when the window cannot send one or the page went first.
    using Later = std::function<void(std::optional<double>)>;
    // Holds the message's reply for an answer that comes later (asked of it only then).
    using HoldReply = std::function<Later()>;

    // One message from the page on the "keys" handler (a JSON text). Answers the reply's value:
    // for a key heard, whether the window keeps it; for a replay, whether the event was found and
    // handed to WebKit again; false for a message it refuses; true otherwise. Nothing when the
    // answer comes later, through the reply `hold_reply` holds (the page asked whether it has every key pressed so far).
    std::optional<bool> on_page_message(const std::string& text, const HoldReply& hold_reply);

    // Events kept for a replay: far more than any burst a scanner or a hand types ahead.
    static constexpr std::size_t kKept = 8192;
    // The mark: a key no keyboard sends (Ctrl+Alt+Shift+F24), which the page drops unseen.
    static constexpr guint kMarkKeyval = GDK_KEY_F24;
    static constexpr guint kMarkState = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK;
    // With the same keys held, F23 before keys handed back and F22 after them: the page tells a
    // key handed back from one typed live by where it comes, never by its time stamp, which WebKit
    // works out afresh each time it hands a key over.
    static constexpr guint kBackStartKeyval = GDK_KEY_F23;
    static constexpr guint kBackEndKeyval = GDK_KEY_F22;

private:
    struct Record {
        GdkEvent* event = nullptr;  // owned copy
        bool press = true;
        guint32 time = 0;
        guint keyval = 0;
        guint16 keycode = 0;
        std::uint64_t seq = 0;  // keys handed to WebKit up to and including this one
        std::uint64_t n = 0;    // the page's count for it, once paired
        bool replayed = false;
    };
    // A mark handed to WebKit, how many keys were handed before it, and the page's questions it
    // answers once the page reports it.
    struct Mark {
        guint32 time = 0;
        std::uint64_t after_keys = 0;
        std::vector<Later> answers;
    };
    // A press or release of a mouse button handed to WebKit that the page has not reported yet.
    struct Button {
        bool press = true;
        guint32 time = 0;
        guint button = 0;
    };

    static gboolean key_event(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean button_event(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean pointer_event(GtkWidget* widget, GdkEvent* event, gpointer self);

    gboolean on_key(GdkEventKey* event);
    gboolean on_button(GdkEventButton* event);
    gboolean on_pointer(GdkEvent* event);
    bool duplicate(const GdkEventKey* event) const;
    void record_key(GdkEvent* owned);
    void handed_button(const GdkEventButton& event);

    std::optional<bool> handle(const std::string& text, const HoldReply& hold_reply);
    bool key_seen(bool press, const std::string& key, double ts, std::uint64_t n);
    bool button_seen(bool press, int button, double ts);
    void mark_seen(double ts);
    bool replay(std::uint64_t n, bool again);
    bool apart(guint32 time, double ts) const;

    bool press_must_wait() const;
    guint32 next_mark_time();
    GdkEvent* make_own_key(GdkEventType type, guint keyval, guint16 keycode, guint32 time) const;
    std::pair<GdkEvent*, GdkEvent*> make_mark(guint32 time) const;
    void hand_mark(GdkEvent* event);
    void send_mark();
    static gboolean catch_up_idle(gpointer self);
    void catch_up();
    void hold(GdkEvent* owned);
    void pump();
    void hand_over(GdkEvent* event);
    void hand_back_run(bool start);
    bool press_held() const;
    void answer_none();

    GtkWidget* view_ = nullptr;
    std::deque<Record> recent_;
    std::size_t paired_to_ = 0;  // recent_ before this index are paired or will never be
    std::uint64_t keys_handed_ = 0;
    std::uint64_t keys_heard_ = 0;  // every key handed up to this count has reached the page
    std::deque<Mark> marks_;        // sent and not reported yet, in order
    std::uint64_t marked_to_ = 0;   // keys a mark already sent follows
    guint32 last_mark_time_ = 0;
    std::deque<Button> unheard_buttons_;
    std::deque<GdkEvent*> held_;
    std::deque<Later> catch_ups_;  // asked, answered once the window has read what X sent before
    // Questions waiting on a mark still held, by the mark's time (each mark has its own).
    std::vector<std::pair<guint32, Later>> held_mark_answers_;
    guint catch_up_source_ = 0;
    bool attached_ = false;
    bool busy_ = false;
    bool handing_over_ = false;
    bool handing_back_ = false;  // the last key handed over was one handed back (after an F23)
    // X time of an event minus the page's time stamp for it (ms), learned from the first mark.
    std::optional<std::int64_t> offset_;
};

}  // namespace ferovanta::shell
