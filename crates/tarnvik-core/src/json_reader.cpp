// A small recursive-descent parser of our own rather than a library's: it keeps object keys in
// document order with their duplicates (so readers can refuse a key given twice), keeps numbers as
// written (so integers are checked exactly, never through a double), records where each value
// starts and words its errors like the rest of the reader.
#include "tarnvik_core/json_reader.hpp"

#include <cstdlib>

#include <fmt/format.h>

namespace tarnvik_core::json {

// One pass over the text with a single cursor, pos_. Each parsing method starts at the first byte
// of its piece and leaves pos_ just behind it. A false return means fail() has already set error_,
// so callers pass it straight up without trying to recover. State is never reset, so one Parser
// serves one run().
class Parser {
public:
    Parser(std::string_view s, TooDeep too_deep) : s_(s), too_deep_(too_deep) {}

    std::expected<Value, std::string> run() {
        Value v;
        if (!value(v)) return std::unexpected(error_);
        // White space may follow the value, but nothing else: "1 2" is refused at the 2.
        skip_ws();
        if (pos_ != s_.size()) {
            fail("trailing characters");
            return std::unexpected(error_);
        }
        return v;
    }

private:
    // Returns false so that callers can report and leave in one statement. Line and column are
    // worked out only here, by rescanning up to pos_, which keeps the normal path free of line
    // counting. Move pos_ to the offending byte before calling.
    bool fail(std::string_view what) {
        std::size_t line = 1, line_start = 0;
        for (std::size_t i = 0; i < pos_ && i < s_.size(); ++i)
            if (s_[i] == '\n') ++line, line_start = i + 1;
        // Columns count bytes from 1. At the end of the text there is no byte to point at, so the
        // column is that of the last one: "[x" fails at column 2, and "[1," fails at column 3.
        std::size_t column = pos_ < s_.size() ? pos_ - line_start + 1 : s_.size() - line_start;
        error_ = fmt::format("{} at line {} column {}", what, line, column);
        return false;
    }

    bool eof() const { return pos_ >= s_.size(); }
    // Does no bounds check; test eof() first.
    char peek() const { return s_[pos_]; }

    void skip_ws() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    // Expects a fresh Value: it sets what the type needs and clears nothing, and string() appends
    // to the text it is given.
    bool value(Value& out) {
        skip_ws();
        if (eof()) return fail("EOF while parsing a value");
        out.offset_ = pos_;
        switch (peek()) {
        case 'n': out.type_ = Value::Type::Null; return literal("null");
        case 't': out.type_ = Value::Type::Boolean; out.boolean_ = true; return literal("true");
        case 'f': out.type_ = Value::Type::Boolean; return literal("false");
        case '"': out.type_ = Value::Type::String; return string(out.text_);
        case '[':
        case '{':
            // depth_ counts the containers already open, so kMaxDepth levels are accepted and the
            // next one is not. With TooDeep::Fail that ends the parse; otherwise the container is
            // still checked for syntax but only marked, with no type or items stored, so test
            // too_deep() before trusting the type.
            if (depth_ >= kMaxDepth) {
                if (too_deep_ == TooDeep::Fail) return fail("recursion limit exceeded");
                out.too_deep_ = true;
                return skip_nested();
            }
            return peek() == '[' ? array(out) : object(out);
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number(out);
            return fail("expected value");
        }
    }

    // Compares byte by byte so that pos_ stops at the first wrong letter and the error points
    // there. What follows the word is left to the caller: "nullx" passes here and fails on the x
    // afterwards.
    bool literal(std::string_view word) {
        for (char c : word) {
            if (eof()) return fail("EOF while parsing a value");
            if (peek() != c) return fail("expected ident");
            ++pos_;
        }
        return true;
    }

    bool digits() {
        if (eof() || peek() < '0' || peek() > '9') return fail("invalid number");
        while (!eof() && peek() >= '0' && peek() <= '9') ++pos_;
        return true;
    }

    // Checks the JSON grammar without computing a value. A fraction or exponent clears integer_
    // even when the value is whole, so 1e3 and 2.0 are not integers.
    bool number(Value& out) {
        out.type_ = Value::Type::Number;
        out.integer_ = true;
        std::size_t start = pos_;
        if (peek() == '-') ++pos_;
        // A leading zero must stand alone: 0 and -0.5 pass, 01 does not.
        if (!eof() && peek() == '0') {
            ++pos_;
            if (!eof() && peek() >= '0' && peek() <= '9') return fail("invalid number");
        } else if (!digits()) {
            return false;
        }
        if (!eof() && peek() == '.') {
            ++pos_;
            out.integer_ = false;
            if (!digits()) return false;
        }
        if (!eof() && (peek() == 'e' || peek() == 'E')) {
            ++pos_;
            out.integer_ = false;
            if (!eof() && (peek() == '+' || peek() == '-')) ++pos_;
            if (!digits()) return false;
        }
        out.text_.assign(s_.substr(start, pos_ - start));
        return true;
    }

    // Encodes one code point in one to four bytes. U+00E9 takes the second branch: 0xC0 | 3 and
    // 0x80 | 0x29 give C3 A9. It doesn't check for surrogates; escape() has refused or joined them
    // before calling.
    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Four hexadecimal digits after "\u".
    bool hex4(std::uint32_t& cp) {
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            if (eof()) return fail("EOF while parsing a string");
            char c = peek();
            std::uint32_t d;
            if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
            else return fail("invalid escape");
            cp = cp * 16 + d;
            ++pos_;
        }
        return true;
    }

    // Called with pos_ behind the backslash; appends the decoded character.
    bool escape(std::string& out) {
        if (eof()) return fail("EOF while parsing a string");
        char c = peek();
        ++pos_;
        switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        // Steps back so the error points at the unknown letter rather than behind it.
        default: --pos_; return fail("invalid escape");
        }
        std::uint32_t cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (s_.substr(pos_, 2) != "\\u") return fail("lone leading surrogate in hex escape");
            pos_ += 2;
            std::uint32_t low;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
        return true;
    }

    // One UTF-8 sequence starting at pos_ (a byte of 0x80 or more), copied when well formed.
    bool utf8(std::string& out) {
        auto b = [&](std::size_t i) { return static_cast<unsigned char>(s_[pos_ + i]); };
        unsigned char lead = b(0);
        std::size_t len;
        std::uint32_t cp, min;
        // The lead byte fixes the length, its payload bits and the smallest code point that needs
        // this length. 80 to C1 and F5 to FF can't start a well-formed sequence.
        if (lead >= 0xC2 && lead <= 0xDF) len = 2, cp = lead & 0x1F, min = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF) len = 3, cp = lead & 0x0F, min = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4) len = 4, cp = lead & 0x07, min = 0x10000;
        else return fail("invalid unicode code point");
        // Must come before the loop, which reads up to len bytes without looking for the end.
        if (pos_ + len > s_.size()) return fail("invalid unicode code point");
        for (std::size_t i = 1; i < len; ++i) {
            if ((b(i) & 0xC0) != 0x80) return fail("invalid unicode code point");
            cp = (cp << 6) | (b(i) & 0x3F);
        }
        // Refuses what the lead byte alone lets through: overlong forms such as E0 80 AF (0x2F,
        // below 0x800), surrogates such as ED A0 80, and values past U+10FFFF such as F4 90 80 80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("invalid unicode code point");
        out.append(s_.substr(pos_, len));
        pos_ += len;
        return true;
    }

    // Alternates between copying a plain run and handling the one byte that stopped it: closing
    // quote, escape, control character or start of a UTF-8 sequence. Appends to out, so the caller
    // supplies an empty string.
    bool string(std::string& out) {
        ++pos_;  // the opening quote
        for (;;) {
            // Copy the plain run in one piece.
            std::size_t run = pos_;
            while (run < s_.size()) {
                auto c = static_cast<unsigned char>(s_[run]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++run;
            }
            out.append(s_.substr(pos_, run - pos_));
            pos_ = run;
            if (eof()) return fail("EOF while parsing a string");
            auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c == '\\') {
                ++pos_;
                if (!escape(out)) return false;
            } else if (c < 0x20) {
                return fail("control character (\\u0000-\\u001F) found while parsing a string");
            } else if (!utf8(out)) {
                return false;
            }
        }
    }

    // Passes the mark up one level once a child is complete. Every ancestor of a part that was too
    // deep thus has holds_too_deep_ set, which is the trail too_deep_part() follows down.
    static void note_child(Value& parent) {
        const Value& child = parent.items_.back();
        parent.holds_too_deep_ = parent.holds_too_deep_ || child.too_deep_ || child.holds_too_deep_;
    }

    // Steps over the opening bracket and counts the level; leave() undoes the count at the closing
    // one. A failure in between leaves depth_ raised, which does no harm because the parse ends
    // there.
    bool enter() {
        ++depth_;
        ++pos_;
        return true;
    }

    // An object's key and its colon, with a scratch string for the key.
    bool key(std::string& scratch) {
        skip_ws();
        if (eof()) return fail("EOF while parsing an object");
        if (peek() != '"') return fail("key must be a string");
        scratch.clear();
        if (!string(scratch)) return false;
        skip_ws();
        if (eof()) return fail("EOF while parsing an object");
        if (peek() != ':') return fail("expected `:`");
        ++pos_;
        return true;
    }

    // Checks the array or object at pos_ with the rules of array() and object() and keeps none of
    // it. Iterative, so no depth exhausts the stack: one byte a level remembers what closes it.
    bool skip_nested() {
        // closers is the stack of open levels, innermost last. For [1,{}] it goes "]", then "]}",
        // back to "]" and finally empty, which ends the skip.
        std::string closers, scratch;
        Value scalar;
        for (;;) {
            // A value is expected here.
            skip_ws();
            if (eof()) return fail("EOF while parsing a value");
            // Stays true when a whole value has been read, including an empty container. It turns
            // false when a container opened and its first value comes next.
            bool done_value = true;
            if (peek() == '[' || peek() == '{') {
                const char close = peek() == '[' ? ']' : '}';
                closers += close;
                ++pos_;
                skip_ws();
                if (!eof() && peek() == close) {
                    ++pos_;
                    closers.pop_back();
                } else if (close == '}') {
                    // An object's value is preceded by its key, so the key is consumed here and
                    // the top of the loop always meets a value.
                    if (!key(scratch)) return false;
                    done_value = false;
                } else {
                    done_value = false;
                }
            } else {
                // A fresh Value each time, since string() would otherwise append to the text of
                // the previous scalar. value() can't recurse from here: brackets and braces were
                // taken by the branch above.
                scalar = Value();
                if (!value(scalar)) return false;
            }
            // After a value: close levels, or a comma leads to the next value.
            while (done_value) {
                // The outermost container has just closed, and pos_ is behind it.
                if (closers.empty()) return true;
                const char close = closers.back();
                skip_ws();
                if (eof()) return fail(close == ']' ? "EOF while parsing a list" : "EOF while parsing an object");
                if (peek() == close) {
                    ++pos_;
                    closers.pop_back();
                    // The container just closed is itself a value in the level around it, so the
                    // same checks run again for that level.
                    continue;
                }
                if (peek() != ',') return fail(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
                ++pos_;
                skip_ws();
                if (!eof() && peek() == close) return fail("trailing comma");
                if (close == '}' && !key(scratch)) return false;
                done_value = false;
            }
        }
    }

    bool array(Value& out) {
        out.type_ = Value::Type::Array;
        if (!enter()) return false;
        skip_ws();
        if (!eof() && peek() == ']') return leave();
        for (;;) {
            out.items_.emplace_back();
            // The reference stays valid during the nested parse, because deeper levels add to the
            // child's own items, not to this vector.
            if (!value(out.items_.back())) return false;
            note_child(out);
            skip_ws();
            if (eof()) return fail("EOF while parsing a list");
            if (peek() == ']') return leave();
            if (peek() != ',') return fail("expected `,` or `]`");
            ++pos_;
            skip_ws();
            // Caught here so that [1,] is reported as a trailing comma; value() would only say
            // that it expected a value.
            if (!eof() && peek() == ']') return fail("trailing comma");
        }
    }

    bool object(Value& out) {
        out.type_ = Value::Type::Object;
        if (!enter()) return false;
        skip_ws();
        if (!eof() && peek() == '}') return leave();
        for (;;) {
            skip_ws();
            if (eof()) return fail("EOF while parsing an object");
            if (peek() != '"') return fail("key must be a string");
            // keys_ and items_ grow in step, so keys_[i] names items_[i]; ObjectReader::find
            // relies on that. A repeated key is stored again, not refused here.
            out.keys_.emplace_back();
            if (!string(out.keys_.back())) return false;
            skip_ws();
            if (eof()) return fail("EOF while parsing an object");
            if (peek() != ':') return fail("expected `:`");
            ++pos_;
            out.items_.emplace_back();
            if (!value(out.items_.back())) return false;
            note_child(out);
            skip_ws();
            if (eof()) return fail("EOF while parsing an object");
            if (peek() == '}') return leave();
            if (peek() != ',') return fail("expected `,` or `}`");
            ++pos_;
            skip_ws();
            if (!eof() && peek() == '}') return fail("trailing comma");
        }
    }

    bool leave() {
        --depth_;
        ++pos_;
        return true;
    }

    std::string_view s_;
    TooDeep too_deep_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    std::string error_;
};

// Follows the marks down to the first too-deep part in document order, looking only into branches
// that lead to one. Returns this when the value itself is marked, and null when nothing below it
// is.
const Value* Value::too_deep_part() const noexcept {
    const Value* v = this;
    while (v && !v->too_deep_) {
        const Value* next = nullptr;
        if (v->holds_too_deep_)
            for (const Value& item : v->items_)
                if (item.too_deep_ || item.holds_too_deep_) {
                    next = &item;
                    break;
                }
        v = next;
    }
    return v;
}

std::expected<Value, std::string> parse(std::string_view text, TooDeep too_deep) { return Parser(text, too_deep).run(); }

// A string as a debugging aid shows it: quoted, with quotes, backslashes and control characters
// escaped.
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
            else out += ch;
        }
    }
    out += '"';
    return out;
}

// Names a value for error messages. Scalars show their content, numbers as they were written: 7
// gives "integer `7`" and 1e3 gives "floating point `1e3`". Arrays and objects show only their
// kind.
std::string describe(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null: return "null";
    case Value::Type::Boolean: return v.boolean() ? "boolean `true`" : "boolean `false`";
    case Value::Type::Number:
        return fmt::format("{} `{}`", v.is_integer() ? "integer" : "floating point", v.text());
    case Value::Type::String: return "string " + quote(v.text());
    case Value::Type::Array: return "sequence";
    case Value::Type::Object: return "map";
    }
    return "value";
}

namespace detail {
namespace {
// Offset of the value the latest noted error is about, kept beside the message because the message
// is a plain string. The largest size_t means none is noted. Each thread has its own, and a new
// note replaces the old one.
thread_local std::size_t g_noted = static_cast<std::size_t>(-1);
}
void note_at(std::size_t offset) noexcept { g_noted = offset; }
void clear_note() noexcept { g_noted = static_cast<std::size_t>(-1); }
std::size_t noted() noexcept { return g_noted; }

namespace {
thread_local bool g_text_reading = false;
}
// Sets the flag for the lifetime of the object and puts back what it found, so nested scopes work:
// leaving an inner one keeps the flag set for the outer. The objects must end in reverse order of
// creation, as locals do.
TextReading::TextReading() noexcept : outer_(g_text_reading) { g_text_reading = true; }
TextReading::~TextReading() { g_text_reading = outer_; }
bool TextReading::active() noexcept { return g_text_reading; }
}  // namespace detail

std::string position_text(std::string_view text, std::size_t offset) {
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n') ++line, line_start = i + 1;
    return fmt::format("line {} column {}", line, std::min(offset, text.size()) - line_start + 1);
}

// Like invalid_value and too_deep, records where v starts as well as wording the message. The
// helpers that get no Value, such as missing_field, leave the note as it was.
std::string invalid_type(const Value& v, std::string_view expected) {
    detail::note_at(v.offset());
    return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

std::string invalid_value(const Value& v, std::string_view expected) {
    detail::note_at(v.offset());
    return fmt::format("invalid value: {}, expected {}", describe(v), expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string too_deep(const Value& v) {
    detail::note_at(v.offset());
    return "recursion limit exceeded";
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

// The wording depends on how many names there are: "expected nothing", "expected `a`" or "expected
// one of `a`, `b`".
std::string unknown_variant(std::string_view given, std::span<const std::string_view> names) {
    std::string out = fmt::format("unknown variant `{}`, expected ", given);
    if (names.empty()) return out + "nothing";
    if (names.size() == 1) return out + fmt::format("`{}`", names[0]);
    out += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

namespace detail {

// Integers are accepted as well as fractions. The text has passed number(), so strtod finds a
// complete number in it.
std::expected<double, std::string> read_double(const Value& v) {
    if (v.type() != Value::Type::Number) return std::unexpected(invalid_type(v, "f64"));
    // strtod follows the C locale's decimal point, which is the JSON one in this program.
    return std::strtod(v.text().c_str(), nullptr);
}

}  // namespace detail

// Has three outcomes: an error when the key occurs twice, a null pointer when it is absent,
// otherwise a pointer into the object's own items. It reads on after a match, as stopping there
// would miss a duplicate.
std::expected<const Value*, std::string> ObjectReader::find(std::string_view key) const {
    const Value* found = nullptr;
    const auto& keys = v_->keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != key) continue;
        if (found) return std::unexpected(duplicate_field(key));
        found = &v_->items()[i];
    }
    return found;
}

// Returns the index of the string in names, so the order of names must match what the caller maps
// the index to.
std::expected<std::size_t, std::string> read_enum(const Value& v, std::span<const std::string_view> names) {
    // Comes before the type test because a value marked too deep was never given its type, and the
    // message would name the wrong cause.
    if (v.too_deep()) return std::unexpected(too_deep(v));
    if (!v.is_string()) return std::unexpected(invalid_type(v, "variant identifier"));
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == v.text()) return i;
    detail::note_at(v.offset());
    return std::unexpected(unknown_variant(v.text(), names));
}

std::expected<std::size_t, std::string> read_kind(const Value& v, std::string_view tag,
                                                  std::span<const std::string_view> names, std::string_view what) {
    auto obj = ObjectReader::of(v, what);
    if (!obj) return std::unexpected(std::move(obj.error()));
    auto kind = obj->find(tag);
    if (!kind) return std::unexpected(std::move(kind.error()));
    // Two layers: kind holds no error at this point, but the pointer inside is null when the tag
    // is absent.
    if (!*kind) return std::unexpected(missing_field(tag));
    return read_enum(**kind, names);
}

}  // namespace tarnvik_core::json
