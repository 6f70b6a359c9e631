#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/shell.h"

namespace vorntext::runtime {
namespace {

struct TargetCase {
    std::string target;
    bool opens;
    OpenTargetKind kind = OpenTargetKind::link;
};

bool fake_folder(const std::string& path) { return path == "/home/u/Texts" || path == "/home/u/My Texts/"; }

TEST(OpenTarget, OnlyLinksAndExistingFoldersReachTheHandler) {
    const std::vector<TargetCase> cases{
        {"https://vorntext.example/legal/privacy", true},
        {"http://127.0.0.1:47831/dorivud/api-keys", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:help@vorntext.example", true},
        {"tel:+15550100", true},
        {"/home/u/Texts", true, OpenTargetKind::folder},
        {"/home/u/My Texts/", true, OpenTargetKind::folder},
        // Everything else a handler could run, mount or misread.
        {"file:///bin/sh", false},
        {"FILE:///etc/passwd", false},
        {"smb://x", false},
        {"javascript:alert(1)", false},
        {"vorntext://localhost/index.html", false},
        {"\\\\host\\share", false},
        {"//host/share", false},
        {"-x", false},
        {"--help", false},
        {"/home/u/notes.txt", false},  // a file, not a folder
        {"/does/not/exist", false},
        {"Downloads\\VornText", false},  // relative: depends on the current folder
        {"C:\\Users\\u\\Downloads", false},
        {"https:", false},
        {"https://", false},
        {"https:///path", false},
        {"mailto:", false},
        {"https://x.example/\nfile:///bin/sh", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto target = check_open_target(c.target, fake_folder);
        EXPECT_EQ(target.ok(), c.opens) << c.target;
        if (target && c.opens) {
            EXPECT_EQ(target->kind, c.kind) << c.target;
            EXPECT_EQ(target->text, c.target);
        }
        if (!target) {
            EXPECT_NE(target.error().find(c.target), std::string::npos) << target.error();
        }
    }
}

TEST(OpenTarget, AsksAboutFoldersOnlyForAbsolutePaths) {
    std::vector<std::string> asked;
    const auto record = [&asked](const std::string& path) {
        asked.push_back(path);
        return true;
    };
    EXPECT_FALSE(check_open_target("relative/folder", record).ok());
    EXPECT_FALSE(check_open_target("smb://server/share", record).ok());
    EXPECT_TRUE(check_open_target("/srv/share", record).ok());
    EXPECT_EQ(asked, std::vector<std::string>{"/srv/share"});
}

}  // namespace
}  // namespace vorntext::runtime
