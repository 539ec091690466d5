// Partial unstage and line discard with unchosen changes around the chosen ones: the patch must
// take exactly the chosen lines back, and the same lines must go forward again to the start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tarnvik_core/diff.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_core/undo.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_git_cli/repository.hpp"
#include "tarnvik_testing/repo_snapshot.hpp"
#include "tarnvik_testing/scoped_env.hpp"

using namespace tarnvik_desktop;
using tarnvik_core::diff::LineKind;
using tarnvik_core::json::to_json;

namespace {

// HEAD: CRLF lines and a last line without a line ending. The work tree changes lines throughout.
constexpr const char* kHead = "a\r\nb\r\nc\r\nd\r\ne";
constexpr const char* kWork = "a\r\nB\r\nc\r\nx\r\ny\r\nd\r\nE";
constexpr const char* kFile = "crlf file.txt";

struct Fixture {
    tarnvik_testing::TempRepo repo;
    tarnvik_testing::ScopedEnv vars;
    RecordingSink sink;
    watch::RepoWatch watch{sink};
    Shell shell{sink, watch};

    Fixture() {
        // The back end's git children inherit this process's HOME and identity.
        vars.set_all(repo.env());
        repo.commit_file(kFile, kHead, "base");
        repo.write(kFile, kWork);
    }

    // Positions in the file's first hunk of the lines with these markers and contents ("+x", "-b").
    std::vector<std::size_t> positions(bool staged, const std::vector<std::string>& wanted) {
        auto d = tarnvik_git_cli::CliRepository(repo.dir(), false).diff_file(kFile, staged);
        EXPECT_TRUE(d && !d->hunks.empty());
        std::vector<std::size_t> out;
        if (!d || d->hunks.empty()) return out;
        const auto& lines = d->hunks[0].lines;
        for (const auto& w : wanted)
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (lines[i].kind == (w[0] == '+' ? LineKind::Added : LineKind::Removed) && lines[i].content == w.substr(1))
                    out.push_back(i);
        EXPECT_EQ(out.size(), wanted.size());
        return out;
    }

    std::pair<bool, std::string> run(std::string_view name, const std::vector<std::size_t>& selected,
                                     std::optional<bool> unstage) {
        std::string args = "{\"path\":" + to_json(repo.dir().string()) + ",\"file\":" + to_json(std::string(kFile)) +
                           ",\"hunkIndex\":0,\"selected\":" + to_json(selected);
        if (unstage) args += *unstage ? ",\"unstage\":true" : ",\"unstage\":false";
        return run_command(*find_command(name), args + "}", shell);
    }
    std::string staged() { return repo.git({"show", std::string(":") + kFile}); }
};

struct Case {
    std::vector<std::string> chosen;
    std::string taken_back;  // the file with exactly the chosen changes taken back from the work tree's
};
// "e" had no line ending as the last line; once it is not last it gains the file's CRLF.
const Case kCases[] = {
    {{"+x"}, "a\r\nB\r\nc\r\ny\r\nd\r\nE"},
    {{"-b", "-e"}, "a\r\nb\r\nB\r\nc\r\nx\r\ny\r\nd\r\ne\r\nE"},
    {{"+B", "+y", "+E"}, "a\r\nc\r\nx\r\nd\r\n"},
    {{"-e", "+E"}, "a\r\nB\r\nc\r\nx\r\ny\r\nd\r\ne"},
};

TEST(LineSelections, PartialUnstageTakesOutExactlyTheChosenLinesAndStagingThemAgainRestoresTheIndex) {
    for (const auto& c : kCases) {
        Fixture f;
        f.repo.git({"add", "-A"});
        const auto start = tarnvik_testing::snapshot(f.repo);
        auto [ok, reply] = f.run("repo_stage_lines", f.positions(true, c.chosen), true);
        ASSERT_TRUE(ok) << reply;
        EXPECT_EQ(f.staged(), c.taken_back) << c.chosen[0];
        EXPECT_EQ(f.repo.read(kFile), kWork) << "the work tree is not touched";

        auto again = f.run("repo_stage_lines", f.positions(false, c.chosen), false);
        ASSERT_TRUE(again.first) << again.second;
        EXPECT_EQ(tarnvik_testing::snapshot(f.repo), start) << c.chosen[0];
    }
}

TEST(LineSelections, LineDiscardTakesBackExactlyTheChosenLinesAndItsUndoRestoresTheFile) {
    for (const auto& c : kCases) {
        Fixture f;
        const auto start = tarnvik_testing::snapshot(f.repo);
        auto [ok, point] = f.run("repo_discard_lines", f.positions(false, c.chosen), std::nullopt);
        ASSERT_TRUE(ok) << point;
        EXPECT_EQ(f.repo.read(kFile), c.taken_back) << c.chosen[0];
        EXPECT_EQ(f.staged(), kHead) << "the index is not touched";

        auto v = tarnvik_core::json::parse(point);
        ASSERT_TRUE(v);
        auto action = tarnvik_core::json::ObjectReader::of(*v)->required<tarnvik_core::undo::UndoAction>("action");
        ASSERT_TRUE(action) << point;
        // A patch does not move HEAD, so an expected HEAD that no longer matches does not matter.
        auto undo = run_command(*find_command("repo_undo"),
                                "{\"path\":" + to_json(f.repo.dir().string()) + ",\"action\":" + to_json(*action) +
                                    ",\"expectHead\":\"0000000\"}",
                                f.shell);
        ASSERT_TRUE(undo.first) << undo.second;
        EXPECT_EQ(tarnvik_testing::snapshot(f.repo), start) << c.chosen[0];
    }
}

}  // namespace
