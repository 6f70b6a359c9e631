#pragma once
// Global hot-keys on a Wayland desktop, where no program may grab keys: the desktop portal's
// GlobalShortcuts interface binds them in one session of this program, usually after asking the
// user, and reports each press (Activated) and release (Deactivated), with a token that lets the
// program raise its window for that press.

#include <functional>
#include <memory>
#include <vector>

#include "runtime/global_shortcut.h"
#include "runtime/plugin.h"
#include "runtime/result.h"

namespace vorntext::runtime {

class ShortcutPortal {
public:
    // Talks to the portal on the session bus; `app` must outlive this.
    explicit ShortcutPortal(App& app);
    ShortcutPortal(const ShortcutPortal&) = delete;
    ShortcutPortal& operator=(const ShortcutPortal&) = delete;
    ShortcutPortal(ShortcutPortal&&) = delete;
    ShortcutPortal& operator=(ShortcutPortal&&) = delete;
    ~ShortcutPortal();

    // Binds every accelerator or none of them; `done` gets success or the refusal text, later,
    // from the main loop. Presses then go to `channel` as shortcut_event messages.
    void register_all(std::vector<Accelerator> accelerators, ChannelPtr channel,
                      std::function<void(Status)> done);
    // Stops delivering presses. The desktop keeps the keys bound to this program's session, so a
    // later registration of the same key needs no new question to the user.
    void unregister_all();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vorntext::runtime
