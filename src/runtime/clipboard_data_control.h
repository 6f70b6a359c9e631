#pragma once
// The clipboard of a Wayland desktop as the compositor shows it to a program that does not have
// the keyboard: core Wayland hands the selection only to the focused program, but compositors
// that offer a data-control extension tell any program of every new selection and let it read
// one: zwlr_data_control_manager_v1 (sway, Hyprland and the other wlroots ones, KDE Plasma) or
// its standard successor ext_data_control_manager_v1, used where the older one is missing.
// GNOME's compositor offers no such access; there, and on X11, nothing here runs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct wl_callback;
struct wl_display;
struct wl_proxy;
struct wl_registry;

namespace vorntext::runtime {

// What a selection holds as text: the owner's bytes in its UTF-8 form, not yet checked; nothing
// when it offers no text (empty, or an image only) or the transfer failed.
using SelectionText = std::optional<std::string>;

// Runs `done` with `text` from the main loop, never from within the caller.
void answer_later(std::function<void(SelectionText)> done, SelectionText text);

// Main thread only. Events arrive through GDK's own dispatch of the display.
class DataControlClipboard {
    struct Key {};  // only watch() makes one

public:
    // Watches the default display's seat; `on_change` runs on every new selection and when the
    // watch ends. Null where the display is not Wayland.
    static std::unique_ptr<DataControlClipboard> watch(std::function<void()> on_change);
    DataControlClipboard(Key key, wl_display* display, wl_proxy* seat, std::function<void()> on_change);

    DataControlClipboard(const DataControlClipboard&) = delete;
    DataControlClipboard& operator=(const DataControlClipboard&) = delete;
    DataControlClipboard(DataControlClipboard&&) = delete;
    DataControlClipboard& operator=(DataControlClipboard&&) = delete;
    ~DataControlClipboard();

    // The compositor offers the access and says what the selection is. Until then, and on
    // desktops without it, the clipboard is the one GTK shows to the focused window.
    [[nodiscard]] bool watching() const { return device_ != nullptr; }

    // Reads the current selection's text through a pipe, never blocking the main loop, and at
    // most `cap` bytes of it (a longer text ends there); `done` runs once, on the main loop, never
    // from inside this call, unless the read is cancelled first. One read at a time: a new one
    // cancels the one under way.
    void read(std::size_t cap, std::function<void(SelectionText)> done);
    // Gives up the read under way, if any: its pipe is closed and its `done` never runs.
    void cancel_read();

    // Which of the two extensions this is.
    struct Protocol;

    // The listeners' entry points (the protocol's events).
    void on_global(std::uint32_t name, const char* interface);
    void on_global_remove(std::uint32_t name);
    void on_globals_known();
    void on_data_offer(wl_proxy* offer);
    void on_offer_type(wl_proxy* offer, const char* mime_type);
    void on_selection(wl_proxy* offer);
    void on_primary_selection(wl_proxy* offer);
    void on_finished();

private:
    struct Offer {
        wl_proxy* proxy = nullptr;
        std::vector<std::string> types;
    };

    void bind_manager();
    void drop_offers(const wl_proxy* keep);
    void stop();

    wl_display* display_;
    wl_proxy* seat_;
    std::function<void()> on_change_;
    wl_registry* registry_ = nullptr;
    wl_callback* globals_known_ = nullptr;  // pending until the compositor listed its globals
    std::uint32_t wlr_name_ = 0;            // the globals of each extension, 0 when not offered
    std::uint32_t ext_name_ = 0;
    const Protocol* protocol_ = nullptr;  // the extension bound
    std::uint32_t manager_name_ = 0;
    wl_proxy* manager_ = nullptr;
    wl_proxy* device_ = nullptr;
    std::vector<Offer> offers_;
    wl_proxy* selection_ = nullptr;  // one of offers_, or none: the clipboard is empty
    unsigned transfer_ = 0;          // the main loop's source of the read under way
};

}  // namespace vorntext::runtime
