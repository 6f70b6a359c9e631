#include "runtime/clipboard_x11.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include "runtime/gobject.h"

namespace vorntext::runtime {
namespace {

// A property's value as Xlib hands it over, freed with XFree.
struct XFreeDeleter {
    void operator()(unsigned char* data) const noexcept {
        if (data != nullptr) XFree(data);
    }
};
using XData = std::unique_ptr<unsigned char, XFreeDeleter>;

struct Property {
    Atom type = None;
    int format = 0;
    std::string bytes;        // the value of an 8-bit property, at most `room` bytes of it
    unsigned long first = 0;  // the first item of a 32-bit property
    bool empty = false;       // it holds nothing
    bool more = false;        // it holds more than `room` bytes (and so is still there)
};

// Reads a property and, with `remove`, deletes it in the same request, unless it holds more than
// `room` bytes: in two requests another client could delete it, or a piece written after it,
// between them.
std::optional<Property> read_property(Display* display, Window window, Atom property, std::size_t room,
                                      bool remove) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    // The length is in 32-bit units: one more than `room` needs, to tell whether more follows.
    const long units = static_cast<long>(std::min<std::size_t>(room / 4 + 1, LONG_MAX / 4));
    const int status = XGetWindowProperty(display, window, property, 0, units, remove ? True : False,
                                          AnyPropertyType, &type, &format, &items, &after, &raw);
    const XData data(raw);
    if (status != Success) return std::nullopt;
    Property read;
    read.type = type;
    read.format = format;
    read.empty = items == 0 && after == 0;
    if (format == 8) {
        read.bytes.assign(reinterpret_cast<const char*>(data.get()), std::min<std::size_t>(items, room));
        read.more = after > 0 || items > room;
    } else {
        read.more = after > 0;
        // Xlib hands 32-bit items over as longs.
        if (format == 32 && items > 0) std::memcpy(&read.first, data.get(), sizeof read.first);
    }
    return read;
}

std::string latin1_to_utf8(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0U | (byte >> 6U));
            text += static_cast<char>(0x80U | (byte & 0x3FU));
        }
    }
    return text;
}

}  // namespace

std::unique_ptr<X11ClipboardReader> X11ClipboardReader::create() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return std::make_unique<X11ClipboardReader>(Key{}, display);
}

X11ClipboardReader::X11ClipboardReader(Key /*key*/, GdkDisplay* display)
    : gdk_display_(display),
      display_(GDK_DISPLAY_XDISPLAY(display)),
      clipboard_(XInternAtom(display_, "CLIPBOARD", False)),
      utf8_(XInternAtom(display_, "UTF8_STRING", False)),
      incr_(XInternAtom(display_, "INCR", False)),
      property_(XInternAtom(display_, "VORNTEXT_CLIPBOARD", False)) {
    gdk_window_add_filter(nullptr, &X11ClipboardReader::filter, this);
}

X11ClipboardReader::~X11ClipboardReader() {
    cancel_read();
    end_drain();
    if (work_ != 0) g_source_remove(work_);
    if (sweeper_ != 0) g_source_remove(sweeper_);
    for (const Retired& retired : retired_) XDestroyWindow(display_, retired.window);
    gdk_window_remove_filter(nullptr, &X11ClipboardReader::filter, this);
}

void X11ClipboardReader::read(std::size_t cap, Done done) {
    cancel_read();
    cap_ = cap;
    done_ = std::move(done);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    request(utf8_);
}

void X11ClipboardReader::request(Atom target) {
    target_ = target;
    incremental_ = false;
    announced_ = 0;
    bytes_.clear();
    XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
    XFlush(display_);
}

void X11ClipboardReader::cancel_read() {
    done_ = nullptr;
    bytes_.clear();
    bytes_.shrink_to_fit();
    piece_waiting_ = false;
    if (window_ == 0) return;
    const Window window = std::exchange(window_, 0);
    if (std::exchange(incremental_, false)) return drain(window);
    retire(window);
}

// A window is not destroyed the moment a read is done with it: its owner may still be answering
// a request for it, or hear of the last piece taken, and some owners (xsel) end on the error a
// window that is gone gives them. It goes a few seconds later, or when too many wait.
void X11ClipboardReader::retire(Window window) {
    retired_.push_back(Retired{window, g_get_monotonic_time() + kRetiredWindowMs * 1000});
    if (retired_.size() > kRetiredWindows) sweep(true);
    if (sweeper_ == 0) {
        sweeper_ = g_timeout_add(
            static_cast<guint>(kRetiredWindowMs),
            [](gpointer self) -> gboolean {
                auto* reader = static_cast<X11ClipboardReader*>(self);
                reader->sweep(false);
                if (!reader->retired_.empty()) return G_SOURCE_CONTINUE;
                reader->sweeper_ = 0;  // this source ends with this call
                return G_SOURCE_REMOVE;
            },
            this);
    }
}

// Destroys the retired windows whose time is up (with `oldest`, the oldest one too).
void X11ClipboardReader::sweep(bool oldest) {
    const std::int64_t now = g_get_monotonic_time();
    gdk_x11_display_error_trap_push(gdk_display_);
    while (!retired_.empty() && (oldest || retired_.front().expiry <= now)) {
        XDestroyWindow(display_, retired_.front().window);
        retired_.pop_front();
        oldest = false;
    }
    XFlush(display_);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_);
}

void X11ClipboardReader::finish(Answer answer) {
    auto done = std::exchange(done_, nullptr);
    cancel_read();
    if (done) call_later(std::move(done), std::move(answer));
}

GdkFilterReturn X11ClipboardReader::filter(GdkXEvent* native, GdkEvent* /*event*/, gpointer self) {
    return static_cast<X11ClipboardReader*>(self)->on_event(*static_cast<XEvent*>(native));
}

// Only notes that a piece is waiting: GDK goes on handing events over as long as any are queued,
// and an owner of tiny pieces always has the next one there after each round trip.
GdkFilterReturn X11ClipboardReader::on_event(const XEvent& event) {
    const bool new_piece = event.type == PropertyNotify && event.xproperty.atom == property_ &&
                           event.xproperty.state == PropertyNewValue;
    if (drain_ && event.xany.window == drain_->window) {
        if (new_piece) {
            drain_->piece = true;
            schedule_work();
        }
        return GDK_FILTER_REMOVE;
    }
    if (window_ == 0 || event.xany.window != window_) return GDK_FILTER_CONTINUE;
    if (event.type == SelectionNotify && event.xselection.selection == clipboard_ && !incremental_) {
        on_converted(event.xselection.property);
    } else if (new_piece && incremental_) {
        piece_waiting_ = true;
        schedule_work();
    }
    return GDK_FILTER_REMOVE;
}

void X11ClipboardReader::schedule_work() {
    if (work_ != 0) return;
    work_ = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer self) {
            return static_cast<X11ClipboardReader*>(self)->work() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        this, nullptr);
}

// One piece of the read and one of the drain per turn of the main loop.
bool X11ClipboardReader::work() {
    if (piece_waiting_) take_piece();
    if (drain_ && drain_->piece) let_piece_go();
    if (piece_waiting_ || (drain_ && drain_->piece)) return true;
    work_ = 0;  // this source ends with this call
    return false;
}

std::string X11ClipboardReader::text_of(std::string bytes) const {
    return target_ == XA_STRING ? latin1_to_utf8(bytes) : std::move(bytes);
}

void X11ClipboardReader::on_converted(Atom property) {
    if (property == None) {
        // No UTF-8 form: the oldest text form every owner of text offers.
        if (target_ == utf8_) return request(XA_STRING);
        return finish(Answer{});
    }
    gdk_x11_display_error_trap_push(gdk_display_);
    // Left in place: the window goes at once, and with it the property. An owner that hears of
    // its deletion (xsel) goes on to a window that is gone already, and ends on the error.
    auto read = read_property(display_, window_, property_, cap_, false);
    if (read && read->type == incr_) {
        // The owner hands a large text over in pieces, each once the last one is taken; taking
        // this property (its size, which is no piece of the text) starts the first one.
        XDeleteProperty(display_, window_, property_);
        XFlush(display_);
        incremental_ = true;
        if (read->format == 32) announced_ = read->first;
        gdk_x11_display_error_trap_pop_ignored(gdk_display_);
        return;
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display_);
    // Text is 8-bit items; the same types in any other form hold no text.
    if (!read || read->format != 8 || (read->type != utf8_ && read->type != XA_STRING)) {
        if (target_ == utf8_) return request(XA_STRING);
        return finish(Answer{});
    }
    target_ = read->type;
    bytes_ = std::move(read->bytes);
    if (read->more) bytes_.resize(cap_);  // more than the cap: the reader sees it is over
    finish(Answer{text_of(std::move(bytes_))});
}

void X11ClipboardReader::take_piece() {
    piece_waiting_ = false;
    if (window_ == 0 || !incremental_) return;
    gdk_x11_display_error_trap_push(gdk_display_);
    auto read = read_property(display_, window_, property_, cap_ - bytes_.size(), true);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_);
    // Gone already: a notice of a piece already taken, or one that another client deleted,
    // which the size tells at the end.
    if (!read || read->type == None) return;
    if (read->format != 8) return finish(Answer{});
    if (read->empty) {
        incremental_ = false;  // the owner is done: nothing to let go by
        if (bytes_.size() < announced_) return finish(Answer{std::nullopt, true});
        return finish(Answer{text_of(std::move(bytes_))});
    }
    if (read->type == XA_STRING) target_ = XA_STRING;
    bytes_ += read->bytes;
    // An endless owner is not read to its end: at the cap the text is over the limit anyway.
    if (read->more || bytes_.size() >= cap_) {
        bytes_.resize(std::min(bytes_.size(), cap_));
        finish(Answer{text_of(std::move(bytes_))});
    }
}

void X11ClipboardReader::drain(Window window) {
    end_drain();
    drain_ = Drain{window, g_get_monotonic_time() + kDrainTimeLimitMs * 1000, kDrainByteLimit, true, 0};
    drain_->timer = g_timeout_add(
        static_cast<guint>(kDrainTimeLimitMs),
        [](gpointer self) {
            auto* reader = static_cast<X11ClipboardReader*>(self);
            reader->drain_->timer = 0;  // this source ends with this call
            reader->end_drain();
            return G_SOURCE_REMOVE;
        },
        this);
    schedule_work();  // the piece the read stopped at may still be there
}

// The time limit is checked here too, against the clock: the drain's timer runs only when the
// main loop comes round to it.
void X11ClipboardReader::let_piece_go() {
    drain_->piece = false;
    if (g_get_monotonic_time() >= drain_->deadline) return end_drain();
    gdk_x11_display_error_trap_push(gdk_display_);
    const auto read = read_property(display_, drain_->window, property_, drain_->room, true);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_);
    if (read && read->type == None) return;  // a notice of a piece already let go
    // The last piece, a failure, or more than the drain takes: the owner is left to itself.
    if (!read || read->empty || read->more || read->format != 8) return end_drain();
    drain_->room -= read->bytes.size();
}

void X11ClipboardReader::end_drain() {
    if (!drain_) return;
    if (drain_->timer != 0) g_source_remove(drain_->timer);
    const Window window = drain_->window;
    drain_.reset();
    retire(window);
}

}  // namespace vorntext::runtime
