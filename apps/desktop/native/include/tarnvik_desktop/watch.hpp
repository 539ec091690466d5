#pragma once
// The repository watcher: one watched repository at a time, file-system changes collected into
// debounced batches, each batch sorted into git state / index / work tree, work-tree changes that git
// ignores dropped, and "repo-fs-changed" sent to the page.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvik_desktop/events.hpp"

namespace tarnvik_desktop::watch {

// The payload of "repo-fs-changed".
struct RepoFsChange {
    bool git_dir = false;
    bool worktree = false;
    bool index = false;
    std::uint64_t until_ms = 0;
    bool operator==(const RepoFsChange&) const = default;
};
// {"git_dir":..,"worktree":..,"index":..,"until_ms":..}
std::string to_json(const RepoFsChange& c);

inline constexpr std::size_t kMaxCollectedPaths = 2000;

struct Batch {
    RepoFsChange change;
    std::vector<std::string> paths;  // work-tree paths relative to the root, at most 2001
    bool overflowed = false;         // events were lost: everything counts as changed
};

// Git folders that lie outside the watched root (a linked worktree's or a submodule's git folder,
// and the common git folder): changes there count as if they were under "<root>/.git".
struct GitDirs {
    std::vector<std::filesystem::path> dirs;  // most specific first
};

// Sorts one changed absolute path into the batch.
void classify(const std::filesystem::path& root, const GitDirs& git_dirs, const std::filesystem::path& abs, Batch& batch);

// What the file-system watcher hands the debounce loop.
struct Notification {
    enum class Kind { Paths, Error, Overflow };
    Kind kind = Kind::Paths;
    std::vector<std::filesystem::path> paths;
};

// The receiving end of a watch's notifications.
class Inbox {
public:
    enum class Wait { Got, Timeout, Closed };
    virtual ~Inbox() = default;
    virtual std::optional<Notification> wait() = 0;  // none once closed and drained
    virtual Wait wait_for(std::chrono::steady_clock::duration d, Notification& out) = 0;
    virtual std::chrono::steady_clock::time_point now() = 0;
};

// An unbounded first-in-first-out channel.
class Channel final : public Inbox {
public:
    void push(Notification n);
    void close();
    std::optional<Notification> wait() override;
    Wait wait_for(std::chrono::steady_clock::duration d, Notification& out) override;
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Notification> queue_;
    bool closed_ = false;
};

struct Timings {
    std::chrono::milliseconds quiet{300};       // a batch ends after this long without a notification
    std::chrono::milliseconds max_batch{2000};  // and never lasts longer than this
};

// Whether git ignores every one of the paths (relative to the work folder). Any failure: false.
using IgnoreCheck = std::function<bool(const std::filesystem::path& work_folder, const std::vector<std::string>& paths)>;
// The git folder and common git folder of a work folder, when git can tell.
using GitDirLocator = std::function<std::vector<std::filesystem::path>(const std::filesystem::path& work_folder)>;

struct DebounceSetup {
    std::filesystem::path root;
    GitDirs git_dirs;
    std::shared_ptr<std::atomic<std::uint64_t>> generation;
    std::uint64_t token = 0;
    EventSink* events = nullptr;
    IgnoreCheck ignored;
    Timings timings;
};

// The body of a watch's thread: batches notifications until the inbox closes or the watch is
// superseded, and emits one event per batch that changed something.
void debounce_loop(const DebounceSetup& setup, Inbox& inbox);

// A recursive inotify watch: one watch per folder, new folders watched and scanned as they appear,
// symbolic links to folders not followed. The handler runs on the watcher's own thread.
class FsWatcher {
public:
    using Handler = std::function<void(Notification)>;
    static std::expected<std::unique_ptr<FsWatcher>, std::string> create(Handler handler);
    ~FsWatcher();
    // Watches the folder and everything below it.
    std::expected<void, std::string> watch_recursive(const std::filesystem::path& folder);

    struct Impl;

private:
    explicit FsWatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The registry of the current watch: a generation counter (each start and each effective stop adds
// one; a start's value is its token) and the current watcher.
class RepoWatch {
public:
    struct Hooks {
        IgnoreCheck ignored;
        GitDirLocator locate_git_dirs;
        Timings timings;
    };
    // `events` must outlive the registry; the destructor waits for the watch threads to end.
    explicit RepoWatch(EventSink& events, Hooks hooks = default_hooks());
    ~RepoWatch();
    RepoWatch(const RepoWatch&) = delete;
    RepoWatch& operator=(const RepoWatch&) = delete;

    std::expected<std::uint64_t, std::string> start(std::string_view path);
    void stop(std::optional<std::uint64_t> token);

    std::uint64_t generation() const { return generation_->load(); }
    bool watching() const;

    // The hooks that ask git (check-ignore, rev-parse); installed by the program.
    static Hooks default_hooks();

private:
    struct Active;
    EventSink& events_;
    Hooks hooks_;
    std::shared_ptr<std::atomic<std::uint64_t>> generation_;
    mutable std::mutex mu_;
    std::unique_ptr<Active> current_;
    struct Threads {
        std::mutex mu;
        std::condition_variable cv;
        int live = 0;
    };
    std::shared_ptr<Threads> threads_;
};

}  // namespace tarnvik_desktop::watch
