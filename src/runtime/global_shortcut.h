#pragma once
// The "global-shortcut" platform service: system-wide hot-keys that the page registers with a
// channel, which then receives every press and release of the key. On X11 they are key grabs on
// the root window; on Wayland, where no program may grab keys, the desktop's global-shortcuts
// portal binds them (runtime/shortcut_portal.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/plugin.h"
#include "runtime/result.h"

namespace vorntext::runtime {

// Modifier keys of an accelerator, as bits.
enum Modifier : std::uint8_t {
    kShift = 1U << 0U,
    kControl = 1U << 1U,
    kAlt = 1U << 2U,
    kSuper = 1U << 3U,
};

struct Accelerator {
    std::uint8_t modifiers = 0;  // Modifier bits
    std::uint32_t keysym = 0;    // X keysym (the same number as a GDK keyval)
    std::string key_name;        // the key as printed, e.g. "Space", "A", "F5"

    // "Control+Shift+Space": modifiers in a fixed order, then the key.
    [[nodiscard]] std::string text() const;
    // A number that names this key combination, the same for every registration of it.
    [[nodiscard]] std::uint64_t id() const;

    bool operator==(const Accelerator&) const = default;
};

// Reads an accelerator such as "CommandOrControl+Shift+Space": modifiers and one key joined by
// "+", names case-insensitive. CommandOrControl (and its short forms) is Control on this system.
Result<Accelerator> parse_accelerator(std::string_view text);

enum class KeyState : std::uint8_t { pressed, released };

// The message a registered key's channel receives: {shortcut, id, state}.
Json shortcut_event(const Accelerator& accelerator, KeyState state);

// The message a registered key's channel receives when the desktop stops or starts again to
// deliver the key's presses to this program (its portal went away, came back, or granted the key
// late): {shortcut, id, state} with the state "Unbound" or "Bound".
Json binding_event(const Accelerator& accelerator, bool bound);

// The text that answers a registration of a key that this program holds already.
std::string already_registered_text(const Accelerator& accelerator);
// The text that answers a registration of a key that another program holds. It must differ from
// the one above: a caller may take "already registered" as a registration of its own.
std::string held_elsewhere_text(const Accelerator& accelerator);
// The text that answers a registration that the desktop (its portal, or the user asked by it)
// did not bind, and a registration on a Wayland desktop without the portal.
std::string not_bound_text(const Accelerator& accelerator);

// A system-wide key takes that key from every other program, and page code could otherwise take
// the keys that programs rely on for editing (Control+C, Control+V) or the desktop for itself
// (Super+L, Control+Alt+Delete). Only the keys the page needs are taken: the summon key
// Control+Space and its fallback Control+Shift+Space (however the page writes them).
Status check_global_use(const Accelerator& accelerator);

// The accelerator as the desktop portal's "preferred_trigger" writes it: modifiers CTRL, ALT,
// SHIFT, LOGO, then the key's XKB keysym name ("CTRL+SHIFT+space").
std::string portal_trigger(const Accelerator& accelerator);

// Where the display is neither X11 nor Wayland, registration answers this.
inline constexpr std::string_view kNoGlobalShortcutsText =
    "Global hot-keys need an X11 or a Wayland session; this display offers VornText neither";

// The service, ready to register: commands "register" (`shortcuts`, `handler`) and
// "unregister_all". Its grabs live as long as the Plugin's commands.
Plugin make_global_shortcut_plugin();

}  // namespace vorntext::runtime
