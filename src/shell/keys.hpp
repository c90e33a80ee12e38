// The window's part of the page's ordered key path.
//
// The page decides which key waits and until when (ui/src/lib/typeAhead.ts), but only WebKit can
// do what a key does: an event the page dispatches itself gets no default action. So the window
// keeps a copy of every key and pointer press it hands WebKit, the page tells it which of them it
// has seen (in the order WebKit handed them over, each with the page's own count), and when a key
// that waited may go, the page names it by that count and the window hands WebKit the very same
// event again. WebKit then does with it exactly what it does with a key typed live: editing keys,
// a select box's letters, Shift+Tab, an input method, the repeat flag.
//
// WebKit hands the page a click as soon as it comes but keys one at a time, so a click could
// overtake keys pressed before it. The window holds a press of a pointer button until the page has
// seen every key handed to WebKit before it and has no key waiting, and holds whatever comes after
// the click with it; each wait has a limit, so a page that never answers cannot keep the mouse.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace ferovanta::shell {

class KeyPath {
public:
    KeyPath() = default;
    ~KeyPath();
    KeyPath(const KeyPath&) = delete;
    KeyPath& operator=(const KeyPath&) = delete;

    // Watches the view's key and button events; call once, when the view is made.
    void watch(GtkWidget* view);
    // A new document (or the page's process ended): whatever the window held goes on to WebKit,
    // and nothing is kept until the new page says it listens.
    void reset();

    // One message from the page on the "keys" handler (a JSON text). Answers the reply's value:
    // for a key heard, whether the window keeps it; for a replay, whether the event was found and
    // handed to WebKit again; true otherwise.
    bool on_page_message(const std::string& text);

    // The limits of the window's holds, in milliseconds.
    static constexpr gint64 kKeyUnseenLimitMs = 1000;   // a key WebKit never delivered to the page
    static constexpr gint64 kPointerUnseenLimitMs = 250;  // a press the page never heard
    static constexpr gint64 kBusyLimitMs = 10000;         // the page's keys still waiting
    // Events kept for a replay: far more than any burst a scanner or a hand types ahead.
    static constexpr std::size_t kKept = 8192;

private:
    enum class Family { key, pointer };
    struct Record {
        GdkEvent* event = nullptr;  // owned copy
        Family family = Family::key;
        bool press = true;
        guint32 time = 0;
        guint keyval = 0;
        guint16 keycode = 0;
        guint button = 0;
        gint64 handed_at = 0;  // monotonic µs, when WebKit got it
        std::uint64_t n = 0;   // the page's count for it, once seen
        bool settled = false;  // seen, or never to be seen
    };
    struct Seen {
        Family family;
        bool press;
        std::string key;
        int button;
        double ts;
        std::uint64_t n;
    };

    static gboolean key_event(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean button_event(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean tick(gpointer self);

    gboolean on_key(GdkEventKey* event);
    gboolean on_button(GdkEventButton* event);
    bool duplicate(const GdkEventKey* event) const;
    void record(GdkEvent* owned, gint64 now);
    bool seen(const Seen& report);
    bool matches(const Record& record, const Seen& report) const;
    bool replay(std::uint64_t n);
    // Whether a held press must still wait, and whether anything held must.
    bool pointer_must_wait(gint64 now) const;
    bool unsettled_pointer(gint64 now) const;
    void hold(GdkEvent* owned);
    void pump();
    void hand_over(GdkEvent* event);
    void evict();
    Record& at(std::uint64_t index) { return recent_[static_cast<std::size_t>(index - base_)]; }

    std::deque<Record> recent_;
    std::uint64_t base_ = 0;  // index of recent_.front()
    std::uint64_t key_cursor_ = 0;
    std::uint64_t pointer_cursor_ = 0;
    std::deque<GdkEvent*> held_;
    gint64 held_since_ = 0;
    guint timer_ = 0;
    bool attached_ = false;
    bool busy_ = false;
    bool handing_over_ = false;
    // X time of an event minus the page's time stamp for it (ms), once one pair is known.
    std::optional<guint32> offset_;
};

}  // namespace ferovanta::shell
