#pragma once
// The clipboard of a Wayland desktop as the compositor shows it to a program that does not have
// the keyboard: core Wayland hands the selection only to the focused program, but compositors
// that offer the data-control extension (zwlr_data_control_manager_v1: sway, Hyprland and the
// other wlroots ones, KDE Plasma) tell any program of every new selection and let it read one.
// GNOME's compositor offers no such access; there, and on X11, nothing here runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct wl_display;
struct wl_proxy;
struct wl_registry;

namespace vorntext::runtime {

// What a selection holds as text: the owner's bytes in its UTF-8 form, not yet checked; nothing
// when it offers no text (empty, or an image only) or the transfer failed.
using SelectionText = std::optional<std::string>;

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

    // Reads the current selection's text through a pipe, never blocking the main loop; `done`
    // runs once, on the main loop, never from inside this call.
    void read(std::function<void(SelectionText)> done);

    // The listeners' entry points (the protocol's events).
    void on_global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void on_global_remove(std::uint32_t name);
    void on_data_offer(wl_proxy* offer);
    void on_offer_type(wl_proxy* offer, const char* mime_type);
    void on_selection(wl_proxy* offer);
    void on_finished();

private:
    struct Offer {
        wl_proxy* proxy = nullptr;
        std::vector<std::string> types;
    };

    void drop_offers(const wl_proxy* keep);
    void stop();

    wl_display* display_;
    wl_proxy* seat_;
    std::function<void()> on_change_;
    wl_registry* registry_ = nullptr;
    std::uint32_t manager_name_ = 0;
    wl_proxy* manager_ = nullptr;
    wl_proxy* device_ = nullptr;
    std::vector<Offer> offers_;
    wl_proxy* selection_ = nullptr;  // one of offers_, or none: the clipboard is empty
};

}  // namespace vorntext::runtime
