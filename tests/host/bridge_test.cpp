/*
 * Follows a command message from the page through the host: its text becomes an Invocation, typed
 * readers take arguments out of it, the router picks a handler or refuses, and a reply object
 * delivers a single answer. A byte budget that limits how much may be under way is tested on its
 * own. Most tests need just one of these stages and build its input directly, so a failure points
 * at that stage. The routing tests share a fixture with two plugins and a recording judge, while
 * channel openers live in a registry outside the test objects and have to be taken out again.
 */
#include "runtime/bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorntext::runtime {
namespace {

// Window and origin are passed beside the text, not read from it, so a message cannot state its
// own sender. Fixing them here leaves the text as the one thing that varies.
Result<Invocation> parse(std::string_view text) {
    return parse_message(text, std::string(COMMAND_WINDOW), std::string(PROGRAM_ORIGIN));
}

// Skips the parser and fills in the sender that the router accepts. Tests of refused senders
// overwrite window_label or origin afterwards.
Invocation call_with(const std::string& command, Json args) {
    Invocation invocation;
    invocation.command = command;
    invocation.args = std::move(args);
    invocation.window_label = COMMAND_WINDOW;
    invocation.origin = PROGRAM_ORIGIN;
    return invocation;
}

TEST(BridgeMessage, ParsesCommandArgumentsHeadersAndBody) {
    auto parsed = parse(R"({"cmd":"plugin:fs|write_text_file","args":{"a":1,"b":"x"},)"
                        R"("headers":{"path":"%2Ftmp%2Fa.txt"},"body":"aMOpbGxv"})");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->command, "plugin:fs|write_text_file");
    EXPECT_EQ(parsed->args, Json({{"a", 1}, {"b", "x"}}));
    // The header value keeps its percent encoding; the parser decodes the body and nothing else.
    EXPECT_EQ(parsed->headers.at("path"), "%2Ftmp%2Fa.txt");
    // Eight base64 characters give six bytes, two of which form the accented letter.
    EXPECT_EQ(std::string(parsed->body.begin(), parsed->body.end()), "h\xc3\xa9llo");
    EXPECT_EQ(parsed->window_label, "main");
    EXPECT_EQ(parsed->origin, "vorntext://localhost");
}

TEST(BridgeMessage, MissingArgsIsAnEmptyObject) {
    auto parsed = parse(R"({"cmd":"get_secure_key"})");
    ASSERT_TRUE(parsed.ok());
    // Checked apart from empty(), because a null Json counts as empty too.
    EXPECT_TRUE(parsed->args.is_object());
    EXPECT_TRUE(parsed->args.empty());
    EXPECT_TRUE(parsed->body.empty());
}

TEST(BridgeMessage, RefusesMalformedMessagesWithAClearText) {
    // The exact texts are part of the contract. The rows go from the outside in: JSON syntax, the
    // outer object, then cmd, args, headers and body. For the body, "abc" fails because its length
    // is not a multiple of four, and "a=bc" because its padding stands before other characters.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Invalid command message: not JSON"},
        {"{\"cmd\":", "Invalid command message: not JSON"},
        {"{\"cmd\":\"a\",}", "Invalid command message: not JSON"},
        {"[\"get_secure_key\"]", "Invalid command message: not an object"},
        {"\"get_secure_key\"", "Invalid command message: not an object"},
        {"{}", "Invalid command message: 'cmd' must be a non-empty string"},
        {"{\"cmd\":\"\"}", "Invalid command message: 'cmd' must be a non-empty string"},
        {"{\"cmd\":7}", "Invalid command message: 'cmd' must be a non-empty string"},
        {"{\"cmd\":\"x\",\"args\":[1]}", "Invalid command message: 'args' must be an object"},
        {"{\"cmd\":\"x\",\"args\":\"k\"}", "Invalid command message: 'args' must be an object"},
        {"{\"cmd\":\"x\",\"headers\":{\"a\":1}}", "Invalid command message: header 'a' must be a string"},
        {"{\"cmd\":\"x\",\"headers\":[]}", "Invalid command message: 'headers' must be an object"},
        {"{\"cmd\":\"x\",\"body\":5}", "Invalid command message: 'body' must be a base64 string"},
        {"{\"cmd\":\"x\",\"body\":\"abc\"}", "Invalid command message: 'body' is not base64"},
        {"{\"cmd\":\"x\",\"body\":\"ab!=\"}", "Invalid command message: 'body' is not base64"},
        {"{\"cmd\":\"x\",\"body\":\"a=bc\"}", "Invalid command message: 'body' is not base64"},
        // A lone surrogate cannot become UTF-8 text.
        {"{\"cmd\":\"save_secure_key\",\"args\":{\"key\":\"\\ud800\"}}", "Invalid command message: not JSON"},
        {"{\"cmd\":\"x\xff\"}", "Invalid command message: not JSON"},
    };
    for (const auto& [text, expected] : cases) {
        auto parsed = parse(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error(), expected) << text;
    }
}

TEST(BridgeMessage, CarriesHugePayloadsWhole) {
    const std::string key(8 * 1024 * 1024, 'k');
    const std::string body_bytes(3 * 1024 * 1024, 'z');
    std::string body_base64;
    // "enp6" is base64 for "zzz", so each round adds three bytes of body. 3 MiB divides evenly by
    // three, hence 1,048,576 groups and no padding.
    for (std::size_t i = 0; i < body_bytes.size() / 3; ++i) body_base64 += "enp6";
    Json message = {{"cmd", "save_secure_key"}, {"args", {{"key", key}}}, {"body", body_base64}};
    auto parsed = parse(message.dump());
    ASSERT_TRUE(parsed.ok());
    // get_ref reads the string in place instead of copying 8 MiB of it.
    EXPECT_EQ(parsed->args["key"].get_ref<const std::string&>().size(), key.size());
    EXPECT_EQ(parsed->body.size(), body_bytes.size());
}

TEST(BridgeMessage, RefusesDeepNestingInsteadOfCrashing) {
    // nested(2) gives an args object whose 'a' is [[]], so the brackets are balanced and depth is
    // the one thing that can be wrong with the message.
    const auto nested = [](std::size_t levels) {
        return "{\"cmd\":\"x\",\"args\":{\"a\":" + std::string(levels, '[') + std::string(levels, ']') + "}}";
    };
    // A reader that calls itself for each level could run out of stack at this depth, which would
    // end the process instead of failing a test. The refusal has its own text, so it is not
    // mistaken for broken JSON.
    auto parsed = parse(nested(200000));
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), "Invalid command message: nested too deeply");
    parsed = parse(nested(60));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // The accepted depth must survive the way back too, as the writer has to walk the same
    // nesting.
    EXPECT_FALSE(answer_text(parsed->args).empty());
}

TEST(BridgeMessage, Base64DecodesEveryPaddingForm) {
    // The last pair uses both characters outside letters and digits: "/+8=" holds the values 63,
    // 62 and 60, which make the bytes ff and ef.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"YQ==", "a"}, {"YWI=", "ab"}, {"YWJj", "abc"}, {"/+8=", "\xff\xef"}};
    for (const auto& [text, expected] : cases) {
        auto bytes = decode_base64(text);
        ASSERT_TRUE(bytes.ok()) << text;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), expected);
    }
    // A lone character before padding, as in "Y===", carries six bits and cannot fill a byte. A
    // line break inside the text is refused, not skipped.
    for (const std::string bad : {"Y", "YQ=", "Y===", "====", "YQ=a", "YW\nJj"}) {
        EXPECT_FALSE(decode_base64(bad).ok()) << bad;
    }
}

TEST(BridgeOrigin, TakesSchemeHostAndPort) {
    EXPECT_EQ(origin_of("vorntext://localhost/index.html"), "vorntext://localhost");
    EXPECT_EQ(origin_of("vorntext://localhost"), "vorntext://localhost");
    // Scheme and host are lower-cased, so a plain string comparison with the program's origin is
    // enough later. Path, query and fragment are dropped.
    EXPECT_EQ(origin_of("VornText://LocalHost/a?b#c"), "vorntext://localhost");
    EXPECT_EQ(origin_of("http://127.0.0.1:8080/x"), "http://127.0.0.1:8080");
    // The host is kept whole. Cutting it short after "localhost" would make this foreign page look
    // like the program's own.
    EXPECT_EQ(origin_of("vorntext://localhost.evil.example/"), "vorntext://localhost.evil.example");
    // An address without a host yields an empty origin, and the router refuses that like a foreign
    // one.
    EXPECT_EQ(origin_of("about:blank"), "");
    EXPECT_EQ(origin_of("data:text/html,hi"), "");
    EXPECT_EQ(origin_of("not a uri"), "");
    EXPECT_EQ(origin_of(""), "");
}

TEST(BridgeArguments, ReadsTypedArguments) {
    auto call = call_with("c", {{"s", "text"},
                                {"b", true},
                                {"i", 42},
                                {"f", 3.0},
                                {"o", {{"k", 1}}},
                                {"l", {"a", "b"}},
                                {"h", "__CHANNEL__:17"},
                                {"n", nullptr}});
    EXPECT_EQ(*string_arg(call, "s"), "text");
    EXPECT_TRUE(*bool_arg(call, "b"));
    EXPECT_EQ(*integer_arg(call, "i"), 42);
    // A floating-point number is accepted as an integer when it has no fraction, so 3.0 reads as
    // 3.
    EXPECT_EQ(*integer_arg(call, "f"), 3);
    EXPECT_EQ(*object_arg(call, "o"), Json({{"k", 1}}));
    EXPECT_EQ(*string_list_arg(call, "l"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*channel_id_arg(call, "h"), 17U);
    // Two layers are involved: the Result says whether the argument was acceptable, the optional
    // inside whether it was given. An explicit null counts as not given.
    EXPECT_FALSE(optional_string_arg(call, "n")->has_value());
    EXPECT_FALSE(optional_bool_arg(call, "absent")->has_value());
    EXPECT_FALSE(optional_object_arg(call, "absent")->has_value());
    EXPECT_EQ(**optional_string_arg(call, "s"), "text");
}

TEST(BridgeArguments, NamesTheMissingOrMistypedArgument) {
    auto call =
        call_with("save_secure_key", {{"key", 5}, {"flag", "yes"}, {"h", "__CHANNEL__:x"}, {"n", nullptr}});
    // A required argument that is absent or null is reported as needed, while a value of the wrong
    // kind is reported with the kind found. The optional reader forgives absence but not a wrong
    // type, as the last row shows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {string_arg(call, "absent").error(),
         "Command save_secure_key needs the argument 'absent' (a string)"},
        {string_arg(call, "n").error(), "Command save_secure_key needs the argument 'n' (a string)"},
        {string_arg(call, "key").error(),
         "Command save_secure_key: argument 'key' must be a string, not a number"},
        {bool_arg(call, "flag").error(),
         "Command save_secure_key: argument 'flag' must be a boolean, not a string"},
        {integer_arg(call, "flag").error(),
         "Command save_secure_key: argument 'flag' must be an integer, not a string"},
        {object_arg(call, "key").error(),
         "Command save_secure_key: argument 'key' must be an object, not a number"},
        {string_list_arg(call, "flag").error(),
         "Command save_secure_key: argument 'flag' must be a list of strings, not a string"},
        {channel_id_arg(call, "h").error(),
         "Command save_secure_key: argument 'h' must be a Channel, not a string"},
        {optional_string_arg(call, "key").error(),
         "Command save_secure_key: argument 'key' must be a string, not a number"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
    EXPECT_FALSE(integer_arg(call_with("c", {{"i", 3.5}}), "i").ok());
    // 1e300 has no fraction but lies far outside the range of a 64-bit integer, so it has to be
    // refused before the conversion.
    EXPECT_FALSE(integer_arg(call_with("c", {{"i", 1e300}}), "i").ok());
    EXPECT_FALSE(string_list_arg(call_with("c", {{"l", {"a", 1}}}), "l").ok());
    // The number after the prefix must fit the 32-bit channel id: 99999999999 is above 4294967295.
    // A prefix with no digits is refused as well.
    EXPECT_FALSE(channel_id_arg(call_with("c", {{"h", "__CHANNEL__:99999999999"}}), "h").ok());
    EXPECT_FALSE(channel_id_arg(call_with("c", {{"h", "__CHANNEL__:"}}), "h").ok());
}

// Stands in for a real channel: it keeps the id it was opened with so that the test can read it
// back, and drops whatever is sent.
struct FakeChannel : ChannelSender {
    std::uint32_t id;
    explicit FakeChannel(std::uint32_t channel_id) : id(channel_id) {}
    void send(const Json& /*payload*/) override {}
};

TEST(BridgeArguments, OpensChannelsOfTheCallingWindowOnly) {
    // channel_arg takes the id from the argument and the opener from the window label of the call,
    // so this lambda receives 4 for "__CHANNEL__:4".
    register_channel_opener("main", [](std::uint32_t id) { return std::make_shared<FakeChannel>(id); });
    auto call = call_with("plugin:global-shortcut|register", {{"handler", "__CHANNEL__:4"}});
    auto channel = channel_arg(call, "handler");
    ASSERT_TRUE(channel.ok());
    EXPECT_EQ(dynamic_cast<FakeChannel&>(**channel).id, 4U);
    // The argument is unchanged, but this window has no opener registered, so the same id leads
    // nowhere.
    call.window_label = "other";
    EXPECT_FALSE(channel_arg(call, "handler").ok());
    // The registry outlasts this test, so the opener is removed before other tests run.
    unregister_channel_opener("main");
}

// Gives the routing tests two plugins and a judge that notes the commands it was asked about. The
// record lets a test prove that the judge was left out, which the route alone would not show.
class BridgeRoute : public ::testing::Test {
protected:
    std::vector<Plugin> plugins;
    std::vector<std::string> judged;
    // Admits three commands with an allow list of one entry and refuses the rest. One of the
    // three, plugin:fs|scope-app-index, has no handler in SetUp, so a test can get past the judge
    // and still find nothing.
    Judge judge = [this](const Invocation& invocation) -> Result<Admission> {
        judged.push_back(invocation.command);
        if (invocation.command == "plugin:fs|read_dir" || invocation.command == "plugin:fs|scope-app-index" ||
            invocation.command == "plugin:window|hide") {
            return Admission{{Json{{"path", "**"}}}, {}};
        }
        return make_error(not_allowed_text(invocation.command));
    };

    // The handlers are empty because routing finds a handler without running it.
    void SetUp() override {
        Plugin fs;
        fs.name = "fs";
        fs.commands["read_dir"] = [](CommandCall& /*call*/) {};
        plugins.push_back(std::move(fs));
        Plugin window;
        window.name = "window";
        window.commands["hide"] = [](CommandCall& /*call*/) {};
        plugins.push_back(std::move(window));
    }
};

TEST_F(BridgeRoute, HostCommandsAreNotJudged) {
    auto route = route_invocation(call_with("get_secure_key", {}), plugins, judge);
    EXPECT_EQ(route.kind, Route::Kind::host);
    // A name without the "plugin:" prefix goes to the host side even in this odd spelling, so the
    // router does not check host command names itself.
    route = route_invocation(call_with("Get_secure_key", {}), plugins, judge);
    EXPECT_EQ(route.kind, Route::Kind::host);
    EXPECT_TRUE(judged.empty());
}

TEST_F(BridgeRoute, PlatformCommandsAreJudgedThenLookedUp) {
    auto route = route_invocation(call_with("plugin:fs|read_dir", {}), plugins, judge);
    ASSERT_EQ(route.kind, Route::Kind::plugin);
    // The route points at the handler stored in the plugin list and holds no copy, so the list
    // must outlive the route and stay unchanged while it is in use.
    EXPECT_EQ(route.handler, &plugins[0].commands["read_dir"]);
    EXPECT_EQ(route.admission.allow, std::vector<Json>{Json({{"path", "**"}})});

    // This command has no handler either, yet the error speaks of the ACL. That shows the judge is
    // asked before the lookup, and that its text is passed on unchanged.
    route = route_invocation(call_with("plugin:fs|remove", {}), plugins, judge);
    EXPECT_EQ(route.kind, Route::Kind::refused);
    EXPECT_EQ(route.error, "Command plugin:fs|remove not allowed by ACL");

    // Granted, but no service answers it.
    route = route_invocation(call_with("plugin:fs|scope-app-index", {}), plugins, judge);
    EXPECT_EQ(route.kind, Route::Kind::refused);
    EXPECT_EQ(route.error, "Command plugin:fs|scope-app-index not found");
    // One entry for each of the three calls, the refused ones included.
    EXPECT_EQ(judged.size(), 3U);
}

TEST_F(BridgeRoute, OnlyTheProgramsOwnPageInWindowMainGetsAnyCommand) {
    // Every pair is wrong in one respect: four have the right window with a foreign or empty
    // origin, the last has the right origin in another window. The two must match together.
    const std::vector<std::pair<std::string, std::string>> senders = {
        {"main", "http://127.0.0.1:8000"},     {"main", ""},
        {"main", "vorntext://localhost.evil"}, {"main", "https://localhost"},
        {"other", "vorntext://localhost"},
    };
    for (const auto& [window, origin] : senders) {
        // Two host commands and one the judge would admit, so nothing but the sender can be the
        // reason for a refusal.
        for (const std::string command : {"get_secure_key", "save_secure_key", "plugin:window|hide"}) {
            auto call = call_with(command, {});
            call.window_label = window;
            call.origin = origin;
            auto route = route_invocation(call, plugins, judge);
            EXPECT_EQ(route.kind, Route::Kind::refused) << window << " " << origin;
            EXPECT_EQ(route.error, "Command " + command + " not allowed by ACL");
        }
    }
    // The sender is checked first; a foreign page does not even reach the judge.
    EXPECT_TRUE(judged.empty());
}

TEST(BridgeReply, AnswersExactlyOnce) {
    std::vector<std::string> answers;
    {
        OnceReply reply([&](const Json& value) { answers.push_back("ok " + answer_text(value)); },
                        [&](const std::string& error) { answers.push_back("err " + error); });
        reply.resolve(Json{{"a", 1}});
        // The first answer wins. This rejection and the resolve after it are dropped silently, so
        // they add nothing to answers.
        reply.reject("late");
        reply.resolve(nullptr);
        EXPECT_TRUE(reply.answered());
    }
    {
        // Goes out of scope unanswered, and its destructor then sends the refusal, so that the
        // page is not left waiting. The inner block makes this happen before answers is compared.
        OnceReply reply([&](const Json& value) { answers.push_back("ok " + answer_text(value)); },
                        [&](const std::string& error) { answers.push_back("err " + error); });
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"ok {\"a\":1}", "err The command ended without an answer"}));
}

TEST(BridgeReply, AnswerTextNeverThrowsOnBadUtf8) {
    // A plain JSON dump throws on such a byte; here it is replaced by the three bytes of U+FFFD.
    EXPECT_EQ(answer_text(Json("a\xff")), "\"a\xef\xbf\xbd\"");
    EXPECT_EQ(answer_text(nullptr), "null");
}

// The web view answers an error text that is not UTF-8 as a success with nothing: a refusal that
// names a path of arbitrary bytes must still reach the page as a refusal, and a readable one.
TEST(BridgeReply, ErrorTextsReachThePageAsUtf8) {
    struct Case {
        std::string sent;
        std::string received;
    };
    // Each byte that belongs to no valid character becomes its own U+FFFD: the overlong c0 80
    // gives two, the encoded surrogate three, and the value beyond U+10FFFF four. The last two
    // rows are valid and must come through unchanged.
    const std::vector<Case> cases{
        {"Not allowed to write \"/tmp/\xff\"", "Not allowed to write \"/tmp/\xef\xbf\xbd\""},
        {"Not allowed to write \"/tmp/\xc0\x80\"", "Not allowed to write \"/tmp/\xef\xbf\xbd\xef\xbf\xbd\""},
        {"cut \xe2\x80", "cut \xef\xbf\xbd\xef\xbf\xbd"},
        {"surrogate \xed\xa0\x80", "surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"beyond \xf4\x90\x80\x80", "beyond \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"four \xf0\x9f\x93\x84", "four \xf0\x9f\x93\x84"},
        {"already fine: \xe2\x80\xa6", "already fine: \xe2\x80\xa6"},
    };
    for (const auto& entry : cases) {
        std::string received;
        OnceReply reply([](const Json&) { FAIL() << "answered as a success"; },
                        [&](const std::string& error) { received = error; });
        reply.reject(entry.sent);
        EXPECT_EQ(received, entry.received);
    }
}

TEST(MessageBudget, RefusesAMessageOverTheSizeLimitAndOneThatWouldPutTooMuchOnItsWay) {
    MessageBudget budget;
    const std::size_t mib = 1024 * 1024;
    // One byte over the limit. The refusal books nothing, which is why two full messages still fit
    // below.
    auto too_large = budget.admit(16 * mib + 1);
    ASSERT_FALSE(too_large.ok());
    EXPECT_EQ(too_large.error(), "The message is too large for the VornText host: at most 16 MiB");

    // The tickets are kept in named variables because a dropped ticket returns its bytes at once.
    auto first = budget.admit(16 * mib);
    auto second = budget.admit(16 * mib);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(budget.in_flight(), 32 * mib);
    // A single byte is refused here for the total, not for its size, hence the different text.
    auto third = budget.admit(1);
    ASSERT_FALSE(third.ok());
    EXPECT_EQ(third.error(),
              "Too much is on its way to the VornText host: at most 32 MiB at once; try again once earlier "
              "calls are answered");

    // An answered call gives its bytes back, once.
    first->release();
    first->release();
    // 32 MiB less one message of 16 MiB. Had the second release counted as well, this would be
    // zero.
    EXPECT_EQ(budget.in_flight(), 16 * mib);
    EXPECT_TRUE(budget.admit(16 * mib).ok());
}

TEST(MessageBudget, ATicketDroppedUnansweredGivesItsBytesBack) {
    MessageBudget budget;
    {
        auto ticket = budget.admit(1000);
        ASSERT_TRUE(ticket.ok());
        // Both the moved-from ticket and the new one are destroyed at the end of the block. The
        // move passes on the duty to return the 1000 bytes, so they are taken off the count once.
        MessageBudget::Ticket moved = std::move(*ticket);
        EXPECT_EQ(budget.in_flight(), 1000U);
    }
    EXPECT_EQ(budget.in_flight(), 0U);
}

}  // namespace
}  // namespace vorntext::runtime
