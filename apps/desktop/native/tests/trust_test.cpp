/*
 * Exercises the list of trusted folders that is kept as a JSON array in trusted-repos.json,
 * working in temporary folders. The text format is pinned first; then TrustStore is driven through
 * set, level and list while slurp reads the file behind its back. A second store on the same data
 * folder stands for a restart and shows what really reached the disk. Several tests hold memory
 * and file to the same state: a set that is refused or can't be written must leave the list as it
 * was.
 */
#include "tarnvik_desktop/trust.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/watch.hpp"
#include "tarnvik_testing/temp_repo.hpp"

namespace fs = std::filesystem;
using tarnvik_desktop::trust::TrustStore;
using tarnvik_testing::TempDir;

namespace {

// A missing file reads as empty text, which the concurrent reader below relies on before the first
// write.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(TrustFile, ExactText) {
    EXPECT_EQ(tarnvik_desktop::trust::serialise({}), "[]");
    // Entries come out sorted whatever order they are given in, one to a line, with no newline
    // after the closing bracket.
    EXPECT_EQ(tarnvik_desktop::trust::serialise({"/b", "/a"}), "[\n  \"/a\",\n  \"/b\"\n]");
    // Quotes, backslashes and control characters are escaped, while valid UTF-8 is written as it
    // is.
    EXPECT_EQ(tarnvik_desktop::trust::serialise({"/x\"y\\z\x01\t", "/\xc3\xa9"}),
              "[\n  \"/x\\\"y\\\\z\\u0001\\t\",\n  \"/\xc3\xa9\"\n]");
}

// One bad element, trailing text or invalid UTF-8 discards the whole list: ["/a", 1] trusts
// nothing, not even /a. Damage therefore never widens trust.
TEST(TrustFile, DamagedOrOddFilesLoadAsEmptyAndDuplicatesCollapse) {
    struct Case {
        std::string text;
        std::vector<std::string> keys;
    } cases[] = {
        {"{}", {}},
        {"42", {}},
        {"[\"/a\", 1]", {}},
        {"[\"/a\"] x", {}},
        {"[\"/a\"", {}},
        {"[\"/\xff\"]", {}},
        {"[\"/b\",\"/a\",\"/b\"]", {"/a", "/b"}},
        {"[]", {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the store looks for it.
        std::ofstream(dir.path() / "trusted-repos.json", std::ios::binary) << c.text;
        TrustStore store(dir.path());
        EXPECT_EQ(store.list(), c.keys) << c.text;
        EXPECT_EQ(slurp(dir.path() / "trusted-repos.json"), c.text) << "loading never writes";
    }
}

TEST(TrustStore, SetWritesSortedFileAndSkipsNoChanges) {
    TempDir tmp;
    fs::create_directories(tmp.path() / "b");
    fs::create_directories(tmp.path() / "a");
    const auto data = tmp.path() / "data" / "nested";  // created at the first change
    TrustStore store(data);
    // b goes in before a, so the order checked below can only come from sorting.
    ASSERT_TRUE(store.set((tmp.path() / "b").string(), true));
    ASSERT_TRUE(store.set((tmp.path() / "a").string(), true));
    const auto file = data / "trusted-repos.json";
    const auto a = (tmp.path() / "a").string(), b = (tmp.path() / "b").string();
    EXPECT_EQ(slurp(file), "[\n  \"" + a + "\",\n  \"" + b + "\"\n]");
    EXPECT_FALSE(fs::exists(data / "trusted-repos.json.tmp"));

    // No change, no write: make the file recognisable and see it survive.
    std::ofstream(file, std::ios::binary) << "[\"" << a << "\",\"" << b << "\"]";
    // The compact text now in the file differs from what serialise would produce, so any write
    // would show, even one of the same two entries.
    ASSERT_TRUE(store.set(a, true));
    // Removing a folder that doesn't exist is an error, not a silent success, and it doesn't touch
    // the file either.
    ASSERT_TRUE(store.set((tmp.path() / "missing-but-never-trusted").string(), false).error() ==
                "That folder no longer exists.");
    EXPECT_EQ(slurp(file), "[\"" + a + "\",\"" + b + "\"]");

    ASSERT_TRUE(store.set(a, false));
    ASSERT_TRUE(store.set(b, false));
    EXPECT_EQ(slurp(file), "[]");

    TrustStore reloaded(data);
    EXPECT_TRUE(reloaded.list().empty());
}

TEST(TrustStore, SymlinkedDottedAndRelativePathsShareOneKey) {
    TempDir tmp;
    fs::create_directories(tmp.path() / "repo" / "sub");
    fs::create_directory_symlink(tmp.path() / "repo", tmp.path() / "link");
    TrustStore store(tmp.path() / "data");
    ASSERT_TRUE(store.set((tmp.path() / "link").string(), true));
    // The key is the resolved target, not the link that was given. The comparison needs a
    // temporary path that has no symlink in it.
    EXPECT_EQ(store.list(), std::vector<std::string>{(tmp.path() / "repo").string()});
    EXPECT_TRUE(store.level((tmp.path() / "repo").string()));
    EXPECT_TRUE(store.level((tmp.path() / "repo" / "sub" / "..").string()));
    EXPECT_TRUE(store.level((tmp.path() / "repo/").string()));
    // The working folder belongs to the whole process, so it is put back before tmp is removed.
    auto cwd = fs::current_path();
    fs::current_path(tmp.path());
    EXPECT_TRUE(store.level("repo"));
    // Resolves step by step: link leads to repo, and sub/.. comes back to it.
    EXPECT_TRUE(store.level("./link/sub/.."));
    fs::current_path(cwd);
    // Keys are compared whole: a sub-folder is not trusted by its parent's entry.
    EXPECT_FALSE(store.level((tmp.path() / "repo" / "sub").string()));
    EXPECT_FALSE(store.level((tmp.path() / "nowhere").string()));
}

TEST(TrustStore, NonUtf8FolderNamesAreKeptWithReplacementAndFoundAgain) {
    TempDir tmp;
    const auto odd = tmp.path() / "r\xff";
    fs::create_directories(odd);
    TrustStore store(tmp.path() / "data");
    ASSERT_TRUE(store.set(odd.string(), true));
    // The byte ff isn't valid UTF-8 and is stored as U+FFFD, the bytes ef bf bd. Written raw, it
    // would make the whole file load as empty.
    EXPECT_EQ(store.list(), std::vector<std::string>{tmp.path().string() + "/r\xef\xbf\xbd"});
    EXPECT_TRUE(store.level(odd.string()));
    TrustStore reloaded(tmp.path() / "data");
    // Found again because the lookup puts the folder's name through the same replacement before
    // comparing.
    EXPECT_TRUE(reloaded.level(odd.string()));
}

TEST(TrustStore, FailedWriteChangesNothing) {
    TempDir tmp;
    fs::create_directories(tmp.path() / "repo");
    std::ofstream(tmp.path() / "blocker") << "a regular file";
    // The data folder's parent is a regular file, so the folder cannot be made (even as root).
    TrustStore store(tmp.path() / "blocker" / "data");
    auto r = store.set((tmp.path() / "repo").string(), true);
    ASSERT_FALSE(r.has_value());
    // The system's own error text is passed on to the caller.
    EXPECT_EQ(r.error(), "Not a directory");
    EXPECT_FALSE(store.level((tmp.path() / "repo").string())) << "memory must not run ahead of the file";
    EXPECT_TRUE(store.list().empty());
}

TEST(TrustStore, UntrustingADeletedFolderKeepsItsKey) {
    TempDir tmp;
    fs::create_directories(tmp.path() / "gone");
    TrustStore store(tmp.path() / "data");
    ASSERT_TRUE(store.set((tmp.path() / "gone").string(), true));
    fs::remove(tmp.path() / "gone");
    // A deleted folder can no longer be resolved to its key, so the request is refused and the
    // entry stays, in memory and in the file.
    EXPECT_EQ(store.set((tmp.path() / "gone").string(), false).error(), "That folder no longer exists.");
    EXPECT_EQ(store.list().size(), 1u);
    EXPECT_EQ(TrustStore(tmp.path() / "data").list().size(), 1u);
}

TEST(TrustStore, WritersOfOneFileAtOnceEachLeaveAWholeList) {
    // Two stores of one folder are two processes of the application: their writes race on the one
    // file, and every read of it must still be a whole list.
    TempDir tmp;
    // Forty long paths make the file big enough for a partial write to be caught by the reader.
    std::vector<std::string> folders;
    for (int i = 0; i < 40; ++i) {
        folders.push_back((tmp.path() / ("repo-with-a-long-enough-name-" + std::to_string(i))).string());
        fs::create_directories(folders.back());
    }
    const auto data = tmp.path() / "data";
    TrustStore first(data), second(data);
    std::atomic<bool> done{false};
    std::atomic<int> damaged{0}, failed{0};
    std::thread reader([&] {
        while (!done) {
            auto text = slurp(data / "trusted-repos.json");
            // Empty text is skipped because the file doesn't exist until the first set succeeds.
            if (!text.empty() && !tarnvik_desktop::trust::parse(text)) ++damaged;
        }
    });
    // Even rounds trust and odd rounds untrust, as a repeated value would be skipped without a
    // write. The stores work on separate halves, folders 0 to 19 and 20 to 39, with 10 x 20 = 200
    // calls each.
    auto churn = [&](TrustStore& store, int from) {
        for (int round = 0; round < 10; ++round)
            for (int i = from; i < from + 20; ++i)
                if (!store.set(folders[static_cast<std::size_t>(i)], round % 2 == 0)) ++failed;
    };
    std::thread a([&] { churn(first, 0); }), b([&] { churn(second, 20); });
    a.join();
    b.join();
    // Set only after both writers have ended, so the reader covers all their writes.
    done = true;
    reader.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(damaged, 0);
    // Checks that the last file is whole, not which folders it lists.
    EXPECT_TRUE(tarnvik_desktop::trust::parse(slurp(data / "trusted-repos.json")));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(data)) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left";
}

}  // namespace
