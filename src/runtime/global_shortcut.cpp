/*
 * Reads hot-key texts such as "Ctrl+Space", admits the few this program may claim, and reports
 * their presses and releases to the page over a channel. The register command parses and checks
 * the whole list first, then takes one of two ways: on Wayland it hands the list to the portal,
 * which answers later, and otherwise it grabs the keys on the X11 root window and answers at once.
 * There, a filter on the root window matches key events to the registrations, each of which owns
 * its grabs, so dropping a registration frees its keys.
 */
#include "runtime/global_shortcut.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/app.h"
#include "runtime/bridge.h"
#include "runtime/shortcut_portal.h"
#include "runtime/test_support.h"

// Xlib defines Status, None, True and False as macros; only the names it needs stay usable.
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#undef Status

namespace vorntext::runtime {
namespace {

// The lambda takes unsigned char because std::tolower() is undefined for negative values, which a
// plain char beyond ASCII may have.
std::string lower(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Cuts spaces and tabs at both ends; a text of nothing else becomes empty, which the parser
// reports as an empty part.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Expects a name already in lower case, as the table is compared letter by letter.
std::optional<std::uint8_t> modifier_named(const std::string& name) {
    struct Named {
        std::string_view name;
        std::uint8_t modifier;
    };
    // The "command" family means Control on this system, as the page expects from its
    // "CommandOrControl" accelerators; a plain "Command" asks for the logo key.
    static constexpr std::array<Named, 14> kModifiers{{
        {"shift", kShift},
        {"control", kControl},
        {"ctrl", kControl},
        {"commandorcontrol", kControl},
        {"commandorctrl", kControl},
        {"cmdorcontrol", kControl},
        {"cmdorctrl", kControl},
        {"alt", kAlt},
        {"option", kAlt},
        {"super", kSuper},
        {"meta", kSuper},
        {"command", kSuper},
        {"cmd", kSuper},
        {"logo", kSuper},
    }};
    for (const auto& entry : kModifiers) {
        if (entry.name == name) return entry.modifier;
    }
    return std::nullopt;
}

struct Key {
    std::uint32_t keysym;
    std::string name;
};

// Tries the single letters and digits, then the function keys, then the table. The returned name
// is one fixed spelling per key, so "esc" and "Escape" both read "Escape" afterwards.
std::optional<Key> key_named(std::string_view original) {
    std::string name = lower(original);
    // "KeyA" and "Digit1" are the web's names for the keys "A" and "1".
    if (name.size() == 4 && name.starts_with("key") && name[3] >= 'a' && name[3] <= 'z') name.erase(0, 3);
    // "digit1" loses its first five letters and goes on as "1".
    if (name.size() == 6 && name.starts_with("digit") && name[5] >= '0' && name[5] <= '9') name.erase(0, 5);
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
        // The keysym is that of the small letter, which the key gives without Shift, while the
        // shown name is the capital: "a" yields XK_a and "A".
        return Key{static_cast<std::uint32_t>(XK_a + (name[0] - 'a')),
                   std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))))};
    }
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
        return Key{static_cast<std::uint32_t>(XK_0 + (name[0] - '0')), name};
    }
    // A lone "f" was already taken as a letter above, so at least one character follows here.
    if ((name.size() == 2 || name.size() == 3) && name[0] == 'f') {
        int number = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') {
                // Zero lies outside the accepted range, so "f1x" is turned down by the same test
                // as "f0".
                number = 0;
                break;
            }
            number = number * 10 + (c - '0');
        }
        // "f12" is read as 1, then 1 * 10 + 2 = 12, and gives XK_F1 + 11, as the keysyms of F1 to
        // F24 follow one another.
        if (number >= 1 && number <= 24) {
            return Key{static_cast<std::uint32_t>(XK_F1 + (number - 1)), "F" + std::to_string(number)};
        }
    }
    struct Named {
        std::string_view name;
        std::uint32_t keysym;
        std::string_view printed;
    };
    // Several names may lead to one keysym; their printed name must then be the same, since it
    // goes into the text that the page receives.
    static constexpr std::array<Named, 38> kKeys{{
        {"space", XK_space, "Space"},
        {"enter", XK_Return, "Enter"},
        {"return", XK_Return, "Enter"},
        {"tab", XK_Tab, "Tab"},
        {"escape", XK_Escape, "Escape"},
        {"esc", XK_Escape, "Escape"},
        {"backspace", XK_BackSpace, "Backspace"},
        {"delete", XK_Delete, "Delete"},
        {"del", XK_Delete, "Delete"},
        {"insert", XK_Insert, "Insert"},
        {"home", XK_Home, "Home"},
        {"end", XK_End, "End"},
        {"pageup", XK_Page_Up, "PageUp"},
        {"pagedown", XK_Page_Down, "PageDown"},
        {"up", XK_Up, "Up"},
        {"arrowup", XK_Up, "Up"},
        {"down", XK_Down, "Down"},
        {"arrowdown", XK_Down, "Down"},
        {"left", XK_Left, "Left"},
        {"arrowleft", XK_Left, "Left"},
        {"right", XK_Right, "Right"},
        {"arrowright", XK_Right, "Right"},
        {"printscreen", XK_Print, "PrintScreen"},
        {"pause", XK_Pause, "Pause"},
        {"minus", XK_minus, "Minus"},
        {"-", XK_minus, "Minus"},
        {"equal", XK_equal, "Equal"},
        {"=", XK_equal, "Equal"},
        {"comma", XK_comma, "Comma"},
        {",", XK_comma, "Comma"},
        {"period", XK_period, "Period"},
        {".", XK_period, "Period"},
        {"slash", XK_slash, "Slash"},
        {"/", XK_slash, "Slash"},
        {"backslash", XK_backslash, "Backslash"},
        {"semicolon", XK_semicolon, "Semicolon"},
        {"quote", XK_apostrophe, "Quote"},
        {"backquote", XK_grave, "Backquote"},
    }};
    for (const auto& entry : kKeys) {
        if (entry.name == name) return Key{entry.keysym, std::string(entry.printed)};
    }
    return std::nullopt;
}

Error unreadable(std::string_view text, const std::string& reason) {
    return make_error("Cannot read the hot-key \"" + std::string(text) + "\": " + reason);
}

}  // namespace

// The modifiers come in a fixed order, whatever order they were written in: "shift+ctrl+space"
// reads "Control+Shift+Space".
std::string Accelerator::text() const {
    std::string result;
    if ((modifiers & kControl) != 0) result += "Control+";
    if ((modifiers & kShift) != 0) result += "Shift+";
    if ((modifiers & kAlt) != 0) result += "Alt+";
    if ((modifiers & kSuper) != 0) result += "Super+";
    return result + key_name;
}

// The modifiers sit above the 32 bits of the keysym, so different combinations get different
// numbers. With 8 modifier bits the result stays below 2^40, which a JavaScript number holds
// exactly.
std::uint64_t Accelerator::id() const { return (std::uint64_t{modifiers} << 32U) | keysym; }

// Splits at each "+" and sorts the parts into modifiers and one key. "Ctrl + Shift+Space" gives
// the parts "Ctrl", "Shift" and "Space", thus two modifiers and the key Space. The key may stand
// anywhere, and a modifier named twice counts once.
Result<Accelerator> parse_accelerator(std::string_view text) {
    Accelerator accelerator;
    bool has_key = false;
    std::string_view rest = text;
    for (;;) {
        const auto plus = rest.find('+');
        // Without a further "+", `plus` is npos and the cut takes all that is left.
        const std::string_view part = trim(rest.substr(0, plus));
        // Catches the empty text as well as "Ctrl+" and "Ctrl++Space". A "+" is always a separator
        // here, so it cannot name a key.
        if (part.empty()) {
            return unreadable(text,
                              text.empty() ? "it is empty" : "it has an empty part between \"+\" signs");
        }
        if (auto modifier = modifier_named(lower(part))) {
            accelerator.modifiers = static_cast<std::uint8_t>(accelerator.modifiers | *modifier);
        } else if (auto key = key_named(part)) {
            if (has_key) {
                return unreadable(
                    text, "it names two keys, \"" + accelerator.key_name + "\" and \"" + key->name + "\"");
            }
            has_key = true;
            accelerator.keysym = key->keysym;
            accelerator.key_name = key->name;
        } else {
            return unreadable(text, "\"" + std::string(part) + "\" is neither a modifier nor a key");
        }
        // Tested only after the part was handled, so that the last one is not lost.
        if (plus == std::string_view::npos) break;
        rest = rest.substr(plus + 1);
    }
    if (!has_key) return unreadable(text, "it names modifiers but no key");
    return accelerator;
}

Json shortcut_event(const Accelerator& accelerator, KeyState state) {
    return Json{{"shortcut", accelerator.text()},
                {"id", accelerator.id()},
                {"state", state == KeyState::pressed ? "Pressed" : "Released"}};
}

Json binding_event(const Accelerator& accelerator, bool bound) {
    return Json{
        {"shortcut", accelerator.text()}, {"id", accelerator.id()}, {"state", bound ? "Bound" : "Unbound"}};
}

std::string already_registered_text(const Accelerator& accelerator) {
    return "HotKey already registered: " + accelerator.text();
}

std::string held_elsewhere_text(const Accelerator& accelerator) {
    return "HotKey taken by another program: " + accelerator.text();
}

std::string not_bound_text(const Accelerator& accelerator) {
    return "HotKey not bound by the desktop: " + accelerator.text();
}

Status check_global_use(const Accelerator& accelerator) {
    // The modifiers are compared as a whole, not bit by bit, so Control+Alt+Space is refused
    // although it contains Control.
    const bool summon_key = accelerator.keysym == XK_space && (accelerator.modifiers == kControl ||
                                                               accelerator.modifiers == (kControl | kShift));
    if (summon_key) return ok_status();
    return make_error("Only Control+Space and Control+Shift+Space can be global hot-keys of VornText, not " +
                      accelerator.text());
}

// Writes the accelerator in the portal's notation, with modifiers in capitals and the key by its X
// keysym name: Control+Shift+Space becomes "CTRL+SHIFT+space".
std::string portal_trigger(const Accelerator& accelerator) {
    std::string result;
    if ((accelerator.modifiers & kControl) != 0) result += "CTRL+";
    if ((accelerator.modifiers & kAlt) != 0) result += "ALT+";
    if ((accelerator.modifiers & kShift) != 0) result += "SHIFT+";
    if ((accelerator.modifiers & kSuper) != 0) result += "LOGO+";
    // Returns null for a keysym without a name; the accelerator's own key name then takes its
    // place.
    const char* name = XKeysymToString(accelerator.keysym);
    return result + (name != nullptr ? name : accelerator.key_name);
}

namespace {

// The modifiers an accelerator can ask for. Other state bits, such as those of mouse buttons, must
// not keep a press from matching.
constexpr unsigned kXModifierMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Alt is taken to be Mod1 and the logo key Mod4, the usual X layout; kXModifierMask must cover
// each bit set here.
unsigned x_modifiers(std::uint8_t modifiers) {
    unsigned mask = 0;
    if ((modifiers & kShift) != 0) mask |= ShiftMask;
    if ((modifiers & kControl) != 0) mask |= ControlMask;
    if ((modifiers & kAlt) != 0) mask |= Mod1Mask;
    if ((modifiers & kSuper) != 0) mask |= Mod4Mask;
    return mask;
}

// The modifier bit that Num Lock sets on this server (0 when no modifier carries it).
unsigned num_lock_mask(Display* display) {
    using ModifierMap = std::unique_ptr<XModifierKeymap, decltype(&XFreeModifiermap)>;
    const ModifierMap map(XGetModifierMapping(display), &XFreeModifiermap);
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    // Unused places in the map hold 0, so looking for keycode 0 would match one of them and name a
    // wrong modifier.
    if (!map || num_lock == 0) return 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            // The map has eight rows of `max_keypermod` keycodes. With 4 per row, a match at index
            // 17 lies in row 4 and gives 1 << 4, which is Mod2Mask.
            if (map->modifiermap[modifier * map->max_keypermod + i] == num_lock) return 1U << modifier;
        }
    }
    return 0;
}

// One passive grab of a key with one exact modifier state on the root window; released with it.
class KeyGrab {
public:
    // Returns a grab only when the server accepted it, so an existing KeyGrab stands for a key
    // that is really held.
    static std::optional<KeyGrab> take(GdkDisplay* gdk_display, Window root, KeyCode keycode,
                                       unsigned modifiers) {
        Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
        // XGrabKey() returns before the server has answered, and an untrapped X error would end
        // the program. Popping the trap waits for the answer and returns the error code, 0 for
        // none.
        gdk_x11_display_error_trap_push(gdk_display);
        XGrabKey(display, keycode, modifiers, root, False, GrabModeAsync, GrabModeAsync);
        if (gdk_x11_display_error_trap_pop(gdk_display) != 0) return std::nullopt;
        return KeyGrab(gdk_display, root, keycode, modifiers);
    }

    KeyGrab(const KeyGrab&) = delete;
    KeyGrab& operator=(const KeyGrab&) = delete;
    // The source loses its display and so releases nothing later. Without that, moving grabs into
    // or within a vector would free the key as the old objects go.
    KeyGrab(KeyGrab&& other) noexcept
        : display_(std::exchange(other.display_, nullptr)),
          root_(other.root_),
          keycode_(other.keycode_),
          modifiers_(other.modifiers_) {}
    KeyGrab& operator=(KeyGrab&& other) noexcept {
        if (this != &other) {
            // The grab held until now must be given back first, as its key and modifiers are about
            // to be overwritten.
            release();
            display_ = std::exchange(other.display_, nullptr);
            root_ = other.root_;
            keycode_ = other.keycode_;
            modifiers_ = other.modifiers_;
        }
        return *this;
    }
    ~KeyGrab() { release(); }

private:
    KeyGrab(GdkDisplay* display, Window root, KeyCode keycode, unsigned modifiers)
        : display_(display), root_(root), keycode_(keycode), modifiers_(modifiers) {}

    // A null display marks a grab that was moved away or already released, so a second call does
    // nothing.
    void release() {
        if (display_ == nullptr) return;
        gdk_x11_display_error_trap_push(display_);
        XUngrabKey(GDK_DISPLAY_XDISPLAY(display_), keycode_, modifiers_, root_);
        // Errors are ignored, since this also runs from the destructor, where nobody could act on
        // them.
        gdk_x11_display_error_trap_pop_ignored(display_);
        display_ = nullptr;
    }

    GdkDisplay* display_;  // the default display, open for the life of the process
    Window root_;
    KeyCode keycode_;
    unsigned modifiers_;
};

// One accepted hot-key with all that its events need. It owns its grabs, so erasing it or giving
// it up halfway frees the key on the server.
struct Registration {
    Accelerator accelerator;
    KeyCode keycode = 0;
    unsigned modifiers = 0;  // X modifier bits, without the lock keys
    ChannelPtr channel;
    bool held = false;  // between a press and its release: repeats of a held key are no presses
    std::vector<KeyGrab> grabs;
};

// Keeps the X11 registrations and turns native key events into messages. It can be neither copied
// nor moved, because the event filter is registered with this object's address.
class HotKeys {
public:
    HotKeys() = default;
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;
    HotKeys(HotKeys&&) = delete;
    HotKeys& operator=(HotKeys&&) = delete;
    ~HotKeys() {
        // The keys are given back while the filter is still in place; the filter must then go, as
        // it would otherwise be called with a dead object.
        registrations_.clear();
        if (root_ != nullptr) gdk_window_remove_filter(root_, &HotKeys::filter, this);
    }

    // Registers every accelerator or none of them.
    Status register_all(const std::vector<Accelerator>& accelerators, const ChannelPtr& channel, App& app) {
        // Must come first: grabbing needs the display and root window that this sets.
        if (auto ready = attach(); !ready) return ready;
        app_ = &app;
        // New registrations gather here and join the others only once the whole list succeeded.
        // Any early return destroys them and so frees their keys.
        std::vector<Registration> added;
        for (const auto& accelerator : accelerators) {
            // The server lets a client grab its own combination again without an error, so
            // duplicates have to be found here, both among the standing registrations and within
            // this list.
            const bool ours = std::ranges::any_of(
                registrations_, [&](const Registration& held) { return held.accelerator == accelerator; });
            const bool twice = std::ranges::any_of(
                added, [&](const Registration& held) { return held.accelerator == accelerator; });
            if (ours || twice) return make_error(already_registered_text(accelerator));
            auto registration = grab(accelerator, channel);
            if (!registration) return make_error(registration.error());  // `added` ungrabs itself
            added.push_back(std::move(registration.value()));
        }
        for (auto& registration : added) registrations_.push_back(std::move(registration));
        return ok_status();
    }

    void unregister_all() { registrations_.clear(); }

private:
    Status attach() {
        // A set root window means the filter is in place; adding it again would deliver each event
        // twice.
        if (root_ != nullptr) return ok_status();
        GdkDisplay* display = gdk_display_get_default();
        // Tested before any member is set, so after a failure a later registration starts afresh.
        if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
            return make_error(std::string(kNoGlobalShortcutsText));
        display_ = display;
        root_ = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
        // Held keys then repeat as presses alone, which the pairing below folds into one press.
        XkbSetDetectableAutoRepeat(GDK_DISPLAY_XDISPLAY(display), True, nullptr);
        gdk_window_add_filter(root_, &HotKeys::filter, this);
        return ok_status();
    }

    Result<Registration> grab(const Accelerator& accelerator, const ChannelPtr& channel) {
        Display* display = GDK_DISPLAY_XDISPLAY(display_);
        Registration registration;
        registration.accelerator = accelerator;
        registration.channel = channel;
        registration.modifiers = x_modifiers(accelerator.modifiers);
        registration.keycode = XKeysymToKeycode(display, accelerator.keysym);
        // Keycode 0 means AnyKey to XGrabKey(), so going on would ask for every key of the
        // keyboard.
        if (registration.keycode == 0) {
            return make_error("No key of this keyboard gives " + accelerator.key_name);
        }
        // The grab must hold whatever the state of Caps Lock and Num Lock.
        const unsigned num_lock = num_lock_mask(display);
        // A grab matches one exact modifier state, so each combination of the lock keys needs its
        // own. With Num Lock on a modifier that makes four grabs: none, Caps Lock, Num Lock and
        // both.
        std::vector<unsigned> variants{0U, LockMask};
        if (num_lock != 0) {
            variants.push_back(num_lock);
            variants.push_back(num_lock | LockMask);
        }
        const Window root = GDK_WINDOW_XID(root_);
        for (unsigned variant : variants) {
            auto taken =
                KeyGrab::take(display_, root, registration.keycode, registration.modifiers | variant);
            // BadAccess: another client holds the key; the grabs taken so far go with `registration`.
            if (!taken) return make_error(held_elsewhere_text(accelerator));
            registration.grabs.push_back(std::move(*taken));
        }
        // The filter takes these same bits out of an event's state, so they must agree with the
        // variants grabbed above.
        lock_masks_ = LockMask | num_lock;
        return registration;
    }

    // GDK calls this for native events before its own handling. Only key events are looked at, and
    // only those belonging to a hot-key are removed; the rest go on to GDK.
    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent* /*event*/, gpointer self) {
        const auto* event = static_cast<const XEvent*>(native);
        if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
        return static_cast<HotKeys*>(self)->handle(event->xkey) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
    }

    bool handle(const XKeyEvent& key) {
        // With Num Lock on Mod2, Control+Space arrives with state 0x14; taking out the lock bits
        // 0x12 leaves 0x04, which is ControlMask and equals the registered modifiers.
        const unsigned state = key.state & ~lock_masks_ & kXModifierMask;
        for (auto& registration : registrations_) {
            if (registration.keycode != key.keycode) continue;
            if (key.type == KeyPress) {
                // Another registration may use the same key with other modifiers, as Control+Space
                // and Control+Shift+Space do, so the search goes on.
                if (registration.modifiers != state) continue;
                // A repeat of a held key is swallowed, but not reported again.
                if (registration.held) return true;
                registration.held = true;
                trace_event("hot-key-pressed");
                // The page answers a press by asking for the focus: the press is its user action.
                if (app_ != nullptr) app_->offer_user_time(static_cast<std::uint32_t>(key.time));
                send(registration, KeyState::pressed);
                return true;
            }
            // The modifiers may have been let go first: a release pairs with the press by key alone.
            if (!registration.held) continue;
            // Cleared before the message is sent, so the next press counts as a new one.
            registration.held = false;
            send(registration, KeyState::released);
            return true;
        }
        // No registration claims the event, so the filter lets it pass.
        return false;
    }

    // A registration without a channel still takes its key; it only has nobody to tell.
    static void send(const Registration& registration, KeyState state) {
        if (registration.channel) registration.channel->send(shortcut_event(registration.accelerator, state));
    }

    GdkDisplay* display_ = nullptr;
    GdkWindow* root_ = nullptr;  // owned by GDK for the life of the display
    // Starts with Caps Lock alone; the first successful grab adds the bit of Num Lock, if a
    // modifier carries it.
    unsigned lock_masks_ = LockMask;
    std::vector<Registration> registrations_;
    App* app_ = nullptr;  // lives as long as the process
};

// The keys of this program, by the kind of display: grabs on X11, the portal on Wayland.
struct Services {
    HotKeys hot_keys;
    std::unique_ptr<ShortcutPortal> portal;  // made at the first registration on Wayland
};

bool on_wayland() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_WAYLAND_DISPLAY(display);
}

// The whole list is read and checked before any key is asked for, so one bad text rejects the
// request without side effects.
void register_keys(Services& services, CommandCall& call) {
    auto shortcuts = string_list_arg(call.invocation, "shortcuts");
    if (!shortcuts) return call.reply->reject(shortcuts.error());
    std::vector<Accelerator> accelerators;
    for (const auto& text : *shortcuts) {
        auto accelerator = parse_accelerator(text);
        if (!accelerator) return call.reply->reject(accelerator.error());
        if (auto allowed = check_global_use(*accelerator); !allowed)
            return call.reply->reject(allowed.error());
        accelerators.push_back(std::move(accelerator.value()));
    }
    auto channel = channel_arg(call.invocation, "handler");
    if (!channel) return call.reply->reject(channel.error());
    if (on_wayland()) {
        // Kept for later registrations, so one portal object serves them all and is the one that
        // unregister_all reaches.
        if (!services.portal) services.portal = std::make_unique<ShortcutPortal>(call.app);
        // The portal's answer comes through this callback, so the function returns without
        // replying. The callback holds its own copy of the reply and does not refer to `call`.
        services.portal->register_all(std::move(accelerators), *channel,
                                      [reply = call.reply](const Status& bound) {
                                          if (!bound) return reply->reject(bound.error());
                                          reply->resolve(nullptr);
                                      });
        return;
    }
    if (auto registered = services.hot_keys.register_all(accelerators, *channel, call.app); !registered) {
        return call.reply->reject(registered.error());
    }
    call.reply->resolve(nullptr);
}

}  // namespace

Plugin make_global_shortcut_plugin() {
    // Both commands share this one state through their captures, so it lives as long as either of
    // them, and unregistering acts on what was registered.
    auto services = std::make_shared<Services>();
    Plugin plugin;
    plugin.name = "global-shortcut";
    plugin.commands["register"] = [services](CommandCall& call) { register_keys(*services, call); };
    plugin.commands["unregister_all"] = [services](CommandCall& call) {
        services->hot_keys.unregister_all();
        // The portal is absent until a registration on Wayland has made it; with nothing
        // registered the command still succeeds.
        if (services->portal) services->portal->unregister_all();
        call.reply->resolve(nullptr);
    };
    return plugin;
}

}  // namespace vorntext::runtime
