/*
 * Pins down the matching rules for scopes: globs with and without path separators, the normalising
 * of paths and regexes over a whole target. Most tests run a table of pattern, text and expected
 * result through one function. The last one joins two steps, normalising a very deep path and then
 * matching a glob against the result, and adds targets of millions of characters.
 */
#include "runtime/scope_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorntext::runtime {
namespace {

struct GlobCase {
    std::string pattern;
    std::string text;
    bool matches;
};

TEST(ScopeMatch, PathGlobs) {
    const std::vector<GlobCase> cases{
        {"**", "", true},
        {"**", "/", true},
        {"**", "/home/a/b.txt", true},
        {"**", "relative/dir", true},
        {"*", "file", true},
        {"*", "dir/file", false},
        {"*", "/file", false},
        {"/home/*", "/home/a", true},
        {"/home/*", "/home/a/b", false},
        {"/home/*", "/home", false},
        {"/home/**", "/home/a/b/c", true},
        {"/home/**", "/home/a", true},
        {"/home/**/b", "/home/b", true},
        {"/home/**/b", "/home/x/y/b", true},
        {"/home/**/b", "/home/x/yb", false},
        {"**/b.txt", "b.txt", true},
        {"**/b.txt", "/a/b.txt", true},
        {"**/b.txt", "/a/ab.txt", false},
        {"/a/**b", "/a/xb", true},
        {"/a/**b", "/a/x/b", false},
        {"/a/?", "/a/x", true},
        {"/a/?", "/a/xy", false},
        {"/a/?", "/a/ü", true},
        {"/a?b", "/a/b", false},
        {"/a*b", "/a/b", false},
        {"/tmp/[ab]", "/tmp/a", false},
        {"/tmp/[ab]", "/tmp/[ab]", true},
        {"$HOME/*", "$HOME/x", true},
        {"/Home/*", "/home/x", false},
        {"*:\\**", "C:/Users/a", true},
        {"*:\\**", "C:/", true},
        {"*:\\**", "C:", false},
        {"*:\\**", "/home/a", false},
        {"*:\\*", "C:/Users", true},
        {"*:\\*", "C:/Users/a", false},
        {"C:/Users/*", "C:/Users/a", true},
        {"C:\\Users\\*", "C:/Users/a", true},
    };
    for (const GlobCase& c : cases) {
        EXPECT_EQ(glob_matches(c.pattern, c.text, GlobSeparators::path), c.matches)
            << "'" << c.pattern << "' against '" << c.text << "'";
    }
}

TEST(ScopeMatch, GlobsWithoutSeparatorsRunOverEverything) {
    // Without separators a single "*" also runs over slashes, and a backslash matches only itself.
    const std::vector<GlobCase> cases{
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "Main", false},
        {"main*", "main/2", true},
        {"https://*", "https://a.example/b/c?d", true},
        {"https://*", "http://a.example", false},
        {"mailto:*", "mailto:", true},
        {"tel:?", "tel:1", true},
        {"tel:?", "tel:12", false},
        {"a\\b", "a\\b", true},
        {"a\\b", "a/b", false},
    };
    for (const GlobCase& c : cases) {
        EXPECT_EQ(glob_matches(c.pattern, c.text, GlobSeparators::none), c.matches)
            << "'" << c.pattern << "' against '" << c.text << "'";
    }
}

TEST(ScopeMatch, PathsAreNormalisedBeforeMatching) {
    // A path that climbs above its start or its root has no normal form and gives nullopt, rather
    // than being cut off at the root. A drive keeps its root slash, so "C:\Users\.." becomes
    // "C:/", while a bare "C:" gains none.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"/home/a/", "/home/a"},
        {"//home//a", "/home/a"},
        {"/home/./a/../b", "/home/b"},
        {"C:\\Users\\a\\..\\b", "C:/Users/b"},
        {"relative/./x", "relative/x"},
        {"/", "/"},
        {"C:\\", "C:/"},
        {"C:", "C:"},
        {"C:\\Users\\..", "C:/"},
        {"x/C:", "x/C:"},
        {"", ""},
        {"/..", std::nullopt},
        {"/home/../..", std::nullopt},
        {"a/../..", std::nullopt},
        {"C:\\..\\Windows", std::nullopt},
        {"/home/a/..x", "/home/a/..x"},
    };
    for (const auto& [path, normalized] : cases) EXPECT_EQ(normalize_scope_path(path), normalized) << path;
}

TEST(ScopeMatch, RegexesMatchTheWholeTarget) {
    // The two added characters form one escaped backslash in the regex, so the drive has to be
    // followed by a real backslash and "C:/Users/a" fails.
    const std::string drive = std::string("^[a-zA-Z]:") + '\\' + '\\' + ".*$";
    // A match on part of the text is not enough: "a." fits inside "xab" and still fails. Patterns
    // that do not compile, such as "(", match nothing.
    const std::vector<GlobCase> cases{
        {".*", "https://a.example/b", true},
        {".*", "", true},
        {drive, "C:\\Users\\a", true},
        {drive, "z:\\", true},
        {drive, "C:/Users/a", false},
        {drive, "CC:\\x", false},
        {drive, "/home/a", false},
        {"https://a", "https://a.example", false},
        {"a.", "xab", false},
        {"(", "(", false},
        {"[", "[", false},
    };
    for (const GlobCase& c : cases) {
        EXPECT_EQ(regex_matches_whole(c.pattern, c.text), c.matches)
            << "'" << c.pattern << "' against '" << c.text << "'";
    }
}

TEST(ScopeMatch, LongTargetsNeitherCrashNorStall) {
    // A matcher that recursed once for each character could run out of stack on a target of this
    // length.
    const std::string long_target = "C:\\" + std::string(2'000'000, 'a');
    EXPECT_TRUE(regex_matches_whole(".*", long_target));
    EXPECT_TRUE(regex_matches_whole(std::string("^[a-zA-Z]:") + '\\' + '\\' + ".*$", long_target));
    const std::string deep = "/" + [] {
        std::string path;
        for (int i = 0; i < 20'000; ++i) path += "d/";
        return path;
    }();
    // Normalising drops the trailing slash, so the last of the 20,000 parts is "d" and "**" has to
    // take the 19,999 before it.
    EXPECT_TRUE(glob_matches("/**/d", *normalize_scope_path(deep), GlobSeparators::path));
    EXPECT_FALSE(glob_matches("/*/*/*/*/*/*/*/*/x", *normalize_scope_path(deep), GlobSeparators::path));
}

}  // namespace
}  // namespace vorntext::runtime
