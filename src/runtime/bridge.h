#pragma once
// The command bridge without its window: the wire format of one call, the checks every call
// passes, the routing to the host's own commands or to a platform service, and the typed
// argument readers the services use. The web view side lives in runtime/bridge_webkit.h.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/origin.h"
#include "runtime/plugin.h"
#include "runtime/result.h"

namespace vorntext::runtime {

// The only page that may send commands: the program's own files in the window "main".
inline constexpr std::string_view PROGRAM_ORIGIN = "vorntext://localhost";
inline constexpr std::string_view COMMAND_WINDOW = "main";
inline constexpr std::string_view PLUGIN_PREFIX = "plugin:";
inline constexpr std::string_view CHANNEL_ARG_PREFIX = "__CHANNEL__:";

// Values nested deeper than this are refused: nothing the page sends comes near it.
inline constexpr int MAX_MESSAGE_DEPTH = 64;

// What page code can make the host hold of its messages at once. The largest message the page
// itself sends is a Save As of the output: its UTF-8 bytes in base64, 4/3 of the output. Outputs
// grow past the 512 KB of input (a CSV header row of empty cells becomes a table 9 times as long,
// a 6 MiB message), so one message may be up to 16 MiB, with room to spare; larger ones are
// refused, and so is a message that would put more than 32 MiB on their way at once. The relay
// refuses both in the page, before anything crosses to the host; the host checks again before it
// parses. Bytes are those of the message text's UTF-8 form.
inline constexpr std::size_t MAX_MESSAGE_BYTES = std::size_t{16} * 1024 * 1024;
inline constexpr std::size_t MAX_BYTES_IN_FLIGHT = std::size_t{32} * 1024 * 1024;
inline constexpr std::string_view MESSAGE_TOO_LARGE_TEXT =
    "The message is too large for the VornText host: at most 16 MiB";
inline constexpr std::string_view TOO_MUCH_IN_FLIGHT_TEXT =
    "Too much is on its way to the VornText host: at most 32 MiB at once; try again once earlier "
    "calls are answered";

// Counts the bytes of messages admitted and not yet answered. Any thread.
class MessageBudget {
public:
    // Holds one message's bytes until it is dropped (when its call is answered).
    class Ticket {
    public:
        Ticket() = default;
        Ticket(std::shared_ptr<std::atomic<std::size_t>> held, std::size_t bytes)
            : held_(std::move(held)), bytes_(bytes) {}
        ~Ticket() { release(); }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        Ticket(Ticket&& other) noexcept
            : held_(std::move(other.held_)), bytes_(std::exchange(other.bytes_, 0)) {}
        Ticket& operator=(Ticket&& other) noexcept {
            if (this != &other) {
                release();
                held_ = std::move(other.held_);
                bytes_ = std::exchange(other.bytes_, 0);
            }
            return *this;
        }
        void release() {
            if (held_) *held_ -= std::exchange(bytes_, 0);
            held_.reset();
        }

    private:
        std::shared_ptr<std::atomic<std::size_t>> held_;
        std::size_t bytes_ = 0;
    };

    MessageBudget(std::size_t message_limit = MAX_MESSAGE_BYTES,
                  std::size_t flight_limit = MAX_BYTES_IN_FLIGHT)
        : message_limit_(message_limit), flight_limit_(flight_limit) {}

    // A ticket for a message of `bytes`, or the refusal text when it is too large by itself or
    // would put more than the limit on its way.
    Result<Ticket> admit(std::size_t bytes);
    [[nodiscard]] std::size_t in_flight() const { return *held_; }

private:
    std::size_t message_limit_;
    std::size_t flight_limit_;
    std::shared_ptr<std::atomic<std::size_t>> held_ = std::make_shared<std::atomic<std::size_t>>(0);
};

// Parses one message text {cmd, args, headers?, body? (base64)} from the page. The window
// label and origin are the bridge's own knowledge of the sender, never read from the message.
Result<Invocation> parse_message(std::string_view text, std::string window_label, std::string origin);

// The texts a refused or unanswered call rejects with.
std::string not_found_text(std::string_view command);
std::string not_allowed_text(std::string_view command);

// Scope values that the permission authority admitted for one call.
struct Admission {
    std::vector<Json> allow;
    std::vector<Json> deny;
};

// Judges one platform command for its sender (window label, origin): the admitted scopes or the
// refusal text. The application binds it to the permission authority of its context.
using Judge = std::function<Result<Admission>(const Invocation&)>;

// Where a call goes once it passed the sender check.
struct Route {
    enum class Kind { host, plugin, refused };
    Kind kind = Kind::refused;
    const CommandHandler* handler = nullptr;  // for Kind::plugin
    Admission admission;                      // for Kind::plugin
    std::string error;                        // for Kind::refused
};

// Decides the route of a parsed call: a sender other than the top page of window "main" showing
// the program's own origin is refused for every command; a name without "plugin:" is a host
// command (not judged); a platform command is judged first, then looked up among the services.
Route route_invocation(const Invocation& invocation, const std::vector<Plugin>& plugins, const Judge& judge);

// A Reply that answers exactly once: later answers are dropped, and one dropped unanswered
// rejects with a generic text so that the page's promise never hangs. An error text reaches the
// page as valid UTF-8 (valid_utf8): the web view answers one that is not as a success.
class OnceReply final : public Reply {
public:
    using Resolve = std::function<void(const Json&)>;
    using Reject = std::function<void(const std::string&)>;
    OnceReply(Resolve resolve, Reject reject);
    ~OnceReply() override;
    OnceReply(const OnceReply&) = delete;
    OnceReply& operator=(const OnceReply&) = delete;
    OnceReply(OnceReply&&) = delete;
    OnceReply& operator=(OnceReply&&) = delete;

    void resolve(Json value) override;
    void reject(std::string error) override;
    [[nodiscard]] bool answered() const { return answered_; }

private:
    Resolve resolve_;
    Reject reject_;
    bool answered_ = false;
};

inline constexpr std::string_view UNANSWERED_TEXT = "The command ended without an answer";

// `text` with every byte that is not part of valid UTF-8 shown as U+FFFD.
std::string valid_utf8(std::string_view text);

// The JSON text of an answer. Text that is not valid UTF-8 is replaced rather than thrown on.
std::string answer_text(const Json& value);

// Runs a parsed call: checks and routes it, then hands it to the host's command table or to the
// service's command. Unknown names reject with "Command {name} not found".
void dispatch_invocation(App& app, const Invocation& invocation, const ReplyPtr& reply,
                         const std::vector<Plugin>& plugins, const Judge& judge,
                         const InvokeHandler& invoke_handler);

// Typed argument readers for command handlers: a missing or mistyped argument gives a text of
// ours naming the argument and the expected kind. Extra arguments are ignored.
Result<std::string> string_arg(const Invocation& invocation, std::string_view name);
Result<std::optional<std::string>> optional_string_arg(const Invocation& invocation, std::string_view name);
Result<bool> bool_arg(const Invocation& invocation, std::string_view name);
Result<std::optional<bool>> optional_bool_arg(const Invocation& invocation, std::string_view name);
Result<std::int64_t> integer_arg(const Invocation& invocation, std::string_view name);
Result<Json> object_arg(const Invocation& invocation, std::string_view name);
Result<std::optional<Json>> optional_object_arg(const Invocation& invocation, std::string_view name);
Result<std::vector<std::string>> string_list_arg(const Invocation& invocation, std::string_view name);
// The page's Channel id from its wire form "__CHANNEL__:<id>".
Result<std::uint32_t> channel_id_arg(const Invocation& invocation, std::string_view name);
// A sender for the page's Channel named by the argument, bound to the page that made the call.
Result<ChannelPtr> channel_arg(const Invocation& invocation, std::string_view name);
// A text field of a JSON record, read leniently (options, scope entries): absent when the value is
// not a record or the field is missing or not text.
std::optional<std::string> string_field(const Json& record, const char* name);

// How channels reach a page: the web view side registers one opener per window; tests may
// register their own. Main thread only. Registering again for a label replaces the opener.
using ChannelOpener = std::function<ChannelPtr(std::uint32_t channel_id)>;
void register_channel_opener(const std::string& window_label, ChannelOpener opener);
void unregister_channel_opener(const std::string& window_label);

// How page code reaches the host. The message handler lives in an isolated script world of the
// top frame only, so that no subframe (another origin above all) can post to it; a relay script
// there listens on the top document for "vorntext:invoke" events whose detail is "<id>:<message
// text>", marks them taken (preventDefault) and answers each with a "vorntext:answer" event whose
// detail is "1<id>:<JSON text>" or "0<id>:<error text>". Ids hold no ":" and must be unique among
// all callers of the page: prefix them with something random.
inline constexpr std::string_view INVOKE_EVENT = "vorntext:invoke";
inline constexpr std::string_view ANSWER_EVENT = "vorntext:answer";
inline constexpr std::string_view BRIDGE_WORLD = "vorntext-bridge";

// A page script of a platform service may start with this expression: it evaluates to a function
// (cmd, args) => Promise that resolves with the answer's value or rejects with its error text.
inline constexpr std::string_view PAGE_INVOKE_FUNCTION_JS = R"js((() => {
  const prefix = Math.random().toString(36).slice(2) + ".";
  const pending = new Map();
  let next = 1;
  document.addEventListener("vorntext:answer", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const colon = detail.indexOf(":");
    const id = detail.slice(1, colon);
    const call = pending.get(id);
    if (colon < 0 || !call) return;
    pending.delete(id);
    const text = detail.slice(colon + 1);
    if (detail[0] === "1") call.resolve(text === "" ? undefined : JSON.parse(text));
    else call.reject(text);
  });
  // Scripts of different worlds run at document start in no fixed order: a call made before the
  // relay exists is tried once more after the document-start scripts have all run.
  const send = (id, message, again, reject) => {
    const event = new CustomEvent("vorntext:invoke", { detail: id + ":" + message, cancelable: true });
    if (!document.dispatchEvent(event)) return;
    if (again) {
      setTimeout(() => send(id, message, false, reject), 0);
      return;
    }
    pending.delete(id);
    reject("The VornText host is not available");
  };
  return (cmd, args) =>
    new Promise((resolve, reject) => {
      const id = prefix + next++;
      pending.set(id, { resolve, reject });
      send(id, JSON.stringify({ cmd, args: args ?? {} }), true, reject);
    });
})())js";

// Base64 (RFC 4648, with padding) as the page's bridge module writes raw bodies.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace vorntext::runtime
