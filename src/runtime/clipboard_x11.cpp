#include "runtime/clipboard_x11.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <climits>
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
    std::string bytes;
    bool more = false;  // the property holds more than was asked for
};

// Reads at most `room` bytes of a text property (8-bit items; anything else is no text).
std::optional<Property> read_property(Display* display, Window window, Atom property, std::size_t room) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    // The length is in 32-bit units: one more than `room` needs, to tell whether more follows.
    const long units = static_cast<long>(std::min<std::size_t>(room / 4 + 1, LONG_MAX / 4));
    const int status = XGetWindowProperty(display, window, property, 0, units, False, AnyPropertyType, &type,
                                          &format, &items, &after, &raw);
    const XData data(raw);
    if (status != Success) return std::nullopt;
    Property read;
    read.type = type;
    if (type == None || format != 8) return read;  // no text (INCR's size, say): only its type
    const std::size_t size = std::min<std::size_t>(items, room);
    read.bytes.assign(reinterpret_cast<const char*>(data.get()), size);
    read.more = after > 0 || items > room;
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
    while (!draining_.empty()) end_drain(draining_.begin()->first);
    gdk_window_remove_filter(nullptr, &X11ClipboardReader::filter, this);
}

void X11ClipboardReader::read(std::size_t cap, std::function<void(SelectionText)> done) {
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
    bytes_.clear();
    XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
    XFlush(display_);
}

void X11ClipboardReader::cancel_read() {
    done_ = nullptr;
    bytes_.clear();
    bytes_.shrink_to_fit();
    if (window_ == 0) return;
    const Window window = std::exchange(window_, 0);
    if (incremental_) return drain(window);
    gdk_x11_display_error_trap_push(gdk_display_);
    XDestroyWindow(display_, window);
    XFlush(display_);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_);
}

// The owner of a text handed over in pieces goes on once each piece is taken: let the rest go
// by (unread) until its last piece, so that the owner serves other programs again, or until the
// time limit, for an owner whose text never ends.
void X11ClipboardReader::drain(Window window) {
    struct Box {
        X11ClipboardReader* reader;
        Window window;
    };
    draining_[window] = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kDrainTimeLimitMs,
        [](gpointer data) {
            const auto* box = static_cast<Box*>(data);
            box->reader->draining_[box->window] = 0;  // this source ends with this call
            box->reader->end_drain(box->window);
            return G_SOURCE_REMOVE;
        },
        std::make_unique<Box>(Box{this, window}).release(),
        [](gpointer data) { std::unique_ptr<Box>(static_cast<Box*>(data)); });
}

void X11ClipboardReader::end_drain(Window window) {
    const auto found = draining_.find(window);
    if (found == draining_.end()) return;
    if (found->second != 0) g_source_remove(found->second);
    draining_.erase(found);
    gdk_x11_display_error_trap_push(gdk_display_);
    XDestroyWindow(display_, window);
    XFlush(display_);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_);
}

void X11ClipboardReader::finish(SelectionText text) {
    auto done = std::exchange(done_, nullptr);
    cancel_read();
    if (done) answer_later(std::move(done), std::move(text));
}

GdkFilterReturn X11ClipboardReader::filter(GdkXEvent* native, GdkEvent* /*event*/, gpointer self) {
    return static_cast<X11ClipboardReader*>(self)->on_event(*static_cast<XEvent*>(native));
}

GdkFilterReturn X11ClipboardReader::on_event(const XEvent& event) {
    if (draining_.contains(event.xany.window)) {
        if (event.type == PropertyNotify && event.xproperty.atom == property_ &&
            event.xproperty.state == PropertyNewValue) {
            let_piece_go(event.xany.window);
        }
        return GDK_FILTER_REMOVE;
    }
    if (window_ == 0 || event.xany.window != window_) return GDK_FILTER_CONTINUE;
    if (event.type == SelectionNotify && event.xselection.selection == clipboard_ && !incremental_) {
        on_converted(event.xselection.property);
    } else if (event.type == PropertyNotify && incremental_ && event.xproperty.atom == property_ &&
               event.xproperty.state == PropertyNewValue) {
        on_chunk();
    }
    return GDK_FILTER_REMOVE;
}

void X11ClipboardReader::on_converted(Atom property) {
    if (property == None) {
        // No UTF-8 form: the oldest text form every owner of text offers.
        if (target_ == utf8_) return request(XA_STRING);
        return finish(std::nullopt);
    }
    gdk_x11_display_error_trap_push(gdk_display_);
    auto read = read_property(display_, window_, property_, cap_);
    if (read && read->type == incr_) {
        // The owner hands a large text over in pieces, each once the last one is deleted.
        incremental_ = true;
        XDeleteProperty(display_, window_, property_);
        XFlush(display_);
        gdk_x11_display_error_trap_pop_ignored(gdk_display_);
        return;
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display_);
    if (!read || (read->type != utf8_ && read->type != XA_STRING)) {
        if (target_ == utf8_) return request(XA_STRING);
        return finish(std::nullopt);
    }
    target_ = read->type;
    bytes_ = std::move(read->bytes);
    if (read->more) bytes_.resize(cap_);  // more than the cap: the reader sees it is over
    finish(target_ == XA_STRING ? latin1_to_utf8(bytes_) : std::move(bytes_));
}

void X11ClipboardReader::let_piece_go(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    gdk_x11_display_error_trap_push(gdk_display_);
    const int status = XGetWindowProperty(display_, window, property_, 0, 0, False, AnyPropertyType, &type,
                                          &format, &items, &after, &raw);
    const XData data(raw);
    const bool last = status != Success || (type != None && after == 0);  // the empty piece ends the text
    if (status == Success && type != None) XDeleteProperty(display_, window, property_);
    XFlush(display_);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_);
    if (last) end_drain(window);
}

void X11ClipboardReader::on_chunk() {
    gdk_x11_display_error_trap_push(gdk_display_);
    auto read = read_property(display_, window_, property_, cap_ - bytes_.size());
    if (read && read->type != None) XDeleteProperty(display_, window_, property_);
    XFlush(display_);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_);
    if (!read || read->type == None) return;  // the deletion's own notice, or a stale one
    if (read->bytes.empty()) {
        incremental_ = false;  // the owner is done: nothing to let go by
        return finish(read->type == XA_STRING ? latin1_to_utf8(bytes_) : std::move(bytes_));
    }
    if (read->type == XA_STRING) target_ = XA_STRING;
    bytes_ += read->bytes;
    // An endless owner is not read to its end: at the cap the text is over the limit anyway.
    if (read->more || bytes_.size() >= cap_) {
        bytes_.resize(std::min(bytes_.size(), cap_));
        finish(target_ == XA_STRING ? latin1_to_utf8(bytes_) : std::move(bytes_));
    }
}

}  // namespace vorntext::runtime
