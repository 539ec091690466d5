/*
 * Answers fixed questions about the Halvane backend: pull lists can be sorted and searched, and it
 * offers refs, log, diff and blame.
 */
#include "tarnvik_forge_halvane/halvane.hpp"

namespace tarnvik_forge_halvane {

using tarnvik_core::capability::Capability;

PullQuerySupport HalvaneForge::pull_query_support() const { return {.sort = true, .search = true}; }

tarnvik_core::capability::CapabilitySet HalvaneForge::capabilities() const {
    return {Capability::Refs, Capability::Log, Capability::Diff, Capability::Blame};
}

}  // namespace tarnvik_forge_halvane
