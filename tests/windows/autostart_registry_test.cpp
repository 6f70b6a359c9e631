// Start at login against the registry itself. Run in a private wine prefix (./scripts/test.sh
// does): the tests write and delete the program's login item of the current user.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/autostart_win32.h"

namespace vorntext::runtime {
namespace {

constexpr const wchar_t* RUN_KEY = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The tests create and delete this key on purpose, because its absence changes what enabling
// writes.
constexpr const wchar_t* APPROVAL_KEY =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// Has to equal the name passed to the autostart functions, or the helpers would look at another
// value.
constexpr const wchar_t* NAME = L"VornText";
// A path with a blank and a letter outside ASCII, as a user's profile folder may have.
constexpr const char* EXECUTABLE = "C:\\Users\\Zo\xC3\xAB\\AppData\\Local\\VornText\\VornText.exe";

struct Value {
    DWORD type = 0;
    std::vector<std::uint8_t> bytes;
};

// Asks for the size first and then for the data. A missing key, a missing value or a failed read
// all give nullopt, so callers cannot tell these apart.
std::optional<Value> read_value(const wchar_t* key_path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
    Value value;
    DWORD size = 0;
    std::optional<Value> found;
    if (RegQueryValueExW(key, NAME, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.bytes.resize(size);
        if (RegQueryValueExW(key, NAME, nullptr, &value.type, value.bytes.data(), &size) == ERROR_SUCCESS) {
            // The second call reports the size it really wrote, so the buffer is trimmed to that.
            value.bytes.resize(size);
            found = value;
        }
    }
    RegCloseKey(key);
    return found;
}

// Also succeeds when the key is there already. A failed ASSERT in these helpers leaves only the
// helper, and the test itself goes on, marked as failed.
void create_key(const wchar_t* key_path) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

// Removes the key with its subkeys and values, not just this program's item. A key that is already
// gone counts as success.
void delete_key(const wchar_t* key_path) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, key_path);
    ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status;
}

// What Explorer does: the key exists and holds its own record of the item.
void write_approval(const std::vector<std::uint8_t>& bytes) {
    create_key(APPROVAL_KEY);
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, APPROVAL_KEY, NAME, REG_BINARY, bytes.data(),
                              static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
}

void write_run_value(const std::wstring& data) {
    // The size is in bytes and includes the terminating zero: a text of 2 characters takes (2 + 1)
    // * 2 = 6 bytes.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, RUN_KEY, NAME, REG_SZ, data.c_str(),
                              static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// A REG_SZ as the registry keeps it: UTF-16LE with its terminating zero.
std::vector<std::uint8_t> registry_string(std::u16string_view units) {
    // Writes the low byte of each unit first, so U+00EB becomes EB 00. Building the bytes by hand
    // lets the test compare the stored value exactly, terminator included.
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFFU));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8U));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

const std::vector<std::uint8_t> APPROVED = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// The path alone is in quotes, because it may contain blanks, and the argument follows outside
// them. The letter that takes two UTF-8 bytes in EXECUTABLE is a single UTF-16 unit here.
const std::u16string RUN_DATA =
    u"\"C:\\Users\\Zo\u00EB\\AppData\\Local\\VornText\\VornText.exe\" --minimized";

class AutostartRegistry : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Leaves the Run key present without this program's value, and the approval key absent. It
    // runs before and after each test, so leftovers of an aborted run do no harm.
    static void reset() {
        create_key(RUN_KEY);
        const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, RUN_KEY, NAME);
        ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status;
        delete_key(APPROVAL_KEY);
    }
};

TEST_F(AutostartRegistry, EnableWritesTheRunValueAndTheApprovalThenDisableDeletesTheRunValueOnly) {
    // Needed because reset removed the key, and enabling writes an approval only where the key
    // exists.
    create_key(APPROVAL_KEY);
    ASSERT_TRUE(windows_enable_autostart("VornText", EXECUTABLE, {"--minimized"}).ok());

    const auto run = read_value(RUN_KEY);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(run->bytes, registry_string(RUN_DATA));
    const auto approval = read_value(APPROVAL_KEY);
    ASSERT_TRUE(approval);
    EXPECT_EQ(approval->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(approval->bytes, APPROVED);
    auto enabled = windows_autostart_is_enabled("VornText");
    ASSERT_TRUE(enabled.ok()) << enabled.error();
    EXPECT_TRUE(*enabled);

    ASSERT_TRUE(windows_disable_autostart("VornText").ok());
    EXPECT_FALSE(read_value(RUN_KEY));
    // Disabling leaves the approval as it was. The query still says disabled, since without a Run
    // value the approval does not count.
    ASSERT_TRUE(read_value(APPROVAL_KEY));
    EXPECT_EQ(read_value(APPROVAL_KEY)->bytes, APPROVED);
    enabled = windows_autostart_is_enabled("VornText");
    ASSERT_TRUE(enabled.ok()) << enabled.error();
    EXPECT_FALSE(*enabled);
}

TEST_F(AutostartRegistry, EnableSkipsTheApprovalWhenItsKeyIsMissing) {
    ASSERT_TRUE(windows_enable_autostart("VornText", EXECUTABLE, {"--minimized"}).ok());
    ASSERT_TRUE(read_value(RUN_KEY));
    EXPECT_EQ(read_value(RUN_KEY)->bytes, registry_string(RUN_DATA));
    HKEY key = nullptr;
    // Enabling must not create the key itself. The open fails, so there is no handle to close.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, APPROVAL_KEY, 0, KEY_QUERY_VALUE, &key), ERROR_FILE_NOT_FOUND);
    auto enabled = windows_autostart_is_enabled("VornText");
    ASSERT_TRUE(enabled.ok()) << enabled.error();
    EXPECT_TRUE(*enabled);
}

TEST_F(AutostartRegistry, QueryReadsTheRunValueAndTheApprovalBytes) {
    struct Case {
        const char* name;
        bool run_value;
        std::optional<std::vector<std::uint8_t>> approval;
        bool enabled;
    };
    // Without a Run value the answer is no. With one, an approval turns the item off only if it
    // has at least 8 bytes and one of its last 8 is not zero. The first byte does not decide: 3
    // with eight zeros at the end is enabled, 2 with a final 1 is disabled.
    const std::vector<Case> cases = {
        {"no Run value", false, std::nullopt, false},
        {"no Run value, approved", false, APPROVED, false},
        {"Run value, no approval", true, std::nullopt, true},
        {"Run value, approved", true, APPROVED, true},
        {"switched off in the task manager", true,
         std::vector<std::uint8_t>{3, 0, 0, 0, 0x10, 0x2F, 0x6B, 0x1C, 0x4E, 0x57, 0xDB, 0x01}, false},
        {"approval shorter than 8 bytes", true, std::vector<std::uint8_t>{3, 0, 0, 0, 1, 1, 1}, true},
        {"first byte 3, last 8 bytes zero", true,
         std::vector<std::uint8_t>{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"one byte of the last 8 set", true, std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so without this the approval of the second row
        // would still be there for the third, which is meant to have none.
        reset();
        if (c.run_value) write_run_value(L"\"C:\\VornText.exe\" --minimized");
        if (c.approval) write_approval(*c.approval);
        const auto enabled = windows_autostart_is_enabled("VornText");
        ASSERT_TRUE(enabled.ok()) << enabled.error();
        EXPECT_EQ(*enabled, c.enabled);
    }
}

// A missing key has to give a successful "no", not an error.
TEST_F(AutostartRegistry, MissingRunKeyReadsAsDisabled) {
    delete_key(RUN_KEY);
    const auto enabled = windows_autostart_is_enabled("VornText");
    // The key is put back before the checks, because a failed ASSERT would leave the test at once.
    create_key(RUN_KEY);
    ASSERT_TRUE(enabled.ok()) << enabled.error();
    EXPECT_FALSE(*enabled);
}

}  // namespace
}  // namespace vorntext::runtime
