/*
 * Runs one function on a new thread with a stack of a chosen size and blocks the caller until it
 * has ended. The function travels in a heap box that belongs to the caller until the thread exists
 * and to the thread from then on. Because of the join, the body may use the caller's locals by
 * reference. A failure before the start comes back as an error, and the body has then not run.
 */
#include "runtime/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "runtime/test_support.h"

namespace vorntext::runtime {
namespace {

struct ThreadStart {
    std::function<void()> body;
};

// Takes the box over first, so it is freed when the body returns. Nothing here catches an
// exception, so the body must not let one out.
void* thread_main(void* argument) {
    const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    // The copy supplies the closing null character that a string_view does not promise.
    const std::string name(kContextThreadName);
    pthread_setname_np(pthread_self(), name.c_str());
    start->body();
    return nullptr;
}

// Destroys the attributes only if their set-up succeeded; copying and moving are off, so that
// happens once.
class ThreadAttributes {
public:
    ThreadAttributes() { initialised_ = pthread_attr_init(&attributes_) == 0; }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    ThreadAttributes(ThreadAttributes&&) = delete;
    ThreadAttributes& operator=(ThreadAttributes&&) = delete;
    ~ThreadAttributes() {
        if (initialised_) pthread_attr_destroy(&attributes_);
    }
    [[nodiscard]] bool initialised() const { return initialised_; }
    pthread_attr_t* get() { return &attributes_; }

private:
    pthread_attr_t attributes_{};
    bool initialised_ = false;
};

Error creation_error(int code) {
    return make_error("unable to create thread with 8MiB stack: " + std::string(std::strerror(code)) +
                      " (os error " + std::to_string(code) + ")");
}

}  // namespace

Status run_on_context_thread(std::function<void()> body) {
    ThreadAttributes attributes;
    if (!attributes.initialised()) return creation_error(ENOMEM);
    std::size_t stack_size = kContextThreadStackSize;
    // Test builds can ask for a stack no system grants, to see the real failure path.
    if (forced_failure("thread")) stack_size = std::size_t{1} << 46U;
    // The pthread calls return their error code and do not report through errno.
    if (const int code = pthread_attr_setstacksize(attributes.get(), stack_size); code != 0) {
        return creation_error(code);
    }
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(body)});
    pthread_t thread{};
    // If this fails, the unique_ptr still owns the box and frees it. After success the thread may
    // already have deleted it, so `start` must not be read again, just released.
    if (const int code = pthread_create(&thread, attributes.get(), thread_main, start.get()); code != 0) {
        return creation_error(code);
    }
    static_cast<void>(start.release());  // the thread owns it now
    if (const int code = pthread_join(thread, nullptr); code != 0) {
        return make_error("unable to join the context thread: " + std::string(std::strerror(code)));
    }
    return ok_status();
}

}  // namespace vorntext::runtime
