#pragma once
// The start-up thread that builds the application context: the context is built from large
// constant tables, so it gets a stack of its own, bigger than a default thread's.

#include <cstddef>
#include <functional>
#include <string_view>

#include "runtime/result.h"

namespace vorntext::runtime {

inline constexpr std::string_view kContextThreadName = "vorntext-ctx";  // at most 15 characters
inline constexpr std::size_t kContextThreadStackSize = std::size_t{8} * 1024 * 1024;

// Runs `body` on the context thread and waits for it to end. The error, when the thread cannot
// be made, is "unable to create thread with 8MiB stack: " and the system's reason.
Status run_on_context_thread(std::function<void()> body);

}  // namespace vorntext::runtime
