#pragma once
// How often the program hands something to the desktop that page code can ask for in a flood
// (notifications, the default handler): a burst at once, then one more per interval. What comes
// too soon waits for its turn; a newer one that comes while one waits takes its place, so a flood
// gets its first few and its latest through.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorntext::runtime {

// When turns are free: `burst` at once, then one more per `interval`.
class Pace {
public:
    using Clock = std::chrono::steady_clock;
    Pace(int burst, Clock::duration interval);

    // Takes a turn at `now` when one is free.
    [[nodiscard]] bool take(Clock::time_point now);
    // How long from `now` until a turn is free (zero when one is).
    [[nodiscard]] Clock::duration wait(Clock::time_point now) const;

private:
    [[nodiscard]] double turns_at(Clock::time_point now) const;

    int burst_;
    Clock::duration interval_;
    double turns_;
    Clock::time_point counted_;
};

// Runs tasks at a Pace on the main loop; main thread only. Make it with std::make_shared: a turn
// that comes later holds it weakly.
class PacedRunner : public std::enable_shared_from_this<PacedRunner> {
public:
    struct Task {
        std::function<void()> run;
        std::function<void()> drop;  // called instead of `run` when a newer task took its place
    };

    PacedRunner(int burst, Pace::Clock::duration interval) : pace_(burst, interval) {}

    void submit(Task task);

private:
    void schedule(Pace::Clock::duration wait);
    void turn();

    Pace pace_;
    std::optional<Task> waiting_;
};

}  // namespace vorntext::runtime
