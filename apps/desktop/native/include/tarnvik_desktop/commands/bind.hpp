#pragma once
// Declared commands: a command that only reads its arguments and hands them to one function is a
// row of the command table, not a body. The function's parameter types say how each key is read:
//
//     BIND(repo_remote_add, Repository::remote_add, "name", "url")
//
// reads "path" (the first parameter is the repository), then "name" and "url" as the strings the
// operation takes, opens the repository, runs the operation and replies with its result. The
// first bad argument answers, with the dispatcher's texts, before anything is opened.
//
// The bound function's first parameter supplies the context and takes no key:
//   tarnvik_core::Repository&  "path" is read first and the repository opened (see open_repo.hpp);
//   Shell&                     the shell's services (events, watcher);
//   anything else              no context: every parameter is a key.
// Each further parameter is one key, in order, read as:
//   std::string_view                            a string
//   std::optional<T> (std::string_view too)     absent or null = no value
//   anything else (by value or const&)          that type through the strict reader: integers,
//                                                booleans, lists, records with a read_json
// The result may be std::expected<T, tarnvik_core::Error>, std::expected<T, IpcError> (a value is
// written as JSON, void as null), a Reply made by the function itself, or void (a function that
// cannot fail and answers null).
#include <array>
#include <concepts>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "tarnvik_core/repository.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/commands/open_repo.hpp"

namespace tarnvik_desktop::commands::bind {

// An argument key as a template argument: BIND's "name" becomes Key<5>{"name"}.
template <std::size_t N> struct Key {
    char text[N]{};
    constexpr Key(const char (&s)[N]) {  // NOLINT: implicit, so a string literal is a key
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

namespace detail {

template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};

// What an argument is held as while the command runs: views become owned strings.
template <class P> struct held {
    using type = std::remove_cvref_t<P>;
};
template <class P>
    requires std::same_as<std::remove_cvref_t<P>, std::string_view>
struct held<P> {
    using type = std::string;
};
template <class P>
    requires std::same_as<std::remove_cvref_t<P>, std::optional<std::string_view>>
struct held<P> {
    using type = std::optional<std::string>;
};
template <class P> using held_t = typename held<P>::type;

template <class T> std::expected<T, ArgError> read_arg(const Args& args, std::string_view key) {
    if constexpr (is_optional<T>::value) return args.opt<typename T::value_type>(key);
    else return args.get<T>(key);
}

// Reads every key in order into values; the first failure stops the reading and is returned.
template <class... T, std::size_t... I>
std::optional<ArgError> read_all(const Args& args, std::span<const std::string_view> keys,
                                 std::tuple<std::optional<T>...>& values, std::index_sequence<I...>) {
    std::optional<ArgError> bad;
    [[maybe_unused]] auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
        using V = std::tuple_element_t<J, std::tuple<T...>>;
        auto v = read_arg<V>(args, keys[J]);
        if (!v) {
            bad = std::move(v.error());
            return false;
        }
        std::get<J>(values).emplace(std::move(*v));
        return true;
    };
    static_cast<void>((one(std::integral_constant<std::size_t, I>{}) && ...));
    return bad;
}

template <class R> Reply to_reply(R&& r) {
    if constexpr (std::same_as<std::remove_cvref_t<R>, Reply>) return std::forward<R>(r);
    else if constexpr (std::is_rvalue_reference_v<R&&>) return reply(std::move(r));
    else return reply(r);
}

// Runs f; a function that answers nothing (it cannot fail) replies null.
template <class F> Reply answer(F&& f) {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        std::forward<F>(f)();
        return Reply::null();
    } else {
        return to_reply(std::forward<F>(f)());
    }
}

// The pieces of a bound function's type; params lists every parameter, the context first.
template <class F> struct signature;
template <class R, class C, class... P> struct signature<R (*)(C&, P...)> {
    using context = C;
    using params = std::tuple<C&, P...>;
};
template <class R, class... P> struct signature<R (*)(P...)> {
    using context = void;
    using params = std::tuple<P...>;
};
template <class R, class... P> struct signature<R (tarnvik_core::Repository::*)(P...)> {
    using context = tarnvik_core::Repository;
    using params = std::tuple<tarnvik_core::Repository&, P...>;
};

template <class F>
using context_t = std::conditional_t<std::same_as<typename signature<F>::context, tarnvik_core::Repository> ||
                                         std::same_as<typename signature<F>::context, Shell>,
                                     typename signature<F>::context, void>;

// The parameters that are keys: all of them, or all but the first when it is the context.
template <class F, class Params = typename signature<F>::params> struct key_params;
template <class F, class First, class... Rest> struct key_params<F, std::tuple<First, Rest...>> {
    using type = std::conditional_t<std::is_void_v<context_t<F>>, std::tuple<First, Rest...>, std::tuple<Rest...>>;
};
template <class F> struct key_params<F, std::tuple<>> {
    using type = std::tuple<>;
};

template <class Tuple> struct held_values;
template <class... P> struct held_values<std::tuple<P...>> {
    using type = std::tuple<std::optional<held_t<P>>...>;
};

}  // namespace detail

// The command body of a declared row.
template <auto Op, Key... Keys> Reply command(Call& call) {
    using F = decltype(Op);
    using Context = detail::context_t<F>;
    using Params = typename detail::key_params<F>::type;
    static_assert(sizeof...(Keys) == std::tuple_size_v<Params>, "one key for each parameter of the operation");
    static constexpr std::array<std::string_view, sizeof...(Keys)> keys{Keys.view()...};

    std::optional<std::string> path;
    if constexpr (std::same_as<Context, tarnvik_core::Repository>) {
        auto p = call.args.get<std::string>("path");
        if (!p) return p.error();
        path = std::move(*p);
    }
    typename detail::held_values<Params>::type values;
    if (auto bad = detail::read_all(call.args, keys, values, std::make_index_sequence<sizeof...(Keys)>{}))
        return *bad;

    return std::apply(
        [&](auto&... v) -> Reply {
            if constexpr (std::same_as<Context, tarnvik_core::Repository>) {
                auto repo = open_repo(*path);
                if (!repo) return repo.error();
                auto r = std::invoke(Op, **repo, *v...);
                repo->reset();  // released before the reply is written
                return detail::to_reply(std::move(r));
            } else if constexpr (std::same_as<Context, Shell>) {
                return detail::answer([&] { return std::invoke(Op, call.shell, *v...); });
            } else {
                return detail::answer([&] { return std::invoke(Op, *v...); });
            }
        },
        values);
}

}  // namespace tarnvik_desktop::commands::bind
