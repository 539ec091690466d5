/*
 * Tests opening a repository by path, using a stub backend that records calls and runs no git.
 * While a WithStubBackend lives, its factory supplies the backends; each opening logs the path and
 * trust flag, and the CountingRepo it hands out counts its own destruction. The tests read this
 * shared Log to see whether a backend was made, what it was given and whether the repository was
 * released.
 */
#include "tarnvik_desktop/commands/open_repo.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_testing/stub_repository.hpp"
#include "tarnvik_testing/temp_repo.hpp"

using namespace tarnvik_desktop;
namespace fs = std::filesystem;

namespace {

struct Log {
    int backends = 0;
    std::vector<std::pair<std::string, bool>> opened;
    int released = 0;
};

class CountingRepo : public tarnvik_testing::StubRepository {
public:
    explicit CountingRepo(Log& log) : log_(log) {}
    ~CountingRepo() override { ++log_.released; }
    tarnvik_core::Result<tarnvik_core::model::Status> status() override { return missing("status"); }

private:
    // A reference, so the log must outlive every repository handed out.
    Log& log_;
};

// Counts backends and records each opening; a path ending in "outside" is not a repository.
std::unique_ptr<tarnvik_core::GitBackend> counting_backend(Log& log) {
    ++log.backends;
    return std::make_unique<tarnvik_testing::StubBackend>(
        [&log](std::string_view path, bool trusted) -> tarnvik_core::Result<std::unique_ptr<tarnvik_core::Repository>> {
            // Recorded before the outcome is decided, so failed openings are listed too.
            log.opened.emplace_back(std::string(path), trusted);
            if (path.ends_with("outside"))
                return std::unexpected(tarnvik_core::Error::git_failed("git rev-parse: fatal: not a git repository"));
            return std::make_unique<CountingRepo>(log);
        });
}

struct WithStubBackend {
    Log log;
    WithStubBackend() {
        // The factory captures this, so the object must stay in place while it is installed.
        commands::set_backend_factory([this] { return counting_backend(log); });
    }
    // Runs before log is destroyed, so no factory is left pointing at it.
    ~WithStubBackend() { commands::set_backend_factory(nullptr); }
};

TEST(OpenRepo, PathsThatAreNotFoldersFailBeforeAnyBackendExists) {
    WithStubBackend stub;
    tarnvik_testing::TempDir tmp;
    std::ofstream(tmp.path() / "file") << "x";
    // The link itself exists but its target does not, so a check that does not follow links would
    // accept it.
    fs::create_directory_symlink(tmp.path() / "missing", tmp.path() / "dangling");
    // The explicit length 5 keeps the embedded NUL; built from the plain literal, the string would
    // be just "rel".
    for (std::string p : {std::string(), (tmp.path() / "file").string(), (tmp.path() / "missing").string(),
                          (tmp.path() / "dangling").string(), std::string("rel\0x", 5)}) {
        auto r = commands::open_repo(p);
        ASSERT_FALSE(r.has_value()) << p;
        EXPECT_EQ(r.error(), IpcError::make("not_a_directory", "not_a_directory"));
    }
    EXPECT_EQ(stub.log.backends, 0);
}

TEST(OpenRepo, OpensThePathAsSentAndConvertsOpeningErrors) {
    WithStubBackend stub;
    tarnvik_testing::TempDir tmp;
    fs::create_directories(tmp.path() / "outside");
    // The trailing "/./" would vanish if the path were normalized on the way to the backend.
    const auto sent = tmp.path().string() + "/./";
    ASSERT_TRUE(commands::open_repo(sent).has_value());
    auto bad = commands::open_repo((tmp.path() / "outside").string());
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().code(), "git_failed");
    EXPECT_EQ(bad.error().message(), "operation failed: git rev-parse: fatal: not a git repository");
    ASSERT_EQ(stub.log.opened.size(), 2u);
    EXPECT_EQ(stub.log.opened[0], std::make_pair(sent, false)) << "no trust store: untrusted, path untouched";
    EXPECT_EQ(stub.log.backends, 2) << "a fresh backend per opening";
}

TEST(WithRepo, AFailingOperationAnswersItsErrorAndStillReleases) {
    WithStubBackend stub;
    tarnvik_testing::TempDir tmp;
    RecordingSink sink;
    watch::RepoWatch w(sink);
    Shell shell{sink, w};
    auto args = "{\"path\":" + tarnvik_core::json::to_json(tmp.path().string()) + "}";
    auto [ok, json] = run_command(*find_command("repo_status"), args, shell);
    EXPECT_FALSE(ok);
    EXPECT_EQ(json, R"({"code":"git_failed","message":"operation failed: not provided by this stub: status"})");
    // The stub's status() fails, yet the repository is destroyed exactly once by the time the
    // command returns.
    EXPECT_EQ(stub.log.released, 1);
}

}  // namespace
