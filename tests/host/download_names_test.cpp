#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/downloads.h"

namespace vorntext::runtime {
namespace {

// A page call's answer as the page would see it.
class RecordedReply final : public Reply {
public:
    void resolve(Json value) override { answers.push_back("saved " + value.get<std::string>()); }
    void reject(std::string error) override { answers.push_back("failed " + error); }
    std::vector<std::string> answers;
};

TEST(DownloadOutcomes, AnswersTheWaitingSaveOnceWithHowItsDownloadEnded) {
    DownloadOutcomes outcomes;
    auto first = std::make_shared<RecordedReply>();
    auto second = std::make_shared<RecordedReply>();
    auto third = std::make_shared<RecordedReply>();

    // Nobody waits: nothing to answer.
    outcomes.saved("/home/u/Downloads/early.txt");
    outcomes.await_next(first);
    outcomes.saved("/home/u/Downloads/notes (1).txt");
    outcomes.failed("too late");
    outcomes.await_next(second);
    outcomes.await_next(third);
    outcomes.failed("cannot create the download folder /home/u/Downloads: Not a directory");

    EXPECT_EQ(first->answers, std::vector<std::string>{"saved /home/u/Downloads/notes (1).txt"});
    EXPECT_EQ(second->answers, std::vector<std::string>{"failed Another save is waiting for its download"});
    EXPECT_EQ(third->answers,
              std::vector<std::string>{
                  "failed cannot create the download folder /home/u/Downloads: Not a directory"});
}

TEST(DownloadNames, KeepsThePlainProposedName) {
    struct Case {
        std::string suggested;
        std::string name;
    };
    const std::vector<Case> cases{
        {"VornText_snake.txt", "VornText_snake.txt"},
        {"notes_VornText_title.txt", "notes_VornText_title.txt"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/passwd", "passwd"},
        {"dir\\evil.txt", "evil.txt"},
        {"a\nb.txt", "ab.txt"},
        {"..", "download"},
        {"", "download"},
        {"M\xC3\xBCller.md", "M\xC3\xBCller.md"},
    };
    for (const auto& c : cases) EXPECT_EQ(download_file_name(c.suggested), c.name) << c.suggested;
}

TEST(DownloadNames, NeverTakesAnExistingName) {
    struct Case {
        std::set<std::string> existing;
        std::string name;
        std::string path;
    };
    const std::vector<Case> cases{
        {{}, "notes.txt", "/d/notes.txt"},
        {{"/d/notes.txt"}, "notes.txt", "/d/notes (1).txt"},
        {{"/d/notes.txt", "/d/notes (1).txt"}, "notes.txt", "/d/notes (2).txt"},
        {{"/d/report.final.md"}, "report.final.md", "/d/report.final (1).md"},
        {{"/d/README"}, "README", "/d/README (1)"},
        {{"/d/.env"}, ".env", "/d/.env (1)"},
    };
    for (const auto& c : cases) {
        const auto exists = [&c](const std::string& path) { return c.existing.contains(path); };
        EXPECT_EQ(free_download_path("/d", c.name, exists), c.path) << c.name;
    }
}

TEST(DownloadPermit, OneDownloadForEachSaveUnderTheNameItProposed) {
    using namespace std::chrono_literals;
    const auto now = DownloadPermit::Clock::now();
    DownloadPermit permit;
    EXPECT_FALSE(permit.take("VornText_title.txt", now)) << "no save, no download";

    // The page proposes its folder and the name joined with a backslash.
    permit.arm("/home/user/Texts\\VornText_title.txt", now);
    EXPECT_FALSE(permit.take("other.txt", now + 1s));
    EXPECT_TRUE(permit.take("VornText_title.txt", now + 1s));
    EXPECT_FALSE(permit.take("VornText_title.txt", now + 2s)) << "a second download of one save";

    permit.arm("notes_VornText_title.md", now);
    permit.arm("VornText_snake.txt", now);
    EXPECT_FALSE(permit.take("notes_VornText_title.md", now)) << "the latest save counts";
    EXPECT_TRUE(permit.take("VornText_snake.txt", now));

    permit.arm(std::nullopt, now);
    EXPECT_TRUE(permit.take("anything.txt", now)) << "a save that proposed no name";

    permit.arm("late.txt", now);
    EXPECT_FALSE(permit.take("late.txt", now + 6min));
}

TEST(DownloadSpace, LeavesTheReserveFree) {
    constexpr std::uint64_t mib = 1024ULL * 1024;
    EXPECT_TRUE(fits_free_space(10 * mib, 100 * mib));
    EXPECT_TRUE(fits_free_space(36 * mib, 100 * mib));
    EXPECT_FALSE(fits_free_space(36 * mib + 1, 100 * mib));
    EXPECT_FALSE(fits_free_space(0, 63 * mib));
    EXPECT_FALSE(fits_free_space(50 * mib, 20 * mib));
}

}  // namespace
}  // namespace vorntext::runtime
