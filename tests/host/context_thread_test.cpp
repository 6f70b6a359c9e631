/*
 * Runs a body through run_on_context_thread and checks, from inside it, the thread's name, stack
 * size and identity, and that the call blocks until the body has ended. Results travel through
 * plain captured variables, which works only because of that blocking.
 */
#include "runtime/context_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <string>
#include <thread>

namespace {

TEST(ContextThread, RunsTheBodyOnANamedThreadWithAnEightMebibyteStack) {
    std::string name;
    std::size_t stack = 0;
    std::thread::id body_thread;
    const auto started = vorntext::runtime::run_on_context_thread([&] {
        // Zero-filled, so a failed name query leaves an empty string and the comparison fails
        // cleanly.
        std::array<char, 32> buffer{};
        pthread_getname_np(pthread_self(), buffer.data(), buffer.size());
        name = buffer.data();
        pthread_attr_t attributes;
        // Fills in attributes of the running thread; they own resources and must be destroyed
        // after the size is read.
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        body_thread = std::this_thread::get_id();
    });
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ(name, vorntext::runtime::kContextThreadName);
    EXPECT_GE(stack, std::size_t{8} * 1024 * 1024);
    EXPECT_NE(body_thread, std::this_thread::get_id());
}

TEST(ContextThread, ReturnsOnlyAfterTheBodyEnded) {
    int value = 0;
    ASSERT_TRUE(vorntext::runtime::run_on_context_thread([&] {
                    // The delay makes an early return visible: the caller would then still read 0.
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    value = 42;
                }).ok());
    EXPECT_EQ(value, 42);
}

}  // namespace
