#pragma once
// The one JSON writer of the core model: compact output appended to a growing string, keys in
// the order the caller writes them, commas inserted automatically.
#include <charconv>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tarnvik_core::json {

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void begin_object() { separate(); out_ += '{'; comma_ = false; }
    void end_object() { out_ += '}'; comma_ = true; }
    void begin_array() { separate(); out_ += '['; comma_ = false; }
    void end_array() { out_ += ']'; comma_ = true; }

    // Writes the key and its colon; the value written next belongs to it.
    void key(std::string_view k) {
        separate();
        append_string(k);
        out_ += ':';
        comma_ = false;
    }
    void string(std::string_view utf8) { separate(); append_string(utf8); comma_ = true; }
    void null() { separate(); out_.append("null", 4); comma_ = true; }
    void boolean(bool b) {
        separate();
        if (b) out_.append("true", 4); else out_.append("false", 5);
        comma_ = true;
    }
    void integer(std::int64_t v) { separate(); append_number(v); comma_ = true; }
    void unsigned_integer(std::uint64_t v) { separate(); append_number(v); comma_ = true; }
    // An already written JSON value, copied unchanged.
    void raw(std::string_view json_value) { separate(); out_.append(json_value); comma_ = true; }

    // Shorthands for record writers: key(k) then the value by its write_json.
    template <class T> void field(std::string_view k, const T& v);
    template <class T> void value(const T& v);

    std::string& buffer() noexcept { return out_; }

private:
    void separate() { if (comma_) out_ += ','; }
    void append_string(std::string_view s);
    template <class N> void append_number(N v) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }

    std::string& out_;
    bool comma_ = false;
};

// Writes s as a quoted JSON string with the escaping of the shape rules (no Writer state).
void append_escaped(std::string& out, std::string_view s);

inline void Writer::append_string(std::string_view s) { append_escaped(out_, s); }

// write_json for the standard types; record types provide theirs in their own namespace.
inline void write_json(Writer& w, std::string_view s) { w.string(s); }
inline void write_json(Writer& w, const std::string& s) { w.string(s); }
inline void write_json(Writer& w, const char* s) { w.string(s); }
inline void write_json(Writer& w, bool b) { w.boolean(b); }
template <std::integral T>
    requires(!std::same_as<T, bool>)
void write_json(Writer& w, T v) {
    if constexpr (std::is_signed_v<T>) w.integer(static_cast<std::int64_t>(v));
    else w.unsigned_integer(static_cast<std::uint64_t>(v));
}
inline void write_json(Writer& w, std::nullopt_t) { w.null(); }
inline void write_json(Writer& w, std::nullptr_t) { w.null(); }

template <class T> void write_json(Writer& w, const std::optional<T>& v);
template <class T, class A> void write_json(Writer& w, const std::vector<T, A>& v);
template <class T, class C, class A> void write_json(Writer& w, const std::set<T, C, A>& v);
template <class A, class B> void write_json(Writer& w, const std::pair<A, B>& p);
template <class... T> void write_json(Writer& w, const std::tuple<T...>& t);
template <class C, class A>
void write_json(Writer& w, const std::map<std::string, std::string, C, A>& m);
template <class... T> void write_json(Writer& w, const std::variant<T...>& v);

template <class T> void write_json(Writer& w, const std::optional<T>& v) {
    if (v) write_json(w, *v);
    else w.null();
}

template <class T, class A> void write_json(Writer& w, const std::vector<T, A>& v) {
    w.begin_array();
    for (const auto& e : v) write_json(w, e);
    w.end_array();
}

// An ordered set: an array in the set's order.
template <class T, class C, class A> void write_json(Writer& w, const std::set<T, C, A>& v) {
    w.begin_array();
    for (const auto& e : v) write_json(w, e);
    w.end_array();
}

template <class A, class B> void write_json(Writer& w, const std::pair<A, B>& p) {
    w.begin_array();
    write_json(w, p.first);
    write_json(w, p.second);
    w.end_array();
}

template <class... T> void write_json(Writer& w, const std::tuple<T...>& t) {
    w.begin_array();
    std::apply([&w](const auto&... e) { (write_json(w, e), ...); }, t);
    w.end_array();
}

// std::less<std::string> compares bytes as unsigned char, which is the key order the rules ask.
template <class C, class A>
void write_json(Writer& w, const std::map<std::string, std::string, C, A>& m) {
    w.begin_object();
    for (const auto& [k, v] : m) {
        w.key(k);
        w.string(v);
    }
    w.end_object();
}

// A tagged record: each alternative writes its whole object, "kind" key first.
template <class... T> void write_json(Writer& w, const std::variant<T...>& v) {
    std::visit([&w](const auto& alt) { write_json(w, alt); }, v);
}

template <class T> void Writer::field(std::string_view k, const T& v) {
    key(k);
    write_json(*this, v);
}

template <class T> void Writer::value(const T& v) { write_json(*this, v); }

// Appends the JSON of v to out.
template <class T> void to_json(std::string& out, const T& v) {
    Writer w(out);
    write_json(w, v);
}

// A value whose JSON can run to tens of MiB may say about how long it will be, with a
// `json_size_hint(const T&)` beside its type: the text is then reserved once instead of being
// copied into fresh memory at every doubling.
template <class T>
concept SizeHinted = requires(const T& v) {
    { json_size_hint(v) } -> std::convertible_to<std::size_t>;
};

template <class T> std::string to_json(const T& v) {
    std::string out;
    if constexpr (SizeHinted<T>) out.reserve(json_size_hint(v));
    to_json(out, v);
    return out;
}

}  // namespace tarnvik_core::json
