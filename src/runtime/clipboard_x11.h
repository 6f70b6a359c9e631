#pragma once
// The clipboard of an X11 desktop read by the program itself rather than through GTK, so that
// what another program hands over is bounded: GTK takes a selection whole, however large, and
// waits up to half a minute for an owner that never answers. Here a read takes no more bytes
// than its cap and can be given up at any moment.

#include <X11/Xlib.h>
#include <gdk/gdk.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/clipboard_data_control.h"

namespace vorntext::runtime {

// Main thread only. Events arrive through GDK's own dispatch of the display; the pieces of a text
// handed over in pieces are taken one per turn of the main loop, after everything more urgent,
// so that an owner handing over tiny pieces as fast as it can never holds the loop.
class X11ClipboardReader {
    struct Key {};  // only create() makes one

public:
    // What a read found: the owner's text (nothing: it has none), or a text handed over in
    // pieces that ended short of the size its owner announced (a piece went missing on the way).
    struct Answer {
        SelectionText text;
        bool incomplete = false;
    };
    using Done = std::function<void(Answer)>;

    // Null where the default display is not X11.
    static std::unique_ptr<X11ClipboardReader> create();
    X11ClipboardReader(Key key, GdkDisplay* display);

    X11ClipboardReader(const X11ClipboardReader&) = delete;
    X11ClipboardReader& operator=(const X11ClipboardReader&) = delete;
    X11ClipboardReader(X11ClipboardReader&&) = delete;
    X11ClipboardReader& operator=(X11ClipboardReader&&) = delete;
    ~X11ClipboardReader();

    // Asks the clipboard's owner for its text as UTF-8 (or, from an owner that has no UTF-8 form,
    // as Latin-1, converted) and takes at most `cap` bytes of it. `done` runs once, on the main loop, never
    // from inside this call, unless the read is cancelled first. One read at a time: a new one cancels the
    // one under way.
    void read(std::size_t cap, Done done);
    // Gives up the read under way, if any: its `done` never runs.
    void cancel_read();

    // An owner that hands its text over in pieces waits for each piece to be taken before it
    // serves anyone else: after a read stopped in the middle, the rest is taken and let go by
    // (a drain), to the last piece or to these bounds, whichever comes first. One drain at a
    // time: a newer one ends the one before.
    static constexpr std::int64_t kDrainTimeLimitMs = 10000;
    static constexpr std::size_t kDrainByteLimit = std::size_t{64} * 1024 * 1024;

private:
    static constexpr std::int64_t kRetiredWindowMs = 3000;
    static constexpr std::size_t kRetiredWindows = 64;
    struct Retired {
        Window window = 0;
        std::int64_t expiry = 0;  // on the monotonic clock, in microseconds
    };
    struct Drain {
        Window window = 0;
        std::int64_t deadline = 0;  // on the monotonic clock, in microseconds
        std::size_t room = 0;       // bytes still to be let go by
        bool piece = false;         // a piece is waiting to be let go by
        guint timer = 0;            // ends a drain whose owner went quiet
    };

    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent* event, gpointer self);
    GdkFilterReturn on_event(const XEvent& event);
    void request(Atom target);
    void on_converted(Atom property);
    void take_piece();
    [[nodiscard]] std::string text_of(std::string bytes) const;
    void finish(Answer answer);
    void drain(Window window);
    void let_piece_go();
    void end_drain();
    void retire(Window window);
    void sweep(bool oldest);
    void schedule_work();
    bool work();

    GdkDisplay* gdk_display_;
    Display* display_;
    Atom clipboard_;
    Atom utf8_;
    Atom incr_;
    Atom property_;
    Window window_ = 0;  // a window of its own for each read: late answers to older reads miss it
    Atom target_ = 0;
    bool incremental_ = false;
    bool piece_waiting_ = false;  // a new piece of the text is waiting to be taken
    std::size_t announced_ = 0;   // the size the owner gave for a text in pieces (at least)
    std::size_t cap_ = 0;
    std::string bytes_;
    Done done_;
    std::optional<Drain> drain_;
    guint work_ = 0;               // the idle source taking the waiting pieces
    std::deque<Retired> retired_;  // windows done with, oldest first
    guint sweeper_ = 0;
};

}  // namespace vorntext::runtime
