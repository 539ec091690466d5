// Shell commands of the trust store.
#include "tarnvik_desktop/commands/shell.hpp"
#include "tarnvik_desktop/trust.hpp"

namespace tarnvik_desktop::commands {

std::expected<std::vector<std::string>, IpcError> trusted_repos() {
    auto* store = trust::store();
    if (!store) return std::unexpected(IpcError::from("trust list unavailable"));
    return store->list();
}

}  // namespace tarnvik_desktop::commands
