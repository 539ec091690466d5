// The hosting interface's records as the page receives and sends them, the service repository of a
// remote address, and what the interface itself does for its shared operations.
#include <gtest/gtest.h>

#include "support/read_error.hpp"
#include "tarnvik_core/forge/forge.hpp"

namespace {

namespace f = tarnvik_core::forge;
using tarnvik_core::json::from_json;
using tarnvik_core::json::to_json;

// Whole strings are compared, so a renamed key, a changed key order or an omitted empty value
// fails, not only a wrong value.
TEST(ForgeRecords, WrittenWithEveryKeyInOrder) {
    // The record is filled by position. Neighbouring fields often share a type, so swapping two of
    // them in the struct would still compile here, and only the text below would show it: "main"
    // must come out as baseBranch and "feat" as headBranch.
    f::PullRequest pr{7, "T", "B", "open", "ann", "main", "feat", true, false, "2024-01-02T03:04:05Z",
                      f::Mergeability::Conflicts, {"checks"}, {{"bug", "d73a4a"}}, {"bo"}};
    EXPECT_EQ(to_json(pr),
              R"({"number":7,"title":"T","body":"B","state":"open","author":"ann","baseBranch":"main",)"
              R"("headBranch":"feat","draft":true,"merged":false,"createdAt":"2024-01-02T03:04:05Z",)"
              R"("mergeability":"conflicts","mergeBlockers":["checks"],"labels":[{"name":"bug","color":"d73a4a"}],)"
              R"("requestedReviewers":["bo"]})");
    // An empty optional is written as null and its key stays, so the page can tell an unknown
    // total from a total of zero without checking whether the key exists.
    EXPECT_EQ(to_json(f::PullPage{{}, false, std::nullopt}), R"({"items":[],"hasMore":false,"total":null})");
    EXPECT_EQ(to_json(f::PullPage{{}, true, 120}), R"({"items":[],"hasMore":true,"total":120})");
    EXPECT_EQ(to_json(f::ForgeMember{"octo", std::nullopt}), R"({"login":"octo","name":null})");
    EXPECT_EQ(to_json(f::ForgeBranch{"main", "", std::nullopt, std::nullopt}),
              R"({"name":"main","sha":"","ahead":null,"behind":null})");
    // The id is signed, and -4 must survive the trip. The two empty optionals, startLine and
    // parentId, become null, while the empty suggestion is a plain string and stays "".
    EXPECT_EQ(to_json(f::InlineComment{-4, "a", "src/x.c", 10, std::nullopt, "new", "b", false, true, std::nullopt, "",
                                       "t"}),
              R"({"id":-4,"author":"a","file":"src/x.c","line":10,"startLine":null,"side":"new","body":"b",)"
              R"("resolved":false,"pending":true,"parentId":null,"suggestion":"","createdAt":"t"})");
    EXPECT_EQ(to_json(f::PullConversation{{{"a", "approve", "", "t"}}, {}, true}),
              R"({"reviews":[{"author":"a","state":"approve","body":"","createdAt":"t"}],"inlineComments":[],)"
              R"("canWrite":true})");
    EXPECT_EQ(to_json(f::ForgeCheck{"ci", "success", std::nullopt, "https://x"}),
              R"({"name":"ci","status":"success","description":null,"url":"https://x"})");
    // The comparison keeps snake_case keys, unlike the camelCase of the records above. The same
    // spelling is used when it is read back, as the reading test further down shows with ahead_by.
    EXPECT_EQ(to_json(f::ForgeComparison{"ahead", 2, 0, 2}),
              R"({"status":"ahead","ahead_by":2,"behind_by":0,"total_commits":2})");
    // Blame lines mix in line_no and the bare key short, so their keys can't be derived from a
    // single naming rule.
    EXPECT_EQ(to_json(f::ForgeBlame{{{"abc", "ab", "A", "d", "s", 3, "x"}}}),
              R"({"lines":[{"sha":"abc","short":"ab","author":"A","date":"d","summary":"s","line_no":3,"content":"x"}]})");
    // A renamed file carries its earlier path in previousPath. The additions and deletions appear
    // twice, once for the whole commit and once for each file, and the nested comments use their
    // own four keys.
    EXPECT_EQ(to_json(f::ForgeCommitDetail{"s", "m", "n", "e", "t", {"p"}, 1, 2,
                                           {{"a", "renamed", 1, 2, "b"}}, {{5, "u", "c", "t"}}}),
              R"({"sha":"s","message":"m","authorName":"n","authorEmail":"e","authoredAt":"t","parents":["p"],)"
              R"("additions":1,"deletions":2,"files":[{"path":"a","status":"renamed","additions":1,"deletions":2,)"
              R"("previousPath":"b"}],"comments":[{"id":5,"author":"u","body":"c","createdAt":"t"}]})");
    EXPECT_EQ(to_json(f::PullQuerySupport{true, false}), R"({"sort":true,"search":false})");
    EXPECT_EQ(to_json(f::ForgeRepo{"https://h", "o", "n"}), R"({"baseUrl":"https://h","owner":"o","name":"n"})");
    // Indexed by the enumerator's number, so the words must stand in declaration order: index 3 is
    // "conflicts", the same word the pull request above gets from Mergeability::Conflicts.
    const char* words[] = {"unknown", "clean", "blocked", "conflicts", "behind", "draft"};
    // The bound is a literal, so an enumerator added at the end stays unchecked until both this
    // bound and the word list grow.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(to_json(static_cast<f::Mergeability>(i)), std::string("\"") + words[i] + "\"");
}

TEST(ForgeRecords, ReadsThePagesArguments) {
    // Leaves out search, sort and direction. They fall back to no search, Created and Desc, which
    // is what the comparison below spells out, while state, page and perPage have no default.
    auto q = from_json<f::PullQuery>(R"({"state":"closed","page":2,"perPage":30})");
    ASSERT_TRUE(q) << q.error();
    EXPECT_EQ(*q, (f::PullQuery{f::PullState::Closed, std::nullopt, f::PullSort::Created, f::SortDir::Desc, 2, 30}));
    // Gives every field a value other than its default, so a key that was ignored would show. The
    // unknown key x is skipped without an error, and page 0 is accepted: reading checks only that
    // the number fits, not that such a page exists.
    auto full = from_json<f::PullQuery>(
        R"({"state":"all","search":"fix","sort":"updated","direction":"asc","page":0,"perPage":100,"x":1})");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(*full, (f::PullQuery{f::PullState::All, "fix", f::PullSort::Updated, f::SortDir::Asc, 0, 100}));
    // An explicit null search means the same as a missing one. This holds because search is
    // optional; a null sort is refused in the next test although sort has a default.
    EXPECT_EQ(from_json<f::PullQuery>(R"({"state":"open","search":null,"page":1,"perPage":1})")->search, std::nullopt);

    // Reviewers and labels may be missing and then read as empty lists, so callers need no
    // separate case for absent ones. The empty body is a value and counts as present.
    auto n = from_json<f::NewPull>(R"({"title":"t","body":"","base":"main","head":"f","draft":false})");
    ASSERT_TRUE(n) << n.error();
    EXPECT_TRUE(n->reviewers.empty());
    EXPECT_TRUE(n->labels.empty());
    EXPECT_EQ(from_json<f::NewPull>(
                  R"({"title":"t","body":"b","base":"m","head":"h","draft":true,"reviewers":["a"],"labels":["x y"]})")
                  ->labels,
              std::vector<std::string>{"x y"});

    // Keys arrive here in the reverse of the order they are written in; reading goes by name, and
    // only writing fixes the order.
    EXPECT_EQ(*from_json<f::ForgeRepo>(R"({"name":"n","owner":"o","baseUrl":"https://h"})"),
              (f::ForgeRepo{"https://h", "o", "n"}));
    EXPECT_EQ(*from_json<f::MergeMethod>(R"("squash")"), f::MergeMethod::Squash);
    EXPECT_EQ(*from_json<f::ReviewState>(R"("request_changes")"), f::ReviewState::RequestChanges);
}

TEST(ForgeRecords, RefusesBadArguments) {
    struct Case {
        // A plain function pointer, so instantiations of read_error for different records share
        // one table.
        std::string (*read)(std::string_view);
        const char* text;
        const char* error;
    };
    // Rows with several faults show which one wins: the empty object and the lone owner both
    // report the first missing field in declaration order. 4294967296 is one more than the largest
    // u32, so it is refused instead of wrapping to 0. A repeated key is an error, not
    // last-one-wins, and variant words are case-sensitive. A list may be left out but may not be
    // null.
    const Case cases[] = {
        {read_error<f::PullQuery>, R"({"state":"open","perPage":1})", "missing field `page`"},
        {read_error<f::PullQuery>, R"({})", "missing field `state`"},
        {read_error<f::PullQuery>, R"({"state":"open","page":1})", "missing field `perPage`"},
        {read_error<f::PullQuery>, R"({"state":"open","page":-1,"perPage":1})",
         "invalid value: integer `-1`, expected u32"},
        {read_error<f::PullQuery>, R"({"state":"open","page":1.5,"perPage":1})",
         "invalid type: floating point `1.5`, expected u32"},
        {read_error<f::PullQuery>, R"({"state":"open","page":1,"perPage":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {read_error<f::PullQuery>, R"({"state":"open","direction":"DESC","page":1,"perPage":1})",
         "unknown variant `DESC`, expected one of `asc`, `desc`"},
        {read_error<f::PullQuery>, R"({"state":"open","state":"all","page":1,"perPage":1})",
         "duplicate field `state`"},
        {read_error<f::PullQuery>, R"({"state":"open","sort":null,"page":1,"perPage":1})",
         "invalid type: null, expected variant identifier"},
        {read_error<f::PullQuery>, R"("open")", "invalid type: string \"open\", expected struct PullQuery"},
        {read_error<f::NewPull>, R"({"title":"t","body":"b","base":"m","head":"h","draft":false,"reviewers":null})",
         "invalid type: null, expected a sequence"},
        {read_error<f::NewPull>, R"({"title":"t","body":"b","base":"m","head":"h","draft":false,"labels":[1]})",
         "invalid type: integer `1`, expected a string"},
        {read_error<f::NewPull>, R"({"title":"t","base":"m","head":"h"})", "missing field `body`"},
        {read_error<f::NewPull>, R"({"title":"t","body":"b","base":"m","head":"h","draft":"yes"})",
         "invalid type: string \"yes\", expected a boolean"},
        {read_error<f::ForgeRepo>, R"({"owner":"o"})", "missing field `baseUrl`"},
        {read_error<f::ForgeRepo>, R"({"baseUrl":"h","owner":"o"})", "missing field `name`"},
        {read_error<f::MergeMethod>, R"("Merge")", "unknown variant `Merge`, expected one of `merge`, `squash`, `rebase`"},
        {read_error<f::ReviewState>, R"("APPROVE")",
         "unknown variant `APPROVE`, expected one of `comment`, `approve`, `request_changes`"},
    };
    // The input is added to the failure message because the rows share this one line and could not
    // be told apart otherwise.
    for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.error) << c.text;
}

// Answers from a service are read more leniently than the page's arguments: missing scalar fields
// take their defaults and extra keys are dropped. Leniency ends at types, so the string "3" is not
// turned into a number, and at the blame's lines, which must be present.
TEST(ForgeRecords, ReadsServiceAnswersWithDefaults) {
    EXPECT_EQ(*from_json<f::ForgeComparison>(R"({"ahead_by":3,"url":"x","files":[]})"), (f::ForgeComparison{"", 3, 0, 0}));
    EXPECT_EQ(*from_json<f::ForgeComparison>(R"({})"), f::ForgeComparison{});
    EXPECT_EQ(read_error<f::ForgeComparison>(R"({"ahead_by":"3"})"), "invalid type: string \"3\", expected u32");
    auto blame = from_json<f::ForgeBlame>(R"({"lines":[{"sha":"a","line_no":2,"extra":true},{}]})");
    ASSERT_TRUE(blame) << blame.error();
    // The empty object still yields an entry, filled with defaults, so the number of lines read
    // equals the number sent.
    EXPECT_EQ(blame->lines, (std::vector<f::ForgeBlameLine>{{"a", "", "", "", "", 2, ""}, {}}));
    EXPECT_EQ(read_error<f::ForgeBlame>(R"({})"), "missing field `lines`");
}

TEST(ForgeRemote, ServiceRepositoryOfARemoteAddress) {
    struct Case {
        const char* url;
        // Empty means the address names no owner and repository on a service.
        std::optional<f::ForgeRepo> expected;
    };
    auto repo = [](const char* base, const char* owner, const char* name) {
        return std::optional<f::ForgeRepo>(f::ForgeRepo{base, owner, name});
    };
    // The result is always an https base. User and password are dropped, an https port is kept
    // (8443) but an ssh port is not (22), and letter case stays as given. Surrounding blanks, one
    // trailing slash and a single .git suffix are removed, so tools.git.git becomes tools.git and
    // a bare .git leaves no name and is refused. The path must have exactly two parts. In the
    // scp-like form the colon must come before any slash: ./dir/x:octo/tools is a local path. The
    // scheme is matched in lower case only.
    const Case cases[] = {
        {"https://github.com/octo/tools.git", repo("https://github.com", "octo", "tools")},
        {"https://user:pw@git.example.com:8443/octo/tools/", repo("https://git.example.com:8443", "octo", "tools")},
        {"http://git.example.com/octo/tools", repo("https://git.example.com", "octo", "tools")},
        {"  https://github.com/octo/tools\n", repo("https://github.com", "octo", "tools")},
        {"https://GitHub.com/Octo/Tools", repo("https://GitHub.com", "Octo", "Tools")},
        {"ssh://git@github.com:22/octo/tools.git", repo("https://github.com", "octo", "tools")},
        {"ssh://github.com/octo/tools", repo("https://github.com", "octo", "tools")},
        {"git@github.com:octo/tools.git", repo("https://github.com", "octo", "tools")},
        {"git@github.com:/octo/tools.git", repo("https://github.com", "octo", "tools")},
        {"github.com:octo/tools", repo("https://github.com", "octo", "tools")},
        {"https://github.com/octo/tools.git.git", repo("https://github.com", "octo", "tools.git")},
        // The authority ends at "?" or "#" as git reads it: no owner/name path then.
        {"https://evil.example?@github.com/octo/tools", std::nullopt},
        {"https://evil.example#@github.com/octo/tools", std::nullopt},
        {"https://github.com/tools", std::nullopt},
        {"https://github.com/a/b/c", std::nullopt},
        {"https://github.com/tools/", std::nullopt},
        {"https://github.com", std::nullopt},
        {"https://github.com/octo/.git", std::nullopt},
        {"/srv/git/octo/tools.git", std::nullopt},
        {"../octo/tools", std::nullopt},
        {"./dir/x:octo/tools", std::nullopt},
        {"HTTPS://github.com/octo/tools", std::nullopt},
        {"", std::nullopt},
    };
    // The address is printed on failure to name the row.
    for (const auto& c : cases) EXPECT_EQ(f::forge_repo_from_remote(c.url), c.expected) << c.url;
}

// Hosts compare without regard to case only for A to Z. In the second name the Ü keeps its bytes
// while the letters around it are lowered, so the result does not depend on a locale, and the port
// passes through untouched.
TEST(ForgeRemote, HostNamesFoldOnlyAsciiCapitals) {
    EXPECT_EQ(f::fold_host("GitHub.COM:8443"), "github.com:8443");
    EXPECT_EQ(f::fold_host("BÜCHER.example"), "bÜcher.example");
}

// A service whose every operation records that it was asked; the interface's own bodies are kept.
class Recorder : public f::Forge {
public:
    // Mutable because the operations are const in the interface, yet a call has to leave a trace.
    // List queries are kept whole here, so a test can check the arguments; the other operations
    // that return a ForgeResult only raise the count below.
    mutable std::vector<f::PullQuery> queries;
    mutable int calls = 0;
    // What list_pulls_page hands back, success or error. A test sets it before calling, and it
    // stays in force until replaced.
    f::ForgeResult<f::PullPage> page;

    f::ForgeResult<f::PullPage> list_pulls_page(const f::ForgeRepo&, std::string_view,
                                                const f::PullQuery& q) const override {
        queries.push_back(q);
        return page;
    }
    // This and capabilities answer with empty values and are not counted, since they describe the
    // service and send it nothing.
    f::PullQuerySupport pull_query_support() const override { return {}; }
    f::ForgeResult<f::PullRequest> get_pull(const f::ForgeRepo&, std::string_view, std::uint64_t) const override {
        return ask<f::PullRequest>();
    }
    f::ForgeResult<f::PullRequest> create_pull(const f::ForgeRepo&, std::string_view, const f::NewPull&) const override {
        return ask<f::PullRequest>();
    }
    f::ForgeResult<void> submit_review(const f::ForgeRepo&, std::string_view, std::uint64_t, f::ReviewState,
                                       std::string_view) const override {
        return ask<void>();
    }
    f::ForgeResult<void> merge_pull(const f::ForgeRepo&, std::string_view, std::uint64_t, f::MergeMethod) const override {
        return ask<void>();
    }
    f::ForgeResult<std::vector<f::ForgeMember>> list_members(const f::ForgeRepo&, std::string_view) const override {
        return ask<std::vector<f::ForgeMember>>();
    }
    f::ForgeResult<f::ForgeComparison> compare(const f::ForgeRepo&, std::string_view, std::string_view,
                                               std::string_view) const override {
        return ask<f::ForgeComparison>();
    }
    f::ForgeResult<f::ForgeCommitDetail> commit_detail(const f::ForgeRepo&, std::string_view,
                                                       std::string_view) const override {
        return ask<f::ForgeCommitDetail>();
    }
    f::ForgeResult<std::vector<f::ForgeBranch>> list_branches(const f::ForgeRepo&, std::string_view) const override {
        return ask<std::vector<f::ForgeBranch>>();
    }
    f::ForgeResult<std::vector<f::ForgeCheck>> list_checks(const f::ForgeRepo&, std::string_view,
                                                           std::uint64_t) const override {
        return ask<std::vector<f::ForgeCheck>>();
    }
    tarnvik_core::capability::CapabilitySet capabilities() const override { return {}; }
    f::ForgeResult<f::PullRequest> set_pull_draft(const f::ForgeRepo&, std::string_view, std::uint64_t,
                                                  bool) const override {
        return ask<f::PullRequest>();
    }
    f::ForgeResult<f::PullConversation> get_conversation(const f::ForgeRepo&, std::string_view,
                                                         std::uint64_t) const override {
        return ask<f::PullConversation>();
    }
    f::ForgeResult<f::InlineComment> comment_line(const f::ForgeRepo&, std::string_view, std::uint64_t,
                                                  std::string_view, std::int64_t, std::optional<std::int64_t>,
                                                  std::string_view, std::string_view) const override {
        return ask<f::InlineComment>();
    }
    f::ForgeResult<f::InlineComment> reply_comment(const f::ForgeRepo&, std::string_view, std::uint64_t, std::int64_t,
                                                   std::string_view) const override {
        return ask<f::InlineComment>();
    }
    f::ForgeResult<void> resolve_comment(const f::ForgeRepo&, std::string_view, std::uint64_t, std::int64_t,
                                         bool) const override {
        return ask<void>();
    }
    f::ForgeResult<void> request_reviewers(const f::ForgeRepo&, std::string_view, std::uint64_t,
                                           const std::vector<std::string>&) const override {
        return ask<void>();
    }
    f::ForgeResult<std::vector<f::ForgeLabel>> list_labels(const f::ForgeRepo&, std::string_view) const override {
        return ask<std::vector<f::ForgeLabel>>();
    }
    f::ForgeResult<void> set_pull_labels(const f::ForgeRepo&, std::string_view, std::uint64_t,
                                         const std::vector<std::string>&) const override {
        return ask<void>();
    }

private:
    // Works for void as well as for records, because the error converts to a result of any value
    // type. The fixed network error "asked" differs from unsupported, so a shared body that passed
    // its work on to one of these operations would return the wrong error and also raise the
    // count.
    template <class T>
    f::ForgeResult<T> ask() const {
        ++calls;
        return std::unexpected(f::ForgeError::network("asked"));
    }
};

// The recorder does not override list_pulls, so the interface's own body runs and reaches the
// recorder through list_pulls_page.
TEST(ForgeInterface, ListPullsAsksForTheFirstFiftyOpenNewestFirst) {
    Recorder r;
    f::PullRequest one;
    one.number = 1;
    // More pages and a total of 99 are set on purpose: list_pulls returns only the items, so both
    // are lost to its caller.
    r.page = f::PullPage{{one}, true, 99};
    const f::ForgeRepo repo{"https://h", "o", "n"};
    auto pulls = r.list_pulls(repo, "t");
    ASSERT_TRUE(pulls);
    EXPECT_EQ(*pulls, std::vector<f::PullRequest>{one});
    // Exactly one query shows that no second page is fetched although hasMore is true. Asserted,
    // because the next line indexes the vector.
    ASSERT_EQ(r.queries.size(), 1u);
    // Pages count from 1 here, so page 1 with 50 per page is the newest fifty.
    EXPECT_EQ(r.queries[0], (f::PullQuery{f::PullState::Open, std::nullopt, f::PullSort::Created, f::SortDir::Desc, 1, 50}));

    // A failed page must come through with its status and message unchanged, not as an empty list.
    r.page = std::unexpected(f::ForgeError::rejected(500, "boom"));
    EXPECT_EQ(r.list_pulls(repo, "t").error(), f::ForgeError::rejected(500, "boom"));
}

// These four operations are the ones the recorder leaves to the interface, so a service that lacks
// them needs no code of its own. An override added to the recorder for one of them would make its
// line here test the recorder instead.
TEST(ForgeInterface, SharedBodiesOfOptionalOperationsAreUnsupported) {
    Recorder r;
    const f::ForgeRepo repo{"https://h", "o", "n"};
    const auto unsupported = f::ForgeError::unsupported();
    EXPECT_EQ(r.blame(repo, "t", "main", "a.c").error(), unsupported);
    EXPECT_EQ(r.add_commit_comment(repo, "t", "abc", "hi").error(), unsupported);
    EXPECT_EQ(r.update_pull(repo, "t", 1, "t", "b").error(), unsupported);
    EXPECT_EQ(r.retarget_pull(repo, "t", 1, "main").error(), unsupported);
    // Zero calls show that the refusal comes from the interface itself, before any of the counted
    // operations is tried.
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(unsupported.to_string(), "this forge does not support that operation");
    EXPECT_EQ(f::ForgeError::rejected(404, "Not Found").to_string(), "forge rejected the request (404): Not Found");
}

}  // namespace
