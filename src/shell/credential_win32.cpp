// The credential entry on Windows: one generic credential of the Credential Manager. Only the
// system calls live here; the entry's form and texts are in credential_codec.cpp.
#ifdef _WIN32

#include <windows.h>
// wincred.h uses the types that windows.h declares.
#include <wincred.h>

#include <memory>
#include <string>

#include "shell/credential.h"
#include "shell/credential_codec.h"

namespace vorntext::shell {

namespace {

struct CredentialRelease {
    void operator()(PCREDENTIALW credential) const noexcept { CredFree(credential); }
};
using CredentialPtr = std::unique_ptr<CREDENTIALW, CredentialRelease>;

std::wstring wide(std::u16string_view units) { return std::wstring(units.begin(), units.end()); }

runtime::Result<std::wstring> wide_text(std::string_view utf8) {
    auto units = utf8_to_utf16(utf8);
    if (!units) return runtime::make_error(std::string(STORAGE_FAILURE_PREFIX) + units.error());
    return wide(*units);
}

}  // namespace

// The answers are taken by value as the header declares them for every platform; the desktop form
// keeps them for its asynchronous calls, this one answers at once.
void read_credential(KeyAnswer answer) {  // NOLINT(performance-unnecessary-value-param)
    auto target = wide_text(credential_target_name(CREDENTIAL_SERVICE, CREDENTIAL_USER));
    if (!target) return answer(runtime::make_error(target.error()));
    PCREDENTIALW found = nullptr;
    if (CredReadW(target->c_str(), CRED_TYPE_GENERIC, 0, &found) == FALSE) {
        return answer(runtime::make_error(credential_failure_text(GetLastError())));
    }
    CredentialPtr credential(found);
    answer(decode_credential_blob({credential->CredentialBlob, credential->CredentialBlobSize}));
}

void write_credential(std::string key,      // NOLINT(performance-unnecessary-value-param)
                      SaveAnswer answer) {  // NOLINT(performance-unnecessary-value-param)
    auto secret = utf8_to_utf16(key);
    if (!secret) return answer(runtime::make_error(std::string(STORAGE_FAILURE_PREFIX) + secret.error()));
    const std::string target_text = credential_target_name(CREDENTIAL_SERVICE, CREDENTIAL_USER);
    if (auto limits =
            check_credential_limits({CREDENTIAL_USER, target_text, "", CREDENTIAL_COMMENT, *secret});
        !limits) {
        return answer(runtime::make_error(limits.error()));
    }
    auto target = wide_text(target_text);
    auto user = wide_text(CREDENTIAL_USER);
    auto comment = wide_text(CREDENTIAL_COMMENT);
    if (!target || !user || !comment) return answer(runtime::make_error(std::string(STORAGE_FAILURE_PREFIX)));
    std::wstring alias;
    auto blob = encode_credential_blob(*secret);

    CREDENTIALW credential{};
    credential.Flags = 0;
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target->data();
    credential.Comment = comment->data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = blob.data();
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.AttributeCount = 0;
    credential.Attributes = nullptr;
    credential.TargetAlias = alias.data();
    credential.UserName = user->data();
    if (CredWriteW(&credential, 0) == FALSE) {
        return answer(runtime::make_error(credential_failure_text(GetLastError())));
    }
    answer(runtime::ok_status());
}

}  // namespace vorntext::shell

#endif  // _WIN32
