/*
 * Checks who may send which platform command, and which paths or URLs an admitted command may
 * touch. A capability is resolved into grants, judge() weighs command, window label, webview label
 * and local content against them, and it returns either an error or allow and deny values.
 * scope_admits() then matches a target against those values. Many tests share one authority built
 * from the real capability file, while others build their own from inline JSON. The last ones go
 * through the bridge's judge, sweep the catalogue's command names and look at the application
 * context.
 */
#include "runtime/permission_authority.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/app_context.h"
#include "runtime/generated.h"

namespace vorntext::runtime {
namespace {

using namespace std::string_literals;

// The text is read in binary because a later test compares it with the embedded copy byte for
// byte. A file that cannot be opened gives an empty string.
std::string capability_main() {
    std::ifstream in(std::string(VORNTEXT_SOURCE_DIR) + "/config/capabilities/main.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Built on the first call and then shared. If the lambda throws because the capability does not
// resolve, the static stays uninitialised, and the next call tries again and throws again instead
// of handing out a half-made authority.
const PermissionAuthority& authority() {
    static const PermissionAuthority built = [] {
        auto made = build_permission_authority(capability_main());
        if (!made) throw std::runtime_error(made.error());
        return std::move(made.value());
    }();
    return built;
}

// Window and webview are both "main" and the content is local, so a refusal through this helper
// can come only from the command.
Result<AdmittedScopes> judge_main(std::string_view command) {
    return authority().judge(command, "main", "main", true);
}

// The cases change the command, the window label, its letter case or the local flag. Each gets the
// same message, so the error does not tell an unknown command from one that is known but not
// granted.
TEST(PermissionAuthority, RefusesCommandsTheWindowIsNotGranted) {
    struct Case {
        std::string command;
        std::string window;
        bool local;
    };
    const std::vector<Case> cases{
        {"plugin:fs|remove", "main", true},        {"plugin:window|hide", "settings", true},
        {"plugin:window|hide", "Main", true},      {"plugin:window|hide", "main", false},
        {"plugin:window|set_title", "main", true}, {"plugin:shell|execute", "main", true},
        {"plugin:nothing|at_all", "main", true},   {"plugin:", "main", true},
    };
    for (const Case& c : cases) {
        const auto judged = authority().judge(c.command, c.window, "main", c.local);
        ASSERT_FALSE(judged.ok()) << c.command << " from " << c.window;
        EXPECT_EQ(judged.error(), "Command " + c.command + " not allowed by ACL");
    }
    EXPECT_EQ(judge_main("plugin:fs|remove").error(), "Command plugin:fs|remove not allowed by ACL");
}

// Names without the "plugin:" prefix are let through with empty scopes, even from another window
// or content that is not local. "Get_secure_key" and "anything" pass as well, so an ok result here
// does not mean that such a command exists.
TEST(PermissionAuthority, HostCommandsPassUnjudged) {
    for (const char* command : {"get_secure_key", "save_secure_key", "Get_secure_key", "anything"}) {
        for (const bool local : {true, false}) {
            const auto judged = authority().judge(command, "other", "other", local);
            ASSERT_TRUE(judged.ok()) << command;
            EXPECT_TRUE(judged->allow.empty() && judged->deny.empty());
        }
    }
}

TEST(PermissionAuthority, ShellOpenAdmitsUrlsAndDrivePaths) {
    const auto judged = judge_main("plugin:shell|open");
    // ASSERT leaves the test at once on a refusal; the lines below dereference the result and need
    // it to hold a value.
    ASSERT_TRUE(judged.ok());
    EXPECT_EQ(judged->allow.size(), 2U);
    EXPECT_TRUE(judged->deny.empty());
    // Paths are matched by the same url_regex kind as URLs, and a target needs just one of the two
    // allow values to match.
    for (const char* target : {"https://vorntext.example/key", "C:\\Users\\a", "C:\\Users\\a\\Downloads",
                               "mailto:a@example.com", "/home/a/Downloads"}) {
        EXPECT_TRUE(scope_admits(*judged, ScopeKind::url_regex, target)) << target;
    }
}

TEST(PermissionAuthority, ReadDirAdmitsAnyAbsoluteFolder) {
    const auto judged = judge_main("plugin:fs|read_dir");
    ASSERT_TRUE(judged.ok());
    for (const char* folder : {"/", "/home/a/Downloads", "/home/a/Downloads/", "/tmp/x y/ü", "C:\\Users\\a",
                               "D:\\", "\\\\server\\share\\dir"}) {
        EXPECT_TRUE(scope_admits(*judged, ScopeKind::path_glob, folder)) << folder;
    }
    // The two values as stored: the any-path glob and the any-drive one.
    EXPECT_TRUE(scope_admits({Json{{"path", "*:\\**"}}}, {}, ScopeKind::path_glob, "C:\\Users\\a"));
    // The any-drive glob needs a colon and a backslash in the target. In C:\Users\a the first star
    // takes "C" and the double star the rest; "/home/a" has neither character and finds no match.
    EXPECT_FALSE(scope_admits({Json{{"path", "*:\\**"}}}, {}, ScopeKind::path_glob, "/home/a"));
}

// Being granted a command is not the same as being granted a file. judge() admits these commands,
// but with no allow value scope_admits() refuses the target, so an empty scope means nothing is
// admitted rather than everything.
TEST(PermissionAuthority, OtherFileCommandsGetOnlyTheEmptyGlobalScope) {
    for (const char* command : {"plugin:fs|write_text_file", "plugin:fs|exists", "plugin:fs|mkdir"}) {
        const auto judged = judge_main(command);
        ASSERT_TRUE(judged.ok()) << command;
        EXPECT_TRUE(judged->allow.empty() && judged->deny.empty()) << command;
        EXPECT_FALSE(scope_admits(*judged, ScopeKind::path_glob, "/home/a/file.txt")) << command;
    }
}

TEST(PermissionAuthority, OpenerCommandsCarryTheGlobalUrlScope) {
    const auto judged = judge_main("plugin:opener|open_url");
    ASSERT_TRUE(judged.ok());
    EXPECT_EQ(judged->allow.size(), 4U);
    for (const char* url :
         {"https://vorntext.example/a/b?c=d#e", "http://127.0.0.1:8080/", "mailto:a@b.c", "tel:+1"}) {
        EXPECT_TRUE(scope_admits(*judged, ScopeKind::url_glob, url)) << url;
    }
    for (const char* url :
         {"file:///etc/passwd", "ftp://x", "HTTPS://x", "javascript:alert(1)", " https://x"}) {
        EXPECT_FALSE(scope_admits(*judged, ScopeKind::url_glob, url)) << url;
    }
}

// A match on either the window or the webview is enough. "tool-1" passes by its window although
// webview "x" matches nothing, and "other" passes by webview "panel". "panel2" shows that a
// pattern without a star must match the whole label. In the last line both labels match, yet
// content that is not local is still refused.
TEST(PermissionAuthority, WindowPatternsAndWebviewPatternsAreGlobs) {
    const auto grants = resolve_capability(PermissionCatalogue::build(), R"({"windows": ["tool-*"],
        "webviews": ["panel"], "local": true,
        "permissions": [{"facility": "core:window", "permissions": ["allow-hide"]}]})");
    ASSERT_TRUE(grants.ok());
    const PermissionAuthority tools(PermissionCatalogue::build(), grants.value());
    EXPECT_TRUE(tools.judge("plugin:window|hide", "tool-1", "x", true).ok());
    EXPECT_TRUE(tools.judge("plugin:window|hide", "other", "panel", true).ok());
    EXPECT_FALSE(tools.judge("plugin:window|hide", "other", "panel2", true).ok());
    EXPECT_FALSE(tools.judge("plugin:window|hide", "tool-1", "panel", false).ok());
}

// The capability grants allow-hide and deny-hide together, with the deny listed second. The deny
// decides for hide alone: show, granted in the same entry, still passes.
TEST(PermissionAuthority, DeniedCommandsAreRefusedWhateverIsAllowed) {
    const auto grants =
        resolve_capability(PermissionCatalogue::build(), R"({"windows": ["main"], "local": true,
        "permissions": [{"facility": "core:window", "permissions": ["allow-hide", "deny-hide", "allow-show"]}]})");
    ASSERT_TRUE(grants.ok());
    const PermissionAuthority denying(PermissionCatalogue::build(), grants.value());
    EXPECT_EQ(denying.judge("plugin:window|hide", "main", "main", true).error(),
              "Command plugin:window|hide not allowed by ACL");
    EXPECT_TRUE(denying.judge("plugin:window|show", "main", "main", true).ok());
}

// A target that a deny value admits is refused, whatever the allow values admit: for every kind of
// scope, and with the allow and deny values in either order of specificity.
TEST(PermissionAuthority, ADenyValueWinsOverEveryAllowValue) {
    struct Case {
        ScopeKind kind;
        std::vector<Json> allow;
        std::vector<Json> deny;
        std::string target;
        bool admitted;
    };
    const Json any_path{{"path", "**"}};
    const Json home{{"path", "/home/u/**"}};
    const Json secret{{"path", "/home/u/secret/**"}};
    // The paths with "..", "//" and "/./" name the same file as /home/u/secret/key.txt, so they
    // must be refused like it. Allowing the narrow secret folder under a denied home is refused
    // too, because a more specific allow value does not outrank a deny. The targets with a newline
    // or a zero byte are refused although "**" is allowed and nothing is denied. The s suffix
    // keeps the zero byte: a plain literal would end at "/tmp/x", which "**" admits.
    const std::vector<Case> cases{
        {ScopeKind::path_glob, {any_path}, {}, "/home/u/secret/key.txt", true},
        {ScopeKind::path_glob, {any_path}, {secret}, "/home/u/secret/key.txt", false},
        {ScopeKind::path_glob, {home, any_path}, {secret}, "/home/u/secret/key.txt", false},
        {ScopeKind::path_glob, {any_path}, {secret}, "/home/u/notes.txt", true},
        {ScopeKind::path_glob, {any_path}, {secret}, "/home/u/public/../secret/key.txt", false},
        {ScopeKind::path_glob, {any_path}, {secret}, "/home/u//secret/./key.txt", false},
        {ScopeKind::path_glob, {secret}, {home}, "/home/u/secret/key.txt", false},
        {ScopeKind::path_glob, {any_path}, {any_path}, "/tmp/x", false},
        {ScopeKind::path_glob, {any_path}, {}, "/home/u/notes.txt\n", false},
        {ScopeKind::path_glob, {any_path}, {}, "/tmp/x\0/../../home/u/notes.txt"s, false},
        {ScopeKind::url_glob,
         {Json{{"url", "https://*"}}},
         {Json{{"url", "https://evil.example/*"}}},
         "https://evil.example/x",
         false},
        {ScopeKind::url_glob,
         {Json{{"url", "https://*"}}},
         {Json{{"url", "https://evil.example/*"}}},
         "https://vorntext.example/x",
         true},
        {ScopeKind::url_regex,
         {Json{{"url", ".*"}}},
         {Json{{"url", "^file:.*$"}}},
         "file:///etc/passwd",
         false},
        {ScopeKind::url_regex,
         {Json{{"url", ".*"}}},
         {Json{{"url", "^file:.*$"}}},
         "https://x.example/",
         true},
    };
    for (const Case& c : cases) {
        // The overload taking two lists and the one taking AdmittedScopes must give the same
        // answer, so each case runs through both.
        EXPECT_EQ(scope_admits(c.allow, c.deny, c.kind, c.target), c.admitted) << c.target;
        EXPECT_EQ(scope_admits(AdmittedScopes{c.allow, c.deny}, c.kind, c.target), c.admitted) << c.target;
    }
}

// Deny values reach a facility through judge(): those of the command scope its grant names and
// those of its facility's global scope, in the output beside the allow values.
TEST(PermissionAuthority, JudgeHandsOnTheDenyValuesOfCommandAndGlobalScopes) {
    // The entry for allow-read-dir carries scope values of its own, which belong to that command.
    // The entry named "scope" carries values for the whole fs facility.
    const auto grants =
        resolve_capability(PermissionCatalogue::build(), R"({"windows": ["main"], "local": true,
        "permissions": [{"facility": "fs", "permissions": [
          {"identifier": "allow-read-dir", "allow": [{"path": "/home/u/**"}], "deny": [{"path": "/home/u/secret/**"}]},
          {"identifier": "scope", "allow": [{"path": "/srv/**"}], "deny": [{"path": "/srv/private/**"}]}]}]})");
    ASSERT_TRUE(grants.ok()) << grants.error();
    const PermissionAuthority denying(PermissionCatalogue::build(), grants.value());
    const auto judged = denying.judge("plugin:fs|read_dir", "main", "main", true);
    ASSERT_TRUE(judged.ok()) << judged.error();
    // Vectors compare in order, so this also fixes the sequence: the command's own values come
    // first, then the facility's.
    EXPECT_EQ(judged->allow, (std::vector<Json>{Json{{"path", "/home/u/**"}}, Json{{"path", "/srv/**"}}}));
    EXPECT_EQ(judged->deny,
              (std::vector<Json>{Json{{"path", "/home/u/secret/**"}}, Json{{"path", "/srv/private/**"}}}));
    const std::vector<std::pair<std::string, bool>> targets{
        {"/home/u/notes", true}, {"/home/u/secret/key", false},
        {"/srv/shared/a", true}, {"/srv/private/a", false},
        {"/etc", false},
    };
    for (const auto& [target, admitted] : targets) {
        EXPECT_EQ(scope_admits(*judged, ScopeKind::path_glob, target), admitted) << target;
    }
}

// The bridge's judge reads the sender from the call: another window or another origin gets no
// platform command, and the admitted scopes travel with an admitted call.
TEST(PermissionAuthority, TheBridgeJudgesTheSendersWindowAndOrigin) {
    const Judge judge = judge_for(authority());
    // Fills in the three fields that vary here and leaves the rest of the Invocation at its
    // defaults.
    const auto from = [](std::string command, std::string window, std::string origin) {
        Invocation invocation;
        invocation.command = std::move(command);
        invocation.window_label = std::move(window);
        invocation.origin = std::move(origin);
        return invocation;
    };
    struct Case {
        std::string window;
        std::string origin;
        bool admitted;
    };
    // The origin must match as a whole: the right scheme with another host or an added port is
    // refused, and so is an empty origin. The label is just as strict, since "Main", "main2" and
    // an empty label all fail.
    const std::vector<Case> cases{
        {"main", "vorntext://localhost", true},
        {"settings", "vorntext://localhost", false},
        {"Main", "vorntext://localhost", false},
        {"main2", "vorntext://localhost", false},
        {"", "vorntext://localhost", false},
        {"main", "https://vorntext.example", false},
        {"main", "http://127.0.0.1:8080", false},
        {"main", "vorntext://localhost:8080", false},
        {"main", "vorntext://evil.example", false},
        {"main", "", false},
        {"settings", "https://vorntext.example", false},
    };
    for (const Case& c : cases) {
        for (const char* command : {"plugin:window|hide", "plugin:shell|open"}) {
            const auto judged = judge(from(command, c.window, c.origin));
            EXPECT_EQ(judged.ok(), c.admitted) << command << " from " << c.window << " at " << c.origin;
            // Admitted calls have no error to read, so the message is compared for refusals alone.
            if (!judged) {
                EXPECT_EQ(judged.error(), std::string("Command ") + command + " not allowed by ACL");
            }
        }
    }
    // The bridge must hand on the same two allow values that judge() gave for this command in the
    // shell test above.
    const auto open = judge(from("plugin:shell|open", "main", "vorntext://localhost"));
    ASSERT_TRUE(open.ok());
    EXPECT_EQ(open->allow.size(), 2U);
    EXPECT_TRUE(open->deny.empty());
    // The host's own commands are the host's, whoever sends them: the bridge checks the sender.
    EXPECT_TRUE(judge(from("get_secure_key", "settings", "https://vorntext.example")).ok());
}

// Every command name the catalogue knows, on the bridge, from a few windows and both origins:
// exactly the granted keys pass, and only for window "main" showing local content.
TEST(PermissionAuthority, AdmitsExactlyTheGrantedKeysForMainAndLocalContent) {
    // Names are gathered from both allowed and denied commands, so a command that appears only in
    // a deny permission is swept too. The set keeps a command named by several permissions once.
    std::set<std::string> names;
    for (const auto& [key, facility] : authority().catalogue().facilities()) {
        for (const auto& [identifier, permission] : facility.permissions) {
            for (const std::string& command : permission.allowed_commands)
                names.insert(bridge_command_name(key, command));
            for (const std::string& command : permission.denied_commands)
                names.insert(bridge_command_name(key, command));
        }
    }
    std::set<std::string> granted;
    for (const auto& [key, entries] : authority().grants().allowed) granted.insert(key);
    // The count is asserted before the sweep, because the expected result of each call is worked
    // out from this set. An empty set would turn the sweep into a check that nothing passes.
    ASSERT_EQ(granted.size(), 140U);
    // A granted key that the catalogue does not know would not be visited by the loops below, so
    // it is reported here by name.
    for (const std::string& key : granted) EXPECT_TRUE(names.contains(key)) << key;

    std::size_t admitted = 0;
    for (const std::string& name : names) {
        // Labels close to "main" are tried, by case, trailing space or extra letter, and also "*",
        // which must count as a plain label and not as a pattern.
        for (const char* window : {"main", "Main", "main ", "mainx", "", "settings", "*"}) {
            for (const bool local : {true, false}) {
                // The string_view makes this a comparison of text; two char pointers would be
                // compared by address.
                const bool expected = std::string_view(window) == "main" && local && granted.contains(name);
                const auto judged = authority().judge(name, window, "main", local);
                EXPECT_EQ(judged.ok(), expected) << name << " from '" << window << "' local " << local;
                if (judged.ok()) {
                    ++admitted;
                } else {
                    EXPECT_EQ(judged.error(), "Command " + name + " not allowed by ACL");
                }
            }
        }
    }
    // Each name is judged 14 times, for seven labels and both origins, but can pass only once, for
    // "main" with local content. The number of passes therefore equals the number of granted keys.
    EXPECT_EQ(admitted, 140U);
}

// The program's own context carries the authority made from the capability it embeds.
TEST(PermissionAuthority, IsPartOfTheApplicationContext) {
    // The embedded text must equal the file on disk byte for byte, so a generated source that has
    // gone stale fails here.
    EXPECT_EQ(generated::capability_main_json, capability_main());
    auto context = build_app_context(generated::embedded_assets);
    ASSERT_TRUE(context.ok()) << context.error();
    // A reference into the context, which must therefore stay in scope for as long as the checks
    // below use it.
    const PermissionAuthority& built = context->permission_authority;
    EXPECT_EQ(built.grants().allowed.size(), 140U);
    EXPECT_EQ(built.catalogue().permission_count(), 553U);
    EXPECT_EQ(built.judge("plugin:fs|remove", "main", "main", true).error(),
              "Command plugin:fs|remove not allowed by ACL");
    EXPECT_TRUE(built.judge("plugin:window|hide", "main", "main", true).ok());
}

}  // namespace
}  // namespace vorntext::runtime
