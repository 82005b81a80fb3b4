// The versions of the interface, and what came with which.
#pragma once

#include <atomic>

#include "pe_gs.h"

namespace qz::groups {

namespace since {
constexpr int first_version = 1;
constexpr int long_names = 2;
constexpr int expel = 2;
constexpr int deactivate_on_failure = 3;
constexpr int goodbye = 4;
constexpr int attribute_change = 4;
constexpr int adapter_details = 10;
constexpr int dissolve_domain = 11;
constexpr int merge_default_vote = 14;
}  // namespace since

// A callback of an ended connection may still be running while a set-up stores new versions.
inline int compiled_version() { return std::atomic_ref{pe_gs_compiled_version}.load(std::memory_order_relaxed); }
inline int runtime_version() { return std::atomic_ref{pe_gs_runtime_version}.load(std::memory_order_relaxed); }

// An older caller's records end before these fields.
inline bool has_merge_default_vote() { return runtime_version() >= since::merge_default_vote; }
inline bool has_adapter_details() { return compiled_version() >= since::adapter_details; }

}  // namespace qz::groups
