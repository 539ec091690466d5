// git's bisect: start, mark, skip, report and end a search for the first bad commit.
#include "tarnvik_core/bisect.hpp"

#include "tarnvik_core/text.hpp"
#include "tarnvik_git_cli/repository.hpp"

namespace tarnvik_git_cli {

using tarnvik_core::Result;
using tarnvik_core::bisect::BisectState;
using tarnvik_core::text::decode_utf8_lossy;

namespace {

// The shared end of start, mark and skip: a failed run passes its error on, and otherwise the text
// git just printed is parsed, so no second run is needed to learn the new state.
Result<BisectState> state_after(const CliRepository& repo, const Result<std::string>& out) {
    if (!out) return std::unexpected(out.error());
    return repo.bisect_state_from(decode_utf8_lossy(*out));
}

}  // namespace

// The active flag is set whatever the text says, so call this only with output from a bisect that
// is in progress. Details the text lacks are asked of git, and if that fails too the fields stay
// as they were.
BisectState CliRepository::bisect_state_from(std::string_view output) const {
    auto parsed = tarnvik_core::bisect::parse_bisect(output);
    BisectState s;
    s.active = true;
    s.revsLeft = parsed.revisions_left;
    s.stepsLeft = parsed.steps_left;
    if (parsed.bad_commit) {
        s.badCommit = *parsed.bad_commit;
        if (parsed.bad_summary && !parsed.bad_summary->empty()) {
            s.badSummary = *parsed.bad_summary;
        } else if (auto subject = git_.run({"log", "-1", "--format=%s", "--end-of-options", s.badCommit})) {
            s.badSummary = std::string(tarnvik_core::text::trim(decode_utf8_lossy(*subject)));
        }
    }
    // Both parts must be present, otherwise HEAD is asked: bisect checks out the commit to be
    // tested, so HEAD names it.
    if (parsed.current_commit && parsed.current_summary) {
        s.current = *parsed.current_commit;
        s.currentSummary = *parsed.current_summary;
    } else if (auto head = git_.run({"log", "-1", "--format=%H%x1f%s", "HEAD"})) {
        const std::string text = decode_utf8_lossy(*head);
        auto line = tarnvik_core::text::trim(text);
        // The hash can't hold the separator, so the first one found ends it. Without any, the
        // whole line becomes the hash and the summary is left alone.
        auto sep = line.find('\x1f');
        s.current = std::string(line.substr(0, sep));
        if (sep != std::string_view::npos) s.currentSummary = std::string(line.substr(sep + 1));
    }
    return s;
}

Result<BisectState> CliRepository::bisect_status() {
    auto got = git_.run_with_stderr({"bisect", "log"});
    if (!got) return std::unexpected(got.error());
    // git bisect log exits non-zero when no bisect is running, which is an answer here and not an
    // error.
    if (got->code != 0) return BisectState{};
    return bisect_state_from(decode_utf8_lossy(got->out));
}

Result<BisectState> CliRepository::bisect_start(std::string_view good, std::string_view bad) {
    if (auto e = guard_ref(good)) return std::unexpected(*e);
    if (auto e = guard_ref(bad)) return std::unexpected(*e);
    // git takes the first revision as the bad one and those after it as good, so this order must
    // stay the reverse of the parameters.
    return state_after(*this, git_.run({"bisect", "start", std::string(bad), std::string(good), "--"}));
}

Result<BisectState> CliRepository::bisect_mark(bool bad) {
    return state_after(*this, git_.run({"bisect", bad ? "bad" : "good"}));
}

Result<BisectState> CliRepository::bisect_skip() { return state_after(*this, git_.run({"bisect", "skip"})); }

Result<void> CliRepository::bisect_reset() {
    auto out = git_.run({"bisect", "reset"});
    if (!out) return std::unexpected(out.error());
    return {};
}

}  // namespace tarnvik_git_cli
