/*
 * Turns the entry's texts into the form the Windows store holds and back, without calling the
 * system. For a write, the key goes through utf8_to_utf16, then check_credential_limits, then
 * encode_credential_blob; the limits must be checked on the UTF-16 form, since the secret is
 * measured in its bytes. A read runs the other way through decode_credential_blob, which rests on
 * utf16_to_utf8. Both conversions are strict: malformed input ends in an error, not in replacement
 * characters, so a stored key is never silently altered. The functions share no state.
 */
#include "shell/credential_codec.h"

namespace vorntext::shell {

using runtime::make_error;
using runtime::Result;
using runtime::Status;

std::string credential_target_name(std::string_view service, std::string_view user) {
    std::string target(user);
    target += '.';
    target += service;
    return target;
}

// The lead byte gives the sequence length and the top bits of the code point; each following byte
// adds six more. Reserving one unit per input byte is enough, because no sequence yields more
// units than it has bytes. Empty text gives an empty result.
Result<std::u16string> utf8_to_utf16(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1FU;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0FU;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07U;
        } else {
            return make_error("invalid UTF-8");
        }
        // Checked before the loop below, which would otherwise read past the end of a cut-off
        // sequence.
        if (i + length > text.size()) return make_error("invalid UTF-8");
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0U) != 0x80U) return make_error("invalid UTF-8");
            code = (code << 6U) | (next & 0x3FU);
        }
        // Two-byte sequences need no test here, since leads C0 and C1 were already refused. E0 80
        // 80, for example, decodes to 0 in three bytes and is caught as overlong.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return make_error("invalid UTF-8");
        if (code >= 0x10000) {
            // U+1F600 leaves the offset 0xF600: its upper bits 0x3D give D83D, its lower ten bits
            // 0x200 give DE00.
            const char32_t offset = code - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10U)));
            units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FFU)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return units;
}

Result<std::string> utf16_to_utf8(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        // A low surrogate met here has no partner, because a valid one is consumed together with
        // its high half by the extra step of the index below.
        if (code >= 0xDC00 && code <= 0xDFFF) return make_error("lone low surrogate");
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return make_error("lone high surrogate");
            }
            // D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10U) + (units[i + 1] - 0xDC00U);
            ++i;
        }
        if (code < 0x80) {
            text.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            text.push_back(static_cast<char>(0xC0U | (code >> 6U)));
            text.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
        } else if (code < 0x10000) {
            text.push_back(static_cast<char>(0xE0U | (code >> 12U)));
            text.push_back(static_cast<char>(0x80U | ((code >> 6U) & 0x3FU)));
            text.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
        } else {
            text.push_back(static_cast<char>(0xF0U | (code >> 18U)));
            text.push_back(static_cast<char>(0x80U | ((code >> 12U) & 0x3FU)));
            text.push_back(static_cast<char>(0x80U | ((code >> 6U) & 0x3FU)));
            text.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
        }
    }
    return text;
}

namespace {

runtime::Error too_long(std::string_view name, std::size_t limit) {
    return make_error("Attribute '" + std::string(name) + "' is longer than platform limit of " +
                      std::to_string(limit) + " chars");
}

}  // namespace

// The order of the tests decides which error is reported when several fields are too long. A field
// exactly at its limit passes, and only the target must not be empty.
Status check_credential_limits(const CredentialFields& fields) {
    if (fields.user.size() > USER_LIMIT) return too_long("user", USER_LIMIT);
    if (fields.target.empty()) return make_error("Attribute 'target' cannot be empty");
    if (fields.target.size() > TARGET_LIMIT) return too_long("target", TARGET_LIMIT);
    if (fields.target_alias.size() > TARGET_ALIAS_LIMIT) return too_long("target alias", TARGET_ALIAS_LIMIT);
    if (fields.comment.size() > COMMENT_LIMIT) return too_long("comment", COMMENT_LIMIT);
    // Two bytes per unit: 1280 units fill the 2560 bytes exactly, 1281 are refused. A character
    // outside the basic plane counts as two units.
    if (fields.secret.size() * 2 > SECRET_UTF16_BYTE_LIMIT) {
        return too_long("password encoded as UTF-16", SECRET_UTF16_BYTE_LIMIT);
    }
    return runtime::ok_status();
}

std::vector<std::uint8_t> encode_credential_blob(std::u16string_view secret) {
    std::vector<std::uint8_t> blob;
    blob.reserve(secret.size() * 2);
    for (const char16_t unit : secret) {
        // Splitting by hand keeps the byte order independent of the machine: U+20AC is stored as
        // AC 20.
        blob.push_back(static_cast<std::uint8_t>(unit & 0xFFU));
        blob.push_back(static_cast<std::uint8_t>(unit >> 8U));
    }
    return blob;
}

Result<std::string> decode_credential_blob(std::span<const std::uint8_t> blob) {
    // Must come before the loop, which reads bytes in pairs. An empty blob passes and gives empty
    // text.
    if (blob.size() % 2 != 0) return make_error(std::string(BAD_ENCODING_TEXT));
    std::u16string units;
    units.reserve(blob.size() / 2);
    for (std::size_t i = 0; i < blob.size(); i += 2) {
        units.push_back(static_cast<char16_t>(blob[i] | (blob[i + 1] << 8U)));
    }
    auto text = utf16_to_utf8(units);
    // The surrogate error is replaced by the one text that callers get for every unreadable blob.
    if (!text) return make_error(std::string(BAD_ENCODING_TEXT));
    return text;
}

std::string windows_error_text(std::uint32_t code) {
    switch (code) {
        case WIN_ERROR_NO_SUCH_LOGON_SESSION:
            return "Windows ERROR_NO_SUCH_LOGON_SESSION";
        case WIN_ERROR_INVALID_PARAMETER:
            return "Windows ERROR_INVALID_PARAMETER";
        case WIN_ERROR_INVALID_FLAGS:
            return "Windows ERROR_INVALID_FLAGS";
        case WIN_ERROR_BAD_USERNAME:
            return "Windows ERROR_BAD_USERNAME";
        default:
            return "Windows error code " + std::to_string(code);
    }
}

// A missing entry gets its fixed text without the code. A missing logon session counts as no
// access to the store, the rest as a failure of it: code 5 gives "Platform secure storage failure:
// Windows error code 5".
std::string credential_failure_text(std::uint32_t code) {
    if (code == WIN_ERROR_NOT_FOUND) return std::string(NO_ENTRY_TEXT);
    if (code == WIN_ERROR_NO_SUCH_LOGON_SESSION)
        return std::string(NO_STORAGE_PREFIX) + windows_error_text(code);
    return std::string(STORAGE_FAILURE_PREFIX) + windows_error_text(code);
}

}  // namespace vorntext::shell
