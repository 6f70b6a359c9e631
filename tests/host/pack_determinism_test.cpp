// Packing the same inputs twice gives byte-identical sources, whatever the folder is called and
// in whatever order its files were written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
const fs::path kSource(VORNTEXT_SOURCE_DIR);

// Binary mode keeps the bytes as stored, so the comparison below covers line endings too. A file
// that cannot be opened reads as an empty string, with no error.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The page folder and the output path vary between calls; icon, config, capability and quality
// stay fixed. Single quotes keep a path with spaces as one shell word, so a path must not contain
// a single quote itself.
int pack(const fs::path& dist, const fs::path& out) {
    const std::string command = std::string("'") + VORNTEXT_PACK_TOOL + "' --dist '" + dist.string() +
                                "' --icon '" + (kSource / "icons/32x32.png").string() + "' --config '" +
                                (kSource / "config/vorntext.json").string() + "' --capability '" +
                                (kSource / "config/capabilities/main.json").string() +
                                "' --quality 11 --out '" + out.string() + "'";
    return std::system(command.c_str());  // NOLINT(cert-env33-c): runs our own build tool
}

TEST(PackDeterminism, SameInputsGiveIdenticalSources) {
    // The process id keeps simultaneous runs apart, and clearing the folder first drops whatever
    // an earlier run with the same id left behind.
    const fs::path work = fs::temp_directory_path() / ("vorntext-pack-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);

    // A copy of the page folder under another name, its files created in reverse order.
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "dist")) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    ASSERT_FALSE(files.empty());
    // Sorting through reverse iterators gives descending order, so b.js is written before a.js.
    std::sort(files.rbegin(), files.rend());
    const fs::path copy = work / "another-dist";
    for (const fs::path& file : files) {
        // The path below dist is kept, so dist/css/a.css is copied to another-dist/css/a.css.
        const fs::path target = copy / file.lexically_relative(kSource / "dist");
        fs::create_directories(target.parent_path());
        fs::copy_file(file, target);
    }

    ASSERT_EQ(pack(kSource / "dist", work / "first.cpp"), 0);
    ASSERT_EQ(pack(copy, work / "second.cpp"), 0);
    const std::string first = read_text(work / "first.cpp");
    // Two empty or unreadable outputs would compare equal, so a minimum size is required before
    // the comparison counts.
    EXPECT_GT(first.size(), 4096U);
    EXPECT_TRUE(first == read_text(work / "second.cpp")) << "the two packed sources differ";
    EXPECT_FALSE(fs::exists(work / "first.cpp.partial"));
    fs::remove_all(work);
}

TEST(PackDeterminism, AMissingPageFolderFailsTheBuildStep) {
    const fs::path work = fs::temp_directory_path() / ("vorntext-pack-missing-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    // The folder for the output does exist, which leaves the missing page folder as the reason to
    // fail.
    EXPECT_NE(pack(work / "no-such-dist", work / "out.cpp"), 0);
    EXPECT_FALSE(fs::exists(work / "out.cpp"));
    fs::remove_all(work);
}

}  // namespace
