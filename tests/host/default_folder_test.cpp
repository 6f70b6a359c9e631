/*
 * Checks the wording that comes back when a download folder cannot be made, used or listed. A
 * fixture builds a small tree with a folder, a file, a good link and a dangling link, and three
 * tests run make_folder, folder_problem and read_folder against it. The texts matter because, as
 * the tests show, callers tell the cases apart by them.
 */
#include "runtime/default_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "runtime/fs.h"
#include "temp_folder.h"

namespace vorntext::runtime {
namespace {

namespace fs = std::filesystem;

class DownloadFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on paths
        // under an empty root.
        ASSERT_FALSE(root_.path().empty());
        fs::create_directory(root_.path() / "folder");
        std::ofstream(root_.path() / "file") << "a file";
        fs::create_symlink(root_.path() / "folder", root_.path() / "link-to-folder");
        // The target is left missing on purpose; creating a link does not require it to exist.
        fs::create_symlink(root_.path() / "nowhere", root_.path() / "dangling");
    }
    [[nodiscard]] std::string at(const std::string& name) const { return root_.at(name); }

private:
    // GoogleTest makes a new fixture object for each test, so a folder made by one test is not
    // there for the next.
    host_tests::TempFolder root_;
};

// The reason begins with the words the page looks for; the system's own reason may follow.
TEST_F(DownloadFolders, MakingTheFolderSaysWhyItCannotBe) {
    struct Case {
        std::string folder;
        std::optional<std::string> reason;  // how the error begins; none when the folder is made
    };
    // "new/VornText" needs two levels made, since "new" does not exist either. A folder already
    // there, directly or through a link, counts as success. A plain file in the place gets its own
    // reason, while a file as the parent means the folder cannot be made.
    const std::vector<Case> cases{
        {at("new/VornText"), std::nullopt},
        {at("folder"), std::nullopt},
        {at("link-to-folder"), std::nullopt},
        {at("file"), "it is not a folder"},
        {at("file/VornText"), "it does not exist and cannot be made ("},
        {"/proc/vorntext-nowhere/VornText", "it does not exist and cannot be made ("},
    };
    for (const auto& c : cases) {
        const Status made = make_folder(c.folder);
        if (!c.reason) {
            EXPECT_TRUE(made.ok()) << c.folder << ": " << made.error();
            EXPECT_TRUE(fs::is_directory(c.folder)) << c.folder;
            continue;
        }
        ASSERT_FALSE(made.ok()) << c.folder;
        EXPECT_TRUE(made.error().starts_with(*c.reason)) << c.folder << ": " << made.error();
    }
}

TEST_F(DownloadFolders, AFolderProblemNamesWhatStandsInThePlace) {
    struct Case {
        std::string path;
        std::optional<std::string> problem;
    };
    // Links are followed, so a good link counts as a folder and a dangling one as missing. A path
    // below a plain file is missing too, and anything present that is not a folder, even a device,
    // gets the second text.
    const std::vector<Case> cases{
        {at("folder"), std::nullopt},
        {at("link-to-folder"), std::nullopt},
        {at("missing"), "it does not exist"},
        {at("dangling"), "it does not exist"},
        {at("file/inner"), "it does not exist"},
        {at("file"), "it is not a folder"},
        {"/dev/null", "it is not a folder"},
    };
    for (const auto& c : cases) EXPECT_EQ(folder_problem(c.path), c.problem) << c.path;
}

TEST_F(DownloadFolders, AListingThatFailsSaysWhatIsWrongWithTheFolder) {
    // Folds both outcomes into one string, so a listing that unexpectedly succeeds shows up as
    // "listed" in the comparison.
    const auto said = [](const std::string& path) {
        const auto listing = read_folder(path);
        return listing.ok() ? std::string("listed") : listing.error();
    };
    EXPECT_EQ(said(at("missing")), "Failed to read folder \"" + at("missing") + "\": it does not exist");
    EXPECT_EQ(said(at("file")), "Failed to read folder \"" + at("file") + "\": it is not a folder");
    // A folder that not even root may list where these tests run (another process's mapped
    // files); where it can be listed there is no such folder to try.
    std::error_code probe;
    // Passing an error code keeps the iterator from throwing when the folder is refused.
    std::filesystem::directory_iterator listable("/proc/1/map_files", probe);
    // Ends the test here as skipped; the two checks above have already run by then.
    if (!probe) GTEST_SKIP() << "/proc/1/map_files can be listed here";
    EXPECT_EQ(said("/proc/1/map_files"),
              "Failed to read folder \"/proc/1/map_files\": it cannot be read (Permission denied)");
}

}  // namespace
}  // namespace vorntext::runtime
