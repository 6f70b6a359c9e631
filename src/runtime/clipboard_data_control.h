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
    // from inside this call, unless the read is cancelled first.
    //
    // The owner is asked once per selection: reads of the same selection share its transfer (at
    // the cap of the first) and all get the same answer, also after it arrived, until the
    // selection changes. A transfer nobody waits for any more is not cut while its owner may still
    // write, since an owner that meets a closed pipe may die of it (wl-copy does, and with it the
    // user's copy): it is read to its end and thrown away, within kDrainBytes and kDrainMs, and at
    // most kMaxDrains of them at once.
    void read(std::size_t cap, std::function<void(SelectionText)> done);
    // The reads waiting are given up: their `done` never runs; their transfers drain.
    void cancel_read();

    // What a transfer nobody waits for may still take: bytes past its cap, milliseconds since
    // its last reader left, and how many such transfers stay open at once (the oldest is closed).
    static constexpr std::size_t kDrainBytes = std::size_t{64} << 20U;
    static constexpr unsigned kDrainMs = 10000;
    static constexpr std::size_t kMaxDrains = 4;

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
        std::uint64_t serial = 0;  // proxies' addresses are reused, these never
        std::vector<std::string> types;
    };
    struct Transfer;
    enum class Step { kGoOn, kEnd };

    void bind_manager();
    void drop_offers(const wl_proxy* keep);
    void stop();
    [[nodiscard]] std::uint64_t selection_serial() const;
    Step on_readable(Transfer& transfer);
    void start_drain(Transfer& transfer);
    void forget_stale();
    void settle(Transfer& transfer, Step step);
    void limit_drains();
    void end_transfer(const Transfer& transfer);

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
    std::uint64_t next_serial_ = 0;
    // At most one per offer; the one of the selection keeps its answer until the selection changes.
    std::vector<std::unique_ptr<Transfer>> transfers_;
};

}  // namespace vorntext::runtime
