#pragma once
// The strict JSON reader behind every reader of outside JSON: the page's command arguments, undo
// actions, rebase plans, history filters and the hosting services' answers. Failures are plain
// message texts in one wording everywhere ("missing field `kind`", "duplicate field `oid`",
// "invalid type: null, expected a string", "unknown variant `x`, expected one of `a`, `b`").
//
// Usage:
//   auto doc = json::parse(text);          // syntax, UTF-8 and nesting (at most 127) checked
//   if (!doc) return fail(doc.error());    // "expected value at line 1 column 7"
//
//   // A record: keys in any order, unknown keys ignored, a known key given twice, a wrong type
//   // or a missing required key refused. The array form [oid, action, message] is read too.
//   std::expected<Step, std::string> read_json(const json::Value& v, json::Tag<Step>) {
//       Step s;
//       auto ok = json::read_fields(v, "struct Step", json::field("oid", s.oid),
//                                   json::field("action", s.action),
//                                   json::optional_field("message", s.message));
//       if (!ok) return std::unexpected(ok.error());
//       return s;
//   }
//   // Found by argument-dependent lookup, so these work for Step too:
//   json::read<Step>(value); json::read<std::vector<Step>>(value); json::from_json<Step>(text);
//
//   // One key at a time, in the caller's order (the first bad key ends the reading):
//   auto args = json::ObjectReader::of(value);                 // not an object: invalid type
//   auto path = args->required<std::string>("path");           // absent: "missing field `path`"
//   auto limit = args->optional<std::uint32_t>("limit");       // absent or null: no value
//   auto raw = args->find("filter");                           // nullptr when absent
//
//   // Enumerations and tagged variants, as an index into the names:
//   auto i = json::read_enum(value, kActionNames);
//   auto k = json::read_kind(value, "kind", kUndoKinds, "internally tagged enum UndoAction");
#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarnvik_core::json {

// Deepest nesting of arrays and objects that parse accepts: opening one more level fails with
// "recursion limit exceeded".
inline constexpr std::size_t kMaxDepth = 127;

// What parse makes of an array or object nested deeper than kMaxDepth.
enum class TooDeep : std::uint8_t {
    Fail,   // the whole parse fails
    // The value is checked for syntax without recursion and kept as a stand-in that fails to read
    // ("recursion limit exceeded"): a reader that skips it, as an unknown key, never sees the limit.
    Defer,
};

// One parsed JSON value. Objects keep their keys in document order, duplicates included, so that
// the readers can refuse a key given twice.
class Value {
public:
    enum class Type : std::uint8_t { Null, Boolean, Number, String, Array, Object };

    Value() = default;

    Type type() const noexcept { return type_; }
    bool is_null() const noexcept { return type_ == Type::Null; }
    bool is_string() const noexcept { return type_ == Type::String; }
    bool is_array() const noexcept { return type_ == Type::Array; }
    bool is_object() const noexcept { return type_ == Type::Object; }
    // A number written without fraction and exponent.
    bool is_integer() const noexcept { return type_ == Type::Number && integer_; }

    bool boolean() const noexcept { return boolean_; }
    // A string's decoded text, or a number exactly as written.
    const std::string& text() const noexcept { return text_; }
    // An array's elements, or an object's values (parallel to keys()).
    const std::vector<Value>& items() const noexcept { return items_; }
    // An object's keys in document order.
    const std::vector<std::string>& keys() const noexcept { return keys_; }
    // Byte offset of the value in the parsed text.
    std::size_t offset() const noexcept { return offset_; }
    // A stand-in for a value nested deeper than kMaxDepth (TooDeep::Defer): its type reads as null,
    // and read<T> refuses it whatever T is.
    bool too_deep() const noexcept { return too_deep_; }
    // The first stand-in in document order within this value (itself included), or nullptr: a
    // value read whole (read<Value>) must hold none.
    const Value* too_deep_part() const noexcept;

private:
    friend class Parser;
    Type type_ = Type::Null;
    bool boolean_ = false;
    bool integer_ = false;
    bool too_deep_ = false;
    bool holds_too_deep_ = false;  // some item, at any depth, is a stand-in
    std::size_t offset_ = 0;
    std::string text_;
    std::vector<Value> items_;
    std::vector<std::string> keys_;
};

// Parses one JSON text (RFC 8259, nothing but white space around the value).
std::expected<Value, std::string> parse(std::string_view text, TooDeep too_deep = TooDeep::Fail);

// The message texts, for readers written by hand.
std::string describe(const Value& v);  // "null", "integer `5`", "string \"x\"", "map"...
std::string quote(std::string_view s);  // "\"a\\nb\"": a text as the messages show it
std::string invalid_type(const Value& v, std::string_view expected);
std::string invalid_value(const Value& v, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string too_deep(const Value& v);  // "recursion limit exceeded", noted at v
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_variant(std::string_view given, std::span<const std::string_view> names);

template <class T>
struct Tag {};

namespace detail {
// Notes where the reading failure being made happened (a byte offset into the parsed text), so
// that from_json_located can name the place.
void note_at(std::size_t offset) noexcept;
void clear_note() noexcept;
std::size_t noted() noexcept;

// While one lives on a thread, records are read as straight from the text rather than from a parsed
// value: an array with more elements than the record has keys fails with "trailing characters" at
// the first extra element instead of "invalid length N, expected fewer elements in array".
class TextReading {
public:
    TextReading() noexcept;
    ~TextReading();
    TextReading(const TextReading&) = delete;
    TextReading& operator=(const TextReading&) = delete;
    static bool active() noexcept;

private:
    bool outer_;
};
}  // namespace detail

// "line L column C" of a byte offset (both from 1).
std::string position_text(std::string_view text, std::size_t offset);

template <class T>
std::expected<T, std::string> read(const Value& v);

namespace detail {

template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T> struct is_set : std::false_type {};
template <class T, class C, class A> struct is_set<std::set<T, C, A>> : std::true_type {};

template <class T>
constexpr std::string_view integer_name() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
    }
}

template <class T>
std::expected<T, std::string> read_integer(const Value& v) {
    constexpr std::string_view name = integer_name<T>();
    if (v.type() != Value::Type::Number || !v.is_integer()) return std::unexpected(invalid_type(v, name));
    const std::string& t = v.text();
    // Parsed at full width first so that a value outside T's range is named as such.
    if (t.front() == '-') {
        std::int64_t n = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), n);
        if (r.ec != std::errc() || n < static_cast<std::int64_t>(std::numeric_limits<T>::min()))
            return std::unexpected(invalid_value(v, name));
        return static_cast<T>(n);
    }
    std::uint64_t n = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    if (r.ec != std::errc() || n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return std::unexpected(invalid_value(v, name));
    return static_cast<T>(n);
}

std::expected<double, std::string> read_double(const Value& v);

}  // namespace detail

// Reads a T: strings, booleans, integers (no fraction, no exponent, within range), double,
// std::optional (null is absent), std::vector, std::set (a sequence whose repeats collapse),
// Value itself, and every type with a
// read_json(const Value&, Tag<T>) found by argument-dependent lookup.
template <class T>
std::expected<T, std::string> read(const Value& v) {
    if (v.too_deep()) return std::unexpected(too_deep(v));
    if constexpr (std::same_as<T, Value>) {
        if (const Value* deep = v.too_deep_part()) return std::unexpected(too_deep(*deep));
        return v;
    } else if constexpr (std::same_as<T, std::string>) {
        if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
        return v.text();
    } else if constexpr (std::same_as<T, bool>) {
        if (v.type() != Value::Type::Boolean) return std::unexpected(invalid_type(v, "a boolean"));
        return v.boolean();
    } else if constexpr (std::integral<T>) {
        return detail::read_integer<T>(v);
    } else if constexpr (std::same_as<T, double>) {
        return detail::read_double(v);
    } else if constexpr (detail::is_optional<T>::value) {
        if (v.is_null()) return T{};
        auto inner = read<typename T::value_type>(v);
        if (!inner) return std::unexpected(std::move(inner.error()));
        return T{std::move(*inner)};
    } else if constexpr (detail::is_vector<T>::value) {
        if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
        T out;
        out.reserve(v.items().size());
        for (const Value& e : v.items()) {
            auto x = read<typename T::value_type>(e);
            if (!x) return std::unexpected(std::move(x.error()));
            out.push_back(std::move(*x));
        }
        return out;
    } else if constexpr (detail::is_set<T>::value) {
        if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
        T out;
        for (const Value& e : v.items()) {
            auto x = read<typename T::value_type>(e);
            if (!x) return std::unexpected(std::move(x.error()));
            out.insert(std::move(*x));
        }
        return out;
    } else {
        return read_json(v, Tag<T>{});
    }
}

// Parses text and reads a T from it.
template <class T>
std::expected<T, std::string> from_json(std::string_view text) {
    auto v = parse(text);
    if (!v) return std::unexpected(std::move(v.error()));
    return read<T>(*v);
}

// from_json as a reader streaming through the text would do it, for the answers of outside
// services: reading failures end with " at line L column C", the place of the value that failed
// (of the object, for a missing key), like the parse failures; only the values read are held to
// the nesting limit (an unknown key may hold anything well formed); a record's array form with
// extra elements fails with "trailing characters".
template <class T>
std::expected<T, std::string> from_json_located(std::string_view text) {
    auto v = parse(text, TooDeep::Defer);
    if (!v) return std::unexpected(std::move(v.error()));
    detail::clear_note();
    detail::TextReading as_text;
    auto r = read<T>(*v);
    if (!r && detail::noted() != static_cast<std::size_t>(-1))
        return std::unexpected(r.error() + " at " + position_text(text, detail::noted()));
    return r;
}

// ---- Records -------------------------------------------------------------------------------

enum class Presence : std::uint8_t {
    Required,   // absent: "missing field"
    Optional,   // absent or null: no value (the target is a std::optional)
    Defaulted,  // absent: the target keeps its value; null is a wrong type like any other
    // As Optional in an object, but the array form must still hold its element ("invalid length").
    Nullable,
};

template <class T>
struct Field {
    std::string_view key;
    T* target;
    Presence presence;

    std::expected<void, std::string> read_into(const Value& v) const {
        auto x = read<T>(v);
        if (!x) return std::unexpected(std::move(x.error()));
        *target = std::move(*x);
        return {};
    }
};

template <class T>
Field<T> field(std::string_view key, T& target) { return {key, &target, Presence::Required}; }
template <class T>
Field<std::optional<T>> optional_field(std::string_view key, std::optional<T>& target) {
    return {key, &target, Presence::Optional};
}
template <class T>
Field<T> defaulted_field(std::string_view key, T& target) { return {key, &target, Presence::Defaulted}; }
template <class T>
Field<std::optional<T>> nullable_field(std::string_view key, std::optional<T>& target) {
    return {key, &target, Presence::Nullable};
}

namespace detail {

template <class Tuple, std::size_t... I>
std::expected<void, std::string> read_object(const Value& v, const Tuple& fields, std::index_sequence<I...>) {
    std::array<bool, sizeof...(I)> seen{};
    const auto& keys = v.keys();
    for (std::size_t m = 0; m < keys.size(); ++m) {
        std::string_view key = keys[m];
        std::expected<void, std::string> r;
        auto match = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            const auto& f = std::get<J>(fields);
            if (key != f.key) return false;
            if (seen[J]) {
                note_at(v.items()[m].offset());
                r = std::unexpected(duplicate_field(key));
            }
            else {
                seen[J] = true;
                r = f.read_into(v.items()[m]);
            }
            return true;
        };
        (match(std::integral_constant<std::size_t, I>{}) || ...);
        if (!r) return r;
    }
    std::expected<void, std::string> r;
    auto check = [&](const auto& f, bool was_seen) {
        if (r && !was_seen && f.presence == Presence::Required) {
            note_at(v.offset());
            r = std::unexpected(missing_field(f.key));
        }
    };
    (check(std::get<I>(fields), seen[I]), ...);
    return r;
}

template <class Tuple, std::size_t... I>
std::expected<void, std::string> read_array(const Value& v, std::string_view what, const Tuple& fields,
                                            std::index_sequence<I...>) {
    constexpr std::size_t total = sizeof...(I);
    const std::size_t n = v.items().size();
    std::expected<void, std::string> r;
    auto one = [&](const auto& f, std::size_t at) {
        if (!r) return;
        if (at < n) r = f.read_into(v.items()[at]);
        else if (f.presence == Presence::Required || f.presence == Presence::Nullable) {
            note_at(v.offset());
            r = std::unexpected(invalid_length(n, std::string(what) + " with " + std::to_string(total) +
                                                      (total == 1 ? " element" : " elements")));
        }
    };
    (one(std::get<I>(fields), I), ...);
    if (r && n > total) {
        if (TextReading::active()) {
            note_at(v.items()[total].offset());
            r = std::unexpected(std::string("trailing characters"));
        } else {
            note_at(v.offset());
            r = std::unexpected(invalid_length(n, "fewer elements in array"));
        }
    }
    return r;
}

}  // namespace detail

// Reads the fields of a record from an object (by key) or from an array (in field order; trailing
// fields that are not required may be left out). what names the record in messages, as
// "struct RebasePlan".
template <class... T>
std::expected<void, std::string> read_fields(const Value& v, std::string_view what, Field<T>... fields) {
    auto all = std::make_tuple(fields...);
    if (v.is_object()) return detail::read_object(v, all, std::index_sequence_for<T...>{});
    if (v.is_array()) return detail::read_array(v, what, all, std::index_sequence_for<T...>{});
    return std::unexpected(invalid_type(v, what));
}

// Key-by-key reading of an object, for argument lists read in a fixed order.
class ObjectReader {
public:
    static std::expected<ObjectReader, std::string> of(const Value& v, std::string_view what = "a map") {
        if (v.too_deep()) return std::unexpected(too_deep(v));
        if (!v.is_object()) return std::unexpected(invalid_type(v, what));
        return ObjectReader(v);
    }

    // The value of key, nullptr when absent; a key given twice is refused.
    std::expected<const Value*, std::string> find(std::string_view key) const;

    template <class T>
    std::expected<T, std::string> required(std::string_view key) const {
        auto f = find(key);
        if (!f) return std::unexpected(std::move(f.error()));
        if (!*f) return std::unexpected(missing_field(key));
        return read<T>(**f);
    }
    // Absent or null: no value.
    template <class T>
    std::expected<std::optional<T>, std::string> optional(std::string_view key) const {
        auto f = find(key);
        if (!f) return std::unexpected(std::move(f.error()));
        if (!*f) return std::optional<T>{};
        return read<std::optional<T>>(**f);
    }
    // Absent: fallback; present, it must be a T (null included in that rule).
    template <class T>
    std::expected<T, std::string> or_default(std::string_view key, T fallback = T{}) const {
        auto f = find(key);
        if (!f) return std::unexpected(std::move(f.error()));
        if (!*f) return fallback;
        return read<T>(**f);
    }

    const Value& value() const noexcept { return *v_; }

private:
    explicit ObjectReader(const Value& v) : v_(&v) {}
    const Value* v_;
};

// ---- Enumerations and tagged variants ------------------------------------------------------------

// The index of the string's word among names (compared byte for byte).
std::expected<std::size_t, std::string> read_enum(const Value& v, std::span<const std::string_view> names);

// The index of an object's kind: tag must be present once, a string, one of names. The other keys
// are the kind's fields, read from the same object with read_fields.
std::expected<std::size_t, std::string> read_kind(const Value& v, std::string_view tag,
                                                  std::span<const std::string_view> names, std::string_view what);

}  // namespace tarnvik_core::json
