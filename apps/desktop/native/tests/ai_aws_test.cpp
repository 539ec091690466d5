// Request signing checked against the published HMAC vectors and against botocore's signer (run
// as Debian's python3 with python3-botocore), and the credentials file read from a scratch HOME.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_desktop/ai/aws.hpp"
#include "tarnvik_testing/scoped_env.hpp"
#include "tarnvik_testing/temp_repo.hpp"

using namespace tarnvik_desktop::ai::aws;

namespace {

// For names the test knows to be valid; a refused one makes value() throw, which fails the test.
Region region(std::string_view text) { return Region::check(text).value(); }

// Two hex digits become one raw byte, so "0b" gives the single byte 11. A digit left over at the
// end is dropped.
std::string unhex(std::string_view h) {
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    return out;
}

// Takes one byte as two hex digits and returns n raw bytes of it, for the vectors written as a
// byte repeated many times.
std::string repeat(std::string_view hex_byte, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += hex_byte;
    return unhex(out);
}

TEST(AwsSigning, HmacSha256MatchesRfc4231) {
    struct Vector {
        std::string key, data, mac;  // test case 5 gives only the first 128 bits
    };
    // Between them the vectors cover keys shorter than SHA-256's 64-byte block and, with 131
    // bytes, keys longer than it, which HMAC has to hash first. The order matters, as the failure
    // message derives the case number from the index.
    const Vector vectors[] = {
        {repeat("0b", 20), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {repeat("aa", 20), repeat("dd", 50), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), repeat("cd", 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {repeat("0c", 20), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {repeat("aa", 131), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {repeat("aa", 131),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (std::size_t i = 0; i < std::size(vectors); ++i) {
        const auto& v = vectors[i];
        // Cuts our result to the length of the expected text. For the truncated case that is 32
        // hex digits, or 128 bits; for the others it is the full 64.
        EXPECT_EQ(hex(hmac(v.key, v.data)).substr(0, v.mac.size()), v.mac) << "RFC 4231 test case " << i + 1;
    }
}

TEST(AwsSigning, PathSegmentEncoding) {
    // A slash inside a segment must be encoded, or it would split the segment in two. Letters,
    // digits and "-._~" stay as they are, and other characters go byte by byte in UTF-8, so "é"
    // yields two escapes.
    const std::pair<std::string, std::string> cases[] = {
        {"us.anthropic.claude-3-5-sonnet-20240620-v1:0", "us.anthropic.claude-3-5-sonnet-20240620-v1%3A0"},
        {"a/b c%", "a%2Fb%20c%25"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"é+", "%C3%A9%2B"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(uri_encode_segment(in), out) << in;
    // The model id is encoded as one segment, while the slashes around it stay separators.
    EXPECT_EQ(invoke_path("m:1"), "/model/m%3A1/invoke");
}

TEST(AwsSigning, TimeStampsFromTheClock) {
    // The dates sit on calendar edges. A rule of a leap year every four years without exception
    // would turn the 2100 case into 29 February instead of 1 March.
    const std::tuple<std::int64_t, std::string> cases[] = {
        {0, "19700101T000000Z"},
        {-86400 * 400, "19700101T000000Z"},  // a clock before 1970 counts as its first second
        {951782400, "20000229T000000Z"},     // leap day of a century divisible by 400
        {1735689599, "20241231T235959Z"},
        {4107542400, "21000301T000000Z"},    // 2100 is no leap year
    };
    for (const auto& [secs, time] : cases) {
        const Stamps s = stamps_at(secs);
        EXPECT_EQ(s.time, time) << secs;
        // The date also goes into the credential scope, so it has to agree with the day in the
        // time stamp.
        EXPECT_EQ(s.date, time.substr(0, 8));
    }
    // The real clock gives no fixed value to compare, so just the length is checked: 8 digits,
    // "T", 6 digits and "Z" make 16.
    EXPECT_EQ(now_stamps().time.size(), 16u);
}

// The published example of the signing process (service iam, GET with a query), taken step by
// step, so a fault shows in the step that has it.
TEST(AwsSigning, EachStepOfThePublishedExample) {
    const AwsCreds creds{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::nullopt};
    const Stamps at{"20150830T123600Z", "20150830"};
    SignInput in;
    in.method = "GET";
    in.host = "iam.amazonaws.com";
    in.path = "/";
    // Given out of order on purpose: the canonical request below must list Action before Version.
    in.query = {{"Version", "2010-05-08"}, {"Action", "ListUsers"}};
    in.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    // The input names just Content-Type. Host, date and content hash are added by
    // canonical_request, with names in lower case and sorted, and the same names are repeated in
    // the signed header list.
    const Canonical c = canonical_request(in, creds, at);
    EXPECT_EQ(c.request,
              "GET\n/\nAction=ListUsers&Version=2010-05-08\n"
              "content-type:application/x-www-form-urlencoded; charset=utf-8\nhost:iam.amazonaws.com\n"
              "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
              "x-amz-date:20150830T123600Z\n\n"
              "content-type;host;x-amz-content-sha256;x-amz-date\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string scope = credential_scope(at, "us-east-1", "iam");
    EXPECT_EQ(scope, "20150830/us-east-1/iam/aws4_request");
    // The text before the last newline is compared literally, and the hash after it is worked out
    // from the request just checked, so a failure tells which half is off.
    const std::string sts = string_to_sign(at, scope, c.request);
    EXPECT_EQ(sts.substr(0, sts.rfind('\n')), "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/iam/aws4_request");
    EXPECT_EQ(sts.substr(sts.rfind('\n') + 1), hex(sha256(c.request)));

    // The published signature of the published string to sign.
    const std::string published_sts =
        "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/iam/aws4_request\n"
        "f536975d06c0309214f805bb90ccff089219ecd68b2577efef23edd43b7e1a59";
    // Takes the published string rather than sts, so key derivation and the final HMAC are checked
    // apart from the steps above, whose request also signs x-amz-content-sha256.
    EXPECT_EQ(signature(creds.secret_access_key, at, "us-east-1", "iam", published_sts),
              "5d672d79c15b13162d9279b0855cfba6789a8edb4c82c400e06b5924a6f2b5d7");
}

TEST(AwsSigning, BedrockHeadersCarryTheTokenOnlyWhenThereIsOne) {
    // Any fixed moment would do; the expectations below take date and time from `at`.
    const Stamps at = stamps_at(1700000000);
    const AwsCreds plain{"AKID", "secret", std::nullopt};
    const AwsCreds session{"AKID", "secret", "tok/en+="};
    const auto three = bedrock_headers(plain, region("eu-central-1"), "anthropic.claude:1", "{}", at);
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].first, "Authorization");
    EXPECT_EQ(three[1], (Header{"X-Amz-Date", at.time}));
    EXPECT_EQ(three[2], (Header{"X-Amz-Content-Sha256", hex(sha256("{}"))}));
    // Looks for the part of the value that can be written down in advance and stops before the
    // signature digits. Those are compared with botocore's in the table test.
    EXPECT_NE(three[0].second.find("Credential=AKID/" + at.date + "/eu-central-1/bedrock/aws4_request, "
                                   "SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature="),
              std::string::npos)
        << three[0].second;

    const auto four = mantle_headers(session, region("eu-central-1"), "{}", at);
    ASSERT_EQ(four.size(), 4u);
    // The token is sent unchanged, with its "/", "+" and "=" not encoded. It must also appear
    // among the signed header names, as the next check demands.
    EXPECT_EQ(four[3], (Header{"X-Amz-Security-Token", "tok/en+="}));
    // The service part of the scope differs from the one above: "bedrock-mantle" here, "bedrock"
    // there.
    EXPECT_NE(four[0].second.find("/bedrock-mantle/aws4_request, "
                                  "SignedHeaders=host;x-amz-content-sha256;x-amz-date;x-amz-security-token, "),
              std::string::npos)
        << four[0].second;
}

// ---- against botocore ----

struct RefCase {
    // One request to be signed by both sides. The path is kept as unencoded segments because the
    // two sides need it encoded a different number of times.
    std::string method, host;
    std::vector<std::string> segments;  // the path, unencoded
    std::vector<std::pair<std::string, std::string>> query;
    Headers headers;
    std::string body;
    // Session token; nullopt stands for long-term keys without one.
    std::optional<std::string> token;
    std::string region, service;
};

// Encodes every segment `times` times and joins them with slashes. "a b" becomes "/a%20b" with 1
// and "/a%2520b" with 2, since the second pass encodes the percent sign of the first. No segments
// give "/".
std::string join_path(const std::vector<std::string>& segments, int times) {
    std::string out;
    // A copy, since the inner loop overwrites it on each pass.
    for (std::string s : segments) {
        for (int i = 0; i < times; ++i) s = uri_encode_segment(s);
        out += "/" + s;
    }
    return out.empty() ? "/" : out;
}

TEST(AwsSigning, AgreesWithBotocoreOnATableOfRequests) {
    // A body of at least 3 MiB with multi-byte characters and escapes, so that hashing and the
    // JSON transfer to Python are tried on more than short ASCII text.
    std::string big;
    while (big.size() < 3 * 1024 * 1024) big += "{\"k\":\"värde ✓ \\n\"} ";
    // The rows vary one concern after another: a model id with a colon, a session token, an empty
    // body, a large body, then query sorting with a repeated key, an empty value and non-ASCII
    // names, and last header values with runs of blanks. Rows 0 and 2 are used again at the end of
    // the test by index, so new rows belong after them.
    const std::vector<RefCase> cases = {
        {"POST", runtime_host(region("us-east-1")), {"model", "us.anthropic.claude-sonnet-4-20250514-v1:0", "invoke"}, {}, {},
         R"({"anthropic_version":"bedrock-2023-05-31","max_tokens":4096})", std::nullopt, "us-east-1", "bedrock"},
        {"POST", runtime_host(region("eu-west-3")), {"model", "anthropic.claude-v2:1", "invoke"}, {}, {}, "{}",
         "FwoGZXIvYXdzEJr//////////wEaDOnnOtSg+Ei/ZXNlc3Npb24=", "eu-west-3", "bedrock"},
        {"POST", mantle_host(region("ap-southeast-2")), {"openai", "v1", "chat", "completions"}, {}, {}, "", std::nullopt,
         "ap-southeast-2", "bedrock-mantle"},
        {"POST", mantle_host(region("us-west-2")), {"openai", "v1", "chat", "completions"}, {}, {}, big, "session-token",
         "us-west-2", "bedrock-mantle"},
        {"GET", "service.example.amazonaws.com", {"a b", "100%", "x~y"},
         {{"a b", "c/d"}, {"Key", "=&?+"}, {"ümlaut", "☃"}, {"a", "2"}, {"a", "1"}, {"empty", ""}, {"~-._", "*'()!"}},
         {}, "", std::nullopt, "us-east-1", "execute-api"},
        {"PUT", "s.example.amazonaws.com", {"docs", "notes.txt"}, {{"list-type", "2"}},
         {{"Content-Type", "application/json"}, {"X-Custom-Header", "  several   spaced\twords  "}, {"Accept", "*/*"},
          {"X-Amz-Meta-Name", "Ünïcode"}},
         "line one\nline two\n", "tok", "eu-central-1", "s3"},
    };

    std::string input;
    {
        // Lives in its own block, so the writer is gone before the text is passed on.
        tarnvik_core::json::Writer w(input);
        w.begin_array();
        for (const auto& c : cases) {
            w.begin_object();
            w.field("method", c.method);
            w.field("host", c.host);
            // Encoded once, as the path appears in the request itself; botocore's signer applies
            // the second encoding on its own.
            w.field("path", join_path(c.segments, 1));
            w.field("query", c.query);
            w.field("headers", c.headers);
            w.field("body", c.body);
            w.field("accessKey", "AKIDEXAMPLE");
            w.field("secretKey", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
            w.field("token", c.token);
            w.field("region", c.region);
            w.field("service", c.service);
            // Both sides must sign for the same moment, so this has to equal the time in `at`
            // further down.
            w.field("time", "20240229T235959Z");
            w.end_object();
        }
        w.end_array();
    }
    tarnvik_testing::TempDir scratch;
    const auto ran = tarnvik_testing::run_process(
        {"/usr/bin/python3", TARNVIK_NATIVE_TESTS_DIR "/support/sigv4_reference.py"}, scratch.path(), {}, input);
    // A missing python3 or botocore fails the test rather than skipping it.
    ASSERT_EQ(ran.status, 0) << "botocore signer (Debian's python3-botocore) failed: " << ran.err;
    auto theirs = tarnvik_core::json::from_json<std::vector<std::string>>(ran.out);
    ASSERT_TRUE(theirs) << theirs.error() << "\n" << ran.out;
    // Answers are matched to rows by position, so the counts have to agree before indexing.
    ASSERT_EQ(theirs->size(), cases.size());

    const Stamps at{"20240229T235959Z", "20240229"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SignInput in;
        in.method = c.method;
        in.host = c.host;
        // For the S3 row, where botocore does not encode a second time, both ways agree because
        // its segments hold nothing that needs encoding.
        in.path = join_path(c.segments, 2);  // the service decodes the request path once
        in.query = c.query;
        in.headers = c.headers;
        in.body = c.body;
        const AwsCreds creds{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", c.token};
        // Compares the whole first header value as text, so a difference in scope, signed header
        // list or signature would show.
        EXPECT_EQ(sign_request(in, creds, c.region, c.service, at)[0].second, (*theirs)[i]) << "case " << i;
    }

    // The two Bedrock forms exactly as the transport signs them.
    const AwsCreds creds{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::nullopt};
    // Must come out equal to row 0, which shows that the path built from the model id, the host
    // and the service name are those of the row.
    EXPECT_EQ(bedrock_headers(creds, region("us-east-1"), "us.anthropic.claude-sonnet-4-20250514-v1:0", cases[0].body, at)[0].second,
              (*theirs)[0]);
    // Row 2 has an empty body and no token, hence the same arguments here.
    EXPECT_EQ(mantle_headers(creds, region("ap-southeast-2"), "", at)[0].second, (*theirs)[2]);
}

// ---- credentials file ----

TEST(AwsCredentials, ProfileLookupInAFile) {
    // Collects the oddities a real file may hold: a key before any section, CRLF line ends, a
    // commented-out key, a key name in capitals, blanks around values, and quotes and "#" inside a
    // value, which belong to it.
    const std::string file =
        "aws_access_key_id = before-any-section\n"
        "[default]\r\n"
        "aws_access_key_id=AKIADEFAULT\r\n"
        "# aws_secret_access_key = commented\n"
        "  AWS_SECRET_ACCESS_KEY =  s3cr3t \"quoted\" # kept  \n"
        "\n"
        "[profile dev]\n"
        "aws_access_key_id = DEV\n"
        "aws_secret_access_key = DEVSECRET\n"
        "[partial]\n"
        "aws_access_key_id = P\n"
        "aws_session_token = T\n"
        "[Work]\n"
        "aws_access_key_id = W1\n"
        "aws_secret_access_key = WS\n"
        "aws_session_token = WT\n"
        "[work]\n"
        "aws_access_key_id = lower\n"
        "aws_secret_access_key = lower\n"
        "[Work]\n"
        "aws_access_key_id = W2\n";

    // `want` holds either the credentials or the exact error text, so both outcomes are compared
    // in a single loop.
    struct Case {
        std::string profile;
        std::expected<AwsCreds, std::string> want;
    };
    // The error lists section names in file order with repeats kept, so "Work" appears twice.
    // "profile dev" is listed whole: the prefix is part of the name, and asking for "dev"
    // therefore finds nothing.
    const std::string found = "(found: default, profile dev, partial, Work, work, Work)";
    // In the "Work" row the second [Work] section replaces W1 by W2, while secret and token from
    // the first one stay. "partial" has a key id and a token but no secret, and gets the same
    // error as an unknown name such as "defaul".
    const Case cases[] = {
        {"default", AwsCreds{"AKIADEFAULT", "s3cr3t \"quoted\" # kept", std::nullopt}},
        {"Default", AwsCreds{"AKIADEFAULT", "s3cr3t \"quoted\" # kept", std::nullopt}},  // case-insensitive fallback
        {"Work", AwsCreds{"W2", "WS", "WT"}},    // a repeated header continues the section; later lines win
        {"WORK", AwsCreds{"W2", "WS", "WT"}},    // only the first case-insensitive match is tried
        {"dev", std::unexpected("no credentials for AWS profile \"dev\" in /h/.aws/credentials " + found)},
        {"partial", std::unexpected("no credentials for AWS profile \"partial\" in /h/.aws/credentials " + found)},
        {"defaul", std::unexpected("no credentials for AWS profile \"defaul\" in /h/.aws/credentials " + found)},
    };
    for (const auto& c : cases) EXPECT_EQ(profile_in(file, c.profile, "/h/.aws/credentials"), c.want) << c.profile;

    // A file without any section has its own message, as there are no names to list.
    EXPECT_EQ(profile_in("# only comments\n\n", "default", "/p"), std::unexpected("no AWS profiles found in /p"));
    // Blanks inside the brackets are trimmed, lines that are no header are skipped, and a repeated
    // name is kept.
    EXPECT_EQ(section_names("[ a ]\n[b]\n x \n[a]"), (std::vector<std::string>{"a", "b", "a"}));
}

TEST(AwsCredentials, ReadFromTheHomeFolder) {
    tarnvik_testing::TempDir home;
    tarnvik_testing::ScopedEnv env;
    env.set("HOME", home.path().string());
    const std::string path = (home.path() / ".aws" / "credentials").string();

    // Neither the folder nor the file exists yet at this point.
    EXPECT_EQ(load_profile_creds("default"),
              std::unexpected("could not read " + path + " — is the AWS profile set up?"));

    std::filesystem::create_directories(home.path() / ".aws");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line reads it.
    std::ofstream(path) << "[default]\naws_access_key_id = AK\naws_secret_access_key = SK\naws_session_token = ST\n";
    EXPECT_EQ(load_profile_creds("default"), (AwsCreds{"AK", "SK", "ST"}));

    // Replaces the earlier content with bytes that are not valid UTF-8. That is reported just like
    // a file that cannot be read, not as a missing profile.
    std::ofstream(path) << "[default]\naws_access_key_id = \xff\xfe\n";
    EXPECT_EQ(load_profile_creds("default"),
              std::unexpected("could not read " + path + " — is the AWS profile set up?"));

    env.unset("HOME");
    EXPECT_EQ(load_profile_creds("default"), std::unexpected("HOME not set"));
    // An empty HOME counts as unset; otherwise the credentials path would be built from an empty
    // folder name.
    env.set("HOME", "");
    EXPECT_EQ(load_profile_creds("default"), std::unexpected("HOME not set"));
}

}  // namespace
