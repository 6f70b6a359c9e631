/*
 * Runs the file functions against real temporary folders: decoding a write target from a header,
 * refusing control characters, resolving folders, admitting chosen files, listing and writing. The
 * ChosenFolders tests share one layout in which "link/.." means one folder by its spelling and
 * another to the system, so a check that only tidies the text gives a wrong answer there. Tests
 * that take rights away are skipped for root, and rights, size limit and signal handler are put
 * back before a later assertion can leave the test.
 */
#include "runtime/fs.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "runtime/save_choices.h"
#include "temp_folder.h"

namespace vorntext::runtime {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using host_tests::TempFolder;

// Binary mode keeps every byte for the comparison. A file that cannot be opened reads as an empty
// string, so an expected "" says nothing about whether the file exists.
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
    // Hex digits count in either case, and decoding is done once: "%25b" becomes "%b", which is
    // not taken for a new escape. Text without escapes passes unchanged.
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
    // An escape needs two hex digits, so a cut or non-hex one fails instead of being kept as text.
    // "%00" is well formed but would put a NUL into the path.
    for (const std::string broken : {"%", "%2", "%zz", "/a%2", "/a%00b"}) {
        EXPECT_FALSE(percent_decode(broken).ok()) << broken;
    }
}

TEST(FsPaths, WriteTargetComesFromThePathHeader) {
    EXPECT_EQ(*write_target({{"path", "%2Ftmp%2Fx.txt"}}), "/tmp/x.txt");
    EXPECT_FALSE(write_target({}).ok());
    EXPECT_FALSE(write_target({{"path", ""}}).ok());
    EXPECT_FALSE(write_target({{"path", "%ZZ"}}).ok());
    // The header itself holds only printable characters; the NUL appears on decoding "%00". Cut
    // there, the name would be "/tmp/x.txt", while the whole text leads to "/tmp/y.txt".
    EXPECT_EQ(write_target({{"path", "%2Ftmp%2Fx.txt%00%2F..%2Fy.txt"}}).error(),
              "The path holds a control character (U+0000), so it is not used");
    EXPECT_EQ(write_target({{"path", "%2Ftmp%2Fx%0A.txt"}}).error(),
              "The path holds a control character (U+000A), so it is not used");
}

// The system reads a path up to its first NUL, and other control characters are as easily
// misread: a path holding one is refused before anything judges it.
TEST(FsPaths, ControlCharactersAreRefusedWithTheirCodePoint) {
    struct Case {
        std::string path;
        std::string code_point;  // empty: the path is fine
    };
    // The s suffix keeps the bytes behind the first row's NUL, where a plain literal would end at
    // "/etc/hostname". U+0080 to U+009F are two bytes in UTF-8, c2 80 to c2 9f, and are refused,
    // while c2 a0, the next character, is allowed. That literal is split because the "b" of
    // "breaking" would be read as another hex digit of the escape. An empty path passes this
    // check; it is refused elsewhere, as in write_target.
    const std::vector<Case> cases{
        {"/etc/hostname\0/../../home/u/notes.txt"s, "U+0000"},
        {"/home/u/\x01notes.txt", "U+0001"},
        {"/home/u/notes.txt\n", "U+000A"},
        {"/home/u/\tnotes.txt", "U+0009"},
        {"/home/u/\x1b[2Jnotes.txt", "U+001B"},
        {"/home/u/\x1fnotes.txt", "U+001F"},
        {"/home/u/notes\x7f.txt", "U+007F"},
        {"/home/u/notes\xc2\x80.txt", "U+0080"},
        {"/home/u/notes\xc2\x9f.txt", "U+009F"},
        {"/home/u/M\xc3\xbcller notes.txt", ""},
        {"/home/u/non\xc2\xa0"
         "breaking.txt",
         ""},
        {"/home/u/\xf0\x9f\x93\x9d.md", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const Status checked = check_path_text(c.path);
        EXPECT_EQ(checked.ok(), c.code_point.empty()) << c.path;
        if (!checked) {
            EXPECT_EQ(checked.error(),
                      "The path holds a control character (" + c.code_point + "), so it is not used");
        }
    }
}

// A chosen file in a real folder, a folder elsewhere, and a link from the first to the second.
class ChosenFolders : public ::testing::Test {
protected:
    // Runs before each test on a root of its own. Since "link" leads to elsewhere/inner,
    // "chosen/link/.." is elsewhere and not chosen.
    void SetUp() override {
        fs::create_directory(chosen());
        fs::create_directories(elsewhere() / "inner");
        fs::create_symlink(elsewhere() / "inner", chosen() / "link");
    }
    [[nodiscard]] fs::path chosen() const { return root_.path() / "chosen"; }
    [[nodiscard]] fs::path elsewhere() const { return root_.path() / "elsewhere"; }
    // Only names the file. Nothing creates it until a test writes it, so the choices must work for
    // a file that does not exist yet.
    [[nodiscard]] std::string file() const { return (chosen() / "notes.txt").string(); }

private:
    TempFolder root_;
};

TEST_F(ChosenFolders, OnlyTheAnsweredFileIsAdmitted) {
    SaveChoices choices;
    const std::string u = chosen().string();
    EXPECT_FALSE(choices.admits(file()));
    choices.admit(file());
    EXPECT_TRUE(choices.admits(file()));
    // Doubled slashes and "." change the spelling but not the place. The refused paths below name
    // another file, end in ".." or a slash and so name no file, or are relative.
    EXPECT_TRUE(choices.admits(u + "//./notes.txt"));
    EXPECT_FALSE(choices.admits(u + "/other.txt"));
    EXPECT_FALSE(choices.admits(u + "/notes.txt/.."));
    EXPECT_FALSE(choices.admits(u + "/notes.txt/"));
    EXPECT_FALSE(choices.admits(u + "/x/../../chosen/other.txt"));
    EXPECT_FALSE(choices.admits("notes.txt"));
    // A relative path depends on the current folder, so admitting one has no effect.
    choices.admit("relative.txt");
    EXPECT_FALSE(choices.admits("relative.txt"));
}

// What counts is where the system puts the file: "link/.." is the chosen folder to the eye and the
// link target's parent to the system.
TEST_F(ChosenFolders, APathIsTheChosenFileOnlyWhereTheSystemResolvesIt) {
    SaveChoices choices;
    choices.admit(file());
    const std::string u = chosen().string();
    struct Case {
        std::string path;
        bool admitted;
    };
    // In the first row "link/.." is elsewhere, so the path means elsewhere/notes.txt although it
    // reads like the chosen file. In the second the steps go from inner to elsewhere, to the root
    // and down into chosen, which is the chosen file. Appending '\0' to a std::string keeps what
    // follows it, so the last two rows really carry the NUL.
    const std::vector<Case> cases{
        {u + "/link/../notes.txt", false},
        {u + "/link/../../chosen/notes.txt", true},
        {u + "/./link/../../chosen/notes.txt", true},
        {(elsewhere() / "notes.txt").string(), false},
        {(elsewhere() / "inner" / ".." / ".." / "chosen" / "notes.txt").string(), true},
        {std::string("/etc/hostname") + '\0' + "/../.." + file(), false},
        {file() + '\0', false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choices.admits(c.path), c.admitted) << c.path;
        if (c.admitted) {
            // fs::canonical fails on a path that does not exist, and notes.txt was never written,
            // so only its folder is resolved and the name is added.
            EXPECT_EQ(choices.open(c.path)->canonical(), (fs::canonical(chosen()) / "notes.txt").string());
        }
    }

    // A file chosen through the link is the file in the link's target, by whichever path.
    SaveChoices through_link;
    // Admitting resolves the folder, so what is remembered is elsewhere/inner/deep.txt. The same
    // name directly in the chosen folder is another file.
    through_link.admit(u + "/link/deep.txt");
    EXPECT_TRUE(through_link.admits((elsewhere() / "inner" / "deep.txt").string()));
    EXPECT_FALSE(through_link.admits(u + "/deep.txt"));
}

TEST_F(ChosenFolders, TheRealFolderIsWhatTheSystemOpened) {
    // On failure the lambda reports the error and returns an empty string, so a failed result is
    // never dereferenced and the comparison fails too.
    const auto real = [](const fs::path& path) {
        auto folder = open_real_folder(path.string());
        EXPECT_TRUE(folder.ok()) << path << (folder.ok() ? "" : folder.error());
        return folder.ok() ? folder->real_path : std::string();
    };
    EXPECT_EQ(real(chosen() / "link" / ".."), fs::canonical(elsewhere()).string());
    EXPECT_EQ(real(chosen() / "link"), fs::canonical(elsewhere() / "inner").string());
    EXPECT_EQ(real(chosen() / "." / "link" / ".." / ".." / "chosen"), fs::canonical(chosen()).string());
    EXPECT_EQ(real("/"), "/");
    EXPECT_FALSE(open_real_folder((chosen() / "missing").string()).ok());
    EXPECT_FALSE(open_real_folder(std::string("/etc") + '\0' + "/x").ok());

    const auto file = open_file_folder(chosen().string() + "/link/../notes.txt");
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->canonical(), fs::canonical(elsewhere()).string() + "/notes.txt");
    // A file path must be absolute and end in a real name: "/" and "/tmp/" have none, and "." and
    // ".." name folders.
    for (const std::string bad : {"notes.txt", "/", "/tmp/", "/tmp/.", "/tmp/.."}) {
        EXPECT_FALSE(open_file_folder(bad).ok()) << bad;
    }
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
    // Folder entries come in no fixed order, so they are looked up by name. The four names also
    // show that b/nested, one level down, is not listed.
    for (const auto& entry : *listing) by_name[entry.at("name").get<std::string>()] = entry;
    ASSERT_EQ(by_name.size(), 4U);
    EXPECT_EQ(by_name[".git"],
              (Json{{"name", ".git"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}}));
    EXPECT_EQ(by_name["b"],
              (Json{{"name", "b"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}}));
    EXPECT_EQ(by_name["a.txt"],
              (Json{{"name", "a.txt"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}}));
    // The link points to the folder b, yet isDirectory is false: the kinds describe the entry
    // itself, not what it leads to.
    EXPECT_EQ(by_name["link"],
              (Json{{"name", "link"}, {"isDirectory", false}, {"isFile", false}, {"isSymlink", true}}));
}

// The folder listed is the one the system resolves, and a path with a NUL is not cut short.
TEST_F(ChosenFolders, ListsTheFolderTheSystemResolves) {
    std::ofstream(elsewhere() / "beside-inner.txt") << "x";
    const auto listing = read_folder((chosen() / "link" / "..").string());
    ASSERT_TRUE(listing.ok()) << listing.error();
    std::vector<std::string> names;
    for (const auto& entry : *listing) names.push_back(entry.at("name").get<std::string>());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"beside-inner.txt", "inner"}));

    // Cut at the NUL, this path would be the chosen folder, which exists and could be listed. The
    // message is checked to show that the NUL was the reason.
    const auto cut = read_folder(chosen().string() + '\0' + "/../elsewhere");
    ASSERT_FALSE(cut.ok());
    EXPECT_NE(cut.error().find("control character (U+0000)"), std::string::npos) << cut.error();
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
        // The rights come back so that the folder can be opened again when the temporary tree is
        // cleared away.
        fs::permissions(locked, fs::perms::owner_all);
    }
}

TEST(FsFiles, WritesExactlyTheBytes) {
    const TempFolder folder;
    const auto path = folder.path() / "out.txt";
    const std::string text = "line one\r\nM\xC3\xBCller \xF0\x9F\x93\x9D\nno BOM\r\n";
    ASSERT_TRUE(write_file_bytes(path.string(), bytes_of(text)).ok());
    EXPECT_EQ(read_all(path), text);

    // The second text is shorter than the first, so any rest of the old content would show behind
    // "short". The empty write after it must empty the file.
    ASSERT_TRUE(write_file_bytes(path.string(), bytes_of("short")).ok());
    EXPECT_EQ(read_all(path), "short");

    ASSERT_TRUE(write_file_bytes(path.string(), {}).ok());
    EXPECT_EQ(read_all(path), "");
}

// A link or a folder in the chosen file's place is not followed or replaced; the write leaves
// nothing but the file behind.
TEST_F(ChosenFolders, WritesOnlyARegularFileInTheChosenPlace) {
    std::ofstream(elsewhere() / "target.txt") << "target";
    fs::create_symlink(elsewhere() / "target.txt", chosen() / "pointer.txt");
    fs::create_directory(chosen() / "folder.txt");

    const auto pointer = write_file_bytes((chosen() / "pointer.txt").string(), bytes_of("x"));
    ASSERT_FALSE(pointer.ok());
    EXPECT_NE(pointer.error().find("it is a symbolic link"), std::string::npos) << pointer.error();
    // Two wrong outcomes are ruled out: writing through the link would change target.txt, and
    // replacing the link would leave a regular file in its place.
    EXPECT_EQ(read_all(elsewhere() / "target.txt"), "target");
    EXPECT_TRUE(fs::is_symlink(chosen() / "pointer.txt"));

    const auto folder = write_file_bytes((chosen() / "folder.txt").string(), bytes_of("x"));
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().find("it is a folder"), std::string::npos) << folder.error();

    ASSERT_TRUE(write_file_bytes(file(), bytes_of("text")).ok());
    // The whole folder is compared, so a helper file left by the successful write or by the two
    // refused ones would show up as an extra name.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(chosen()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.txt", "link", "notes.txt", "pointer.txt"}));
    EXPECT_EQ(read_all(file()), "text");
}

TEST(FsFiles, AFailedWriteIsAnErrorAndKeepsTheOldContent) {
    const TempFolder folder;
    EXPECT_FALSE(write_file_bytes((folder.path() / "no-such-folder" / "x.txt").string(), bytes_of("x")).ok());
    EXPECT_FALSE(write_file_bytes(folder.path().string(), bytes_of("x")).ok());  // a folder

    if (geteuid() != 0) {
        const auto path = folder.path() / "kept.txt";
        std::ofstream(path) << "old";
        // Read and execute rights without write let the folder be entered but not changed. The old
        // file keeps its own write right, so opening it in place would succeed; the expected
        // failure shows that writing depends on changing the folder.
        fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(write_file_bytes(path.string(), bytes_of("new")).ok());
        fs::permissions(folder.path(), fs::perms::owner_all);
        EXPECT_EQ(read_all(path), "old");
    }
}

// A write cut short (here by a file size limit, as a full disk would) leaves the old file whole
// and nothing of the new one beside it.
TEST(FsFiles, AWriteCutShortKeepsTheOldFileAndLeavesNothingBehind) {
    const TempFolder folder;
    const auto path = folder.path() / "kept.txt";
    std::ofstream(path) << "old";
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that can be reported.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. With the hard limit unchanged, the old value can be restored
    // without special rights.
    const rlimit small{4096, limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 64 * 1024 is 65536 bytes, sixteen times the limit of 4096, so the write breaks off after it
    // has begun.
    const auto written = write_file_bytes(path.string(), std::vector<std::uint8_t>(64 * 1024, 'n'));
    // Limit and handler return before the first assertion on the result: a failing ASSERT leaves
    // the test at once, and later tests would otherwise run under the small limit.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous_handler);
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("File too large"), std::string::npos) << written.error();
    EXPECT_EQ(read_all(path), "old");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"kept.txt"});
}

}  // namespace
}  // namespace vorntext::runtime
