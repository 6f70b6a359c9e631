#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/dialog.h"

namespace vorntext::runtime {
namespace {

bool fake_folder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path == "/home/u/Texts" || path == "/" || path == "/home/u/a\\b";
}

TEST(SaveProposal, FullPathProposesFolderAndNameBareNameOnlyTheName) {
    struct Case {
        std::string default_path;
        std::string folder;
        std::string name;
    };
    const std::vector<Case> cases{
        {"VornText_snake.txt", "", "VornText_snake.txt"},
        {"/home/u/Texts/VornText_snake.txt", "/home/u/Texts", "VornText_snake.txt"},
        // The page puts a backslash between the chosen folder and the name.
        {"/home/u/Texts\\VornText_snake.txt", "/home/u/Texts", "VornText_snake.txt"},
        {"/home/u/Texts/\\notes_VornText_title.txt", "/home/u/Texts/", "notes_VornText_title.txt"},
        {"/notes.txt", "/", "notes.txt"},
        // A folder that does not exist is not proposed; the name still is.
        {"/home/u/Gone/notes.txt", "", "notes.txt"},
        {"/home/u/Gone\\notes.txt", "", "Gone\\notes.txt"},
        // A backslash inside an existing folder's name is part of that name.
        {"/home/u/a\\b/x.txt", "/home/u/a\\b", "x.txt"},
        {"Downloads\\VornText\\x.txt", "", "Downloads\\VornText\\x.txt"},
    };
    for (const auto& c : cases) {
        const auto proposed = propose_save(c.default_path, fake_folder);
        EXPECT_EQ(proposed.folder, c.folder) << c.default_path;
        EXPECT_EQ(proposed.name, c.name) << c.default_path;
    }
}

}  // namespace
}  // namespace vorntext::runtime
