// libFuzzer target: the bridge's message parser, sender check, routing and argument readers, and
// the credential codec, fed arbitrary bytes. Built and run by scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/bridge.h"
#include "shell/credential_codec.h"

namespace {

using vorntext::runtime::Admission;
using vorntext::runtime::CommandCall;
using vorntext::runtime::Invocation;
using vorntext::runtime::Json;
using vorntext::runtime::Plugin;
using vorntext::runtime::Result;

// Each plugin gets the same two commands with empty handlers, so routing has real names to find
// while no file, window or clipboard is touched.
std::vector<Plugin> make_plugins() {
    std::vector<Plugin> plugins;
    for (const char* name : {"fs", "window", "clipboard-manager"}) {
        Plugin plugin;
        plugin.name = name;
        plugin.commands["read_dir"] = [](CommandCall& /*call*/) {};
        plugin.commands["hide"] = [](CommandCall& /*call*/) {};
        plugins.push_back(std::move(plugin));
    }
    return plugins;
}

// Decides by the length of the command text alone, so the fuzzer reaches both outcomes and the
// same bytes repeat the same answer: four characters are admitted with a "**" path, five get the
// not-allowed error.
Result<Admission> judge(const Invocation& invocation) {
    if (invocation.command.size() % 2 == 0) return Admission{{Json{{"path", "**"}}}, {}};
    return vorntext::runtime::make_error(vorntext::runtime::not_allowed_text(invocation.command));
}

// Puts each argument through every typed reader whatever its JSON type, so mismatches are the
// common case. Results are dropped because only a crash matters here.
void read_every_argument(const Invocation& invocation) {
    for (const auto& [name, value] : invocation.args.items()) {
        (void)vorntext::runtime::string_arg(invocation, name);
        (void)vorntext::runtime::optional_string_arg(invocation, name);
        (void)vorntext::runtime::bool_arg(invocation, name);
        (void)vorntext::runtime::integer_arg(invocation, name);
        (void)vorntext::runtime::object_arg(invocation, name);
        (void)vorntext::runtime::string_list_arg(invocation, name);
        (void)vorntext::runtime::channel_id_arg(invocation, name);
        (void)vorntext::runtime::channel_arg(invocation, name);
    }
    (void)vorntext::runtime::answer_text(invocation.args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so the table is built on the first input and shared by later ones.
    static const std::vector<Plugin> plugins = make_plugins();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The first byte picks the sender, which lets the fuzzer steer the origin check. Empty input
    // counts as the own window, and the size is tested first so that data[0] is not read then.
    const bool foreign = size > 0 && data[0] == '!';
    auto invocation = vorntext::runtime::parse_message(text, foreign ? "other" : "main",
                                                       foreign ? "http://127.0.0.1" : "vorntext://localhost");
    if (invocation) {
        auto route = vorntext::runtime::route_invocation(*invocation, plugins, judge);
        (void)route;
        read_every_argument(*invocation);
    }
    (void)vorntext::runtime::decode_base64(text);
    (void)vorntext::runtime::origin_of(text);

    (void)vorntext::shell::decode_credential_blob(std::span<const std::uint8_t>(data, size));
    // Text that does not convert is simply skipped. The trap ends the process, which makes
    // libFuzzer keep the input as a crash.
    if (auto units = vorntext::shell::utf8_to_utf16(text); units) {
        auto back = vorntext::shell::utf16_to_utf8(*units);
        if (!back || *back != text) __builtin_trap();  // valid UTF-8 must round-trip exactly
    }
    return 0;
}
