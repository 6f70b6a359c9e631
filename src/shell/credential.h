#pragma once
// The credential entry that keeps the API key in the operating system's credential store: on
// Linux an item of the Secret Service, on Windows a generic credential (credential_win32.cpp).
// The entry is opened anew for every command; commands run one at a time, in the order they
// arrive, and answer later through their callback on the main loop.

#include <functional>
#include <string>
#include <string_view>

#include "runtime/result.h"

namespace vorntext::shell {

inline constexpr std::string_view CREDENTIAL_SERVICE = "com.derodiv.vorntext";
inline constexpr std::string_view CREDENTIAL_USER = "api_key";

using KeyAnswer = std::function<void(runtime::Result<std::string>)>;
using SaveAnswer = std::function<void(runtime::Status)>;

// The stored key, the empty text included; the credential error texts on failure.
void read_credential(KeyAnswer answer);
// Stores `key` exactly as given, replacing the previous one; a key over the limit is refused
// before the store is called and the stored one stays.
void write_credential(std::string key, SaveAnswer answer);

}  // namespace vorntext::shell
