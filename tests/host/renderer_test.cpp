/*
 * Runs choose_renderer over a table of probe results and expects the CPU without a render node,
 * when software GL is asked for or when the Gallium driver renders in software, and the GPU
 * otherwise.
 */
#include "runtime/renderer.h"

#include <gtest/gtest.h>

#include <string>

namespace vorntext::runtime {
namespace {

struct Case {
    std::string name;
    GpuProbe probe;
    Renderer expected;
};

TEST(ChooseRenderer, FollowsWhatTheMachineOffers) {
    // The software GL setting counts by its value, not by being set: "1" moves the choice to the
    // CPU, while "0" and "false" leave it on the GPU.
    const Case cases[] = {
        {"a render node", {true, "", ""}, Renderer::gpu},
        {"no render node (Xvfb, most remote desktops)", {false, "", ""}, Renderer::cpu},
        {"software GL asked for", {true, "1", ""}, Renderer::cpu},
        {"software GL switched off again", {true, "0", ""}, Renderer::gpu},
        {"software GL set to false", {true, "false", ""}, Renderer::gpu},
        {"llvmpipe as the Gallium driver", {true, "", "llvmpipe"}, Renderer::cpu},
        {"softpipe as the Gallium driver", {true, "", "softpipe"}, Renderer::cpu},
        {"a hardware Gallium driver", {true, "", "radeonsi"}, Renderer::gpu},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(choose_renderer(each.probe), each.expected) << each.name;
    }
}

}  // namespace
}  // namespace vorntext::runtime
