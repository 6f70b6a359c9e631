/*
 * Turns one message text from the page into a checked call and gets it answered. parse_message
 * builds an Invocation, route_invocation checks the sender and then the permission, and
 * dispatch_invocation hands the call to the host's handler or to a plugin's command, which reads
 * its arguments through the typed readers here. Failures travel as Result errors or as a rejected
 * reply, and OnceReply lets a call be answered only once. The state shared between calls is the
 * map of channel openers, keyed by window label, and the byte count that a MessageBudget shares
 * with its tickets.
 */
#include "runtime/bridge.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <utility>

namespace vorntext::runtime {

namespace {

Error invalid_message(std::string_view what) {
    return make_error("Invalid command message: " + std::string(what));
}

const char* kind_of(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::binary:
            return "binary data";
        case Json::value_t::discarded:
            return "nothing";
        // The JSON library tells signed, unsigned and floating numbers apart; all three land here.
        default:
            return "a number";
    }
}

// Finds an argument; a null value counts as absent, as the page's optional arguments are sent.
const Json* find_arg(const Invocation& invocation, std::string_view name) {
    if (!invocation.args.is_object()) return nullptr;
    auto it = invocation.args.find(name);
    if (it == invocation.args.end() || it->is_null()) return nullptr;
    return &*it;
}

Error missing_arg(const Invocation& invocation, std::string_view name, std::string_view expected) {
    return make_error("Command " + invocation.command + " needs the argument '" + std::string(name) + "' (" +
                      std::string(expected) + ")");
}

Error mistyped_arg(const Invocation& invocation, std::string_view name, std::string_view expected,
                   const Json& found) {
    return make_error("Command " + invocation.command + ": argument '" + std::string(name) + "' must be " +
                      std::string(expected) + ", not " + kind_of(found));
}

// The map is a local static, so it is built on first use and callers in other translation units
// can register without depending on the order of static initialisation.
std::map<std::string, ChannelOpener>& channel_openers() {
    static std::map<std::string, ChannelOpener> openers;
    return openers;
}

// Maps a character's byte value to its six bits, such as 'A' to 0, 'a' to 26 and '/' to 63.
// Everything else, '=' included, stays at -1, which decode_base64 takes as an error.
constexpr std::array<std::int8_t, 256> base64_table() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) entry = -1;
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

}  // namespace

// Reserves the bytes before the call runs; the returned ticket shares the counter and gives them
// back when it is released or destroyed. A refusal leaves the counter as it was.
Result<MessageBudget::Ticket> MessageBudget::admit(std::size_t bytes) {
    if (bytes > message_limit_) return make_error(std::string(MESSAGE_TOO_LARGE_TEXT));
    std::size_t held = held_->load();
    do {
        // Subtracting from the limit, rather than adding to held, keeps the unsigned arithmetic
        // from wrapping. With a limit of 32 MiB and 20 MiB held, 12 MiB still fits and one byte
        // more is refused.
        if (bytes > flight_limit_ - std::min(held, flight_limit_)) {
            return make_error(std::string(TOO_MUCH_IN_FLIGHT_TEXT));
        }
    } while (!held_->compare_exchange_weak(held, held + bytes));
    return Ticket(held_, bytes);
}

// Each four characters make a 24-bit group and so three bytes; padding is decoded as zero bits and
// its bytes are cut off at the end. "TQ==" has T = 19 and Q = 16, which gives the bytes 4D 00 00,
// and dropping two leaves 4D, the letter M. Empty text gives an empty vector.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    static constexpr auto table = base64_table();
    if (text.size() % 4 != 0) return make_error("not base64");
    // At most the last two characters count as padding. An '=' further forward is looked up in the
    // table like any other character and fails there, as in "A=BC".
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool in_padding = i >= text.size() - padding;
        const std::int8_t sextet = in_padding ? std::int8_t{0} : table[static_cast<unsigned char>(text[i])];
        if (sextet < 0 || (!in_padding && text[i] == '=')) return make_error("not base64");
        group = (group << 6U) | static_cast<std::uint32_t>(sextet);
        if (i % 4 == 3) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16U));
            bytes.push_back(static_cast<std::uint8_t>(group >> 8U));
            bytes.push_back(static_cast<std::uint8_t>(group));
            group = 0;
        }
    }
    bytes.resize(bytes.size() - padding);
    return bytes;
}

Result<Invocation> parse_message(std::string_view text, std::string window_label, std::string origin) {
    // Copying or printing a value recurses once per level: a deep enough one would end the
    // process, so such a message is refused while it is read.
    bool too_deep = false;
    // Returning false only discards the value and lets the parser read on, so the flag is what
    // records that the limit was passed.
    const Json::parser_callback_t limit_depth = [&too_deep](int depth, Json::parse_event_t event,
                                                            Json& /*value*/) {
        if (depth > MAX_MESSAGE_DEPTH &&
            (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)) {
            too_deep = true;
            return false;
        }
        return true;
    };
    // The last argument turns exceptions off: a syntax error comes back as a discarded value.
    // Depth is tested first, because a message cut short by the callback should be reported as too
    // deep and not as some other fault.
    Json message = Json::parse(text.begin(), text.end(), limit_depth, false);
    if (too_deep) return invalid_message("nested too deeply");
    if (message.is_discarded()) return invalid_message("not JSON");
    if (!message.is_object()) return invalid_message("not an object");

    Invocation invocation;
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
        return invalid_message("'cmd' must be a non-empty string");
    }
    invocation.command = cmd->get<std::string>();

    // A missing or null part leaves the Invocation's default in place, here and for headers and
    // body; a part of the wrong type fails the whole message.
    if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
        if (!args->is_object()) return invalid_message("'args' must be an object");
        invocation.args = std::move(*args);
    }
    if (auto headers = message.find("headers"); headers != message.end() && !headers->is_null()) {
        if (!headers->is_object()) return invalid_message("'headers' must be an object");
        for (auto& [name, value] : headers->items()) {
            if (!value.is_string()) return invalid_message("header '" + name + "' must be a string");
            invocation.headers.emplace(name, value.get<std::string>());
        }
    }
    if (auto body = message.find("body"); body != message.end() && !body->is_null()) {
        if (!body->is_string()) return invalid_message("'body' must be a base64 string");
        auto bytes = decode_base64(body->get_ref<const std::string&>());
        if (!bytes) return invalid_message("'body' is not base64");
        invocation.body = std::move(bytes).value();
    }
    invocation.window_label = std::move(window_label);
    invocation.origin = std::move(origin);
    return invocation;
}

std::string not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

// The order of the checks matters. The sender is tested before anything else, so it holds for host
// commands too, and the judge is asked before the lookup, so a refused call gets the judge's text
// whether or not the command exists. The Route starts as refused, so a path that only sets an
// error stays a refusal.
Route route_invocation(const Invocation& invocation, const std::vector<Plugin>& plugins, const Judge& judge) {
    Route route;
    if (invocation.window_label != COMMAND_WINDOW || invocation.origin != PROGRAM_ORIGIN) {
        route.error = not_allowed_text(invocation.command);
        return route;
    }
    const std::string_view name = invocation.command;
    if (!name.starts_with(PLUGIN_PREFIX)) {
        route.kind = Route::Kind::host;
        return route;
    }
    // Without a judge nothing is admitted: an empty function refuses every plugin command.
    auto admission = judge ? judge(invocation) : Result<Admission>(make_error(not_allowed_text(name)));
    if (!admission) {
        route.error = admission.error();
        return route;
    }
    // "plugin:store|get" splits at the first '|' into the plugin name "store" and the command
    // "get". A name without a bar falls through to the not-found text.
    const std::string_view rest = name.substr(PLUGIN_PREFIX.size());
    const auto bar = rest.find('|');
    if (bar != std::string_view::npos) {
        const std::string_view facility = rest.substr(0, bar);
        const std::string command(rest.substr(bar + 1));
        for (const auto& plugin : plugins) {
            if (plugin.name != facility) continue;
            if (auto it = plugin.commands.find(command); it != plugin.commands.end() && it->second) {
                route.kind = Route::Kind::plugin;
                // This points into the caller's plugins, so that vector and its command maps must
                // stay unchanged until the handler has been called.
                route.handler = &it->second;
                route.admission = std::move(admission).value();
                return route;
            }
        }
    }
    route.error = not_found_text(name);
    return route;
}

OnceReply::OnceReply(Resolve resolve, Reject reject)
    : resolve_(std::move(resolve)), reject_(std::move(reject)) {}

// The qualified name binds the call to this class, with no virtual dispatch during destruction.
OnceReply::~OnceReply() {
    if (!answered_) OnceReply::reject(std::string(UNANSWERED_TEXT));
}

void OnceReply::resolve(Json value) {
    if (answered_) return;
    // Set before the callback runs, so that an answer given from inside the callback is already
    // dropped.
    answered_ = true;
    if (resolve_) resolve_(value);
}

void OnceReply::reject(std::string error) {
    if (answered_) return;
    answered_ = true;
    if (reject_) reject_(valid_utf8(error));
}

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when there is none.
std::size_t utf8_sequence(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string valid_utf8(std::string_view text) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = utf8_sequence(text);
        if (length == 0) {
            out += replacement;
            // Only one byte is skipped, so decoding picks up again at the next possible lead: E2
            // 82 followed by "a" becomes two replacement characters and "a".
            text.remove_prefix(1);
            continue;
        }
        out += text.substr(0, length);
        text.remove_prefix(length);
    }
    return out;
}

std::string answer_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void dispatch_invocation(App& app, const Invocation& invocation, const ReplyPtr& reply,
                         const std::vector<Plugin>& plugins, const Judge& judge,
                         const InvokeHandler& invoke_handler) {
    Route route = route_invocation(invocation, plugins, judge);
    switch (route.kind) {
        case Route::Kind::refused:
            reply->reject(std::move(route.error));
            return;
        case Route::Kind::host:
            // A handler that returns false has not taken the command, and the call is rejected as
            // not found. One that returns true has taken over the answer, now or later through the
            // shared reply.
            if (!invoke_handler || !invoke_handler(app, invocation, reply)) {
                reply->reject(not_found_text(invocation.command));
            }
            return;
        case Route::Kind::plugin: {
            CommandCall call{app, invocation, reply, std::move(route.admission.allow),
                             std::move(route.admission.deny)};
            (*route.handler)(call);
            return;
        }
    }
}

Result<std::string> string_arg(const Invocation& invocation, std::string_view name) {
    const Json* value = find_arg(invocation, name);
    if (value == nullptr) return missing_arg(invocation, name, "a string");
    if (!value->is_string()) return mistyped_arg(invocation, name, "a string", *value);
    return value->get<std::string>();
}

// Absent or null gives an empty optional, but a value of the wrong type is still an error; the
// other optional readers keep the same rule.
Result<std::optional<std::string>> optional_string_arg(const Invocation& invocation, std::string_view name) {
    const Json* value = find_arg(invocation, name);
    if (value == nullptr) return std::optional<std::string>{};
    if (!value->is_string()) return mistyped_arg(invocation, name, "a string", *value);
    return std::optional<std::string>(value->get<std::string>());
}

Result<bool> bool_arg(const Invocation& invocation, std::string_view name) {
    const Json* value = find_arg(invocation, name);
    if (value == nullptr) return missing_arg(invocation, name, "a boolean");
    if (!value->is_boolean()) return mistyped_arg(invocation, name, "a boolean", *value);
    return value->get<bool>();
}

Result<std::optional<bool>> optional_bool_arg(const Invocation& invocation, std::string_view name) {
    const Json* value = find_arg(invocation, name);
    if (value == nullptr) return std::optional<bool>{};
    if (!value->is_boolean()) return mistyped_arg(invocation, name, "a boolean", *value);
    return std::optional<bool>(value->get<bool>());
}

Result<std::int64_t> integer_arg(const Invocation& invocation, std::string_view name) {
    const Json* value = find_arg(invocation, name);
    if (value == nullptr) return missing_arg(invocation, name, "an integer");
    if (value->is_number_integer()) {
        // Unsigned values also count as integers for the library. Those above INT64_MAX are
        // refused, because converting them would wrap to a negative number.
        if (value->is_number_unsigned() &&
            value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return mistyped_arg(invocation, name, "an integer", *value);
        }
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        // The page's numbers are doubles: 3.0 arrives as an integer, 3.5 does not.
        const double number = value->get<double>();
        constexpr double limit = 9007199254740992.0;  // 2^53: every integer below is exact
        // The range test must come before the cast, since converting a double that does not fit is
        // undefined; NaN fails it as well. 1e3 is read as a float, survives the round trip and
        // gives 1000, while -2.5 becomes -2, differs and is refused.
        if (number >= -limit && number <= limit &&
            number == static_cast<double>(static_cast<std::int64_t>(number))) {
            return static_cast<std::int64_t>(number);
        }
    }
    return mistyped_arg(invocation, name, "an integer", *value);
}

Result<Json> object_arg(const Invocation& invocation, std::string_view name) {
    const Json* value = find_arg(invocation, name);
    if (value == nullptr) return missing_arg(invocation, name, "an object");
    if (!value->is_object()) return mistyped_arg(invocation, name, "an object", *value);
    return *value;
}

Result<std::optional<Json>> optional_object_arg(const Invocation& invocation, std::string_view name) {
    const Json* value = find_arg(invocation, name);
    if (value == nullptr) return std::optional<Json>{};
    if (!value->is_object()) return mistyped_arg(invocation, name, "an object", *value);
    return std::optional<Json>(*value);
}

Result<std::vector<std::string>> string_list_arg(const Invocation& invocation, std::string_view name) {
    const Json* value = find_arg(invocation, name);
    if (value == nullptr) return missing_arg(invocation, name, "a list of strings");
    if (!value->is_array()) return mistyped_arg(invocation, name, "a list of strings", *value);
    std::vector<std::string> list;
    list.reserve(value->size());
    for (const auto& item : *value) {
        // One item that is not a string fails the whole list; an empty list is accepted.
        if (!item.is_string()) return mistyped_arg(invocation, name, "a list of strings", *value);
        list.push_back(item.get<std::string>());
    }
    return list;
}

std::optional<std::string> string_field(const Json& record, const char* name) {
    if (!record.is_object()) return std::nullopt;
    const auto found = record.find(name);
    if (found == record.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

Result<std::uint32_t> channel_id_arg(const Invocation& invocation, std::string_view name) {
    constexpr std::string_view expected = "a Channel";
    const Json* value = find_arg(invocation, name);
    if (value == nullptr) return missing_arg(invocation, name, expected);
    if (!value->is_string()) return mistyped_arg(invocation, name, expected, *value);
    const std::string_view text = value->get_ref<const std::string&>();
    if (!text.starts_with(CHANNEL_ARG_PREFIX)) return mistyped_arg(invocation, name, expected, *value);
    const std::string_view digits = text.substr(CHANNEL_ARG_PREFIX.size());
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // from_chars takes no sign or leading blank and reports a number that does not fit.
    // "__CHANNEL__:42" gives 42; "42x" after the prefix stops short of the end, and 4294967296 is
    // out of range for 32 bits, so both are refused.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return mistyped_arg(invocation, name, expected, *value);
    }
    return id;
}

Result<ChannelPtr> channel_arg(const Invocation& invocation, std::string_view name) {
    auto id = channel_id_arg(invocation, name);
    if (!id) return make_error(id.error());
    auto& openers = channel_openers();
    // The opener is chosen by the window label that the bridge set, not by anything in the
    // message, so a call can't name another window's channels. An empty opener is treated like a
    // missing one.
    auto it = openers.find(invocation.window_label);
    if (it == openers.end() || !it->second) {
        return make_error("Command " + invocation.command + ": the page of window " +
                          invocation.window_label + " cannot receive channel messages");
    }
    return it->second(*id);
}

void register_channel_opener(const std::string& window_label, ChannelOpener opener) {
    channel_openers()[window_label] = std::move(opener);
}

// Erasing a label that was never registered does nothing; afterwards channel_arg fails for that
// window until an opener is registered again.
void unregister_channel_opener(const std::string& window_label) { channel_openers().erase(window_label); }

}  // namespace vorntext::runtime
