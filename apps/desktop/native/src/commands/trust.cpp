// Shell commands of the trust store.
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_desktop/trust.hpp"

namespace tarnvik_desktop::commands {

Reply trust_list(Call&) {
    auto* store = trust::store();
    if (!store) return IpcError::from("trust list unavailable");
    std::string out = "[";
    for (const auto& k : store->list()) {
        if (out.size() > 1) out += ',';
        tarnvik_core::json::append_escaped(out, k);
    }
    out += ']';
    return Reply::json(std::move(out));
}

}  // namespace tarnvik_desktop::commands
