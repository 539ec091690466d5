#pragma once
// The one road from a command's "path" to a repository object: the path must be a folder, the trust
// store decides normal or hardened git, the git backend opens it. Nothing is cached: each command
// owns its repository and releases it when it ends.
#include <concepts>
#include <expected>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tarnvik_core/json.hpp"
#include "tarnvik_core/repository.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_desktop/ipc_error.hpp"

namespace tarnvik_desktop::commands {

using RepoHandle = std::unique_ptr<tarnvik_core::Repository>;

// Makes the backend for one opening. The program's default is the git command-line backend; tests
// may install another.
using BackendFactory = std::function<std::unique_ptr<tarnvik_core::GitBackend>()>;
void set_backend_factory(BackendFactory factory);
std::unique_ptr<tarnvik_core::GitBackend> make_backend();

// The git command-line backend (none until it is built in).
std::unique_ptr<tarnvik_core::GitBackend> default_backend();

std::expected<RepoHandle, IpcError> open_repo(std::string_view path);

namespace detail {
template <class R> struct result_value;
template <class T, class E> struct result_value<std::expected<T, E>> {
    using type = T;
};
}  // namespace detail

// Opens the repository, runs exactly one operation on it, converts its error, releases it.
//   with_repo(path, [&](tarnvik_core::Repository& r) { return r.status(); })
template <class F>
auto with_repo(std::string_view path, F&& op)
    -> std::expected<typename detail::result_value<std::invoke_result_t<F, tarnvik_core::Repository&>>::type, IpcError> {
    auto repo = open_repo(path);
    if (!repo) return std::unexpected(std::move(repo.error()));
    auto r = std::forward<F>(op)(**repo);
    repo->reset();
    if (!r) return std::unexpected(IpcError::from(r.error()));
    if constexpr (std::is_void_v<typename detail::result_value<decltype(r)>::type>) return {};
    else return std::move(*r);
}

// The reply of a command's outcome: the value written as JSON (void as null), or the error object.
template <class T, class E> Reply reply(const std::expected<T, E>& r) {
    if (!r) {
        if constexpr (std::same_as<E, IpcError>) return Reply::error(r.error());
        else return Reply::error(IpcError::from(r.error()));
    }
    if constexpr (std::is_void_v<T>) return Reply::null();
    else if constexpr (std::same_as<T, JsonText>) return Reply::json(r->text);
    else return Reply::json(tarnvik_core::json::to_json(*r));
}
// The same, moving a written text into the reply instead of copying it.
template <class E> Reply reply(std::expected<JsonText, E>&& r) {
    if (r) return Reply::json(std::move(r->text));
    return reply(std::as_const(r));
}

}  // namespace tarnvik_desktop::commands
