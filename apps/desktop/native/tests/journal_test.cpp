/*
 * Tests the journal: one saved text per repository path, kept in a file named after a hash of that
 * path. Most tests go through the command dispatcher with JSON arguments, so argument reading and
 * reply encoding are covered as well; the concurrency test calls the functions directly. Saving
 * must come before loading to get text back, otherwise the answer is null. The fixture points the
 * data folder at a temporary directory, which the tests also inspect on disk.
 */
#include "tarnvik_desktop/commands/journal.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "support/git_commands.hpp"
#include "tarnvik_core/json.hpp"

namespace fs = std::filesystem;
namespace journal = tarnvik_desktop::commands::journal;
using tarnvik_testing::ScopedEnv;
using tarnvik_testing::TempDir;

namespace {

// Members are built in declaration order, which matters here: watch takes sink, and shell takes
// both. The environment is changed in the constructor body, when data already has its path.
struct Journal : ::testing::Test {
    Journal() { env.set("XDG_DATA_HOME", data.path().string()); }
    fs::path folder() const { return data.path() / "com.brelloc.tarnvik" / "journal"; }

    // {ok, reply JSON} of a journal command called as the page calls it.
    std::pair<bool, std::string> run(std::string_view name, const std::string& args) {
        return tarnvik_desktop::run_command(*tarnvik_desktop::find_command(name), args, shell);
    }
    // Leaving data out omits the field altogether, as load and clear need; an empty string still
    // sends "data":"".
    static std::string args(std::string_view path, std::optional<std::string_view> data = std::nullopt) {
        std::string out = "{\"path\":";
        tarnvik_core::json::append_escaped(out, path);
        if (data) {
            out += ",\"data\":";
            tarnvik_core::json::append_escaped(out, *data);
        }
        return out + "}";
    }
    static std::string as_json(std::string_view text) {
        std::string out;
        tarnvik_core::json::append_escaped(out, text);
        return out;
    }

    TempDir data;
    ScopedEnv env;
    tarnvik_desktop::RecordingSink sink;
    tarnvik_desktop::watch::RepoWatch watch{sink};
    tarnvik_desktop::Shell shell{sink, watch};
};

// The empty path gives the FNV-1a offset basis, since no byte is mixed in. The non-ASCII rows fix
// that the UTF-8 bytes are hashed, not decoded characters.
TEST(JournalKey, Fnv1aOfThePathBytesAsSent) {
    struct Case {
        std::string path;
        std::uint64_t key;
    } cases[] = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        {"abc", 0xe71fa2190541574bULL},
        {"/home/u/r\xc3\xa9po", 0x172b63f3dccedc31ULL},
        {"\xe4\xb8\xad\xe6\x96\x87", 0x514dcc99d8cadec5ULL},
    };
    for (const auto& c : cases) EXPECT_EQ(journal::key(c.path), c.key) << c.path;
    EXPECT_EQ(journal::file_name("abc"), "e71fa2190541574b.json");
    EXPECT_EQ(journal::file_name(""), "cbf29ce484222325.json");
    // 16 hex digits plus the 5 characters of ".json" make 21.
    EXPECT_EQ(journal::file_name("a").size(), 21u) << "always 16 digits";
    // Spellings of one folder are different journals.
    EXPECT_NE(journal::key("/r"), journal::key("/r/"));
}

// The four texts are saved under one path, so each save after the first also has to replace the
// previous text. The empty text must load as "" and not as null, which would mean nothing was
// saved.
TEST_F(Journal, RoundTripsByteForByteAndCreatesItsFolder) {
    std::string big;
    for (int i = 0; i < 200000; ++i) big += static_cast<char>('a' + i % 26);
    const std::string texts[] = {
        "",
        "  {\"undo\": [1, 2]}\r\n\t ",
        "r\xc3\xa9sum\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 \"quoted\" back\\slash \x01\x1f",
        big,
    };
    // Without this check the test could not show that the first save makes the folder.
    ASSERT_FALSE(fs::exists(folder()));
    for (const auto& text : texts) {
        ASSERT_EQ(run("journal_save", args("/repo/\xc3\xa9", text)), std::make_pair(true, std::string("null")));
        EXPECT_EQ(run("journal_load", args("/repo/\xc3\xa9")), std::make_pair(true, as_json(text)));
    }
    EXPECT_TRUE(fs::exists(folder() / journal::file_name("/repo/\xc3\xa9")));
    EXPECT_EQ(run("journal_load", args("/repo/\xc3\xa9/")).second, "null") << "another spelling, another journal";
}

TEST_F(Journal, LoadAnswersNullForNothingSavedClearedOrUnreadable) {
    EXPECT_EQ(run("journal_load", args("/never")).second, "null");
    EXPECT_EQ(run("journal_clear", args("/never")), std::make_pair(true, std::string("null")));

    ASSERT_TRUE(run("journal_save", args("/r", "x")).first);
    ASSERT_TRUE(run("journal_clear", args("/r")).first);
    EXPECT_EQ(run("journal_load", args("/r")).second, "null");

    // These bytes are not valid UTF-8, so they cannot be returned as a JSON string; load answers
    // null instead of failing.
    std::ofstream(folder() / journal::file_name("/bad"), std::ios::binary) << "\xff\xfe";
    EXPECT_EQ(run("journal_load", args("/bad")).second, "null");
}

TEST_F(Journal, FailuresAreTheShellsOrTheSystemsErrors) {
    // No application data folder at all.
    {
        // The block ends this override before the next case, which needs XDG_DATA_HOME set again
        // to reach the folder it obstructs.
        ScopedEnv none;
        none.unset("XDG_DATA_HOME");
        none.unset("HOME");
        for (auto name : {"journal_load", "journal_save", "journal_clear"}) {
            auto [ok, reply] = run(name, args("/r", "x"));
            EXPECT_FALSE(ok);
            EXPECT_NE(reply.find("\"code\":\"error\""), std::string::npos) << name << reply;
        }
    }
    // The journal folder cannot be made: a file stands where it should be.
    fs::create_directories(folder().parent_path());
    std::ofstream(folder()) << "in the way";
    auto [ok, reply] = run("journal_save", args("/r", "x"));
    EXPECT_FALSE(ok);
    EXPECT_NE(reply.find("\"code\":\"io\""), std::string::npos) << reply;
}

TEST_F(Journal, ConcurrentSavesEachLandWhole) {
    // Saves of distinct, large contents race with loads; every load sees one whole save.
    constexpr int kWriters = 6, kRounds = 25;
    // Length and letter identify the save: writer 2, round 3 gives 65536 + 1994 + 3 = 67533 times
    // 'c'. Writers are 997 apart and rounds stay below 25, so no two saves share a length.
    auto content = [](int w, int r) { return std::string(64 * 1024 + w * 997 + r, static_cast<char>('a' + w)); };
    auto is_a_save = [&](const std::string& text) {
        // front() below needs at least one character.
        if (text.empty()) return false;
        const int w = text.front() - 'a';
        // Undoes the length sum: 67533 - 65536 - 1994 = 3, the round. A mix of two saves fails the
        // range check or the full comparison.
        const long r = static_cast<long>(text.size()) - 64 * 1024 - w * 997;
        return w >= 0 && w < kWriters && r >= 0 && r < kRounds && text == content(w, static_cast<int>(r));
    };
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, failed{0};
    std::thread reader([&] {
        while (!done) {
            auto text = journal::journal_load("/same");
            // The outer level is an error, the inner one a missing journal. Loads that run before
            // the first save find nothing, which counts as neither failed nor torn.
            if (!text) ++failed;
            else if (*text && !is_a_save(**text)) ++torn;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int r = 0; r < kRounds; ++r)
                if (!journal::journal_save("/same", content(w, r))) ++failed;
        });
    for (auto& t : writers) t.join();
    // Set only after every writer has joined, so the reader keeps loading for as long as saves are
    // running.
    done = true;
    reader.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0);
    auto last = journal::journal_load("/same");
    ASSERT_TRUE(last && *last);
    EXPECT_TRUE(is_a_save(**last));
    std::vector<std::string> left;
    // After 150 saves the folder may hold only the journal itself.
    for (const auto& e : fs::directory_iterator(folder())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{journal::file_name("/same")}) << "no temporary file is left";
}

}  // namespace
