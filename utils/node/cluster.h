// What the rest of the library knows of the cluster configuration.
#pragma once

namespace qz::node {

// The name, and the directory, of the cluster that a node is in when it is in no other.
constexpr const char* default_cluster = "IW";

}  // namespace qz::node
