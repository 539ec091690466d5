/*
 * Checks remote addresses, masks credentials in text, parses the remote listing, and builds and
 * reads ssh commands. The url functions work by plain text rules and never contact a host:
 * classify_remote_url() picks the kind of address and passes those with a network scheme on to
 * check_authority(). Text is walked with space_at() and char_len(), so multi-byte characters stay
 * whole. parse_ssh_identity() relies on shell_split() to find the key path in a command.
 */
#include "tarnvik_core/remote.hpp"

#include "tarnvik_core/text.hpp"

namespace tarnvik_core {
namespace {

// Byte length of the Unicode white-space character starting at s[i], or 0 when there is none.
std::size_t space_at(std::string_view s, std::size_t i) noexcept {
    // Reads past the end give 0, which matches none of the patterns, so a sequence cut off at the
    // end is not taken for a space.
    auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    const unsigned c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;                         // U+0085, U+00A0
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;                           // U+1680
    if (c == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return b(2) >= 0x80 ? 3 : 0;                                                    // U+2000-200A, 2028, 2029, 202F
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;                           // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;                           // U+3000
    return 0;
}

// Bytes of the character starting at s[i] (1 for a stray byte), so walks never split a character.
std::size_t char_len(std::string_view s, std::size_t i) noexcept {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A lead byte that promises more bytes than are left counts as 1, which keeps callers inside
    // the string.
    return i + n <= s.size() ? n : 1;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "name::address" makes git run the transport helper git-remote-<name>, whatever name is: a
// leading run of scheme characters before "::" chooses a program, so no such address is taken.
bool names_transport_helper(std::string_view s) {
    std::size_t i = 0;
    // Letters and digits anywhere, "+", "-" and "." after the first: the set git itself reads.
    while (i < s.size() && (is_alpha(s[i]) || is_digit(s[i]) || (i > 0 && (s[i] == '+' || s[i] == '-' || s[i] == '.'))))
        ++i;
    return i > 0 && s.substr(i).starts_with("::");
}

}  // namespace

namespace url {

std::string_view message(UrlError e) noexcept {
    switch (e) {
    case UrlError::UnsafeScheme: return "unsupported or unsafe URL scheme";
    case UrlError::LeadingDash: return "URL component starts with '-' (argument-injection risk)";
    case UrlError::Empty: return "empty URL";
    }
    return "";
}

bool is_scp_like(std::string_view t) {
    if (t.find("://") != std::string_view::npos) return false;
    const std::size_t colon = t.find(':');
    // A colon at index 0 or 1 is refused, so a drive path such as C:\repo is not read as host C.
    if (colon == std::string_view::npos || colon < 2) return false;
    // A slash before the colon means a local path that merely contains one, such as ./a:b.
    return t.substr(0, colon).find_first_of("/\\") == std::string_view::npos;
}

std::optional<UrlError> check_authority(std::string_view address) {
    const std::size_t scheme_end = address.find("://");
    std::string_view rest = scheme_end == std::string_view::npos ? address : address.substr(scheme_end + 3);
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::size_t last_at = authority.rfind('@');
    const std::string_view host = last_at == std::string_view::npos ? authority : authority.substr(last_at + 1);
    if (host.starts_with('-')) return UrlError::LeadingDash;
    // The user part is tested apart from the host, because the dash would stand at the very start
    // of the authority. With last_at at 0 there is no user part.
    if (last_at != std::string_view::npos && last_at > 0 && authority.starts_with('-')) return UrlError::LeadingDash;
    if (slash != std::string_view::npos) {
        std::string_view path = rest.substr(slash + 1);
        // Only the first path segment is tested, so /a/-b passes and /-b does not.
        if (path.substr(0, path.find('/')).starts_with('-')) return UrlError::LeadingDash;
    }
    return std::nullopt;
}

// An empty result means the address is accepted. The order matters: the dash and helper tests come
// before any scheme is recognised, and plain paths are what remains at the end.
std::optional<UrlError> classify_remote_url(std::string_view address) {
    const std::string_view t = text::trim(address);
    if (t.empty()) return UrlError::Empty;
    if (t.front() == '-') return UrlError::LeadingDash;
    const std::string lower = text::ascii_lower(t);
    if (lower.starts_with("ext::") || lower.starts_with("fd::") || lower.find("::ext:") != std::string::npos ||
        names_transport_helper(t))
        return UrlError::UnsafeScheme;
    if (t.starts_with("https://") || t.starts_with("http://") || t.starts_with("ssh://") || t.starts_with("git://"))
        return check_authority(t);
    if (t.starts_with("file://")) return std::nullopt;
    if (is_scp_like(t)) {
        const std::size_t at = t.find('@');
        // Without a user the host opens the text, and its first character was already tested for a
        // dash above.
        if (at == std::string_view::npos) return std::nullopt;
        std::string_view host = t.substr(at + 1);
        host = host.substr(0, host.find('@'));
        if (host.starts_with('-')) return UrlError::LeadingDash;
        return std::nullopt;
    }
    // Any scheme not named above ends here; text without one is taken as a local path.
    if (t.find("://") != std::string_view::npos) return UrlError::UnsafeScheme;
    return std::nullopt;
}

std::string redact_credentials(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    for (;;) {
        const std::size_t sep = s.find("://", i);
        if (sep == std::string_view::npos) break;
        out.append(s.substr(i, sep + 3 - i));
        std::size_t end = sep + 3;
        while (end < s.size()) {
            const char c = s[end];
            if (c == '"' || c == '#' || c == '\'' || c == '/' || c == '<' || c == '>' || c == '?' || space_at(s, end))
                break;
            end += char_len(s, end);
        }
        const std::string_view authority = s.substr(sep + 3, end - sep - 3);
        // The last @ is used so that a password containing one is masked whole. At index 0 there
        // is nothing in front of it to mask.
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos && at > 0) {
            out.append(kMask);
            out.append(authority.substr(at));
        } else {
            out.append(authority);
        }
        // end is at least three past the separator found, so the search always moves forward.
        i = end;
    }
    out.append(s.substr(i));
    return out;
}

}  // namespace url

namespace remote {

void write_json(json::Writer& w, const Remote& r) {
    w.begin_object();
    w.field("name", r.name);
    w.field("fetchUrl", r.fetchUrl);
    w.field("pushUrl", r.pushUrl);
    w.end_object();
}

std::vector<Remote> parse_remotes(std::string_view text) {
    std::vector<Remote> out;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // Trailing white space only: a name is never trimmed at its start.
        const std::string_view kept = text::trim(line);
        // kept is a view into line, so the pointer difference is the length up to the last
        // character that is not a space. A blank line is cut to length 0 and skipped below.
        line = line.substr(0, kept.empty() ? 0 : static_cast<std::size_t>(kept.data() + kept.size() - line.data()));
        const std::size_t tab = line.find('\t');
        if (line.empty() || tab == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, tab);
        const std::string_view rest = line.substr(tab + 1);
        // The direction follows the last space, so an address may contain spaces itself. Without
        // one, the whole rest is the address and counts as a fetch line.
        const std::size_t space = rest.rfind(' ');
        const std::string_view address = text::trim(rest.substr(0, space));
        const std::string_view direction =
            space == std::string_view::npos ? std::string_view() : text::trim(rest.substr(space + 1));

        // Looked up again for each line, because emplace_back can move the elements and leave an
        // older pointer dangling.
        Remote* r = nullptr;
        for (auto& e : out)
            if (e.name == name) r = &e;
        if (!r) r = &out.emplace_back(Remote{std::string(name), {}, {}});
        if (direction == "(push)") {
            r->pushUrl = address;
        } else {
            r->fetchUrl = address;
            // The fetch address stands in until a push line replaces it, and a push address read
            // earlier is not overwritten.
            if (r->pushUrl.empty()) r->pushUrl = address;
        }
    }
    return out;
}

}  // namespace remote

namespace sshcfg {

void write_json(json::Writer& w, const SshKey& k) {
    w.begin_object();
    w.field("name", k.name);
    w.field("path", k.path);
    w.end_object();
}

// The quotes keep a path with spaces in one word, and a double quote inside gets a backslash: a"b
// is written as "a\"b". IdentitiesOnly stops ssh from offering other keys held by an agent.
std::string build_ssh_command(std::string_view key_path) {
    std::string out = "ssh -i \"";
    for (char c : key_path) {
        if (c == '"') out += '\\';
        out += c;
    }
    out += "\" -o IdentitiesOnly=yes";
    return out;
}

// Quotes may open and close inside a word and are dropped, so a"b c"d gives the single word ab cd.
// An unclosed quote runs to the end of the text, and what was gathered still becomes the last
// word.
std::vector<std::string> shell_split(std::string_view s) {
    std::vector<std::string> out;
    std::string token;
    // started tells an empty quoted word from no word at all, so "" yields an empty string while
    // repeated spaces yield nothing.
    bool single = false, dbl = false, started = false;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (!single && !dbl) {
            if (const std::size_t sp = space_at(s, i)) {
                if (started) out.push_back(std::move(token));
                // A moved-from string has an unspecified value, so it is cleared before reuse.
                token.clear();
                started = false;
                i += sp;
                continue;
            }
        }
        if (c == '"' && !single) {
            dbl = !dbl;
            started = true;
            ++i;
        } else if (c == '\'' && !dbl) {
            single = !single;
            started = true;
            ++i;
        } else if (c == '\\' && dbl) {
            // A backslash at the very end has nothing to escape and is dropped.
            if (i + 1 >= s.size()) break;
            const std::size_t n = char_len(s, i + 1);
            token.append(s.substr(i + 1, n));
            started = true;
            i += 1 + n;
        } else {
            const std::size_t n = char_len(s, i);
            token.append(s.substr(i, n));
            started = true;
            i += n;
        }
    }
    if (started) out.push_back(std::move(token));
    return out;
}

std::optional<std::string> parse_ssh_identity(std::string_view command) {
    auto words = shell_split(command);
    // The first word that is exactly -i decides; if it is also the last word, there is no path and
    // the result is empty.
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] == "-i") return i + 1 < words.size() ? std::optional(std::move(words[i + 1])) : std::nullopt;
    return std::nullopt;
}

}  // namespace sshcfg
}  // namespace tarnvik_core
