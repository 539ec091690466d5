/*
 * Watches a work tree through inotify and turns bursts of file events into single
 * "repo-fs-changed" events. A reader thread in FsWatcher gathers paths and hands them to a
 * Channel; a detached debounce thread drains it, sorts the paths into git state, index and work
 * tree, and emits one JSON event per batch. RepoWatch::start builds this chain and swaps it in for
 * the previous one. A shared generation counter ties a debounce thread to its watch: once the
 * counter differs from the thread's token, its batch is dropped and the thread ends. Destroying a
 * watch stops the reader first, then closes the channel.
 */
#include "tarnvik_desktop/watch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/text.hpp"

namespace fs = std::filesystem;

namespace tarnvik_desktop::watch {

// Doubled braces are fmt's escape for literal ones. The flags print as true or false and the time
// as a plain number, so nothing here needs JSON escaping.
std::string to_json(const RepoFsChange& c) {
    return fmt::format(R"({{"git_dir":{},"worktree":{},"index":{},"until_ms":{}}})", c.git_dir, c.worktree, c.index,
                       c.until_ms);
}

namespace {

bool valid_utf8(const std::string& s) { return tarnvik_core::text::is_valid_utf8(s); }

// The components of `rel` after `skip` leading ones, passing over names that are not UTF-8.
std::optional<std::string> component(const fs::path& rel, std::size_t& pos) {
    // On return pos stands just past the component handed back, counting the names passed over, so
    // the caller can go on from there. With pos 0 and a path of one non-UTF-8 name, then ".git",
    // then "HEAD", it answers ".git" and leaves pos at 2.
    std::size_t i = 0;
    for (const auto& c : rel) {
        if (i++ < pos) continue;
        ++pos;
        auto s = c.string();
        if (valid_utf8(s)) return s;
    }
    return std::nullopt;
}

// `abs` relative to `base` when it lies inside it (base itself gives an empty path).
std::optional<fs::path> inside(const fs::path& base, const fs::path& abs) {
    // The comparison goes component by component, so "/a/repo2" is not inside "/a/repo" as a
    // string prefix test would have it. It is purely lexical and resolves no links, which is why
    // start() makes its folders canonical first.
    auto b = base.begin(), a = abs.begin();
    for (; b != base.end(); ++b, ++a) {
        if (b->empty() && std::next(b) == base.end()) break;  // trailing slash
        if (a == abs.end() || *a != *b) return std::nullopt;
    }
    fs::path rel;
    for (; a != abs.end(); ++a) rel /= *a;
    return rel;
}

// Matched against the first component below a git folder: "refs/heads/main" counts through "refs",
// while "logs/HEAD" does not count at all.
constexpr std::array<std::string_view, 11> kGitStateNames = {
    "HEAD",         "refs",         "ORIG_HEAD",    "sequencer",    "MERGE_HEAD",      "packed-refs",
    "REBASE_HEAD",  "REVERT_HEAD",  "rebase-merge", "rebase-apply", "CHERRY_PICK_HEAD",
};

// Sets at most one flag. Paths below a git folder that match neither the table nor "index", such
// as those under "objects", leave the batch as it was.
void classify_git(const fs::path& rel_in_git, Batch& batch) {
    // An event on the git folder itself says nothing about what changed in it. The return also
    // keeps the step back from end() below valid.
    if (rel_in_git.empty()) return;
    auto last = (--rel_in_git.end())->string();
    // Git writes "index.lock" and then renames it to "index"; the rename brings its own event
    // under the final name, so the lock file can be ignored.
    if (last.size() >= 5 && last.ends_with(".lock")) return;
    std::size_t pos = 0;
    auto name = component(rel_in_git, pos);
    if (!name) return;
    for (auto n : kGitStateNames)
        if (*name == n) {
            batch.change.git_dir = true;
            return;
        }
    if (*name == "index") batch.change.index = true;
}

// Milliseconds since 1970, rounded down, with 0 for a clock set before that. For 1.9996 s the
// parts are 1 s and 999600000 ns, giving 1000 + 999 = 1999.
std::uint64_t wall_ms() {
    auto d = std::chrono::system_clock::now().time_since_epoch();
    if (d.count() < 0) return 0;
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
    return static_cast<std::uint64_t>(secs.count()) * 1000 + static_cast<std::uint64_t>(nanos.count()) / 1000000;
}

}  // namespace

void classify(const fs::path& root, const GitDirs& git_dirs, const fs::path& abs, Batch& batch) {
    // Git folders kept outside the work tree count as "<root>/.git".
    for (const auto& g : git_dirs.dirs) {
        // The first folder that matches decides, so the order of git_dirs matters. In a common git
        // folder, "worktrees/x/HEAD" starts with "worktrees" and would set no flag; taken relative
        // to the worktree's own git folder it is "HEAD".
        if (auto rel = inside(g, abs)) {
            if (!inside(root, abs) || !inside(root, g)) {
                classify_git(*rel, batch);
                return;
            }
        }
    }
    auto rel = inside(root, abs);
    if (!rel) return;
    std::size_t pos = 0;
    auto first = component(*rel, pos);
    if (!first) return;
    if (*first == ".git") {
        // Rebuilds what follows ".git", starting at the position component() left behind. For
        // ".git/refs/tags/v1" that is "refs/tags/v1".
        fs::path in_git;
        std::size_t i = 0;
        for (const auto& c : *rel)
            if (i++ >= pos) in_git /= c;
        if (!rel->empty() && (--rel->end())->string().ends_with(".lock")) return;
        classify_git(in_git, batch);
        return;
    }
    // Set before the limit is looked at, so the change is still reported when its path is no
    // longer collected.
    batch.change.worktree = true;
    // The list may grow to one entry more than the limit. That extra entry is the sign of an
    // incomplete list, and debounce_loop then does not ask whether the paths are ignored.
    if (batch.paths.size() > kMaxCollectedPaths) return;
    auto text = tarnvik_core::text::decode_utf8_lossy(rel->string());
    for (auto& ch : text)
        if (ch == '\\') ch = '/';
    std::error_code ec;
    // The slash marks a folder, which git's folder-only ignore patterns need in order to match. A
    // folder that is already gone cannot be recognised and stays without one.
    if (fs::is_directory(abs, ec)) text += '/';
    batch.paths.push_back(std::move(text));
}

// ---- channel ----

void Channel::push(Notification n) {
    {
        std::lock_guard lock(mu_);
        // A reader may still deliver while the channel is being closed; such late notifications
        // are dropped.
        if (closed_) return;
        queue_.push_back(std::move(n));
    }
    cv_.notify_one();
}

// Discards what is still queued, so a waiting debounce thread learns of the end at once instead of
// working through a backlog.
void Channel::close() {
    {
        std::lock_guard lock(mu_);
        closed_ = true;
        queue_.clear();
    }
    cv_.notify_all();
}

// Blocks until there is something to take. Nullopt means closed: close() empties the queue and
// push() adds nothing afterwards, so an empty queue after the wait can have no other cause.
std::optional<Notification> Channel::wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    auto n = std::move(queue_.front());
    queue_.pop_front();
    return n;
}

// Same as wait() with a time limit. `out` is written only when the answer is Got.
Inbox::Wait Channel::wait_for(std::chrono::steady_clock::duration d, Notification& out) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, d, [&] { return closed_ || !queue_.empty(); })) return Wait::Timeout;
    if (queue_.empty()) return Wait::Closed;
    out = std::move(queue_.front());
    queue_.pop_front();
    return Wait::Got;
}

// ---- debounce ----

namespace {

// Adds one notification to the batch. Flags are only ever raised here, so the order of
// notifications within a batch does not affect them.
void process(const DebounceSetup& s, const Notification& n, Batch& batch) {
    switch (n.kind) {
        case Notification::Kind::Error: return;
        case Notification::Kind::Overflow:
            // The kernel dropped events: nobody knows what changed, so everything did.
            batch.overflowed = true;
            batch.change.git_dir = batch.change.worktree = batch.change.index = true;
            batch.change.until_ms = wall_ms();
            return;
        case Notification::Kind::Paths:
            batch.change.until_ms = wall_ms();
            for (const auto& p : n.paths) classify(s.root, s.git_dirs, p, batch);
            return;
    }
}

}  // namespace

// A batch opens with the first notification and ends after a quiet spell or when max_batch has
// passed, so steady activity cannot hold the event back for good. Runs on its own thread until the
// inbox closes or the token goes stale.
void debounce_loop(const DebounceSetup& s, Inbox& inbox) {
    for (;;) {
        auto first = inbox.wait();
        if (!first) return;
        Batch batch;
        const auto start = inbox.now();
        process(s, *first, batch);
        for (;;) {
            auto elapsed = inbox.now() - start;
            if (elapsed >= s.timings.max_batch) break;
            auto left = s.timings.max_batch - elapsed;
            std::chrono::steady_clock::duration wait = s.timings.quiet;
            // Shortens the last wait to the time left. With quiet at 200 ms and max_batch at 1000
            // ms, a notification at 900 ms is followed by a wait of 100 ms.
            if (left < wait) wait = left;
            Notification next;
            auto r = inbox.wait_for(wait, next);
            if (r == Inbox::Wait::Closed) return;
            if (r == Inbox::Wait::Timeout) break;
            process(s, next, batch);
        }
        // Checked after the waiting, since a stop or a newer start may have come in meanwhile; the
        // batch then belongs to an old watch and must not be emitted.
        if (s.generation->load() != s.token) return;
        auto& c = batch.change;
        // The question makes sense only for a complete list: after an overflow, or past the path
        // limit, a change that is not ignored could be absent from it. A yes clears the work tree
        // flag alone, and git changes in the same batch still go out.
        if (c.worktree && !batch.overflowed && batch.paths.size() <= kMaxCollectedPaths && s.ignored &&
            s.ignored(s.root, batch.paths))
            c.worktree = false;
        if ((c.git_dir || c.worktree || c.index) && s.events) s.events->emit("repo-fs-changed", to_json(c));
    }
}

// ---- inotify ----

struct FsWatcher::Impl {
    int ifd = -1;
    // An eventfd the destructor writes to, which wakes the reader out of its endless poll.
    int stop_fd = -1;
    // Called on the reader thread, with mu not held.
    Handler handler;
    std::mutex mu;  // guards the maps (the reader thread and watch_recursive)
    // From watch descriptor to folder path. Events carry just the descriptor and a name, so this
    // map is what makes full paths out of them.
    std::map<int, fs::path> dirs;
    std::thread reader;

    // The last three flags refuse anything but a folder, keep from following a symlink, and
    // silence events for files already unlinked but still open.
    static constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                           IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                           IN_DONT_FOLLOW | IN_EXCL_UNLINK;

    // Adds a watch on `dir` and every real folder below it; files met on the way go to `seen`
    // (for folders that appeared after the watch began, whose content may predate their watch).
    // Answers errno of the top folder's watch (0 on success).
    int add_tree(const fs::path& dir, std::vector<fs::path>* seen) {
        // The watch comes before the listing, so an entry created in between shows up as an event,
        // in the listing, or in both. The other order could miss it.
        int wd = inotify_add_watch(ifd, dir.c_str(), kMask);
        if (wd < 0) return errno;
        {
            std::lock_guard lock(mu);
            dirs[wd] = dir;
        }
        DIR* d = opendir(dir.c_str());
        // A folder that can be watched but not listed still counts as a success; what lies below
        // it goes unwatched.
        if (!d) return 0;
        while (dirent* e = readdir(d)) {
            std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            fs::path child = dir / e->d_name;
            bool is_dir = e->d_type == DT_DIR;
            // Some file systems do not report the type in the listing. lstat does not follow
            // links, so a symlink to a folder is not entered here either, and link cycles cannot
            // arise.
            if (e->d_type == DT_UNKNOWN) {
                struct stat st {};
                is_dir = lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (seen) seen->push_back(child);
            if (is_dir) add_tree(child, seen);  // a failing sub-folder is skipped, the rest still watched
        }
        closedir(d);
        return 0;
    }

    // Watches follow a folder when it is moved, and would go on reporting under its old path.
    // Dropping them with the map entries prevents that; if the folder lands elsewhere in the tree,
    // the moved-to event adds it afresh.
    void forget_tree(const fs::path& dir) {
        std::lock_guard lock(mu);
        for (auto it = dirs.begin(); it != dirs.end();) {
            if (inside(dir, it->second)) {
                inotify_rm_watch(ifd, it->first);
                it = dirs.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Body of the reader thread. It ends on stop_fd, or on a poll or read failure after passing on
    // an Error notification.
    void run() {
        alignas(inotify_event) std::array<char, 64 * 1024> buf{};
        pollfd fds[2] = {{ifd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                handler(Notification{Notification::Kind::Error, {}});
                return;
            }
            // Looked at before the events, so a stop takes effect even while more of them keep
            // arriving.
            if (fds[1].revents) return;
            ssize_t n = read(ifd, buf.data(), buf.size());
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                handler(Notification{Notification::Kind::Error, {}});
                return;
            }
            Notification note;
            bool overflow = false;
            for (char* p = buf.data(); p < buf.data() + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                // Events vary in length: len covers the name with its zero padding. A 16-byte
                // header with a name field padded to 16 bytes moves p by 32. The step comes first
                // so that the continues below cannot get stuck.
                p += sizeof(inotify_event) + ev->len;
                if (ev->mask & IN_Q_OVERFLOW) {
                    overflow = true;
                    continue;
                }
                fs::path dir;
                {
                    std::lock_guard lock(mu);
                    auto it = dirs.find(ev->wd);
                    // Removing a watch leaves its earlier events in the queue; with the map entry
                    // gone they have no path and are passed over.
                    if (it == dirs.end()) continue;
                    dir = it->second;
                    // The kernel's last word on a descriptor, sent when the watch was removed or
                    // its folder deleted.
                    if (ev->mask & IN_IGNORED) {
                        dirs.erase(it);
                        continue;
                    }
                }
                // An event about the watched folder itself comes without a name.
                fs::path path = ev->len && ev->name[0] ? dir / ev->name : dir;
                note.paths.push_back(path);
                if (ev->mask & IN_ISDIR) {
                    // inotify does not look into subfolders, so a new folder needs its own
                    // watches. Files put into it before that raised no events, hence their paths
                    // are collected from the listing.
                    if (ev->mask & (IN_CREATE | IN_MOVED_TO)) add_tree(path, &note.paths);
                    else if (ev->mask & IN_MOVED_FROM) forget_tree(path);
                }
            }
            if (overflow) handler(Notification{Notification::Kind::Overflow, {}});
            if (!note.paths.empty()) handler(std::move(note));
        }
    }

    // The reader must be joined before the descriptors are closed, since it polls and reads them.
    // Also runs for a half-built Impl from create(), where the thread or a descriptor may not
    // exist.
    ~Impl() {
        if (reader.joinable()) {
            std::uint64_t one = 1;
            [[maybe_unused]] auto w = write(stop_fd, &one, sizeof one);
            reader.join();
        }
        if (ifd >= 0) close(ifd);
        if (stop_fd >= 0) close(stop_fd);
    }
};

FsWatcher::FsWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here rather than in the header because Impl has to be a complete type to be destroyed.
FsWatcher::~FsWatcher() = default;

std::expected<std::unique_ptr<FsWatcher>, std::string> FsWatcher::create(Handler handler) {
    auto impl = std::make_unique<Impl>();
    impl->handler = std::move(handler);
    // Non-blocking, so that a read with nothing to deliver returns EAGAIN and run() goes back to
    // poll, where it can also notice a stop.
    impl->ifd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl->ifd < 0) return std::unexpected(std::error_code(errno, std::generic_category()).message());
    impl->stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->stop_fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()).message());
    // The thread may keep this pointer: moving the unique_ptr leaves the Impl where it is, and its
    // destructor joins the thread first.
    auto* raw = impl.get();
    try {
        impl->reader = std::thread([raw] { raw->run(); });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
    return std::unique_ptr<FsWatcher>(new FsWatcher(std::move(impl)));
}

std::expected<void, std::string> FsWatcher::watch_recursive(const fs::path& folder) {
    // Only a failure on the top folder is an error.
    if (int err = impl_->add_tree(folder, nullptr))
        return std::unexpected(std::error_code(err, std::generic_category()).message());
    return {};
}

// ---- registry ----

struct RepoWatch::Active {
    std::shared_ptr<Channel> channel;
    std::unique_ptr<FsWatcher> watcher;
    ~Active() {
        watcher.reset();  // no more notifications
        channel->close();  // the debounce thread ends at its next wait
    }
};

RepoWatch::RepoWatch(EventSink& events, Hooks hooks)
    : events_(events),
      hooks_(std::move(hooks)),
      generation_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      threads_(std::make_shared<Threads>()) {}

RepoWatch::~RepoWatch() {
    {
        std::lock_guard lock(mu_);
        current_.reset();
    }
    // Makes a batch in progress fail its token check, so that it ends without emitting.
    generation_->fetch_add(1);
    std::unique_lock lock(threads_->mu);
    // Debounce threads are detached and hold a plain pointer to the event sink, so the destructor
    // waits until the last of them has counted itself out.
    threads_->cv.wait(lock, [&] { return threads_->live == 0; });
}

bool RepoWatch::watching() const {
    std::lock_guard lock(mu_);
    return current_ != nullptr;
}

std::expected<std::uint64_t, std::string> RepoWatch::start(std::string_view path_text) {
    std::string path(path_text);
    std::error_code ec;
    // Resolves links and fails if the path does not exist.
    auto root = fs::canonical(fs::path(path), ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", path, ec.message()));
    if (!fs::is_directory(root, ec)) return std::unexpected(fmt::format("not a directory: {}", path));

    auto active = std::make_unique<Active>();
    active->channel = std::make_shared<Channel>();
    // The handler does not keep the channel alive; once it is gone, notifications are dropped.
    std::weak_ptr<Channel> weak = active->channel;
    auto watcher = FsWatcher::create([weak](Notification n) {
        if (auto ch = weak.lock()) ch->push(std::move(n));
    });
    if (!watcher) return std::unexpected(watcher.error());
    // Events from here on wait in the channel until the debounce thread starts below, so none of
    // the setup time goes unobserved once a watch is in place.
    if (auto ok = (*watcher)->watch_recursive(root); !ok) return std::unexpected(ok.error());

    // A linked worktree or submodule keeps HEAD, refs and the index outside its work tree.
    GitDirs git_dirs;
    if (hooks_.locate_git_dirs) {
        for (auto& g : hooks_.locate_git_dirs(root)) {
            auto canon = fs::canonical(g, ec);
            // Folders inside the root are already watched with it.
            if (ec || inside(root, canon)) continue;
            bool covered = false;
            // A folder below one listed earlier already has its watches. It is still added to the
            // list, because classify() needs it for its more specific match.
            for (auto& d : git_dirs.dirs)
                if (inside(d, canon)) covered = true;
            if (!covered) (void)(*watcher)->watch_recursive(canon);
            git_dirs.dirs.push_back(canon);
        }
        // The most specific folder first (a worktree's git folder lies inside the common one).
        std::sort(git_dirs.dirs.begin(), git_dirs.dirs.end(),
                  [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
    }
    active->watcher = std::move(*watcher);

    // Raising the counter makes the threads of earlier watches stale. From 0 the first watch gets
    // token 1.
    const std::uint64_t token = generation_->fetch_add(1) + 1;
    DebounceSetup setup{root, std::move(git_dirs), generation_, token, &events_, hooks_.ignored, hooks_.timings};
    {
        // Counted before the thread exists, so the destructor cannot find zero while one is about
        // to run. A failed start takes the count back.
        std::lock_guard lock(threads_->mu);
        ++threads_->live;
    }
    try {
        std::thread([setup = std::move(setup), channel = active->channel, threads = threads_]() {
            debounce_loop(setup, *channel);
            std::lock_guard lock(threads->mu);
            --threads->live;
            threads->cv.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        std::lock_guard lock(threads_->mu);
        --threads_->live;
        return std::unexpected(std::string(e.what()));
    }
    // Declared outside the lock, so the old watch is destroyed after mu_ is released; that
    // includes joining its reader thread.
    std::unique_ptr<Active> old;
    {
        std::lock_guard lock(mu_);
        old = std::move(current_);
        current_ = std::move(active);
    }
    return token;
}

// With a token, stops just the watch that start() returned it for; without one, whichever is
// current.
void RepoWatch::stop(std::optional<std::uint64_t> token) {
    if (token && *token != generation_->load()) return;  // a stale stop
    generation_->fetch_add(1);
    // Declared before the lock so that it is destroyed after it, which keeps the join of the
    // reader thread outside mu_.
    std::unique_ptr<Active> old;
    std::lock_guard lock(mu_);
    old = std::move(current_);
}

}  // namespace tarnvik_desktop::watch
