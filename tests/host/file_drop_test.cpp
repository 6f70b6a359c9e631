#include "runtime/file_drop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "temp_folder.h"

namespace vorntext::runtime {
namespace {

namespace fs = std::filesystem;

using host_tests::TempFolder;

std::string failure_of(const std::string& path) {
    const auto read = read_dropped_file(path);
    if (const auto* failure = std::get_if<DropFailure>(&read))
        return std::string(drop_failure_name(*failure));
    return "read " + std::to_string(std::get<std::string>(read).size()) + " bytes";
}

TEST(DroppedFile, ReadsARegularFileWholeAlsoThroughALink) {
    const TempFolder folder;
    const std::string bytes = std::string("caf\xC3\xA9\n\0second\xFF", 14);
    const std::string path = folder.file("notes.txt", bytes);
    fs::create_symlink(path, folder.path() / "link");
    EXPECT_EQ(std::get<std::string>(read_dropped_file(path)), bytes);
    EXPECT_EQ(std::get<std::string>(read_dropped_file((folder.path() / "link").string())), bytes);
    EXPECT_EQ(std::get<std::string>(read_dropped_file(folder.file("empty", ""))), "");
}

// Nothing but regular files is read: a FIFO without a writer is refused at once instead of being
// waited on, a device is never read from, and the kernel's /proc entries (regular files to stat,
// holding the process's environment and memory) are refused also behind a link.
TEST(DroppedFile, RefusesWhatIsNoRegularFile) {
    const TempFolder folder;
    const std::string fifo = (folder.path() / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/proc/self/environ", folder.path() / "environ");
    for (const std::string& path :
         {fifo, folder.path().string(), std::string("/dev/zero"), std::string("/dev/null"),
          std::string("/proc/self/environ"), std::string("/proc/self/cmdline"),
          (folder.path() / "environ").string()}) {
        EXPECT_EQ(failure_of(path), "not-a-file") << path;
    }
    EXPECT_EQ(failure_of((folder.path() / "missing.txt").string()), "unreadable");
}

TEST(DroppedFile, RefusesAFileLargerThanAUtf16TextOfTheLimitUnread) {
    const TempFolder folder;
    EXPECT_EQ(DROPPED_FILE_MAX_BYTES, 1048578U);
    EXPECT_EQ(failure_of(folder.file("fits", std::string(1048578, 'a'))), "read 1048578 bytes");
    EXPECT_EQ(failure_of(folder.file("over", std::string(1048579, 'a'))), "too-large");
}

TEST(DroppedFile, NamesAFileWhoseNameIsNotUtf8WithItsBytesReplaced) {
    EXPECT_EQ(dropped_file_display_name("/tmp/x/caf\xE9.txt"), "caf\xEF\xBF\xBD.txt");
    EXPECT_EQ(dropped_file_display_name("/tmp/x/caf\xC3\xA9.txt"), "caf\xC3\xA9.txt");
    EXPECT_EQ(dropped_file_display_name("/tmp/dropped notes.txt"), "dropped notes.txt");
}

}  // namespace
}  // namespace vorntext::runtime
