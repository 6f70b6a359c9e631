// The host's key commands against the Credential Manager itself. Run in a private wine prefix
// (./scripts/test.sh does): the tests replace and delete the program's one credential.
#include <windows.h>
// wincred.h uses the types that windows.h declares.
#include <gtest/gtest.h>
#include <wincred.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/bridge.h"
#include "shell/commands.h"

namespace vorntext::shell {
namespace {

using runtime::Json;

// The helpers pair this name with the generic type to read, replace and delete, and CredWriteW
// replaces an entry whose name and type match, so they act on the same entry as the host's
// commands.
constexpr const wchar_t* TARGET = L"api_key.com.derodiv.vorntext";
// The limit is on encoded bytes: 1280 UTF-16 units take exactly 2560 and fit, while 1281 units
// take 2562 and are refused with this text.
constexpr const char* LIMIT_TEXT =
    "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
constexpr const char* NO_ENTRY = "No matching entry found in secure storage";
constexpr const char* NOT_TEXT = "Data is not UTF-8 encoded";
const std::string KEY_EMOJI = "\xF0\x9F\x94\x91";  // U+1F511, two UTF-16 units: D83D DD11

// Both members empty means that no reply has arrived, which differs from a reply whose value is
// JSON null.
struct Answer {
    std::optional<Json> value;
    std::optional<std::string> error;
};

struct RecordingReply : runtime::Reply {
    Answer answer;
    void resolve(Json v) override { answer.value = std::move(v); }
    void reject(std::string e) override { answer.error = std::move(e); }
};

// One call as the page sends it: the message text through the bridge's parser, then the host's
// command table.
Answer call(const std::string& command, const Json& args) {
    const Json message = {{"cmd", command}, {"args", args}};
    auto invocation = runtime::parse_message(message.dump(), "main", "vorntext://localhost");
    EXPECT_TRUE(invocation.ok());
    // EXPECT_TRUE only records a failure, and ASSERT macros need a void function, so this return
    // is what keeps a failed parse from being dereferenced below.
    if (!invocation) return {};
    auto reply = std::make_shared<RecordingReply>();
    EXPECT_TRUE(run_shell_command(*invocation, reply));
    // The answer is read as soon as the command returns, with no waiting, so a command that
    // replied later would fail here.
    EXPECT_TRUE(reply->answer.value || reply->answer.error) << command << " did not answer at once";
    return reply->answer;
}

Answer save(const std::string& key) { return call("save_secure_key", {{"key", key}}); }
Answer get() { return call("get_secure_key", Json::object()); }

// The low byte goes first, so D83D becomes 3D D8. No terminator is added, which makes the result
// exactly two bytes per unit.
std::vector<std::uint8_t> little_endian(std::u16string_view units) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFFU));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8U));
    }
    return bytes;
}

std::string repeat(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

std::u16string repeat(std::u16string_view text, std::size_t times) {
    std::u16string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// CredReadW returns one block that also holds the strings and the blob, so pointers taken from the
// credential die with its CredentialPtr.
struct CredentialRelease {
    void operator()(PCREDENTIALW credential) const noexcept { CredFree(credential); }
};
using CredentialPtr = std::unique_ptr<CREDENTIALW, CredentialRelease>;

CredentialPtr read_stored() {
    PCREDENTIALW found = nullptr;
    // Null stands for any read failure, not just a missing entry.
    if (CredReadW(TARGET, CRED_TYPE_GENERIC, 0, &found) == FALSE) return nullptr;
    return CredentialPtr(found);
}

// Another program's credential under the same name, with a blob of its own.
void write_foreign(std::vector<std::uint8_t> blob) {
    // The structure takes non-const pointers, so the constant name is copied into writable strings
    // that live until CredWriteW has returned.
    std::wstring target(TARGET);
    std::wstring user(L"api_key");
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = blob.data();
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    // A failed assertion here leaves only this helper; the calling test carries on.
    ASSERT_NE(CredWriteW(&credential, 0), FALSE) << "CredWriteW failed with " << GetLastError();
}

class CredentialStore : public ::testing::Test {
protected:
    // Clearing beforehand as well keeps an entry left by an interrupted run out of the first test.
    void SetUp() override { remove_entry(); }
    void TearDown() override { remove_entry(); }
    static void remove_entry() {
        // An entry that is already absent counts as removed; any other error fails the test.
        if (CredDeleteW(TARGET, CRED_TYPE_GENERIC, 0) == FALSE) {
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
        }
    }
};

TEST_F(CredentialStore, KeysComeBackAsSavedAndAreStoredAsUtf16WithoutTerminator) {
    struct Case {
        const char* name;
        std::string key;
        std::u16string units;
    };
    // Sizes are chosen in UTF-16 units: 640 emoji at two units each make 1280, the same 2560 bytes
    // as 1280 ASCII letters. The store is not cleared between cases, so each save after the first
    // also has to replace a key.
    const std::vector<Case> cases = {
        {"empty", "", u""},
        {"ASCII", "sk-live-0123456789abcdef", u"sk-live-0123456789abcdef"},
        {"outside the BMP", "k" + KEY_EMOJI + "\xC3\xA9", u"k\xD83D\xDD11\x00E9"},
        {"1280 ASCII units", std::string(1280, 'k'), std::u16string(1280, u'k')},
        {"1280 units as surrogate pairs", repeat(KEY_EMOJI, 640), repeat(u"\xD83D\xDD11", 640)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer saved = save(c.key);
        ASSERT_FALSE(saved.error) << *saved.error;
        // A successful save answers with JSON null, so the optional must hold a value; an empty
        // one would not compare equal.
        EXPECT_EQ(saved.value, Json(nullptr));

        const Answer read = get();
        ASSERT_FALSE(read.error) << *read.error;
        EXPECT_EQ(read.value, Json(c.key));

        const CredentialPtr stored = read_stored();
        ASSERT_TRUE(stored);
        // Copying by the stored size rather than up to a zero lets a stray terminator show up as
        // two extra bytes.
        const std::vector<std::uint8_t> blob(stored->CredentialBlob,
                                             stored->CredentialBlob + stored->CredentialBlobSize);
        EXPECT_EQ(blob, little_endian(c.units));
    }
}

TEST_F(CredentialStore, StoredFormIsOneGenericEnterpriseCredential) {
    ASSERT_FALSE(save("sk-" + KEY_EMOJI).error);
    const CredentialPtr stored = read_stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(stored->Flags, 0U);
    EXPECT_EQ(std::wstring(stored->TargetName), L"api_key.com.derodiv.vorntext");
    ASSERT_NE(stored->UserName, nullptr);
    EXPECT_EQ(std::wstring(stored->UserName), L"api_key");
    EXPECT_TRUE(stored->TargetAlias == nullptr || std::wstring(stored->TargetAlias).empty());
    EXPECT_EQ(stored->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    EXPECT_EQ(stored->AttributeCount, 0U);
    const std::vector<std::uint8_t> blob(stored->CredentialBlob,
                                         stored->CredentialBlob + stored->CredentialBlobSize);
    // Five units give ten bytes: three ASCII letters with a zero high byte, then D83D and DD11
    // with their low bytes first.
    EXPECT_EQ(blob, (std::vector<std::uint8_t>{'s', 0, 'k', 0, '-', 0, 0x3D, 0xD8, 0x11, 0xDD}));
}

TEST_F(CredentialStore, KeyOverTheLimitIsRefusedAndTheEarlierOneStays) {
    // The second key is 641 characters but 640 * 2 + 1 = 1281 units, so counting characters
    // instead of units would wrongly let it through.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"1281 ASCII units", std::string(1281, 'k')},
        {"1280 units as pairs and one more", repeat(KEY_EMOJI, 640) + "k"},
    };
    ASSERT_FALSE(save("earlier key").error);
    for (const auto& [name, key] : cases) {
        SCOPED_TRACE(name);
        const Answer refused = save(key);
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(*refused.error, LIMIT_TEXT);
        // Reading back after each refusal shows that the failed save neither removed nor altered
        // the stored key.
        EXPECT_EQ(get().value, Json("earlier key"));
    }
}

TEST_F(CredentialStore, NothingStoredAnswersNoMatchingEntry) {
    // SetUp has just removed the entry, so this read meets an empty store and must answer with an
    // error rather than an empty key.
    const Answer read = get();
    ASSERT_TRUE(read.error);
    EXPECT_EQ(*read.error, NO_ENTRY);
}

TEST_F(CredentialStore, AnotherProgramsBlobThatIsNotUtf16IsNotText) {
    // The first two blobs cannot be split into two-byte units. The others have an even size but
    // break surrogate pairing: 3D D8 is D83D with nothing after it, or with a letter where a low
    // surrogate must follow.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"one byte", {'k'}},
        {"odd size", {'k', 0, 'e'}},
        {"lone high surrogate", {0x3D, 0xD8}},
        {"lone low surrogate", {'k', 0, 0x11, 0xDD}},
        {"high surrogate before a letter", {0x3D, 0xD8, 'k', 0}},
    };
    for (const auto& [name, blob] : cases) {
        SCOPED_TRACE(name);
        write_foreign(blob);
        const Answer read = get();
        ASSERT_TRUE(read.error);
        EXPECT_EQ(*read.error, NOT_TEXT);
    }
}

}  // namespace
}  // namespace vorntext::shell
