#include "runtime/clipboard.h"

#include <gtk/gtk.h>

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
    // Starts watching the clipboard's owner; without word of its changes nothing is kept.
    void watch_owner() {
        GdkDisplay* display = gdk_display_get_default();
        keep_ = display != nullptr && gdk_display_supports_selection_notification(display) != FALSE;
        owner_change_ = SignalConnection(
            desktop_clipboard(),
            g_signal_connect(desktop_clipboard(), "owner-change", G_CALLBACK(on_owner_change), this));
        // A Wayland compositor that lets a program without the keyboard see the clipboard.
        data_control_ = DataControlClipboard::watch([this] { changed(); });
    }

    void read(ReplyPtr reply, std::optional<std::size_t> limit) {
        Waiter waiter{std::move(reply), limit};
        if (kept_ && kept_generation_ == generation_) return answer(waiter, kept_);
        if (!reading_) {
            current_.push_back(std::move(waiter));
            return start();
        }
        // A read that began before the clipboard changed would answer the old text.
        (reading_generation_ == generation_ ? current_ : next_).push_back(std::move(waiter));
    }

    // The clipboard changed (another owner, or our own write): what was kept is stale.
    void forget() {
        ++generation_;
        kept_.reset();
    }

    // Another owner took the clipboard: its text is fetched now, so that a summon, which reads it
    // right after showing the window, finds it kept instead of waiting for the owner. The page's
    // watch reads every new text within a second anyway; this only reads it sooner.
    void changed() {
        forget();
        const bool keep = keep_ || (data_control_ && data_control_->watching());
        if (!keep) return;
        if (reading_) {
            fetch_again_ = true;  // the running read is of the old text
        } else {
            start();
        }
    }

private:
    struct Waiter {
        ReplyPtr reply;
        std::optional<std::size_t> limit;
    };

    static void on_owner_change(GtkClipboard* /*clipboard*/, GdkEvent* /*event*/, gpointer self) {
        static_cast<ClipboardReader*>(self)->changed();
    }

    static void answer(const Waiter& waiter, const Content& content) {
        if (!content) return waiter.reply->reject(std::string(kNoClipboardText));
        if (!waiter.limit) return waiter.reply->resolve(content->text);
        const TextStart start = text_start(*content, *waiter.limit);
        waiter.reply->resolve(Json{{"start", start.start}, {"cut", start.cut}, {"digest", start.digest}});
    }

    void start() {
        reading_ = true;
        reading_generation_ = generation_;
        if (data_control_ && data_control_->watching()) {
            data_control_->read([self = weak_from_this()](SelectionText text) mutable {
                auto reader = self.lock();
                if (!reader) return;
                if (!text) return reader->finish(nullptr);
                convert(std::move(*text), std::move(self));
            });
            return;
        }
        auto self = std::make_unique<std::weak_ptr<ClipboardReader>>(weak_from_this());
        gtk_clipboard_request_contents(desktop_clipboard(), gdk_atom_intern_static_string("UTF8_STRING"),
                                       on_contents, self.release());
    }

    // The owner's bytes as they are, NULs included; an owner that offers no UTF-8 text is asked
    // for text in whatever form GTK can convert.
    static void on_contents(GtkClipboard* clipboard, GtkSelectionData* data, gpointer weak) {
        std::unique_ptr<std::weak_ptr<ClipboardReader>> self(
            static_cast<std::weak_ptr<ClipboardReader>*>(weak));
        const gint length = gtk_selection_data_get_length(data);
        // Some owners answer every request with what they hold (an image, say): only UTF-8 text
        // is taken as it is.
        if (length < 0 ||
            gtk_selection_data_get_data_type(data) != gdk_atom_intern_static_string("UTF8_STRING")) {
            return gtk_clipboard_request_text(clipboard, on_text, self.release());
        }
        const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
        convert(std::string(bytes, static_cast<std::size_t>(length)), std::move(*self));
    }

    static void convert(std::string raw, std::weak_ptr<ClipboardReader> self) {
        // A large text takes its time to check and measure: not in the loop that draws the window.
        std::thread([raw = std::move(raw), self = std::move(self)]() mutable {
            Content content =
                std::make_shared<const ClipboardContent>(clipboard_content(clipboard_text(raw)));
            raw.clear();
            on_main_loop([self = std::move(self), content = std::move(content)] {
                if (auto reader = self.lock()) reader->finish(content);
            });
        }).detach();
    }

    static void on_text(GtkClipboard* /*clipboard*/, const gchar* text, gpointer weak) {
        const std::unique_ptr<std::weak_ptr<ClipboardReader>> self(
            static_cast<std::weak_ptr<ClipboardReader>*>(weak));
        auto reader = self->lock();
        if (!reader) return;
        if (text == nullptr) return reader->finish(nullptr);
        reader->finish(std::make_shared<const ClipboardContent>(clipboard_content(text)));
    }

    void finish(const Content& content) {
        const std::uint64_t generation = reading_generation_;
        reading_ = false;
        // Kept only while every change of the clipboard is heard of.
        const bool keep = keep_ || (data_control_ && data_control_->watching());
        if (content && keep && generation == generation_) {
            kept_ = content;
            kept_generation_ = generation;
        }
        auto answered = std::exchange(current_, {});
        current_ = std::exchange(next_, {});
        if (!current_.empty() || std::exchange(fetch_again_, false)) start();
        for (const auto& waiter : answered) answer(waiter, content);
    }

    bool keep_ = false;
    std::uint64_t generation_ = 0;
    bool reading_ = false;
    bool fetch_again_ = false;
    std::uint64_t reading_generation_ = 0;
    std::vector<Waiter> current_;  // share the running read
    std::vector<Waiter> next_;     // came after the clipboard changed: need a read of their own
    Content kept_;
    std::uint64_t kept_generation_ = 0;
    SignalConnection owner_change_;
    std::unique_ptr<DataControlClipboard> data_control_;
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
    start.cut = static_cast<std::size_t>(at - content.text.data()) < content.end;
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
        if (text->size() > static_cast<std::size_t>(G_MAXINT))
            return call.reply->reject("The text is too long");
        gtk_clipboard_set_text(desktop_clipboard(), text->data(), static_cast<gint>(text->size()));
        reader->forget();
        call.reply->resolve(nullptr);
    };
    return plugin;
}

}  // namespace vorntext::runtime
