/*
 * Checks which targets check_open_target passes on to be opened: web, mail and phone links, and
 * absolute paths of existing folders. The question whether a folder exists is a function passed
 * in, so the tests answer it themselves and need no real folders. Accepted targets must come back
 * unchanged with their kind, and refusals must quote the target.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/shell.h"

namespace vorntext::runtime {
namespace {

// The kind matters only for rows that open; links are the default, so only folder rows state it.
struct TargetCase {
    std::string target;
    bool opens;
    OpenTargetKind kind = OpenTargetKind::link;
};

// Compares the whole path, so the trailing slash of "/home/u/My Texts/" must reach it as written.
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

// Some mail programs attach the file that a mail link's field names. Such a link is refused in
// every spelling a mail program might read as an attachment; a mail link that only speaks of
// attaching opens.
TEST(OpenTarget, MailLinksThatNameAttachmentsAreRefused) {
    // Names are compared after decoding, and once is not enough: "%2561ttach" becomes "%61ttach"
    // and only then "attach". Decoding can also create separators: "%26attach%3D" turns into
    // "&attach=", a new field. The characters ";" and a second "?" start a field too, and a space
    // or "+" before the name does not hide it. Only field names count, so "subject=attach" and the
    // address "attachments@" still open.
    const std::vector<std::pair<std::string, bool>> cases{
        {"mailto:a@vorntext.example?attach=/etc/passwd", false},
        {"mailto:a@vorntext.example?ATTACH=/etc/passwd", false},
        {"mailto:a@vorntext.example?subject=Hi&attachment=%2Fhome%2Fu%2F.ssh%2Fid_rsa", false},
        {"mailto:a@vorntext.example?subject=Hi&Attachments=file:///etc/passwd", false},
        {"mailto:a@vorntext.example?%61ttach=/etc/passwd", false},
        {"mailto:a@vorntext.example?%41TTACHMENT=/etc/passwd", false},
        {"mailto:a@vorntext.example?%2561ttach=/etc/passwd", false},
        {"mailto:a@vorntext.example?subject=Hi;attach=/etc/passwd", false},
        {"mailto:a@vorntext.example?subject=Hi?attach=/etc/passwd", false},
        {"mailto:a@vorntext.example?subject=Hi%26attach%3D/etc/passwd", false},
        {"mailto:a@vorntext.example?body=x&%20attach=/etc/passwd", false},
        {"mailto:a@vorntext.example?body=x&+attach=/etc/passwd", false},
        {"mailto:a@vorntext.example?attach", false},
        {"MAILTO:a@vorntext.example?attach=/etc/passwd", false},
        {"mailto:a@vorntext.example", true},
        {"mailto:a@vorntext.example?subject=Attached%20notes&body=see%20the%20attachment", true},
        {"mailto:a@vorntext.example?subject=attach", true},
        {"mailto:attachments@vorntext.example", true},
        {"mailto:a@vorntext.example?cc=b@vorntext.example&subject=Hello", true},
    };
    for (const auto& [target, opens] : cases) {
        const auto checked = check_open_target(target, fake_folder);
        EXPECT_EQ(checked.ok(), opens) << target;
        if (!checked) {
            EXPECT_EQ(checked.error(),
                      "Not allowed to open \"" + target + "\": a mail link may not attach files");
        }
    }
    // A web link's query is the web page's business.
    EXPECT_TRUE(check_open_target("https://vorntext.example/help?attach=1", fake_folder).ok());
}

TEST(OpenTarget, AsksAboutFoldersOnlyForAbsolutePaths) {
    std::vector<std::string> asked;
    // It answers yes to everything, so the two refusals must come from the text alone. The
    // recorded list shows that neither of those targets was even asked about.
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
