#include "tarnvik_forge_halvane/halvane.hpp"

namespace tarnvik_forge_halvane {

using tarnvik_core::capability::Capability;

std::string HalvaneForge::base(const ForgeRepo& repo) {
    std::string_view root = repo.baseUrl;
    while (root.ends_with('/')) root.remove_suffix(1);
    return std::string(root) + "/api/v1/repos/" + repo.owner + "/" + repo.name;
}

PullQuerySupport HalvaneForge::pull_query_support() const { return {.sort = true, .search = true}; }

tarnvik_core::capability::CapabilitySet HalvaneForge::capabilities() const {
    return {Capability::Refs, Capability::Log, Capability::Diff, Capability::Blame};
}

}  // namespace tarnvik_forge_halvane
