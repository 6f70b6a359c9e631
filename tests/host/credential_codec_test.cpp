/*
 * Checks the pure conversions behind storing a secret in the Windows credential store, without
 * calling the store itself. Text goes from UTF-8 to UTF-16 units and then to a little-endian byte
 * blob, and decoding must give back exactly the same text. Limits are checked on the fields before
 * storing, and numeric error codes are turned into fixed messages that the tests compare word for
 * word.
 */
#include "shell/credential_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorntext::shell {
namespace {

// Meant for valid text only: a failed conversion is reported but the result is dereferenced all
// the same.
std::vector<std::uint8_t> blob_of(std::string_view utf8) {
    auto units = utf8_to_utf16(utf8);
    EXPECT_TRUE(units.ok());
    return encode_credential_blob(*units);
}

TEST(CredentialCodec, TargetNameIsUserPointService) {
    // The service is passed first but comes last in the result, so swapping the arguments would
    // change the name under which a secret is found.
    EXPECT_EQ(credential_target_name("com.derodiv.vorntext", "api_key"), "api_key.com.derodiv.vorntext");
}

TEST(CredentialCodec, BlobIsUtf16LittleEndianWithoutTerminator) {
    // Each pair is checked in both directions. For U+1F511, subtracting 0x10000 leaves 0xF511; its
    // upper bits give the unit 0xD83D and its lower ten bits 0xDD11, and each unit is written low
    // byte first as 3D D8 11 DD. Empty text gives an empty blob, with no terminator.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"", {}},
        {"A", {0x41, 0x00}},
        {"\xc3\xa9", {0xE9, 0x00}},                                   // U+00E9
        {"\xe2\x82\xac", {0xAC, 0x20}},                               // U+20AC, BMP
        {"\xf0\x9f\x94\x91", {0x3D, 0xD8, 0x11, 0xDD}},               // U+1F511, a surrogate pair
        {"a\xf4\x8f\xbf\xbf", {0x61, 0x00, 0xFF, 0xDB, 0xFF, 0xDF}},  // U+10FFFF
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(blob_of(text), bytes) << text;
        auto back = decode_credential_blob(bytes);
        ASSERT_TRUE(back.ok()) << text;
        EXPECT_EQ(*back, text);
    }
}

TEST(CredentialCodec, KeepsEveryCharacterAsSent) {
    // Starts with a space and ends with a space and a newline, so any trimming of the key would
    // break the round trip.
    const std::string key = " sk-\t\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80 \n";
    auto back = decode_credential_blob(blob_of(key));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, key);
}

TEST(CredentialCodec, OddOrInvalidBlobsAreNotText) {
    // An even size is not enough: a high surrogate must be followed directly by a low one, and a
    // low one may not stand alone. Every case gives the same message.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {0x41},                    // odd size
        {0x41, 0x00, 0x42},        // odd size
        {0x3D, 0xD8},              // lone high surrogate at the end
        {0x3D, 0xD8, 0x41, 0x00},  // high surrogate then a plain unit
        {0x11, 0xDD, 0x3D, 0xD8},  // low before high
        {0x00, 0xDC},              // lone low surrogate
    };
    for (const auto& blob : bad) {
        auto text = decode_credential_blob(blob);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error(), "Data is not UTF-8 encoded");
    }
}

TEST(CredentialCodec, SecretLimitIs1280Utf16Units) {
    const std::string target = credential_target_name("com.derodiv.vorntext", "api_key");
    // The fields are given in the order user, target, target alias, comment, secret. Only the
    // secret varies here, so the others must stay within their limits.
    const auto check = [&](const std::u16string& secret) {
        return check_credential_limits({"api_key", target, "", CREDENTIAL_COMMENT, secret});
    };
    EXPECT_TRUE(check(u"").ok());
    EXPECT_TRUE(check(std::u16string(1280, u'k')).ok());
    // One unit past the limit: 1281 units take 2562 bytes, while 1280 take exactly the 2560 named
    // in the message.
    auto over = check(std::u16string(1281, u'k'));
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(),
              "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
    // 640 non-BMP characters are 1,280 units; one more BMP character goes over.
    std::string pairs;
    for (int i = 0; i < 640; ++i) pairs += "\xf0\x9f\x94\x91";
    EXPECT_TRUE(check(*utf8_to_utf16(pairs)).ok());
    EXPECT_FALSE(check(*utf8_to_utf16(pairs + "a")).ok());
}

TEST(CredentialCodec, EveryTextFieldHasItsLimit) {
    const std::string long_text(600, 'x');
    const std::string huge_target(32768, 't');
    // Each case puts a single field over its limit, so the message can be tied to that field. 600
    // bytes exceed both 513 and 256, and the target of 32768 is just one over.
    const std::vector<std::pair<CredentialFields, std::string>> cases = {
        {{long_text, "t", "", "", u""}, "Attribute 'user' is longer than platform limit of 513 chars"},
        {{"u", huge_target, "", "", u""}, "Attribute 'target' is longer than platform limit of 32767 chars"},
        {{"u", "t", long_text, "", u""},
         "Attribute 'target alias' is longer than platform limit of 256 chars"},
        {{"u", "t", "", long_text, u""}, "Attribute 'comment' is longer than platform limit of 256 chars"},
    };
    for (const auto& [fields, expected] : cases) {
        auto status = check_credential_limits(fields);
        ASSERT_FALSE(status.ok()) << expected;
        EXPECT_EQ(status.error(), expected);
    }
    // Limits count UTF-8 bytes: 256 two-byte characters are 512 bytes, within the user limit only.
    std::string accents;
    for (int i = 0; i < 256; ++i) accents += "\xc3\xa9";
    EXPECT_TRUE(check_credential_limits({accents, "t", "", "", u""}).ok());
    // The same 512 bytes are too long for a comment, although counted as characters they would be
    // exactly 256 and fit.
    EXPECT_FALSE(check_credential_limits({"u", "t", "", accents, u""}).ok());
    // Limits are inclusive: every text field at its exact maximum is accepted.
    EXPECT_TRUE(check_credential_limits({std::string(513, 'u'), std::string(32767, 't'),
                                         std::string(256, 'a'), std::string(256, 'c'), u""})
                    .ok());
}

TEST(CredentialCodec, ErrorTextsByCode) {
    // A missing entry and a missing logon session have wordings of their own, some codes are shown
    // by name, and the rest fall back to the decimal number. The largest code must be printed as
    // unsigned, not as -1.
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {1168, "No matching entry found in secure storage"},
        {1312, "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION"},
        {87, "Platform secure storage failure: Windows ERROR_INVALID_PARAMETER"},
        {1004, "Platform secure storage failure: Windows ERROR_INVALID_FLAGS"},
        {2202, "Platform secure storage failure: Windows ERROR_BAD_USERNAME"},
        {5, "Platform secure storage failure: Windows error code 5"},
        {0, "Platform secure storage failure: Windows error code 0"},
        {4294967295U, "Platform secure storage failure: Windows error code 4294967295"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(credential_failure_text(code), text) << code;
}

TEST(CredentialCodec, RefusesInvalidUtf8) {
    // In order: a byte that cannot begin a character, an overlong form, an encoded surrogate, a
    // cut-off sequence, a value above U+10FFFF, and a continuation byte with no lead.
    for (const std::string bad :
         {"\xff", "\xc0\x80", "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80", "a\x80"}) {
        EXPECT_FALSE(utf8_to_utf16(bad).ok());
    }
}

}  // namespace
}  // namespace vorntext::shell
