#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "runtime/downloads.h"

namespace vorntext::runtime {
namespace {

TEST(DownloadNames, KeepsThePlainProposedName) {
    struct Case {
        std::string suggested;
        std::string name;
    };
    const std::vector<Case> cases{
        {"VornText_snake.txt", "VornText_snake.txt"},
        {"notes_VornText_title.txt", "notes_VornText_title.txt"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/passwd", "passwd"},
        {"dir\\evil.txt", "evil.txt"},
        {"a\nb.txt", "ab.txt"},
        {"..", "download"},
        {"", "download"},
        {"M\xC3\xBCller.md", "M\xC3\xBCller.md"},
    };
    for (const auto& c : cases) EXPECT_EQ(download_file_name(c.suggested), c.name) << c.suggested;
}

TEST(DownloadNames, NeverTakesAnExistingName) {
    struct Case {
        std::set<std::string> existing;
        std::string name;
        std::string path;
    };
    const std::vector<Case> cases{
        {{}, "notes.txt", "/d/notes.txt"},
        {{"/d/notes.txt"}, "notes.txt", "/d/notes (1).txt"},
        {{"/d/notes.txt", "/d/notes (1).txt"}, "notes.txt", "/d/notes (2).txt"},
        {{"/d/report.final.md"}, "report.final.md", "/d/report.final (1).md"},
        {{"/d/README"}, "README", "/d/README (1)"},
        {{"/d/.env"}, ".env", "/d/.env (1)"},
    };
    for (const auto& c : cases) {
        const auto exists = [&c](const std::string& path) { return c.existing.contains(path); };
        EXPECT_EQ(free_download_path("/d", c.name, exists), c.path) << c.name;
    }
}

}  // namespace
}  // namespace vorntext::runtime
