/*
 * Checks how the tray icon is written as a PNG and how D-Bus answers gain a tool tip. The icon
 * tests make raw RGBA bytes, have them written below a temporary folder, and then read the picture
 * back with GdkPixbuf or compare the error text. The tool tip tests pass hand-made messages
 * through a filter without a bus. An incoming GetAll is remembered there, and the outgoing answer
 * to it gets the tool tip and ends the wait, so a call has to pass before its answer.
 */
#include "shell/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/gobject.h"

namespace vorntext::shell {
namespace {

// Gives each test a folder of its own, so a tray-icon-32.png from one test cannot satisfy another.
class TrayIcon : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = runtime::take_string(g_dir_make_tmp("vorntext-tray-XXXXXX", nullptr));
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string folder_;
};

// Makes tightly packed RGBA rows whose bytes depend on the position, so swapped axes or channels
// show up. For x = 3, y = 2 the pixel is 24, 16, 200, 40. At 32 pixels the largest colour step is
// 31 * 8 = 248, which still fits a byte.
std::vector<std::uint8_t> gradient(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            pixels.push_back(static_cast<std::uint8_t>(x * 8));
            pixels.push_back(static_cast<std::uint8_t>(y * 8));
            pixels.push_back(200);
            // The mix of opaque and mostly transparent pixels would expose a lost or premultiplied
            // alpha.
            pixels.push_back(static_cast<std::uint8_t>((x + y) % 2 == 0 ? 255 : 40));
        }
    }
    return pixels;
}

TEST_F(TrayIcon, IsWrittenAsAPngWithEveryPixelAndItsAlpha) {
    const auto pixels = gradient(32, 32);
    // Neither "made" nor "here" exists yet, so the writer has to create both levels.
    auto path = write_tray_icon({pixels, 32, 32}, folder_ + "/made/here");
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, folder_ + "/made/here/tray-icon-32.png");

    runtime::GErrorPtr error;
    auto read = runtime::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path->c_str(), error.out()));
    ASSERT_TRUE(read) << error.message();
    ASSERT_EQ(gdk_pixbuf_get_width(read.get()), 32);
    ASSERT_EQ(gdk_pixbuf_get_height(read.get()), 32);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(read.get()));
    // GdkPixbuf may pad its rows, so its data is stepped by the row stride, while the source rows
    // are exactly 32 * 4 = 128 bytes apart.
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(read.get()));
    const guint8* data = gdk_pixbuf_read_pixels(read.get());
    for (std::size_t y = 0; y < 32; ++y) {
        for (std::size_t x = 0; x < 32 * 4; ++x) {
            // ASSERT ends the test at the first wrong byte instead of reporting up to 4096 of
            // them.
            ASSERT_EQ(data[y * stride + x], pixels[y * 32 * 4 + x]) << "row " << y << " byte " << x;
        }
    }
}

TEST_F(TrayIcon, ReplacesAnEarlierFile) {
    const auto pixels = gradient(32, 32);
    const std::string path = folder_ + "/tray-icon-32.png";
    // The temporary stream is closed at the end of this statement, so the old content is in the
    // file before the icon is written.
    std::ofstream(path) << "not a picture";
    auto written = write_tray_icon({pixels, 32, 32}, folder_);
    ASSERT_TRUE(written.ok()) << written.error();
    auto read = runtime::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
    EXPECT_TRUE(read);
}

TEST_F(TrayIcon, FailsWhereNoFolderCanBeMade) {
    const auto pixels = gradient(32, 32);
    // A regular file in the place of a parent folder makes creation fail whatever rights the user
    // has, which a folder without permissions would not do for root.
    const std::string blocker = folder_ + "/a-file";
    std::ofstream(blocker) << "x";
    auto written = write_tray_icon({pixels, 32, 32}, blocker + "/icons");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(),
              "the folder " + blocker + "/icons for the tray icon could not be made: Not a directory");
}

TEST_F(TrayIcon, GoesToTheNextFolderWhenOneCannotBeMadeAndNamesEveryReason) {
    const auto pixels = gradient(32, 32);
    const std::string blocker = folder_ + "/a-file";
    std::ofstream(blocker) << "x";
    // The folders are tried in the order given, and the returned path tells which one worked.
    auto written = write_tray_icon_somewhere({pixels, 32, 32}, {blocker + "/run", folder_ + "/cache"});
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(*written, folder_ + "/cache/tray-icon-32.png");
    EXPECT_TRUE(std::filesystem::is_regular_file(*written));

    // When each folder fails, the reasons are joined in the same order with "; ".
    auto failed = write_tray_icon_somewhere({pixels, 32, 32}, {blocker + "/run", blocker + "/cache"});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "the tray icon could not be written: the folder " + blocker +
                                  "/run for the tray icon could not be made: Not a directory; the folder " +
                                  blocker + "/cache for the tray icon could not be made: Not a directory");
}

TEST_F(TrayIcon, RefusesAnIncompleteImage) {
    // One row is missing: 32 * 31 * 4 = 3968 bytes, where a 32 by 32 image needs 4096.
    const auto pixels = gradient(32, 31);
    auto written = write_tray_icon({pixels, 32, 32}, folder_);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "the default window icon is not a complete RGBA image");
}

// The tray item's GetAll calls as they pass the bus connection, from callers anywhere on the bus.
class ToolTipCalls : public ::testing::Test {
protected:
    // A GetAll of the item's properties from `sender`, the `serial`th message it sent.
    static runtime::GObjectPtr<GDBusMessage> get_all(const char* path, guint32 serial,
                                                     bool wants_answer = true, const char* sender = ":1.42") {
        auto call = runtime::GObjectPtr<GDBusMessage>::adopt(
            g_dbus_message_new_method_call(nullptr, path, "org.freedesktop.DBus.Properties", "GetAll"));
        g_dbus_message_set_body(call.get(), g_variant_new("(s)", "org.kde.StatusNotifierItem"));
        // Sender and serial are normally filled in on the way over the bus. They are set by hand
        // here because GLib builds a reply from them, and it needs a serial other than 0.
        g_dbus_message_set_sender(call.get(), sender);
        g_dbus_message_set_serial(call.get(), serial);
        if (!wants_answer) g_dbus_message_set_flags(call.get(), G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
        return call;
    }

    // Hands one message to the filter as the connection does, and keeps what goes on.
    runtime::GObjectPtr<GDBusMessage> pass(const runtime::GObjectPtr<GDBusMessage>& message, bool incoming) {
        // A GDBus filter takes over the reference it is given and returns one of its own. The
        // extra reference keeps the caller's message alive, as the tests build the answer from the
        // call afterwards.
        return runtime::GObjectPtr<GDBusMessage>::adopt(
            filter_.pass(nullptr, G_DBUS_MESSAGE(g_object_ref(message.get())), incoming));
    }

    static runtime::GObjectPtr<GDBusMessage> refusal(const runtime::GObjectPtr<GDBusMessage>& call) {
        return runtime::GObjectPtr<GDBusMessage>::adopt(g_dbus_message_new_method_error(
            call.get(), "org.freedesktop.DBus.Error.UnknownMethod", "No such interface on this object"));
    }

    // The answer carries a title and no tool tip, so a tool tip found after the filter can only
    // have come from the filter.
    static runtime::GObjectPtr<GDBusMessage> properties(const runtime::GObjectPtr<GDBusMessage>& call) {
        auto reply = runtime::GObjectPtr<GDBusMessage>::adopt(g_dbus_message_new_method_reply(call.get()));
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&list, "{sv}", "Title", g_variant_new_string("VornText"));
        g_dbus_message_set_body(reply.get(), g_variant_new("(a{sv})", &list));
        return reply;
    }

    static bool has_tool_tip(const runtime::GObjectPtr<GDBusMessage>& answer) {
        GVariant* body = g_dbus_message_get_body(answer.get());
        if (body == nullptr) return false;
        // The body is a tuple whose first child is the property dictionary. Child and lookup each
        // return a new reference, which the handles release, while the body itself is only
        // borrowed.
        runtime::GHandle<GVariant, g_variant_unref> list(g_variant_get_child_value(body, 0));
        runtime::GHandle<GVariant, g_variant_unref> tool_tip(
            g_variant_lookup_value(list.get(), "ToolTip", nullptr));
        return tool_tip != nullptr;
    }

    // New for each test, so the count of pending calls starts afresh.
    ToolTipFilter filter_;
};

TEST_F(ToolTipCalls, TheItemsOwnAnswerGetsTheToolTipAndSettlesTheCall) {
    auto call = get_all("/org/ayatana/NotificationItem/vorntext_1", 7);
    pass(call, true);
    EXPECT_EQ(filter_.pending(), 1U);
    EXPECT_TRUE(has_tool_tip(pass(properties(call), false)));
    // The entry has to go with the first answer, or settled calls would pile up.
    EXPECT_EQ(filter_.pending(), 0U);
    // A second answer to the same call is not touched.
    EXPECT_FALSE(has_tool_tip(pass(properties(call), false)));
}

TEST_F(ToolTipCalls, NothingIsKeptForCallsThatEndWithoutAResult) {
    // Calls to objects that are not there, answered with a refusal.
    for (guint32 serial = 1; serial <= 1000; ++serial) {
        auto call =
            get_all(("/org/ayatana/NotificationItem/nothing" + std::to_string(serial)).c_str(), serial);
        pass(call, true);
        // A refusal gets no tool tip but must settle its call just the same.
        pass(refusal(call), false);
    }
    EXPECT_EQ(filter_.pending(), 0U);
    // Calls that want no answer, which get none.
    for (guint32 serial = 1001; serial <= 2000; ++serial) {
        // Such a call must not be stored at all, since no answer will come to remove it.
        pass(get_all("/org/ayatana/NotificationItem/nothing", serial, false), true);
    }
    EXPECT_EQ(filter_.pending(), 0U);
}

TEST_F(ToolTipCalls, CallsNeverAnsweredAreBoundedAndTheLatestStillGetsItsToolTip) {
    for (guint32 serial = 1; serial <= 100000; ++serial) {
        pass(get_all("/org/ayatana/NotificationItem/vorntext_1", serial, true, ":1.9"), true);
    }
    // Of the 100,000 open calls 64 stay, which bounds the memory one caller can take up.
    EXPECT_EQ(filter_.pending(), 64U);
    // Serials are unique only per sender, and this one reuses a number that ":1.9" has sent
    // before.
    auto host = get_all("/org/ayatana/NotificationItem/vorntext_1", 3, true, ":1.3");
    pass(host, true);
    // The count stays at 64 although the new call is remembered, so an older one has given way.
    EXPECT_EQ(filter_.pending(), 64U);
    EXPECT_TRUE(has_tool_tip(pass(properties(host), false)));
}

}  // namespace
}  // namespace vorntext::shell
