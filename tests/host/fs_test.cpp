#include "runtime/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "runtime/save_choices.h"

namespace vorntext::runtime {
namespace {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "vorntext-fs-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(FsPaths, PercentDecodingUndoesEncodeUriComponent) {
    struct Case {
        std::string encoded;
        std::string decoded;
    };
    const std::vector<Case> cases{
        {"%2Fhome%2Fu%2FTexts%2Fnotes.txt", "/home/u/Texts/notes.txt"},
        {"%2Ftmp%2FM%C3%BCller%20%26%20S%C3%B6hne.txt", "/tmp/M\xC3\xBCller & S\xC3\xB6hne.txt"},
        {"%2ftmp%2fa%25b", "/tmp/a%b"},
        {"plain-name.txt", "plain-name.txt"},
        {"%F0%9F%93%9D.md", "\xF0\x9F\x93\x9D.md"},
    };
    for (const auto& c : cases) {
        const auto decoded = percent_decode(c.encoded);
        ASSERT_TRUE(decoded.ok()) << c.encoded;
        EXPECT_EQ(*decoded, c.decoded);
    }
    for (const std::string broken : {"%", "%2", "%zz", "/a%2", "/a%00b"}) {
        EXPECT_FALSE(percent_decode(broken).ok()) << broken;
    }
}

TEST(FsPaths, WriteTargetComesFromThePathHeader) {
    EXPECT_EQ(*write_target({{"path", "%2Ftmp%2Fx.txt"}}), "/tmp/x.txt");
    EXPECT_FALSE(write_target({}).ok());
    EXPECT_FALSE(write_target({{"path", ""}}).ok());
    EXPECT_FALSE(write_target({{"path", "%ZZ"}}).ok());
}

TEST(SaveChoicesTest, AdmitsOnlyWhatTheDialogAnswered) {
    SaveChoices choices;
    EXPECT_FALSE(choices.admits("/home/u/notes.txt"));
    choices.admit("/home/u/notes.txt");
    EXPECT_TRUE(choices.admits("/home/u/notes.txt"));
    EXPECT_TRUE(choices.admits("/home/u//./notes.txt"));
    EXPECT_FALSE(choices.admits("/home/u/other.txt"));
    EXPECT_FALSE(choices.admits("/home/u/notes.txt/.."));
    EXPECT_FALSE(choices.admits("/home/u/x/../../u/other.txt"));
    EXPECT_FALSE(choices.admits("notes.txt"));
    choices.admit("relative.txt");
    EXPECT_FALSE(choices.admits("relative.txt"));
}

TEST(FsFolders, ListsDirectEntriesWithTheirKinds) {
    const TempFolder folder;
    fs::create_directory(folder.path() / ".git");
    fs::create_directory(folder.path() / "b");
    fs::create_directory(folder.path() / "b" / "nested");
    std::ofstream(folder.path() / "a.txt") << "a";
    fs::create_symlink(folder.path() / "b", folder.path() / "link");

    const auto listing = read_folder(folder.path().string());
    ASSERT_TRUE(listing.ok()) << listing.error();
    std::map<std::string, Json> by_name;
    for (const auto& entry : *listing) by_name[entry.at("name").get<std::string>()] = entry;
    ASSERT_EQ(by_name.size(), 4U);
    EXPECT_EQ(by_name[".git"],
              (Json{{"name", ".git"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}}));
    EXPECT_EQ(by_name["b"],
              (Json{{"name", "b"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}}));
    EXPECT_EQ(by_name["a.txt"],
              (Json{{"name", "a.txt"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}}));
    EXPECT_EQ(by_name["link"],
              (Json{{"name", "link"}, {"isDirectory", false}, {"isFile", false}, {"isSymlink", true}}));
}

TEST(FsFolders, UnreadableOrMissingFolderIsAnError) {
    const TempFolder folder;
    const auto missing = read_folder((folder.path() / "missing").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("missing"), std::string::npos);

    std::ofstream(folder.path() / "file.txt") << "x";
    EXPECT_FALSE(read_folder((folder.path() / "file.txt").string()).ok());

    if (geteuid() != 0) {  // root reads every folder
        const auto locked = folder.path() / "locked";
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::none);
        EXPECT_FALSE(read_folder(locked.string()).ok());
        fs::permissions(locked, fs::perms::owner_all);
    }
}

TEST(FsFiles, WritesExactlyTheBytes) {
    const TempFolder folder;
    const auto path = folder.path() / "out.txt";
    const std::string text = "line one\r\nM\xC3\xBCller \xF0\x9F\x93\x9D\nno BOM\r\n";
    ASSERT_TRUE(write_file_bytes(path.string(), bytes_of(text)).ok());
    EXPECT_EQ(read_all(path), text);

    ASSERT_TRUE(write_file_bytes(path.string(), bytes_of("short")).ok());
    EXPECT_EQ(read_all(path), "short");

    ASSERT_TRUE(write_file_bytes(path.string(), {}).ok());
    EXPECT_EQ(read_all(path), "");
}

TEST(FsFiles, AFailedWriteIsAnErrorAndKeepsTheOldContent) {
    const TempFolder folder;
    EXPECT_FALSE(write_file_bytes((folder.path() / "no-such-folder" / "x.txt").string(), bytes_of("x")).ok());
    EXPECT_FALSE(write_file_bytes(folder.path().string(), bytes_of("x")).ok());  // a folder

    if (geteuid() != 0) {
        const auto path = folder.path() / "kept.txt";
        std::ofstream(path) << "old";
        fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(write_file_bytes(path.string(), bytes_of("new")).ok());
        fs::permissions(folder.path(), fs::perms::owner_all);
        EXPECT_EQ(read_all(path), "old");
    }
}

}  // namespace
}  // namespace vorntext::runtime
