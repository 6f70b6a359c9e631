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

class TrayIcon : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = runtime::take_string(g_dir_make_tmp("vorntext-tray-XXXXXX", nullptr));
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string folder_;
};

std::vector<std::uint8_t> gradient(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            pixels.push_back(static_cast<std::uint8_t>(x * 8));
            pixels.push_back(static_cast<std::uint8_t>(y * 8));
            pixels.push_back(200);
            pixels.push_back(static_cast<std::uint8_t>((x + y) % 2 == 0 ? 255 : 40));
        }
    }
    return pixels;
}

TEST_F(TrayIcon, IsWrittenAsAPngWithEveryPixelAndItsAlpha) {
    const auto pixels = gradient(32, 32);
    auto path = write_tray_icon({pixels, 32, 32}, folder_ + "/made/here");
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, folder_ + "/made/here/tray-icon-32.png");

    runtime::GErrorPtr error;
    auto read = runtime::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path->c_str(), error.out()));
    ASSERT_TRUE(read) << error.message();
    ASSERT_EQ(gdk_pixbuf_get_width(read.get()), 32);
    ASSERT_EQ(gdk_pixbuf_get_height(read.get()), 32);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(read.get()));
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(read.get()));
    const guint8* data = gdk_pixbuf_read_pixels(read.get());
    for (std::size_t y = 0; y < 32; ++y) {
        for (std::size_t x = 0; x < 32 * 4; ++x) {
            ASSERT_EQ(data[y * stride + x], pixels[y * 32 * 4 + x]) << "row " << y << " byte " << x;
        }
    }
}

TEST_F(TrayIcon, ReplacesAnEarlierFile) {
    const auto pixels = gradient(32, 32);
    const std::string path = folder_ + "/tray-icon-32.png";
    std::ofstream(path) << "not a picture";
    auto written = write_tray_icon({pixels, 32, 32}, folder_);
    ASSERT_TRUE(written.ok()) << written.error();
    auto read = runtime::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
    EXPECT_TRUE(read);
}

TEST_F(TrayIcon, FailsWhereNoFolderCanBeMade) {
    const auto pixels = gradient(32, 32);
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
    auto written = write_tray_icon_somewhere({pixels, 32, 32}, {blocker + "/run", folder_ + "/cache"});
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(*written, folder_ + "/cache/tray-icon-32.png");
    EXPECT_TRUE(std::filesystem::is_regular_file(*written));

    auto failed = write_tray_icon_somewhere({pixels, 32, 32}, {blocker + "/run", blocker + "/cache"});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "the tray icon could not be written: the folder " + blocker +
                                  "/run for the tray icon could not be made: Not a directory; the folder " +
                                  blocker + "/cache for the tray icon could not be made: Not a directory");
}

TEST_F(TrayIcon, RefusesAnIncompleteImage) {
    const auto pixels = gradient(32, 31);
    auto written = write_tray_icon({pixels, 32, 32}, folder_);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "the default window icon is not a complete RGBA image");
}

}  // namespace
}  // namespace vorntext::shell
