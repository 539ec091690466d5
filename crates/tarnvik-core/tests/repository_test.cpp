#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnvik_core/repository.hpp"
#include "tarnvik_testing/stub_repository.hpp"

using tarnvik_core::CloneEvent;
using tarnvik_core::Error;
using tarnvik_core::MergeOutcome;
using tarnvik_core::Result;

namespace {

// Records how cherry_pick_opts was reached and answers what the test sets.
class PickRecorder : public tarnvik_testing::StubRepository {
public:
    Result<MergeOutcome> answer = MergeOutcome{MergeOutcome::Merged{"m"}};
    std::vector<std::tuple<std::string, bool, bool>> calls;

    Result<MergeOutcome> cherry_pick_opts(std::string_view oid, bool record_origin, bool no_commit) override {
        calls.emplace_back(std::string(oid), record_origin, no_commit);
        return answer;
    }
};

}  // namespace

TEST(Repository, CherryPickIsThePlainFormOfCherryPickOpts) {
    PickRecorder repo;
    tarnvik_core::Repository& r = repo;
    EXPECT_EQ(r.cherry_pick("abc1234"), repo.answer);

    repo.answer = std::unexpected(Error::git_failed("cherry-pick: bad revision"));
    auto failed = r.cherry_pick("-x");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), Error::git_failed("cherry-pick: bad revision"));

    using Call = std::tuple<std::string, bool, bool>;
    EXPECT_EQ(repo.calls, (std::vector<Call>{{"abc1234", false, false}, {"-x", false, false}}));
}

TEST(Repository, InfallibleOperationsAnswerValues) {
    tarnvik_testing::StubRepository repo("/tmp/r", true);
    tarnvik_core::Repository& r = repo;
    EXPECT_EQ(r.workdir(), "/tmp/r");
    EXPECT_TRUE(r.trust());
    EXPECT_EQ(r.commit_count("a..b"), 0u);
    auto refs = r.refs();
    ASSERT_FALSE(refs);
    EXPECT_EQ(refs.error().to_string(), "operation failed: not provided by this stub: refs");
}

TEST(Repository, CloneProgressFunctionForwardsEventsInOrder) {
    std::vector<CloneEvent> seen;
    tarnvik_core::CloneProgressFunction receiver([&](const CloneEvent& e) { seen.push_back(e); });
    tarnvik_core::CloneProgressReceiver& progress = receiver;
    const std::vector<CloneEvent> sent = {
        {CloneEvent::Spawned{4242}},
        {CloneEvent::Progress{"Receiving objects", 42}},
        {CloneEvent::Progress{"Counting objects", std::nullopt}},
    };
    for (const auto& e : sent) progress.on_event(e);
    EXPECT_EQ(seen, sent);
}
