/*
 * Pins the text and values that the autostart code produces for Linux and Windows, and how such
 * text is read back to tell whether autostart is on. The Linux half compares whole desktop entries
 * and single values, then gives entries to GLib's key file parser and to desktop-file-validate, so
 * that independent readers confirm the escaping. The Windows half passes in plain strings and byte
 * vectors and needs no registry. The tests share no state; the validator test alone writes a file
 * and starts a process.
 */
#include "runtime/autostart.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/autostart_windows.h"
#include "runtime/gobject.h"
#include "temp_folder.h"

namespace vorntext::runtime {
namespace {

// The whole string is compared, so the order of the keys and the final newline count too. The path
// appears twice under different rules: bare in TryExec, quoted in Exec.
TEST(Autostart, EntryRunsThisExecutableByItsQuotedPathWithTheArgumentNameAndIcon) {
    EXPECT_EQ(autostart_entry_text("VornText", "com.derodiv.vorntext", "/usr/bin/vorntext", {"--minimized"}),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=VornText\n"
              "Icon=com.derodiv.vorntext\n"
              "TryExec=/usr/bin/vorntext\n"
              "Exec=\"/usr/bin/vorntext\" --minimized\n");
}

// TryExec is a plain string: the key file's escapes only, and it reads back as the very path.
TEST(Autostart, TryExecNamesTheExecutableAsTheDesktopReadsIt) {
    struct Case {
        std::string executable;
        std::string line;
    };
    const std::vector<Case> cases{
        {"/usr/bin/vorntext", "TryExec=/usr/bin/vorntext"},
        {"/opt/My Apps/100%/vorntext", "TryExec=/opt/My Apps/100%/vorntext"},
        {R"(/opt/a"b/$x/`y`)", R"(TryExec=/opt/a"b/$x/`y`)"},
        {R"(/opt/back\slash)", R"(TryExec=/opt/back\\slash)"},
        {"/opt/line\nbreak\tand tab", R"(TryExec=/opt/line\nbreak\tand tab)"},
        {"/opt/ends in a blank ", "TryExec=/opt/ends in a blank "},
    };
    for (const auto& c : cases) {
        const std::string text = autostart_entry_text("VornText", "com.derodiv.vorntext", c.executable, {});
        // The newline on either side makes this match a complete line, so a value with something
        // left over at its end does not pass.
        EXPECT_NE(text.find("\n" + c.line + "\n"), std::string::npos) << text;
        const GKeyFilePtr keys(g_key_file_new());
        ASSERT_TRUE(
            g_key_file_load_from_data(keys.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr));
        // g_key_file_get_string undoes the key file escapes: the doubled backslash in back\\slash
        // comes back as one.
        const GCharPtr read(g_key_file_get_string(keys.get(), "Desktop Entry", "TryExec", nullptr));
        ASSERT_NE(read.get(), nullptr);
        EXPECT_EQ(std::string(read.get()), c.executable);
    }
}

// The desktop's own validator accepts the entry, also for a path that needs every escape.
TEST(Autostart, EntryPassesTheDesktopEntryValidator) {
    const host_tests::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const auto file = folder.path() / "VornText.desktop";
    for (const char* executable : {"/usr/bin/vorntext", R"(/opt/My "Apps"/100%/back\slash/$x)"}) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the validator opens it. The second round overwrites the first entry.
        std::ofstream(file) << autostart_entry_text("VornText", "com.derodiv.vorntext", executable,
                                                    {"--minimized"});
        // The validator's error stream is joined to its output, because popen reads standard
        // output alone.
        const std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        ASSERT_NE(pipe, nullptr);
        std::string said;
        std::array<char, 256> chunk{};
        while (fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr) said += chunk.data();
        // release() gives up the stream first, so the deleter does not close it a second time.
        // pclose waits for the child and returns its status.
        const int status = pclose(pipe.release());
        EXPECT_EQ(status, 0) << executable << ": " << said;
        // The output must be empty as well, since the validator can print a warning and still exit
        // with zero.
        EXPECT_EQ(said, "") << executable;
    }
}

TEST(Autostart, ExecEscapesQuotingAndKeyFileLevels) {
    struct Case {
        std::string executable;
        std::vector<std::string> args;
        std::string exec;
    };
    // Two levels apply in turn: back\slash is first quoted as back\\slash, then doubled by the key
    // file to four backslashes. A percent sign is doubled because it starts a field code in Exec,
    // which is why TryExec above keeps it single.
    const std::vector<Case> cases{
        {"/opt/My Apps/vorntext", {"--minimized"}, R"("/opt/My Apps/vorntext" --minimized)"},
        // Inside quotes " ` $ \ take a backslash; the key file then doubles every backslash.
        {R"(/opt/a"b/vorntext)", {}, R"("/opt/a\\"b/vorntext")"},
        {"/opt/$HOME/`x`", {}, R"("/opt/\\$HOME/\\`x\\`")"},
        {R"(/opt/back\slash)", {}, R"("/opt/back\\\\slash")"},
        {"/opt/100%/vorntext", {"--minimized"}, R"("/opt/100%%/vorntext" --minimized)"},
        {"/opt/vorntext", {"two words"}, R"("/opt/vorntext" "two words")"},
        {"/opt/line\nbreak", {}, R"("/opt/line\nbreak")"},
    };
    for (const auto& c : cases) EXPECT_EQ(autostart_exec_value(c.executable, c.args), c.exec) << c.executable;
}

TEST(Autostart, EnabledUnlessHidden) {
    EXPECT_TRUE(autostart_entry_enabled(
        autostart_entry_text("VornText", "com.derodiv.vorntext", "/opt/vorntext", {"--minimized"})));
    EXPECT_TRUE(autostart_entry_enabled("[Desktop Entry]\nType=Application\nHidden=false\n"));
    EXPECT_FALSE(autostart_entry_enabled("[Desktop Entry]\nType=Application\nHidden=true\n"));
    // Only Hidden switches it off; this key is GNOME's own and not honoured everywhere.
    EXPECT_TRUE(autostart_entry_enabled("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n"));
    // Text that does not parse counts as enabled, just like an entry without the Hidden key.
    EXPECT_TRUE(autostart_entry_enabled("not a key file"));
}

TEST(Autostart, EntryPathIsUnderTheUserConfigFolder) {
    const std::string path = autostart_entry_path("VornText");
    EXPECT_TRUE(path.ends_with("/autostart/VornText.desktop")) << path;
}

// Backslashes stay single here, unlike in a desktop entry, and the quotes are there even when the
// path has no blank.
TEST(AutostartWindows, RunValueQuotesThePathAndAppendsTheArgument) {
    EXPECT_EQ(windows_run_value(R"(C:\Program Files\VornText\VornText.exe)", {"--minimized"}),
              R"("C:\Program Files\VornText\VornText.exe" --minimized)");
    EXPECT_EQ(windows_run_value(R"(C:\VornText.exe)", {}), R"("C:\VornText.exe")");
}

TEST(AutostartWindows, ApprovalValueIsTwelveBytesStartingWithTwo) {
    EXPECT_EQ(windows_approval_enabled_value(),
              (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Without a Run value the answer is off, whatever the approval says. With one, it is off when the
// approval has at least eight bytes and one of the last eight is not zero. The first byte does not
// decide: the row starting with 6 is on, and so is the seven-byte row starting with 3.
TEST(AutostartWindows, QueryReadsTheLastEightBytesOfTheApproval) {
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        bool run_exists;
        std::optional<Bytes> approval;
        bool enabled;
    };
    const std::vector<Case> cases{
        {false, std::nullopt, false},
        {false, Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {true, std::nullopt, true},
        {true, Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {true, Bytes{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {true, Bytes{3, 0, 0, 0, 0x10, 0x2f, 0x51, 0x9e, 0x6a, 0x4e, 0xdb, 0x01},
         false},  // switched off by the user
        {true, Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false},
        {true, Bytes{3, 0, 0, 0, 0, 0, 0}, true},  // shorter than 8 bytes
        {true, Bytes{}, true},
        {true, Bytes{0, 0, 0, 0, 0, 0, 0, 0}, true},
        {true, Bytes{0, 0, 0, 0, 0, 0, 0, 9}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(windows_autostart_enabled(cases[i].run_exists, cases[i].approval), cases[i].enabled)
            << "case " << i;
    }
}

}  // namespace
}  // namespace vorntext::runtime
