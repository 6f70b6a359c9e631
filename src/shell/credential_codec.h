#pragma once
// The credential entry's portable rules: the Windows Credential Manager form of the entry (target
// name, UTF-16LE blob, limits, error texts by system code) and the error texts every platform
// answers with. Pure code, tested on every system; the Win32 calls live in credential_win32.cpp.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.h"

namespace vorntext::shell {

inline constexpr std::string_view NO_ENTRY_TEXT = "No matching entry found in secure storage";
inline constexpr std::string_view NO_STORAGE_PREFIX = "Couldn't access platform secure storage: ";
inline constexpr std::string_view STORAGE_FAILURE_PREFIX = "Platform secure storage failure: ";
inline constexpr std::string_view BAD_ENCODING_TEXT = "Data is not UTF-8 encoded";

// Limits of a generic credential, in UTF-8 bytes for texts and UTF-16 bytes for the secret.
inline constexpr std::size_t USER_LIMIT = 513;
inline constexpr std::size_t TARGET_LIMIT = 32767;
inline constexpr std::size_t TARGET_ALIAS_LIMIT = 256;
inline constexpr std::size_t COMMENT_LIMIT = 256;
inline constexpr std::size_t SECRET_UTF16_BYTE_LIMIT = 2560;

// Fixed fields of the generic credential.
inline constexpr std::uint32_t CRED_TYPE_GENERIC_VALUE = 1;
inline constexpr std::uint32_t CRED_PERSIST_ENTERPRISE_VALUE = 3;
inline constexpr std::string_view CREDENTIAL_COMMENT = "VornText credential entry 0.1.0";

// Windows error codes the store can leave.
inline constexpr std::uint32_t WIN_ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t WIN_ERROR_INVALID_FLAGS = 1004;
inline constexpr std::uint32_t WIN_ERROR_NOT_FOUND = 1168;
inline constexpr std::uint32_t WIN_ERROR_NO_SUCH_LOGON_SESSION = 1312;
inline constexpr std::uint32_t WIN_ERROR_BAD_USERNAME = 2202;

// "api_key.com.derodiv.vorntext": the user, a point, the service.
std::string credential_target_name(std::string_view service, std::string_view user);

// UTF-8 text as UTF-16 code units; invalid UTF-8 is refused.
runtime::Result<std::u16string> utf8_to_utf16(std::string_view text);
// UTF-16 code units as UTF-8 text; a lone surrogate is refused.
runtime::Result<std::string> utf16_to_utf8(std::u16string_view units);

struct CredentialFields {
    std::string_view user;
    std::string_view target;
    std::string_view target_alias;
    std::string_view comment;
    std::u16string_view secret;
};

// The first field over its limit, with the text "Attribute '{name}' is longer than platform limit
// of {limit} chars"; checked before the store is called.
runtime::Status check_credential_limits(const CredentialFields& fields);

// The secret as the credential's blob: UTF-16 little-endian, no terminating zero.
std::vector<std::uint8_t> encode_credential_blob(std::u16string_view secret);
// The blob back as text: an odd size or invalid UTF-16 answers BAD_ENCODING_TEXT.
runtime::Result<std::string> decode_credential_blob(std::span<const std::uint8_t> blob);

// "Windows ERROR_..." for the codes the client names, else "Windows error code N".
std::string windows_error_text(std::uint32_t code);
// The answer to a failed CredReadW / CredWriteW that left this code.
std::string credential_failure_text(std::uint32_t code);

}  // namespace vorntext::shell
