/*
 * Checks change watching in three stages: sorting single paths into flags, grouping notifications
 * into events over time, and a live watch on real folders. The first calls classify directly on a
 * Batch. The second runs debounce_loop over a scripted inbox whose fake clock moves only when the
 * loop waits, so event times can be compared exactly. The third starts RepoWatch on temporary
 * folders, where events come from another thread, so those tests wait on a locked sink and use
 * short sleeps to show that nothing more was sent.
 */
#include "tarnvik_desktop/watch.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tarnvik_testing/temp_repo.hpp"

namespace fs = std::filesystem;
using namespace tarnvik_desktop;
using namespace tarnvik_desktop::watch;
using namespace std::chrono_literals;

namespace {

// With no git folders passed in, .git directly under the root is still recognised. Lock files,
// objects, logs and FETCH_HEAD set no flag, names are case-sensitive (HEAD counts, head does not),
// and a .git deeper in the tree is ordinary work-tree content. The root is matched by whole path
// components, so /rr/file is not inside /r. A byte that is not valid UTF-8 is collected as U+FFFD.
TEST(WatchClassify, PathsSortIntoGitStateIndexAndWorkTree) {
    const fs::path root = "/r";
    struct Case {
        const char* path;
        bool git_dir, index, worktree;
        const char* collected;  // work-tree text collected, "" for none
    } cases[] = {
        {"/r/.git/index.lock", false, false, false, ""},
        {"/r/.git/index", false, true, false, ""},
        {"/r/.git/HEAD", true, false, false, ""},
        {"/r/.git/refs/heads/main", true, false, false, ""},
        {"/r/.git/refs/heads/main.lock", false, false, false, ""},
        {"/r/.git/packed-refs", true, false, false, ""},
        {"/r/.git/rebase-merge/done", true, false, false, ""},
        {"/r/.git/CHERRY_PICK_HEAD", true, false, false, ""},
        {"/r/.git/objects/ab/cdef", false, false, false, ""},
        {"/r/.git/FETCH_HEAD", false, false, false, ""},
        {"/r/.git/logs/HEAD", false, false, false, ""},
        {"/r/.git/head", false, false, false, ""},
        {"/r/.git", false, false, false, ""},
        {"/r", false, false, false, ""},
        {"/elsewhere/file", false, false, false, ""},
        {"/rr/file", false, false, false, ""},
        {"/r/src/main.cpp", false, false, true, "src/main.cpp"},
        {"/r/a b/\xc3\xbc.txt", false, false, true, "a b/\xc3\xbc.txt"},
        {"/r/.gitignore", false, false, true, ".gitignore"},
        {"/r/sub/.git/HEAD", false, false, true, "sub/.git/HEAD"},
        {"/r/bad\xff/x", false, false, true, "bad\xef\xbf\xbd/x"},
    };
    for (const auto& c : cases) {
        // Each row needs a new batch, because classify adds to the flags and paths already there
        // and an earlier row would leak into the next.
        Batch b;
        classify(root, {}, c.path, b);
        EXPECT_EQ(b.change.git_dir, c.git_dir) << c.path;
        EXPECT_EQ(b.change.index, c.index) << c.path;
        EXPECT_EQ(b.change.worktree, c.worktree) << c.path;
        // An empty list is read as "", which lets the table say "nothing collected" without a
        // separate column; front() on an empty vector would be undefined.
        EXPECT_EQ(b.paths.empty() ? std::string() : b.paths.front(), c.collected) << c.path;
    }
}

// Lock and object rules hold in both folders. An index directly in either one sets the index flag,
// but the index of another worktree below the common folder sets nothing, so staging there does
// not wake this watch.
TEST(WatchClassify, GitFoldersOutsideTheRootCountAsItsGitFolder) {
    // A linked worktree: its own git folder inside the common one, both outside the work tree.
    GitDirs dirs{{"/main/.git/worktrees/wt", "/main/.git"}};
    struct Case {
        const char* path;
        bool git_dir, index;
    } cases[] = {
        {"/main/.git/worktrees/wt/HEAD", true, false},
        {"/main/.git/worktrees/wt/index", false, true},
        {"/main/.git/worktrees/wt/index.lock", false, false},
        {"/main/.git/refs/heads/topic", true, false},
        {"/main/.git/packed-refs", true, false},
        {"/main/.git/worktrees/other/index", false, false},
        {"/main/.git/objects/12/3456", false, false},
        {"/main/.git/index", false, true},
    };
    for (const auto& c : cases) {
        Batch b;
        classify("/wt", dirs, c.path, b);
        EXPECT_EQ(b.change.git_dir, c.git_dir) << c.path;
        EXPECT_EQ(b.change.index, c.index) << c.path;
        EXPECT_FALSE(b.change.worktree) << c.path;
    }
}

TEST(WatchClassify, CollectsAtMost2001PathsButKeepsFlagging) {
    Batch b;
    // Paths f0 to f2000 are kept and the remaining 499 only set the flag. Stopping at 2001 rather
    // than 2000 bounds memory and still lets a later step tell "more than 2000" from "exactly
    // 2000".
    for (int i = 0; i < 2500; ++i) classify("/r", {}, "/r/f" + std::to_string(i), b);
    EXPECT_EQ(b.paths.size(), 2001u);
    EXPECT_TRUE(b.change.worktree);
}

// An inbox whose notifications arrive at scripted moments of a fake clock.
class ScriptedInbox final : public Inbox {
public:
    // Entries are delivered in the order they were added, not sorted by time, so add them with
    // rising times.
    void at(std::chrono::milliseconds t, Notification n) { script_.push_back({t, std::move(n)}); }
    std::optional<Notification> wait() override {
        // An exhausted script returns no value, which is what lets debounce_loop finish and the
        // test go on.
        if (next_ == script_.size()) return std::nullopt;
        // The clock jumps to the entry's moment, but does not run backwards: if a timeout already
        // carried it past that moment, the entry is delivered at the current time.
        now_ = std::max(now_, script_[next_].first);
        return script_[next_++].second;
    }
    Wait wait_for(std::chrono::steady_clock::duration d, Notification& out) override {
        // The limit is inclusive: at 1900 with a wait of 100 ms, an entry scripted for 2000 is
        // delivered rather than timed out. The expected times in the steady-stream test depend on
        // this.
        if (next_ < script_.size() && script_[next_].first <= now_ + d) {
            now_ = std::max(now_, script_[next_].first);
            out = script_[next_++].second;
            return Wait::Got;
        }
        // A timeout uses up the whole wait without sleeping. The cast drops any part below a
        // millisecond.
        now_ += std::chrono::duration_cast<std::chrono::milliseconds>(d);
        return Wait::Timeout;
    }
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::time_point(now_); }
    std::chrono::milliseconds fake_now() const { return now_; }

private:
    std::vector<std::pair<std::chrono::milliseconds, Notification>> script_;
    std::size_t next_ = 0;
    std::chrono::milliseconds now_{0};
};

// Records each event with the fake moment it was sent.
class TimedSink final : public EventSink {
public:
    // Keeps a reference only, so the inbox must outlive the sink.
    explicit TimedSink(const ScriptedInbox& inbox) : inbox_(inbox) {}
    bool emit(std::string_view, std::string_view payload) override {
        events.push_back({inbox_.fake_now().count(), std::string(payload)});
        return true;
    }
    std::vector<std::pair<long, std::string>> events;

private:
    const ScriptedInbox& inbox_;
};

// Leaves the kind at its default; tests that need Error or Overflow build the notification
// themselves.
Notification paths(std::initializer_list<const char*> ps) {
    Notification n;
    for (auto p : ps) n.paths.emplace_back(p);
    return n;
}

// Everything one debounce run needs. The setup points back into this object, so it must stay in
// place until debounce_loop returns.
struct Loop {
    ScriptedInbox inbox;
    // Must be declared after inbox, since members are built in order and the sink binds to it.
    TimedSink sink{inbox};
    std::vector<std::vector<std::string>> asked;  // what the ignore check was asked
    bool ignore_all = false;
    DebounceSetup setup() {
        DebounceSetup s;
        s.root = "/r";
        // Generation and token are both 1, so the watch counts as the current one until a test
        // changes the counter.
        s.generation = std::make_shared<std::atomic<std::uint64_t>>(1);
        s.token = 1;
        s.events = &sink;
        s.ignored = [this](const fs::path&, const std::vector<std::string>& p) {
            asked.push_back(p);
            return ignore_all;
        };
        return s;
    }
};

TEST(WatchDebounce, SteadyStreamGivesAnEventEveryTwoSecondsAndABurstOneAfterTheQuiet) {
    Loop steady;
    // Notifications come at 0, 100, ... 4900. The first batch is cut off 2000 ms after it began
    // and includes the notification at 2000. The next starts at 2100 and is cut at 4100. The last
    // starts at 4200, hears its final notification at 4900 and ends after 300 ms of quiet, at
    // 5200.
    for (int t = 0; t < 5000; t += 100) steady.inbox.at(std::chrono::milliseconds(t), paths({"/r/.git/index"}));
    debounce_loop(steady.setup(), steady.inbox);
    ASSERT_EQ(steady.sink.events.size(), 3u);
    EXPECT_EQ(steady.sink.events[0].first, 2000);
    EXPECT_EQ(steady.sink.events[1].first, 4100);
    EXPECT_EQ(steady.sink.events[2].first, 5200);

    Loop burst;
    burst.inbox.at(0ms, paths({"/r/.git/HEAD"}));
    burst.inbox.at(50ms, paths({"/r/.git/refs/heads/main"}));
    debounce_loop(burst.setup(), burst.inbox);
    ASSERT_EQ(burst.sink.events.size(), 1u);
    // The quiet period restarts with each notification: 50 + 300 = 350, not 300.
    EXPECT_EQ(burst.sink.events[0].first, 350);
    // Compares raw text, so it also fixes the key order and the lack of spaces in the payload. The
    // until_ms value is left out.
    EXPECT_NE(burst.sink.events[0].second.find(R"("git_dir":true,"worktree":false,"index":false,"until_ms":)"),
              std::string::npos);
}

TEST(WatchDebounce, NothingRelevantOrSupersededEmitsNothing) {
    Loop locks;
    locks.inbox.at(0ms, paths({"/r/.git/index.lock", "/r/.git/objects/aa/bb"}));
    locks.inbox.at(10ms, Notification{Notification::Kind::Error, {}});
    debounce_loop(locks.setup(), locks.inbox);
    EXPECT_TRUE(locks.sink.events.empty());

    Loop stale;
    stale.inbox.at(0ms, paths({"/r/.git/HEAD"}));
    // Kept in a variable because each setup() call makes a new counter at 1; changing one and
    // passing another would leave the token current.
    auto s = stale.setup();
    s.generation->store(2);  // a newer watch began
    debounce_loop(s, stale.inbox);
    EXPECT_TRUE(stale.sink.events.empty());
}

TEST(WatchDebounce, IgnoredWorkTreeChangesAreDroppedUnlessTooManyOrLost) {
    Loop ignored;
    ignored.ignore_all = true;
    ignored.inbox.at(0ms, paths({"/r/build/out.o", "/r/build/out.o"}));
    debounce_loop(ignored.setup(), ignored.inbox);
    EXPECT_TRUE(ignored.sink.events.empty());
    ASSERT_EQ(ignored.asked.size(), 1u);
    EXPECT_EQ(ignored.asked[0], (std::vector<std::string>{"build/out.o", "build/out.o"})) << "not de-duplicated";

    Loop many;
    // Ignoring everything proves the point: an event can only appear here if the ignore check was
    // skipped.
    many.ignore_all = true;
    Notification n;
    for (int i = 0; i < 2001; ++i) n.paths.push_back("/r/build/f" + std::to_string(i));
    many.inbox.at(0ms, n);
    debounce_loop(many.setup(), many.inbox);
    EXPECT_TRUE(many.asked.empty()) << "more than 2000 paths skip git";
    ASSERT_EQ(many.sink.events.size(), 1u);
    EXPECT_NE(many.sink.events[0].second.find(R"("worktree":true)"), std::string::npos);

    // The kernel's queue overflowed: events were lost, so everything counts as changed.
    Loop lost;
    lost.ignore_all = true;
    lost.inbox.at(0ms, Notification{Notification::Kind::Overflow, {}});
    debounce_loop(lost.setup(), lost.inbox);
    EXPECT_TRUE(lost.asked.empty());
    ASSERT_EQ(lost.sink.events.size(), 1u);
    EXPECT_NE(lost.sink.events[0].second.find(R"({"git_dir":true,"worktree":true,"index":true,"until_ms":)"),
              std::string::npos);
}

// ---- the registry over real inotify ----

class WaitingSink final : public EventSink {
public:
    // Runs on the watch's thread while the test waits on its own, so the lock guards every access
    // to the list.
    bool emit(std::string_view, std::string_view payload) override {
        std::lock_guard lock(mu_);
        events_.emplace_back(payload);
        cv_.notify_all();
        return true;
    }
    // Waits for the n-th event (1-based); empty when it does not come in time.
    std::string wait(std::size_t n, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mu_);
        // The condition is tested before sleeping, so an event that arrived before the call is
        // returned at once.
        cv_.wait_for(lock, limit, [&] { return events_.size() >= n; });
        return events_.size() >= n ? events_[n - 1] : std::string();
    }
    std::size_t count() {
        std::lock_guard lock(mu_);
        return events_.size();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> events_;
};

// The temporary stream closes at the end of the statement, so the text is written before the
// function returns.
void touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p, std::ios::binary) << text; }

// Makes a file appear whole, as one notification: written beside the watched folders, then moved in.
// A plain write is several notifications (create, modify, close) that a descheduled writer can spread
// over more than one batch.
void place(const fs::path& p, const fs::path& outside) {
    touch(outside);
    // Both paths must be on one file system, because rename does not copy between them.
    fs::rename(outside, p);
}

// Pass both pointers or neither: mu is dereferenced whenever asked is set. Both must outlive the
// watch, whose thread calls the hook.
RepoWatch::Hooks quick_hooks(std::vector<std::vector<std::string>>* asked = nullptr, std::mutex* mu = nullptr) {
    RepoWatch::Hooks h;
    // Far shorter than the 300 ms and 2 s seen in the debounce tests, so a sleep of a few hundred
    // milliseconds is enough to expose an unwanted event.
    h.timings = {50ms, 400ms};
    h.ignored = [asked, mu](const fs::path&, const std::vector<std::string>& p) {
        if (asked) {
            std::lock_guard lock(*mu);
            asked->push_back(p);
        }
        return false;
    };
    return h;
}

// The generation goes 1, 2 for the two starts, stays at 2 for the stale stop, becomes 3 when stop
// without a token ends the current watch, and 4 on the next start.
TEST(RepoWatch, TokensStaleStopsAndReplacement) {
    tarnvik_testing::TempDir tmp;
    fs::create_directories(tmp.path() / "a");
    fs::create_directories(tmp.path() / "b");
    WaitingSink sink;
    RepoWatch w(sink, quick_hooks());
    EXPECT_EQ(w.generation(), 0u);
    auto t1 = w.start((tmp.path() / "a").string());
    ASSERT_TRUE(t1.has_value());
    EXPECT_EQ(*t1, 1u);
    auto t2 = w.start((tmp.path() / "b").string());
    ASSERT_TRUE(t2.has_value());
    EXPECT_EQ(*t2, 2u);
    w.stop(*t1);  // stale: the newer watch keeps running
    EXPECT_TRUE(w.watching());
    // The old folder is changed first, so a watch still running there would add a second event by
    // the time the sleep ends.
    place(tmp.path() / "a" / "old-watch", tmp.path() / "old-watch");
    place(tmp.path() / "b" / "new-watch", tmp.path() / "new-watch");
    ASSERT_NE(sink.wait(1), "");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sink.count(), 1u) << "the replaced watch sends nothing";
    w.stop(std::nullopt);
    EXPECT_FALSE(w.watching());
    EXPECT_EQ(w.generation(), 3u);
    EXPECT_EQ(*w.start((tmp.path() / "a").string()), 4u);
    w.stop(4);
    EXPECT_FALSE(w.watching());
}

TEST(RepoWatch, StartFailures) {
    tarnvik_testing::TempDir tmp;
    touch(tmp.path() / "file");
    WaitingSink sink;
    RepoWatch w(sink, quick_hooks());
    auto file = (tmp.path() / "file").string();
    // The two failures have different shapes: a plain file puts the path last, a missing path puts
    // it first, followed by the system's error text.
    EXPECT_EQ(w.start(file).error(), "not a directory: " + file);
    auto missing = (tmp.path() / "missing").string();
    EXPECT_EQ(w.start(missing).error(), missing + ": No such file or directory");
    EXPECT_EQ(w.generation(), 0u) << "a failed start does not advance the generation";
}

TEST(RepoWatch, NewFoldersAreWatchedAndLinkedFoldersAreNot) {
    tarnvik_testing::TempDir tmp;
    fs::create_directories(tmp.path() / "repo");
    fs::create_directories(tmp.path() / "outside");
    fs::create_directory_symlink(tmp.path() / "outside", tmp.path() / "repo" / "link");
    WaitingSink sink;
    std::mutex mu;
    std::vector<std::vector<std::string>> asked;
    RepoWatch w(sink, quick_hooks(&asked, &mu));
    // Either spelling of the folder will do; the second start runs only if the first one fails.
    ASSERT_TRUE(w.start((tmp.path() / "link" / ".." / "repo").string()).has_value() ||
                w.start((tmp.path() / "repo").string()).has_value());

    touch(tmp.path() / "outside" / "through-link");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sink.count(), 0u) << "a symbolic link to a folder is not followed";

    // The paths the batches so far were made of.
    auto collected = [&] {
        // The ignore hook appends from the watch's thread, so the lists are copied under the same
        // mutex.
        std::lock_guard lock(mu);
        std::vector<std::string> all;
        for (auto& a : asked) all.insert(all.end(), a.begin(), a.end());
        return all;
    };
    auto has = [](const std::vector<std::string>& all, std::string_view p) {
        return std::find(all.begin(), all.end(), p) != all.end();
    };
    // The nested folders and the file may exist before the watch has reached them, so finding
    // new/deeper/file shows that what is already inside a new folder is picked up too.
    fs::create_directories(tmp.path() / "repo" / "new" / "deeper");
    touch(tmp.path() / "repo" / "new" / "deeper" / "file");
    ASSERT_NE(sink.wait(1), "");
    // Lets the first batches finish, so the later file tests a watch already placed on the new
    // folder.
    std::this_thread::sleep_for(200ms);
    touch(tmp.path() / "repo" / "new" / "deeper" / "later");
    // The first writes may have come as more than one batch: wait for the batch holding the later file.
    for (std::size_t n = sink.count() + 1; n < 8 && !has(collected(), "new/deeper/later"); ++n)
        if (sink.wait(n).empty()) break;
    auto all = collected();
    EXPECT_TRUE(has(all, "new/deeper/file"));
    EXPECT_TRUE(has(all, "new/deeper/later")) << "a folder made after the start is watched";
    EXPECT_TRUE(has(all, "new/")) << "folders are collected with a slash";
}

TEST(RepoWatch, ChangesGitIgnoresSendNothing) {
    tarnvik_testing::TempRepo repo;
    repo.commit_file(".gitignore", "build/\n", "ignore build output");
    fs::create_directories(repo.dir() / "build");
    WaitingSink sink;
    // Uses the real ignore check with git, unlike quick_hooks, and shortens only the timings.
    auto hooks = RepoWatch::default_hooks();
    hooks.timings = {50ms, 400ms};
    RepoWatch w(sink, hooks);
    ASSERT_TRUE(w.start(repo.dir().string()).has_value());
    touch(repo.dir() / "build" / "out.o");
    touch(repo.dir() / "build" / "out2.o");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(sink.count(), 0u) << "only ignored files changed";
    touch(repo.dir() / "build" / "out3.o");
    // One path that is not ignored is enough to send the event, even if it shares a batch with an
    // ignored one.
    touch(repo.dir() / "main.c");
    auto e = sink.wait(1);
    EXPECT_NE(e.find(R"("git_dir":false,"worktree":true,"index":false)"), std::string::npos) << e;
}

TEST(RepoWatch, LinkedWorktreeSeesCommitsAndStagingMadeElsewhere) {
    tarnvik_testing::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "first");
    const auto wt = repo.root() / "wt";
    repo.git({"worktree", "add", "-q", "-b", "topic", wt.string()});
    WaitingSink sink;
    auto hooks = RepoWatch::default_hooks();
    hooks.timings = {50ms, 400ms};
    RepoWatch w(sink, hooks);
    ASSERT_TRUE(w.start(wt.string()).has_value());

    // A ref moved from the main work tree changes the common git folder only.
    repo.git({"tag", "v1"});
    auto first = sink.wait(1);
    ASSERT_NE(first, "") << "refs in the common git folder reach the linked worktree's watch";
    EXPECT_NE(first.find(R"("git_dir":true)"), std::string::npos) << first;

    // Staging in the worktree writes its own index, kept in its git folder outside the work tree.
    std::this_thread::sleep_for(200ms);
    // Counts what the tag already caused, so only events after this point are searched for the
    // index flag.
    auto before = sink.count();
    tarnvik_testing::TempRepo::write_file_abs(wt / "b.txt", "b\n");
    repo.git_in(wt, {"add", "b.txt"});
    std::string with_index;
    // Writing b.txt and staging it can land in separate batches, so up to four events are
    // examined. A timeout ends the search early.
    for (auto n = before + 1; n < before + 5 && with_index.empty(); ++n) {
        auto e = sink.wait(n);
        if (e.empty()) break;
        if (e.find(R"("index":true)") != std::string::npos) with_index = e;
    }
    EXPECT_NE(with_index, "") << "the worktree's index change is reported";
}

}  // namespace
