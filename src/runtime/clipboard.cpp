#include "runtime/clipboard.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/bridge.h"
#include "runtime/clipboard_data_control.h"
#include "runtime/clipboard_x11.h"
#include "runtime/gobject.h"

namespace vorntext::runtime {
namespace {

GtkClipboard* desktop_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

using Content = std::shared_ptr<const ClipboardContent>;  // null: the clipboard holds no text

// Runs `task` on the main loop, from any thread.
void on_main_loop(std::function<void()> task) {
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned.release(),
        [](gpointer data) {
            std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
        });
}

// The clipboard's text for every caller, fetched from its owner one request at a time and kept
// until the clipboard changes. Main thread only.
class ClipboardReader : public std::enable_shared_from_this<ClipboardReader> {
public:
    ClipboardReader() = default;
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;
    ClipboardReader(ClipboardReader&&) = delete;
    ClipboardReader& operator=(ClipboardReader&&) = delete;
    ~ClipboardReader() { stop_time_limit(); }

    // Starts watching the clipboard's owner; without word of its changes nothing is kept.
    void watch_owner() {
        GdkDisplay* display = gdk_display_get_default();
        keep_ = display != nullptr && gdk_display_supports_selection_notification(display) != FALSE;
        owner_change_ = SignalConnection(
            desktop_clipboard(),
            g_signal_connect(desktop_clipboard(), "owner-change", G_CALLBACK(on_owner_change), this));
        // A Wayland compositor that lets a program without the keyboard see the clipboard.
        data_control_ = DataControlClipboard::watch([this] { changed(); });
        x11_ = X11ClipboardReader::create();
    }

    void read(ReplyPtr reply, std::optional<std::size_t> limit) {
        Waiter waiter{std::move(reply), limit};
        if (kept_ && kept_generation_ == generation_) return answer(waiter, Outcome{kept_, {}});
        waiters_.push_back(std::move(waiter));
        if (!reading_) start();
    }

    // The clipboard changed (another owner, or our own write): what was kept is stale, and a
    // read of the old owner's text is given up for one of the new owner's.
    void forget() {
        ++generation_;
        kept_.reset();
        if (!reading_) return;
        abandon_transfer();
        begin_transfer();
    }

    // Another owner took the clipboard: its text is fetched now, so that a summon, which reads it
    // right after showing the window, finds it kept instead of waiting for the owner. The page's
    // watch reads every new text within a second anyway; this only reads it sooner.
    void changed() {
        forget();  // a read under way has moved to the new owner
        const bool keep = keep_ || (data_control_ && data_control_->watching());
        if (keep && !reading_) start();
    }

private:
    struct Waiter {
        ReplyPtr reply;
        std::optional<std::size_t> limit;
    };
    // A read's result: the content (null: the clipboard holds no text), or why there is none.
    struct Outcome {
        Content content;
        std::string error;
    };

    static void on_owner_change(GtkClipboard* /*clipboard*/, GdkEvent* /*event*/, gpointer self) {
        static_cast<ClipboardReader*>(self)->changed();
    }

    static void answer(const Waiter& waiter, const Outcome& outcome) {
        if (!outcome.error.empty()) return waiter.reply->reject(outcome.error);
        const Content& content = outcome.content;
        if (!content) return waiter.reply->reject(std::string(kNoClipboardText));
        if (!waiter.limit) {
            if (content->too_large) return waiter.reply->reject(std::string(kTextTooLarge));
            return waiter.reply->resolve(content->text);
        }
        const TextStart start = text_start(*content, *waiter.limit);
        waiter.reply->resolve(Json{{"start", start.start}, {"cut", start.cut}, {"digest", start.digest}});
    }

    // A read of the current owner, for every waiter, with one time limit however often the owner
    // changes meanwhile: a caller is answered in time even while the clipboard keeps changing.
    void start() {
        reading_ = true;
        const std::weak_ptr<ClipboardReader> weak = weak_from_this();
        time_limit_ = g_timeout_add_full(
            G_PRIORITY_DEFAULT, kClipboardTimeLimitMs,
            [](gpointer box) {
                if (auto reader = static_cast<std::weak_ptr<ClipboardReader>*>(box)->lock()) {
                    reader->time_limit_ = 0;  // this source ends with this call
                    reader->abandon_transfer();
                    reader->finish(Outcome{nullptr, std::string(kClipboardOwnerSilent)});
                }
                return G_SOURCE_REMOVE;
            },
            std::make_unique<std::weak_ptr<ClipboardReader>>(weak).release(),
            [](gpointer box) {
                std::unique_ptr<std::weak_ptr<ClipboardReader>>(
                    static_cast<std::weak_ptr<ClipboardReader>*>(box));
            });
        begin_transfer();
    }

    void begin_transfer() {
        transfer_generation_ = generation_;
        const std::uint64_t transfer = ++transfer_id_;
        auto done = [self = weak_from_this(), transfer](SelectionText text) mutable {
            auto reader = self.lock();
            if (!reader || reader->transfer_id_ != transfer) return;
            if (!text) return reader->finish(Outcome{});
            convert(std::move(*text), std::move(self), transfer);
        };
        if (data_control_ && data_control_->watching())
            return data_control_->read(kClipboardReadCap, std::move(done));
        if (x11_) {
            return x11_->read(kClipboardReadCap, [self = weak_from_this(), transfer, done = std::move(done)](
                                                     X11ClipboardReader::Answer answer) mutable {
                if (!answer.incomplete) return done(std::move(answer.text));
                auto reader = self.lock();
                if (reader && reader->transfer_id_ == transfer)
                    reader->finish(Outcome{nullptr, std::string(kClipboardTextIncomplete)});
            });
        }
        auto self = std::make_unique<Pending>(Pending{weak_from_this(), transfer});
        gtk_clipboard_request_contents(desktop_clipboard(), gdk_atom_intern_static_string("UTF8_STRING"),
                                       on_contents, self.release());
    }

    // A transfer under way answers nobody any more; the compositor's pipe is closed at once.
    void abandon_transfer() {
        ++transfer_id_;
        if (data_control_) data_control_->cancel_read();
        if (x11_) x11_->cancel_read();
    }

    // Which reader a transfer belongs to, and which of its transfers it is.
    struct Pending {
        std::weak_ptr<ClipboardReader> reader;
        std::uint64_t transfer = 0;

        [[nodiscard]] std::shared_ptr<ClipboardReader> current() const {
            auto locked = reader.lock();
            return locked && locked->transfer_id_ == transfer ? locked : nullptr;
        }
    };

    // Where the program reads through GTK (a Wayland desktop that shows the clipboard only to
    // the focused window): the owner's bytes as they are, NULs included; an owner that offers no
    // UTF-8 text is asked for text in whatever form GTK can convert.
    static void on_contents(GtkClipboard* clipboard, GtkSelectionData* data, gpointer box) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(box));
        if (!pending->current()) return;
        const gint length = gtk_selection_data_get_length(data);
        // Some owners answer every request with what they hold (an image, say): only UTF-8 text
        // is taken as it is.
        if (length < 0 ||
            gtk_selection_data_get_data_type(data) != gdk_atom_intern_static_string("UTF8_STRING")) {
            return gtk_clipboard_request_text(clipboard, on_text, pending.release());
        }
        const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
        const auto size = std::min(static_cast<std::size_t>(length), kClipboardReadCap);
        convert(std::string(bytes, size), std::move(pending->reader), pending->transfer);
    }

    static void convert(std::string raw, std::weak_ptr<ClipboardReader> self, std::uint64_t transfer) {
        // A large text takes its time to check and measure: not in the loop that draws the window.
        std::thread([raw = std::move(raw), self = std::move(self), transfer]() mutable {
            Content content = std::make_shared<const ClipboardContent>(clipboard_content_of_bytes(raw));
            raw.clear();
            on_main_loop([self = std::move(self), content = std::move(content), transfer] {
                auto reader = self.lock();
                if (reader && reader->transfer_id_ == transfer) reader->finish(Outcome{content, {}});
            });
        }).detach();
    }

    static void on_text(GtkClipboard* /*clipboard*/, const gchar* text, gpointer box) {
        const std::unique_ptr<Pending> pending(static_cast<Pending*>(box));
        auto reader = pending->current();
        if (!reader) return;
        if (text == nullptr) return reader->finish(Outcome{});
        const std::string_view bytes(text);
        convert(std::string(bytes.substr(0, kClipboardReadCap)), std::move(pending->reader),
                pending->transfer);
    }

    void stop_time_limit() {
        if (time_limit_ != 0) g_source_remove(std::exchange(time_limit_, 0));
    }

    void finish(const Outcome& outcome) {
        ++transfer_id_;  // whatever of this read still arrives answers nobody
        stop_time_limit();
        reading_ = false;
        // Kept only while every change of the clipboard is heard of.
        const bool keep = keep_ || (data_control_ && data_control_->watching());
        if (outcome.content && keep && transfer_generation_ == generation_) {
            kept_ = outcome.content;
            kept_generation_ = transfer_generation_;
        }
        for (const auto& waiter : std::exchange(waiters_, {})) answer(waiter, outcome);
    }

    bool keep_ = false;
    std::uint64_t generation_ = 0;
    bool reading_ = false;
    guint time_limit_ = 0;
    std::uint64_t transfer_id_ = 0;          // the transfer whose answer counts
    std::uint64_t transfer_generation_ = 0;  // the clipboard it reads
    std::vector<Waiter> waiters_;            // share the running read
    Content kept_;
    std::uint64_t kept_generation_ = 0;
    SignalConnection owner_change_;
    std::unique_ptr<DataControlClipboard> data_control_;
    std::unique_ptr<X11ClipboardReader> x11_;
};

std::string replace_invalid(std::string_view segment) {
    return take_string(g_utf8_make_valid(segment.data(), static_cast<gssize>(segment.size())));
}

}  // namespace

std::string clipboard_text(std::string_view bytes) {
    if (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    // GLib's repair takes a NUL for an invalid byte: repair the stretches between them.
    std::string text;
    text.reserve(bytes.size());
    for (;;) {
        const auto nul = bytes.find('\0');
        text += replace_invalid(bytes.substr(0, nul));
        if (nul == std::string_view::npos) break;
        text += '\0';
        bytes.remove_prefix(nul + 1);
    }
    return text;
}

bool is_trimmed_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

ClipboardContent clipboard_content_of_bytes(std::string_view bytes) {
    const bool over = bytes.size() > kTextLimitBytes + 1;  // a text at the limit and its NUL
    std::string text = clipboard_text(over ? bytes.substr(0, kTextLimitBytes) : bytes);
    // Repairing invalid bytes may lengthen a text: the limit is on what the program would use.
    const bool too_large = over || text.size() > kTextLimitBytes;
    if (text.size() > kTextLimitBytes) {
        std::size_t cut = kTextLimitBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U)
            --cut;  // whole characters
        text.resize(cut);
    }
    ClipboardContent content = clipboard_content(std::move(text));
    content.too_large = too_large;
    return content;
}

ClipboardContent clipboard_content(std::string text) {
    ClipboardContent content;
    bool found = false;
    for (const char* at = text.data(); at < text.data() + text.size(); at = g_utf8_next_char(at)) {
        if (is_trimmed_space(g_utf8_get_char(at))) continue;
        const auto offset = static_cast<std::size_t>(at - text.data());
        if (!found) content.first = offset;
        found = true;
        content.end = static_cast<std::size_t>(g_utf8_next_char(at) - text.data());
    }
    if (!found) content.first = content.end = text.size();
    if (!text.empty()) {
        content.digest = take_string(g_compute_checksum_for_data(
            G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()), text.size()));
    }
    content.text = std::move(text);
    return content;
}

TextStart text_start(const ClipboardContent& content, std::size_t limit) {
    TextStart start;
    start.digest = content.digest;
    const char* const begin = content.text.data() + content.first;
    const char* const end = content.text.data() + content.text.size();
    const char* at = begin;
    std::size_t units = 0;
    while (at < end) {
        const std::size_t width = g_utf8_get_char(at) >= 0x10000 ? 2 : 1;
        if (units + width > limit) break;
        units += width;
        at = g_utf8_next_char(at);
    }
    start.start.assign(begin, at);
    start.cut = static_cast<std::size_t>(at - content.text.data()) < content.end || content.too_large;
    return start;
}

Plugin make_clipboard_plugin() {
    Plugin plugin;
    plugin.name = "clipboard-manager";
    auto reader = std::make_shared<ClipboardReader>();
    plugin.on_ready = [reader](App& /*app*/) {
        reader->watch_owner();
        return ok_status();
    };
    plugin.commands["read_text"] = [reader](CommandCall& call) {
        std::optional<std::size_t> limit;
        if (const auto found = call.invocation.args.find("limit");
            found != call.invocation.args.end() && !found->is_null()) {
            auto value = integer_arg(call.invocation, "limit");
            if (!value) return call.reply->reject(value.error());
            if (*value < 0)
                return call.reply->reject("Command " + call.invocation.command +
                                          ": 'limit' must not be negative");
            limit = static_cast<std::size_t>(*value);
        }
        reader->read(call.reply, limit);
    };
    plugin.commands["write_text"] = [reader](CommandCall& call) {
        auto text = string_arg(call.invocation, "text");
        if (!text) return call.reply->reject(text.error());
        if (text->size() > kClipboardWriteLimitBytes) return call.reply->reject(std::string(kWriteTooLarge));
        gtk_clipboard_set_text(desktop_clipboard(), text->data(), static_cast<gint>(text->size()));
        reader->forget();
        call.reply->resolve(nullptr);
    };
    return plugin;
}

}  // namespace vorntext::runtime
