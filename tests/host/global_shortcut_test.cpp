/*
 * Turns hot-key text into an accelerator and checks what is derived from it: the printed form, the
 * id, the event for the page, the error texts, the permission for global use and the portal's
 * trigger. Each test starts from parse_accelerator, whose result must be ok before it is
 * dereferenced, and then compares plain values; no key is asked of the desktop. The tables pair an
 * input with its expected result, so a new spelling or rule needs only a new row.
 */
#include "runtime/global_shortcut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorntext::runtime {
namespace {

struct ReadCase {
    std::string text;
    std::string printed;  // the key as the host prints it
};

TEST(Accelerator, ReadsWhatThePageAndUsersWrite) {
    // Names are read without regard to case, spaces around a part are dropped, and a repeated
    // modifier counts once. The printed form has an order of its own: "Shift+Ctrl+Space" comes out
    // as "Control+Shift+Space". Browser key names lose their prefix, so KeyK prints as K, Digit7
    // as 7 and ArrowUp as Up. A key without a modifier can be read too; whether it may be used
    // globally is decided by check_global_use.
    const std::vector<ReadCase> cases{
        {"CommandOrControl+Space", "Control+Space"},
        {"CommandOrControl+Shift+Space", "Control+Shift+Space"},
        {"CmdOrCtrl+space", "Control+Space"},
        {"commandorcontrol+SPACE", "Control+Space"},
        {"Shift+Ctrl+Space", "Control+Shift+Space"},
        {" Control + Alt + a ", "Control+Alt+A"},
        {"Super+KeyK", "Super+K"},
        {"Option+Digit7", "Alt+7"},
        {"Ctrl+Ctrl+F12", "Control+F12"},
        {"F24", "F24"},
        {"Control+ArrowUp", "Control+Up"},
        {"Alt+Return", "Alt+Enter"},
    };
    for (const auto& entry : cases) {
        auto accelerator = parse_accelerator(entry.text);
        ASSERT_TRUE(accelerator.ok()) << entry.text << ": " << accelerator.error();
        EXPECT_EQ(accelerator->text(), entry.printed) << entry.text;
    }
}

TEST(Accelerator, CommandOrControlIsControl) {
    auto either = parse_accelerator("CommandOrControl+Space");
    auto control = parse_accelerator("Control+Space");
    ASSERT_TRUE(either.ok());
    ASSERT_TRUE(control.ok());
    EXPECT_EQ(*either, *control);
    EXPECT_EQ(either->id(), control->id());
    // The modifiers equal kControl exactly, so the combined name adds no second modifier such as
    // Super.
    EXPECT_EQ(either->modifiers, kControl);
}

TEST(Accelerator, DifferentCombinationsHaveDifferentIds) {
    auto plain = parse_accelerator("CommandOrControl+Space");
    auto shifted = parse_accelerator("CommandOrControl+Shift+Space");
    ASSERT_TRUE(plain.ok());
    ASSERT_TRUE(shifted.ok());
    // The page reads a JSON number as a double, which holds every whole number up to 2^53
    // (9007199254740992) exactly. A larger id could be rounded and then match another key's.
    EXPECT_NE(plain->id(), shifted->id());
    // Ids travel to the page as JSON numbers: they must stay exact there.
    EXPECT_LT(shifted->id(), std::uint64_t{1} << 53U);
}

// The reason is only the end of the message; the test puts the common start and the quoted input
// before it.
struct BadCase {
    std::string text;
    std::string reason;
};

TEST(Accelerator, RefusesWhatItCannotRead) {
    // A part is quoted as the user wrote it. The ranges end sharply: F24 is a key and F25 is not,
    // and "Key" takes a single letter, so "KeyAB" is refused instead of being read as A.
    const std::vector<BadCase> cases{
        {"", "it is empty"},
        {"Ctrl+", "it has an empty part between \"+\" signs"},
        {"Ctrl++Space", "it has an empty part between \"+\" signs"},
        {"Ctrl+Shift", "it names modifiers but no key"},
        {"Ctrl+A+B", "it names two keys, \"A\" and \"B\""},
        {"Ctrl+Spacebar", "\"Spacebar\" is neither a modifier nor a key"},
        {"Hyper+Space", "\"Hyper\" is neither a modifier nor a key"},
        {"F25", "\"F25\" is neither a modifier nor a key"},
        {"Ctrl+KeyAB", "\"KeyAB\" is neither a modifier nor a key"},
    };
    for (const auto& entry : cases) {
        auto accelerator = parse_accelerator(entry.text);
        ASSERT_FALSE(accelerator.ok()) << entry.text;
        EXPECT_EQ(accelerator.error(), "Cannot read the hot-key \"" + entry.text + "\": " + entry.reason);
    }
}

TEST(ShortcutEvent, CarriesTheKeyItsIdAndTheState) {
    auto accelerator = parse_accelerator("CommandOrControl+Space");
    ASSERT_TRUE(accelerator.ok());
    const Json pressed = shortcut_event(*accelerator, KeyState::pressed);
    // The event carries the printed form, "Control+Space", not the "CommandOrControl+Space" that
    // was asked for. A receiver that compares names must expect this form or use the id.
    EXPECT_EQ(pressed,
              (Json{{"shortcut", "Control+Space"}, {"id", accelerator->id()}, {"state", "Pressed"}}));
    EXPECT_EQ(shortcut_event(*accelerator, KeyState::released).at("state"), "Released");
}

TEST(ShortcutEvent, AlreadyRegisteredNamesTheKey) {
    auto accelerator = parse_accelerator("CommandOrControl+Shift+Space");
    ASSERT_TRUE(accelerator.ok());
    EXPECT_EQ(already_registered_text(*accelerator), "HotKey already registered: Control+Shift+Space");
}

// The page takes an error holding "already registered" for a registration of its own and then
// tries no other key: a key held by another program, or one the desktop did not bind, must say
// something else.
TEST(ShortcutEvent, OnlyOurOwnKeyIsAlreadyRegistered) {
    auto accelerator = parse_accelerator("CommandOrControl+Space");
    ASSERT_TRUE(accelerator.ok());
    // Neither this text nor the next contains "already registered", the words the page looks for.
    // Keep them out when rewording.
    EXPECT_EQ(held_elsewhere_text(*accelerator), "HotKey taken by another program: Control+Space");
    EXPECT_EQ(not_bound_text(*accelerator), "HotKey not bound by the desktop: Control+Space");
}

struct UseCase {
    std::string text;
    bool allowed;
};

// Only the summon key and its fallback are taken from the rest of the desktop; above all never a
// key that other programs need for editing, nor one the desktop keeps for itself.
TEST(Accelerator, OnlyTheSummonKeysAreGlobal) {
    // The modifiers must match exactly: "Ctrl+Shift+Alt+Space" contains an allowed combination but
    // is refused for its Alt. The allowed rows use several spellings because the parsed key is
    // judged, not its text.
    const std::vector<UseCase> cases{
        {"A", false},
        {"Space", false},
        {"Shift+Space", false},
        {"Alt+Space", false},
        {"Super+Space", false},
        {"Ctrl+Alt+Space", false},
        {"Ctrl+Shift+Alt+Space", false},
        {"Control+C", false},
        {"Control+V", false},
        {"Control+L", false},
        {"Super+L", false},
        {"Control+Alt+Delete", false},
        {"Control+Shift+Escape", false},
        {"Super+PrintScreen", false},
        {"Alt+F5", false},
        {"F5", false},
        {"CommandOrControl+Space", true},
        {"CommandOrControl+Shift+Space", true},
        {"Ctrl+Space", true},
        {"shift+control+space", true},
    };
    for (const auto& entry : cases) {
        auto accelerator = parse_accelerator(entry.text);
        // Refused rows must parse as well, so that their refusal comes from check_global_use and
        // not from the reader.
        ASSERT_TRUE(accelerator.ok()) << entry.text;
        auto allowed = check_global_use(*accelerator);
        EXPECT_EQ(allowed.ok(), entry.allowed) << entry.text;
        if (!entry.allowed) {
            EXPECT_EQ(allowed.error(),
                      "Only Control+Space and Control+Shift+Space can be global hot-keys of VornText, not " +
                          accelerator->text());
        }
    }
    // This message is written out whole, while the loop builds its expected text with text() and
    // would follow a change there.
    EXPECT_EQ(check_global_use(*parse_accelerator("Control+C")).error(),
              "Only Control+Space and Control+Shift+Space can be global hot-keys of VornText, not Control+C");
}

struct TriggerCase {
    std::string text;
    std::string trigger;
};

// The desktop's portal reads triggers as the XDG shortcuts form: CTRL, ALT, SHIFT, LOGO and the
// XKB keysym name.
TEST(Accelerator, PortalTriggerUsesTheDesktopsForm) {
    // The order of modifiers is fixed here too: "Shift+Ctrl+Alt+Return" gives CTRL, ALT, SHIFT.
    // Keysym names are case-sensitive, hence "space", "k" and "slash" but "Return" and "F5".
    // Return keeps its keysym name here although the printed form calls it Enter.
    const std::vector<TriggerCase> cases{
        {"CommandOrControl+Space", "CTRL+space"},
        {"CommandOrControl+Shift+Space", "CTRL+SHIFT+space"},
        {"Alt+F5", "ALT+F5"},
        {"Super+KeyK", "LOGO+k"},
        {"Shift+Ctrl+Alt+Return", "CTRL+ALT+SHIFT+Return"},
        {"Ctrl+Digit7", "CTRL+7"},
        {"Ctrl+Slash", "CTRL+slash"},
    };
    for (const auto& entry : cases) {
        auto accelerator = parse_accelerator(entry.text);
        ASSERT_TRUE(accelerator.ok()) << entry.text;
        EXPECT_EQ(portal_trigger(*accelerator), entry.trigger) << entry.text;
    }
}

}  // namespace
}  // namespace vorntext::runtime
