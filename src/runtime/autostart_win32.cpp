/*
 * Keeps the login item under HKEY_CURRENT_USER as two values of the same name: the command in the
 * Run key and a record in the approval key. Enabling writes the command first and then the
 * approval, disabling removes only the command, and the query reads both and leaves the verdict to
 * windows_autostart_enabled. Names and data arrive as UTF-8 and pass through widen, and each call
 * opens its keys anew, so nothing is kept between calls.
 */
#ifdef _WIN32

#include "runtime/autostart_win32.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <type_traits>

#include "runtime/autostart_windows.h"

namespace vorntext::runtime {
namespace {

// HKEY is itself a pointer type, so unique_ptr can own one once the pointer is stripped from its
// element type; the key then closes on every return path.
struct KeyCloser {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using KeyHandle = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// The first conversion only measures, the second fills. Both get an explicit length, so no
// terminator is counted; empty text returns early because MultiByteToWideChar fails on a length of
// 0.
std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

Error registry_error(std::string_view what, LSTATUS status) {
    return make_error(std::string(what) + " (error " + std::to_string(status) + ")");
}

Result<KeyHandle> open_key(std::string_view path, REGSAM access) {
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, widen(path).c_str(), 0, access, &key);
    if (status != ERROR_SUCCESS) return registry_error("cannot open the registry key", status);
    return KeyHandle(key);
}

}  // namespace

Status windows_enable_autostart(std::string_view name, std::string_view executable,
                                const std::vector<std::string>& args) {
    auto run = open_key(WINDOWS_RUN_KEY, KEY_SET_VALUE);
    if (!run) return Error{run.error()};
    const std::wstring data = widen(windows_run_value(executable, args));
    // The size of a REG_SZ is in bytes and includes the terminating null: 5 characters give (5 +
    // 1) * 2 = 12.
    const auto data_bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    LSTATUS status = RegSetValueExW(run->get(), widen(name).c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(data.c_str()), data_bytes);
    if (status != ERROR_SUCCESS) return registry_error("cannot write the login item", status);

    auto approval = open_key(WINDOWS_APPROVAL_KEY, KEY_SET_VALUE);
    // The Run value is already written here, and the query reads a missing approval as on.
    if (!approval) return ok_status();
    const auto value = windows_approval_enabled_value();
    status = RegSetValueExW(approval->get(), widen(name).c_str(), 0, REG_BINARY, value.data(),
                            static_cast<DWORD>(value.size()));
    if (status != ERROR_SUCCESS) return registry_error("cannot write the login item's approval", status);
    return ok_status();
}

Status windows_disable_autostart(std::string_view name) {
    auto run = open_key(WINDOWS_RUN_KEY, KEY_SET_VALUE);
    if (!run) return Error{run.error()};
    const LSTATUS status = RegDeleteValueW(run->get(), widen(name).c_str());
    // A value that is already gone counts as success, so disabling twice works.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return registry_error("cannot delete the login item", status);
    }
    return ok_status();
}

Result<bool> windows_autostart_is_enabled(std::string_view name) {
    const std::wstring value_name = widen(name);
    bool run_exists = false;
    if (auto run = open_key(WINDOWS_RUN_KEY, KEY_QUERY_VALUE)) {
        run_exists = RegQueryValueExW(run->get(), value_name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
                     ERROR_SUCCESS;
    }
    std::optional<std::vector<std::uint8_t>> approval;
    if (auto key = open_key(WINDOWS_APPROVAL_KEY, KEY_QUERY_VALUE)) {
        // One query asks for the size and a second reads the bytes; approval stays empty unless
        // both succeed.
        DWORD size = 0;
        if (RegQueryValueExW(key->get(), value_name.c_str(), nullptr, nullptr, nullptr, &size) ==
            ERROR_SUCCESS) {
            std::vector<std::uint8_t> bytes(size);
            if (RegQueryValueExW(key->get(), value_name.c_str(), nullptr, nullptr, bytes.data(), &size) ==
                ERROR_SUCCESS) {
                bytes.resize(size);
                approval = std::move(bytes);
            }
        }
    }
    return windows_autostart_enabled(run_exists, approval);
}

}  // namespace vorntext::runtime

#endif
