/*
 * Follows clipboard bytes on their way to a short beginning of the text. Bytes are first repaired
 * to valid UTF-8, then held to a size limit, and text_start finally skips leading blanks and
 * returns a limited start, whether more follows, and a digest. The tests enter at different
 * stages: clipboard_text for the repair, clipboard_content for text taken as it is,
 * clipboard_content_of_bytes for the limit.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/clipboard.h"

namespace vorntext::runtime {
namespace {

using namespace std::string_literals;

TEST(ClipboardText, KeepsEveryCharacterAndRepairsOnlyWhatIsNotUtf8) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Zero bytes at the end are dropped, those at the start or in the middle stay: "\0\0x\0"
    // becomes "\0\0x". The s suffix is needed because a plain literal would end at its first zero.
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"line one\r\nline two\n", "line one\r\nline two\n"},
        {"before\0after"s, "before\0after"s},
        {"\0\0x\0"s, "\0\0x"s},
        {"a\0"s, "a"},
        {"Z\xC3\xBCrich \xF0\x9F\x8E\x89", "Z\xC3\xBCrich \xF0\x9F\x8E\x89"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"cut \xE2\x82\0next"s, "cut \xEF\xBF\xBD\xEF\xBF\xBD\0next"s},
        {"", ""},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(clipboard_text(bytes), text) << bytes;
}

TEST(ClipboardText, AHugeOneLineTextComesThroughWhole) {
    std::string bytes;
    // Makes 5 MiB, ten times the limit tested further down, which clipboard_text itself does not
    // apply.
    for (int i = 0; i < 524288; ++i) bytes += "abcdefghij";
    EXPECT_EQ(clipboard_text(bytes), bytes);
}

TEST(TextStart, BeginsAtTheFirstCharacterThatIsNotBlankAndSaysWhetherMoreFollows) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string start;
        bool cut;
    };
    // cut means that something other than blanks was left out. "/vorn abc" fills a limit of 9, and
    // the blanks and line break after it do not count as more. Leading blanks do not use up the
    // limit either.
    const std::vector<Case> cases = {
        {"  /vorn translate this  ", 1000, "/vorn translate this  ", false},
        {"/vorn abc", 8, "/vorn ab", true},
        {"/vorn abc   \n", 9, "/vorn abc", false},
        {"\t\n\xE3\x80\x80\xEF\xBB\xBF\xC2\xA0/vorn x", 1000, "/vorn x", false},
        // A character beyond the first plane counts twice, as in the page, and is never halved.
        {"ab\xF0\x9F\x9A\x80", 3, "ab", true},
        {"ab\xF0\x9F\x9A\x80", 4, "ab\xF0\x9F\x9A\x80", false},
        {"     ", 2, "", false},
        {"", 10, "", false},
        {"x\0y"s, 10, "x\0y"s, false},
    };
    for (const auto& [text, limit, expected_start, cut] : cases) {
        const TextStart start = text_start(clipboard_content(text), limit);
        EXPECT_EQ(start.start, expected_start) << text;
        EXPECT_EQ(start.cut, cut) << text;
    }
}

TEST(TextStart, LeadingBlanksOfAnySizeDoNotHideTheCommand) {
    // Far more blanks than the limit of 1000, so skipping has to come before counting.
    const std::string text = std::string(8 * 1024 * 1024, ' ') + "/vorn go";
    const TextStart start = text_start(clipboard_content(text), 1000);
    EXPECT_EQ(start.start, "/vorn go");
    EXPECT_FALSE(start.cut);
}

TEST(TextStart, TheDigestTellsTextsApartThatBeginAlike) {
    const std::string head(5000, 'h');
    const auto a = text_start(clipboard_content(head + "a"), 1000);
    const auto b = text_start(clipboard_content(head + "b"), 1000);
    const auto again = text_start(clipboard_content(head + "a"), 1000);
    // Both starts are the same 1000 letters, so the difference in the last byte can show up in the
    // digest alone. The digest must therefore cover the text beyond the start.
    EXPECT_EQ(a.start, b.start);
    EXPECT_NE(a.digest, b.digest);
    EXPECT_EQ(a.digest, again.digest);
    // A single blank leaves no start to show, yet still gets a digest.
    EXPECT_NE(text_start(clipboard_content(" "), 10).digest, "");
    EXPECT_EQ(text_start(clipboard_content(""), 10).digest, "");
}

TEST(ClipboardContent, TextsOverHalfAMegabyteOfUtf8AreTooLargeAndKeepOnlyWholeCharacters) {
    struct Case {
        std::string bytes;
        bool too_large;
        std::size_t kept;  // bytes of text kept
    };
    // The limit is 524,288 bytes, measured after the repair and without trailing zeros. Of the
    // 600,000 repaired bytes, 174,762 whole characters of three bytes fit, which makes 524,286. In
    // the last row the two-byte letter would end one byte past the limit, so it is dropped
    // entirely.
    const std::vector<Case> cases = {
        {std::string(524288, 'a'), false, 524288},
        {std::string(524288, 'a') + "\0"s, false, 524288},  // the terminator some owners send
        {std::string(524289, 'a'), true, 524288},
        {std::string(524290, 'a'), true, 524288},
        // Repaired, each invalid byte takes three: 600,000 bytes of text.
        {std::string(200000, '\xFF'), true, 524286},
        // Cut where a character begins, never inside one.
        {std::string(524287, 'a') + "\xC3\xBC" + "tail", true, 524287},
    };
    for (const auto& [bytes, too_large, kept] : cases) {
        const ClipboardContent content = clipboard_content_of_bytes(bytes);
        EXPECT_EQ(content.too_large, too_large) << bytes.size();
        EXPECT_EQ(content.text.size(), kept) << bytes.size();
        // Validation fails on a character cut in half, so this checks where the text was cut.
        EXPECT_TRUE(g_utf8_validate(content.text.data(), static_cast<gssize>(content.text.size()), nullptr));
    }
}

TEST(ClipboardContent, ATooLargeTextStillShowsHowItBegins) {
    const ClipboardContent content = clipboard_content_of_bytes("/vorn go " + std::string(600000, 'x'));
    ASSERT_TRUE(content.too_large);
    // The start fills the limit of 8 exactly. After it come a blank and then more letters, so cut
    // is true.
    const TextStart start = text_start(content, 8);
    EXPECT_EQ(start.start, "/vorn go");
    EXPECT_TRUE(start.cut);
}

}  // namespace
}  // namespace vorntext::runtime
