/*
 * Checks the hash sources that a content security policy needs for inline scripts and styles:
 * first the digest text for known input, then which pieces of an HTML document are picked out for
 * hashing, and in what order.
 */
#include "csp_digests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vorntext::pack::csp_sha256_source;
using vorntext::pack::inline_sources;

TEST(CspDigests, SourceIsTheBase64OfTheSha256InQuotes) {
    // SHA-256("abc") and SHA-256("") are the standard test vectors.
    EXPECT_EQ(csp_sha256_source(std::string_view("abc")),
              "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    EXPECT_EQ(csp_sha256_source(std::string_view("")),
              "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    // A 32-byte digest takes 44 base64 characters; the opening quote with "sha256-" adds 8 and the
    // closing quote 1, giving 53.
    EXPECT_EQ(csp_sha256_source(std::string_view("abd")).size(), 53U);
}

TEST(CspDigests, InlineScriptsAndStylesOfADocument) {
    struct Case {
        std::string html;
        std::vector<std::string> contents;  // the inline texts whose digests are expected, in order
    };
    // A script with src yields nothing, even with text inside. Tag names match in either case but
    // only as a whole, a ">" within a quoted attribute does not end the tag, commented-out scripts
    // are skipped, and an unclosed script runs to the end of the text.
    const std::vector<Case> cases{
        {R"(<!doctype html><html><head><script type="module" crossorigin src="/assets/a.js"></script>)"
         R"(<link rel="stylesheet" href="/assets/a.css"></head><body><div id="root"></div></body></html>)",
         {}},
        {"<script>alert(1)</script>", {"alert(1)"}},
        {"<style>body { color: red }</style><script>x()</script>", {"body { color: red }", "x()"}},
        {"<SCRIPT Type=module>up()</SCRIPT>", {"up()"}},
        {R"(<script data-note="a>b">y</script>)", {"y"}},
        {R"(<script src='/a.js'>ignored</script><script>z</script>)", {"z"}},
        {"<!-- <script>hidden</script> --><script>seen</script>", {"seen"}},
        {"<scripts>no</scripts><styles>no</styles>", {}},
        {"<script>if (a < b) {}</script>", {"if (a < b) {}"}},
        {"<script>unclosed", {"unclosed"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected;
        for (const std::string& content : c.contents)
            expected.push_back(csp_sha256_source(std::string_view(content)));
        // The comparison covers order too: sources follow the document, not scripts first and
        // styles after.
        EXPECT_EQ(inline_sources(c.html), expected) << c.html;
    }
}

}  // namespace
