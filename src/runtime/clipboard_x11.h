#pragma once
// The clipboard of an X11 desktop read by the program itself rather than through GTK, so that
// what another program hands over is bounded: GTK takes a selection whole, however large, and
// waits up to half a minute for an owner that never answers. Here a read takes no more bytes
// than its cap and can be given up at any moment.

#include <X11/Xlib.h>
#include <gdk/gdk.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "runtime/clipboard_data_control.h"

namespace vorntext::runtime {

// Main thread only. Events arrive through GDK's own dispatch of the display.
class X11ClipboardReader {
    struct Key {};  // only create() makes one

public:
    // Null where the default display is not X11.
    static std::unique_ptr<X11ClipboardReader> create();
    X11ClipboardReader(Key key, GdkDisplay* display);

    X11ClipboardReader(const X11ClipboardReader&) = delete;
    X11ClipboardReader& operator=(const X11ClipboardReader&) = delete;
    X11ClipboardReader(X11ClipboardReader&&) = delete;
    X11ClipboardReader& operator=(X11ClipboardReader&&) = delete;
    ~X11ClipboardReader();

    // Asks the clipboard's owner for its text as UTF-8 (or, from an owner that has no UTF-8 form,
    // as Latin-1, converted) and takes at most `cap` bytes of it; `done` runs once, on the main
    // loop, never from inside this call, unless the read is cancelled first. One read at a time:
    // a new one cancels the one under way.
    void read(std::size_t cap, std::function<void(SelectionText)> done);
    // Gives up the read under way, if any: its `done` never runs.
    void cancel_read();

    // How long an owner's pieces are still taken (and let go) after a read stopped in the middle
    // of them: an owner waits for each piece to be taken before it serves anyone else.
    static constexpr unsigned kDrainTimeLimitMs = 30000;

private:
    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent* event, gpointer self);
    GdkFilterReturn on_event(const XEvent& event);
    void request(Atom target);
    void on_converted(Atom property);
    void on_chunk();
    void finish(SelectionText text);
    void drain(Window window);
    void let_piece_go(Window window);
    void end_drain(Window window);

    GdkDisplay* gdk_display_;
    Display* display_;
    Atom clipboard_;
    Atom utf8_;
    Atom incr_;
    Atom property_;
    Window window_ = 0;  // a window of its own for each read: late answers to older reads miss it
    Atom target_ = 0;
    bool incremental_ = false;
    std::size_t cap_ = 0;
    std::string bytes_;
    std::function<void(SelectionText)> done_;
    std::map<Window, guint> draining_;  // windows still taking pieces, and their time limits
};

}  // namespace vorntext::runtime
