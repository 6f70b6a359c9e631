/*
 * Checks which commands run_shell_command takes and how saving a key refuses bad arguments. Each
 * test builds an invocation, hands it over with a recording reply and looks at both results: the
 * returned flag says whether the command was recognised, the reply holds its outcome. A refused
 * argument therefore still returns true. The outcome is read right after the call, so these
 * refusals have to arrive before it returns.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/bridge.h"
#include "shell/commands.h"

namespace vorntext::shell {
namespace {

using runtime::Invocation;
using runtime::Json;

// Keeps the outcome in two optionals, so a test can tell a reply that was never used from one that
// was resolved or rejected.
struct RecordingReply : runtime::Reply {
    std::optional<Json> value;
    std::optional<std::string> error;
    void resolve(Json v) override { value = std::move(v); }
    void reject(std::string e) override { error = std::move(e); }
};

Invocation invocation_of(std::string command, Json args) {
    Invocation invocation;
    invocation.command = std::move(command);
    invocation.args = std::move(args);
    invocation.window_label = "main";
    invocation.origin = "vorntext://localhost";
    return invocation;
}

TEST(ShellCommands, OnlyTheExactNamesAreHandled) {
    for (const std::string name : {"Get_secure_key", "GET_SECURE_KEY", "get_secure_key ", "save_secure_keys",
                                   "delete_secure_key", "plugin:fs|remove", ""}) {
        auto reply = std::make_shared<RecordingReply>();
        EXPECT_FALSE(run_shell_command(invocation_of(name, Json::object()), reply)) << name;
        // A name that is not handled must leave the reply unused as well.
        EXPECT_FALSE(reply->value || reply->error);
    }
}

TEST(ShellCommands, SaveNeedsATextKeyAndTouchesNoStoreWithout) {
    // A null counts as a missing argument, while a value of another type is named in the message.
    // Argument names are case-sensitive, so "Key" does not stand in for "key".
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json::object(), "Command save_secure_key needs the argument 'key' (a string)"},
        {Json{{"key", nullptr}}, "Command save_secure_key needs the argument 'key' (a string)"},
        {Json{{"Key", "x"}}, "Command save_secure_key needs the argument 'key' (a string)"},
        {Json{{"key", 12}}, "Command save_secure_key: argument 'key' must be a string, not a number"},
        {Json{{"key", {"a"}}}, "Command save_secure_key: argument 'key' must be a string, not an array"},
        {Json{{"key", true}}, "Command save_secure_key: argument 'key' must be a string, not a boolean"},
    };
    for (const auto& [args, text] : cases) {
        auto reply = std::make_shared<RecordingReply>();
        EXPECT_TRUE(run_shell_command(invocation_of("save_secure_key", args), reply));
        ASSERT_TRUE(reply->error.has_value()) << args.dump();
        EXPECT_EQ(*reply->error, text);
    }
}

TEST(ShellCommands, SaveRefusesAKeyOverTheLimitBeforeTheStore) {
    auto reply = std::make_shared<RecordingReply>();
    // The limit applies to the UTF-16 form: 1281 ASCII letters take 2562 bytes, and 1280 would
    // take exactly 2560.
    EXPECT_TRUE(
        run_shell_command(invocation_of("save_secure_key", {{"key", std::string(1281, 'k')}}), reply));
    ASSERT_TRUE(reply->error.has_value());
    EXPECT_EQ(*reply->error,
              "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
}

}  // namespace
}  // namespace vorntext::shell
