/*
 * Lets a page open links and folders with the system's default handler. The "open" command passes
 * its text through the argument checks, the stored scope, the download folder lookup and
 * check_open_target, and what comes out goes to launch_open_target. From there the request waits
 * at a pacer shared by the whole program, GIO starts the handler, and answer_launch settles the
 * reply later. The page script is the other end of the same path: it turns clicks on links into
 * calls of the command.
 */
#include "runtime/shell.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <utility>

#include "runtime/bridge.h"
#include "runtime/default_folder.h"
#include "runtime/gobject.h"
#include "runtime/pace.h"
#include "runtime/permission_authority.h"

namespace vorntext::runtime {
namespace {

// Kept in lower case because scheme_of lowers what it returns before the comparison.
constexpr std::array<std::string_view, 4> OPENABLE_SCHEMES{"http", "https", "mailto", "tel"};

Error refusal(std::string_view target, std::string_view reason) {
    return make_error("Not allowed to open \"" + std::string(target) + "\": " + std::string(reason));
}

// Each byte goes through unsigned char because tolower is undefined for negative values. The
// length never changes, so check_open_target can cut the scheme off the original text by the size
// of the lowered one.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The scheme of an absolute URL ("https" of "https://x"), or "" when the text has none. A single
// letter before the colon is a drive, not a scheme.
std::string scheme_of(std::string_view text) {
    const auto colon = text.find(':');
    // "C:\x" has its colon at 1 and counts as no scheme; ":x" falls out here too, so text[0] below
    // is a real first letter.
    if (colon == std::string_view::npos || colon < 2) return {};
    if (std::isalpha(static_cast<unsigned char>(text[0])) == 0) return {};
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A colon later in a path does not make a scheme: "/a/b:c" already fails on its first
        // character, "ab/c:d" on the slash.
        if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') return {};
    }
    return lower(text.substr(0, colon));
}

bool has_control_characters(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast, bytes of UTF-8 text could be negative where char is signed, and would
        // count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// The value of one hexadecimal digit in either case ("b" and "B" give 11), or -1 for any other
// character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower_c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower_c >= 'a' && lower_c <= 'f') return lower_c - 'a' + 10;
    return -1;
}

// One round of "%XX" decoding; a broken sequence stays as it stands.
std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the percent sign, so "%4" at the end of the text is copied
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_digit(text[i + 1]);
            const int low = hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // For "%2F" this is 2 * 16 + 15 = 47, the slash.
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Mail programs differ in how they read a mail link's fields ("attach", "attachment",
// "Attachments", encoded or not, after "&", ";" or a second "?") and some attach the file a field
// names. The link is read the loosest way any of them might: decoded until nothing changes, in
// lower case, split at every separator; any field after the address whose name begins "attach"
// counts.
bool names_attachment(std::string_view mail_link) {
    std::string text(mail_link);
    // One round can uncover the next: "%2561ttach" becomes "%61ttach", then "attach". A round that
    // changes nothing ends the loop early.
    for (int round = 0; round < 8; ++round) {
        std::string decoded = percent_decoded(text);
        if (decoded == text) break;
        text = std::move(decoded);
    }
    // Lowering comes after decoding, since decoding can bring out capitals: "%41ttach" gives
    // "Attach".
    text = lower(text);
    // The address comes first; fields follow it.
    std::size_t start = std::min(text.find_first_of("?&;"), text.size()) + 1;
    // Without a separator, start is already one past the size and the loop does not run. A
    // separator at the very end gives one empty field, which is harmless to look at.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("?&;", start), text.size());
        std::string_view field = std::string_view(text).substr(start, end - start);
        // Only the name counts: "attach=/x" is cut to "attach", and a field without "=" stays
        // whole.
        field = field.substr(0, field.find('='));
        // Blanks and "+", which can stand for a space, are skipped, so "+attach" is still
        // recognised.
        const auto first = field.find_first_not_of(" \t\r\n+");
        if (first != std::string_view::npos && field.substr(first).starts_with("attach")) return true;
        start = end + 1;
    }
    return false;
}

// Takes back the heap-allocated ReplyPtr that launch_open_target released, so it is freed on both
// ways out.
void answer_launch(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<ReplyPtr> reply(static_cast<ReplyPtr*>(data));
    GErrorPtr error;
    if (g_app_info_launch_default_for_uri_finish(result, error.out()) == FALSE) {
        (*reply)->reject("Failed to open with the default handler: " + error.message());
        return;
    }
    (*reply)->resolve(nullptr);
}

}  // namespace

Result<OpenTarget> check_open_target(std::string_view target,
                                     const std::function<bool(const std::string&)>& is_folder) {
    // Must come first, because front() on an empty view is undefined.
    if (target.empty()) return refusal(target, "nothing to open");
    if (target.front() == '-') return refusal(target, "it could be read as an option");
    if (has_control_characters(target)) return refusal(target, "it holds control characters");
    if (target.starts_with("\\\\") || target.starts_with("//"))
        return refusal(target, "network paths are not opened");

    const std::string scheme = scheme_of(target);
    if (!scheme.empty()) {
        // This also stops "file:", so a folder has to be given as a plain path.
        if (std::find(OPENABLE_SCHEMES.begin(), OPENABLE_SCHEMES.end(), scheme) == OPENABLE_SCHEMES.end()) {
            return refusal(target, "only web, mail and telephone links are opened");
        }
        const std::string_view rest = target.substr(scheme.size() + 1);
        if (scheme == "http" || scheme == "https") {
            if (!rest.starts_with("//")) return refusal(target, "a web link needs a host");
            const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
            if (authority.empty()) return refusal(target, "a web link needs a host");
        } else if (rest.empty()) {
            return refusal(target, "the link is empty");
        } else if (scheme == "mailto" && names_attachment(rest)) {
            return refusal(target, "a mail link may not attach files");
        }
        return OpenTarget{OpenTargetKind::link, std::string(target)};
    }

    if (target.front() != '/') return refusal(target, "only absolute folder paths are opened");
    std::string path(target);
    if (!is_folder(path)) return refusal(target, "it is not an existing folder");
    return OpenTarget{OpenTargetKind::folder, std::move(path)};
}

void launch_open_target(const OpenTarget& target, const ReplyPtr& reply) {
    std::string uri = target.text;
    if (target.kind == OpenTargetKind::folder) {
        // g_file_new_for_path returns a new reference, which the pointer adopts and drops at the
        // end of the block.
        const auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(target.text.c_str()));
        uri = take_string(g_file_get_uri(file.get()));
    }
    // Each start of a handler is a new window or program for the user; the whole program shares
    // one pace, whichever service asked.
    static const auto launches = std::make_shared<PacedRunner>(OPEN_BURST, OPEN_INTERVAL);
    // The first function starts the handler when its turn comes, the second answers a request that
    // was replaced while waiting. Both capture copies, since the caller's target may be gone by
    // then.
    launches->submit({[uri = std::move(uri), reply] {
                          // The launch finishes after this function has returned, so the reply
                          // travels on the heap and answer_launch owns it from the call on.
                          auto pending = std::make_unique<ReplyPtr>(reply);
                          g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr,
                                                                  answer_launch, pending.release());
                      },
                      [reply] { reply->reject(std::string(REPLACED_OPEN_TEXT)); }});
}

// A "with" argument that cannot be read is refused with its own error; an absent one passes.
Status refuse_named_program(const Invocation& invocation) {
    auto with = optional_string_arg(invocation, "with");
    if (!with) return make_error(with.error());
    if (with->has_value()) return make_error("Opening with a named program is not supported");
    return ok_status();
}

// The three arguments are pasted in unescaped: `wanted` as an expression, `command` inside double
// quotes and `arg` as a bare property name. They must therefore be fixed script text, not data
// from a page.
std::string link_click_page_script(std::string_view wanted, std::string_view command, std::string_view arg) {
    std::string script = "(() => {\nconst invoke = ";
    script += PAGE_INVOKE_FUNCTION_JS;
    script += R"JS(;
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const link = event.target instanceof Element ? event.target.closest("a") : null;
    if (!link || !link.href || !()JS";
    script += wanted;
    // The href is the resolved, absolute URL, so a relative link on a web page passes this test
    // too. The default action is cancelled only after every test has passed; other clicks behave
    // as usual.
    script += R"JS()) return;
    if (!/^(https?:\/\/|mailto:|tel:)/i.test(link.href)) return;
    event.preventDefault();
    invoke(")JS";
    script += command;
    script += "\", { ";
    script += arg;
    script += R"JS(: link.href }).catch((error) => console.error(error));
  });
})();
)JS";
    return script;
}

std::string shell_page_script() {
    // Lowered before comparing because HTML treats the "_blank" keyword without regard to case.
    return link_click_page_script(R"JS(String(link.target).toLowerCase() === "_blank")JS",
                                  "plugin:shell|open", "path");
}

Plugin make_shell_plugin() {
    Plugin plugin;
    plugin.name = "shell";
    plugin.page_scripts.push_back(shell_page_script());
    plugin.commands["open"] = [](CommandCall& call) {
        auto path = string_arg(call.invocation, "path");
        if (!path) return call.reply->reject(path.error());
        if (auto refused = refuse_named_program(call.invocation); !refused) {
            return call.reply->reject(refused.error());
        }
        // The scope sees the text as the page gave it, and before anything is created, so a
        // refused call leaves no folder behind.
        if (!scope_admits(call.scope_allow, call.scope_deny, ScopeKind::url_regex, *path)) {
            return call.reply->reject(refusal(*path, "it is outside the command's scope").message);
        }
        // The default download folder is made the first time it is opened.
        const std::string resolved = resolve_download_text(*path);
        if (resolved != *path) {
            if (auto made = make_folder(resolved); !made) {
                return call.reply->reject(refusal(resolved, made.error()).message);
            }
        }
        // A folder path that names no folder is refused with the reason, for the page to tell.
        std::optional<std::string> problem;
        // The callback keeps the reason why the folder was refused. It stays empty when the target
        // fails an earlier check, which is how the two refusals below are told apart.
        auto target = check_open_target(resolved, [&problem](const std::string& candidate) {
            problem = folder_problem(candidate);
            return !problem;
        });
        if (!target && problem) return call.reply->reject(refusal(resolved, *problem).message);
        if (!target) return call.reply->reject(target.error());
        launch_open_target(*target, call.reply);
    };
    return plugin;
}

}  // namespace vorntext::runtime
