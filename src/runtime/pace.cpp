/*
 * Lets a flood of tasks through as a burst and then at a steady rate. Free turns are worked out on
 * demand from the time since the last one was taken, so no timer runs while nothing waits. A
 * submitted task runs at once or goes into the single waiting slot, and one timer later runs
 * whatever the slot holds by then.
 */
#include "runtime/pace.h"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace vorntext::runtime {

Pace::Pace(int burst, Clock::duration interval)
    : burst_(burst), interval_(interval), turns_(burst), counted_(Clock::now()) {}

double Pace::turns_at(Clock::time_point now) const {
    const double gained =
        std::chrono::duration<double>(now - counted_) / std::chrono::duration<double>(interval_);
    // With a burst of 5 and 2 turns left, one and a half intervals later there are 3.5; a long
    // rest never saves up more than 5.
    return std::min(static_cast<double>(burst_), turns_ + std::max(0.0, gained));
}

bool Pace::take(Clock::time_point now) {
    const double turns = turns_at(now);
    if (turns < 1.0) return false;
    turns_ = turns - 1.0;
    counted_ = now;
    return true;
}

Pace::Clock::duration Pace::wait(Clock::time_point now) const {
    const double missing = 1.0 - turns_at(now);
    if (missing <= 0.0) return Clock::duration::zero();
    // The cast drops fractions, so one tick is added to keep the timer from firing just short of a
    // full turn.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval_) * missing) +
           Clock::duration(1);
}

void PacedRunner::submit(Task task) {
    if (waiting_) {
        // The timer set for the replaced task is still pending and will run this one.
        Task replaced = std::exchange(*waiting_, std::move(task));
        if (replaced.drop) replaced.drop();
        return;
    }
    const auto now = Pace::Clock::now();
    if (pace_.take(now)) {
        if (task.run) task.run();
        return;
    }
    waiting_ = std::move(task);
    schedule(pace_.wait(now));
}

void PacedRunner::schedule(Pace::Clock::duration wait) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    auto self = std::make_unique<std::weak_ptr<PacedRunner>>(weak_from_this());
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(ms),
        [](gpointer data) {
            if (auto runner = static_cast<std::weak_ptr<PacedRunner>*>(data)->lock()) runner->turn();
            return G_SOURCE_REMOVE;
        },
        self.release(),
        [](gpointer data) {
            std::unique_ptr<std::weak_ptr<PacedRunner>>(static_cast<std::weak_ptr<PacedRunner>*>(data));
        });
}

void PacedRunner::turn() {
    if (!waiting_) return;
    const auto now = Pace::Clock::now();
    if (!pace_.take(now)) return schedule(pace_.wait(now));
    Task next = std::move(*waiting_);
    // The slot is emptied before the task runs, so a task that submits another finds it free.
    waiting_.reset();
    if (next.run) next.run();
}

}  // namespace vorntext::runtime
