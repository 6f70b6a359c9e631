#pragma once
// When the web process behind a window ends (a crash, the out-of-memory killer, a kill), the
// window would keep a stale picture and go black at the next repaint, with no page to answer.
// The page is loaded again in a new web process instead; the page keeps its texts where they
// outlive its process and brings them back. A page that keeps ending is not loaded in a loop:
// after a few ends in a short time the window shows a message and stays as it is.

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstddef>
#include <deque>

namespace vorntext::runtime {

class ReloadBudget {
public:
    using Clock = std::chrono::steady_clock;

    // More than `max_reloads` ends within `period` exhaust the budget for good.
    ReloadBudget(std::size_t max_reloads, Clock::duration period)
        : max_reloads_(max_reloads), period_(period) {}

    // Counts one end of the web process at `now`: true while the page may be loaded again.
    bool allow_reload(Clock::time_point now);
    [[nodiscard]] bool exhausted() const { return exhausted_; }

private:
    std::size_t max_reloads_;
    Clock::duration period_;
    std::deque<Clock::time_point> ends_;
    bool exhausted_ = false;
};

// Three reloads in two minutes: a crash that the page's own texts bring back at once ends the
// process again within seconds, while an occasional end (memory pressure from another program)
// is far rarer than that.
inline constexpr std::size_t page_reloads_allowed = 3;
inline constexpr std::chrono::seconds page_reload_period{120};

// What the window shows once the page kept ending.
inline constexpr const char* page_given_up_text =
    "VornText's page stopped working several times in a row, so it was not started again. "
    "Quit VornText from its tray icon's menu and start it again.";

// Reloads the view's page whenever its web process ends, within the budget. The budget lives as
// long as the view.
void recover_web_process(WebKitWebView* view);

}  // namespace vorntext::runtime
