#pragma once
// The contract between the bridge, the application and the platform services ("plugins").
// A platform service is one file pair that builds a Plugin: its commands by name, and the page
// scripts it adds to every window. The bridge knows no service; the application knows no command.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/result.h"

namespace vorntext::runtime {

using Json = nlohmann::json;

class App;  // the running application (windows, channels, event loop): runtime/app.h

// One call from the page, after the bridge has parsed it.
struct Invocation {
    std::string command;                         // "plugin:window|hide" or "get_secure_key"
    Json args = Json::object();                  // the named arguments
    std::map<std::string, std::string> headers;  // for commands that take a raw body
    std::vector<std::uint8_t> body;              // raw body bytes
    std::string window_label;                    // the window whose page sent it
    std::string origin;                          // that page's origin, e.g. "vorntext://localhost"
};

// Answers one invocation exactly once, now or later from the main loop. Answers after the first
// are ignored; a reply dropped unanswered rejects with a generic text.
class Reply {
public:
    virtual ~Reply() = default;
    virtual void resolve(Json value) = 0;
    virtual void reject(std::string error) = 0;
};
using ReplyPtr = std::shared_ptr<Reply>;

// Sends messages to one Channel of one page, in order. Built by the bridge from the argument
// text "__CHANNEL__:<id>".
class ChannelSender {
public:
    virtual ~ChannelSender() = default;
    virtual void send(const Json& payload) = 0;
};
using ChannelPtr = std::shared_ptr<ChannelSender>;

struct CommandCall {
    App& app;
    const Invocation& invocation;
    ReplyPtr reply;
    // Scope values admitted for this call by the permission authority (empty when none apply).
    std::vector<Json> scope_allow;
    std::vector<Json> scope_deny;
};

using CommandHandler = std::function<void(CommandCall&)>;

struct Plugin {
    std::string name;                                // "window" -> commands "plugin:window|<name>"
    std::map<std::string, CommandHandler> commands;  // by command name without the prefix
    std::vector<std::string> page_scripts;           // added at document start, top frame only
    std::function<Status(App&)> on_ready;            // optional, runs on the ready event
};

// The host's own command table: true when it handled (answered) the invocation.
using InvokeHandler = std::function<bool(App&, const Invocation&, ReplyPtr)>;

}  // namespace vorntext::runtime
