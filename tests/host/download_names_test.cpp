/*
 * Covers the rules for saving a download: answering the page's waiting save, choosing a file name,
 * permitting a download and leaving disk space free. A name is first reduced to its last part,
 * then numbered if it is taken; a permit armed by a save lets one download through under the
 * confirmed name. Time and the existence of files are passed in, so nothing here waits or touches
 * the disk.
 */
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
    // The leading word records how the call was answered, so one list shows the kind, the text and
    // the number of answers. The value must be a JSON string.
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
    // A result with nobody waiting is dropped, not kept: had early.txt been stored, this reply
    // would receive it. The first reply is used up by notes (1).txt, so "too late" reaches no one.
    outcomes.await_next(first);
    outcomes.saved("/home/u/Downloads/notes (1).txt");
    outcomes.failed("too late");
    outcomes.await_next(second);
    // A newer wait takes the place of the older one. The second reply is rejected rather than left
    // without an answer, and the next outcome goes to the third.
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
    // Both slash and backslash count as separators, and only the last part is kept. Control
    // characters are dropped, bytes of UTF-8 text stay, and a name that comes out empty or as ".."
    // becomes "download".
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
    // The number goes before the last extension and rises from 1 until a name is free. With
    // notes.txt and notes (1).txt taken, the result is notes (2).txt. The leading dot of .env does
    // not begin an extension, so the number goes at the end.
    const std::vector<Case> cases{
        {{}, "notes.txt", "/d/notes.txt"},
        {{"/d/notes.txt"}, "notes.txt", "/d/notes (1).txt"},
        {{"/d/notes.txt", "/d/notes (1).txt"}, "notes.txt", "/d/notes (2).txt"},
        {{"/d/report.final.md"}, "report.final.md", "/d/report.final (1).md"},
        {{"/d/README"}, "README", "/d/README (1)"},
        {{"/d/.env"}, ".env", "/d/.env (1)"},
    };
    for (const auto& c : cases) {
        // Looks up full paths, so the function under test has to ask with the folder already
        // joined to the name.
        const auto exists = [&c](const std::string& path) { return c.existing.contains(path); };
        EXPECT_EQ(free_download_path("/d", c.name, exists), c.path) << c.name;
    }
}

TEST(DownloadPermit, OneDownloadForEachSaveUnderTheNameTheUserConfirmed) {
    using namespace std::chrono_literals;
    using Taken = std::optional<std::string>;
    // One moment is taken and offsets are added to it, so expiry is tested without sleeping.
    const auto now = DownloadPermit::Clock::now();
    DownloadPermit permit;
    EXPECT_EQ(permit.take("VornText_title.txt", now), Taken()) << "no save, no download";

    // The page proposes its folder and the name joined with a backslash; the user keeps the name.
    permit.arm("/home/user/Texts/VornText_title.txt", "/home/user/Texts\\VornText_title.txt", now);
    // A request under another name is refused but does not use up the permit, as the next line
    // still succeeds.
    EXPECT_EQ(permit.take("other.txt", now + 1s), Taken());
    EXPECT_EQ(permit.take("VornText_title.txt", now + 1s), Taken("VornText_title.txt"));
    EXPECT_EQ(permit.take("VornText_title.txt", now + 2s), Taken()) << "a second download of one save";

    // The user renamed the file in the dialog: the page's download under the name it proposed is
    // saved under the name the user confirmed.
    permit.arm("/home/user/Texts/report.md", "VornText_title.txt", now);
    EXPECT_EQ(permit.take("VornText_title.txt", now), Taken("report.md"));
    // Armed again because the previous take spent the permit. The page may also ask under the
    // confirmed name, not only under the one it proposed.
    permit.arm("/home/user/Texts/report.md", "VornText_title.txt", now);
    EXPECT_EQ(permit.take("report.md", now), Taken("report.md"));

    permit.arm("/t/notes_VornText_title.md", "notes_VornText_title.md", now);
    permit.arm("/t/VornText_snake.txt", "VornText_snake.txt", now);
    // Arming replaces the earlier permit instead of adding to it, and the refused request leaves
    // the newer one usable.
    EXPECT_EQ(permit.take("notes_VornText_title.md", now), Taken()) << "the latest save counts";
    EXPECT_EQ(permit.take("VornText_snake.txt", now), Taken("VornText_snake.txt"));

    // A save that proposed no name permits the confirmed name alone, never any name.
    permit.arm("/home/user/notes.txt", std::nullopt, now);
    EXPECT_EQ(permit.take("anything.exe", now), Taken());
    EXPECT_EQ(permit.take("notes.txt", now), Taken("notes.txt"));

    // A save that was written needs no download.
    permit.arm("/home/user/notes.txt", "notes.txt", now);
    // Uses up the permit without a download, so a later request under the same name is refused.
    permit.spend();
    EXPECT_EQ(permit.take("notes.txt", now), Taken());

    permit.arm("/t/late.txt", "late.txt", now);
    // A permit expires: six minutes after the save is too late, even under the right name.
    EXPECT_EQ(permit.take("late.txt", now + 6min), Taken());
}

TEST(DownloadSpace, LeavesTheReserveFree) {
    // The reserve is 64 MiB: 36 of 100 leaves exactly that and fits, one byte more does not, and
    // with 63 free even an empty file is refused. In the last case the file is larger than the
    // free space, where subtracting unsigned values would wrap around to a huge number and wrongly
    // pass.
    constexpr std::uint64_t mib = 1024ULL * 1024;
    EXPECT_TRUE(fits_free_space(10 * mib, 100 * mib));
    EXPECT_TRUE(fits_free_space(36 * mib, 100 * mib));
    EXPECT_FALSE(fits_free_space(36 * mib + 1, 100 * mib));
    EXPECT_FALSE(fits_free_space(0, 63 * mib));
    EXPECT_FALSE(fits_free_space(50 * mib, 20 * mib));
}

}  // namespace
}  // namespace vorntext::runtime
