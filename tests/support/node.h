// The scratch node's own files, and its identity and clusters written as an administrator's tools would.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/scratch.h"

namespace qz::test {

constexpr const char* primary_node_id_path = "/etc/qz_node_id";
constexpr const char* secondary_node_id_path = "/var/qz/cfg/qz_node_id";
constexpr const char* clusters_path = "/var/qz/cfg/clusters";
constexpr const char* current_cluster_path = "/var/qz/cfg/current_cluster";
constexpr const char* host_list = "/var/qz/cfg/qz_zuv.thl";
constexpr const char* private_key_file = "/var/qz/cfg/qz_zuv.qkf";
constexpr const char* public_key_file = "/var/qz/cfg/qz_zuv.pkf";

// Writes both copies.
inline void write_node_id(uint64_t id) {
    char line[sizeof "0123456789abcdef\n"];
    snprintf(line, sizeof line, "%016" PRIx64 "\n", id);
    write_file(primary_node_id_path, line);
    write_file(secondary_node_id_path, line);
}

struct Cluster {
    std::string id = "IW";
    std::string name = "IW";
    int node_number = 1;
    std::string servers;    // lines of "address port 0 0"
    std::string directory;  // the identifier when empty
};

inline std::string node_definition_path(const std::string& directory) {
    return "/var/qz/" + directory + "/cfg/nodedef.cfg";
}

// Writes the cluster's node definition and adds it to the list of clusters. Returns its directory's name.
inline std::string write_cluster(const Cluster& cluster) {
    const std::string directory = cluster.directory.empty() ? cluster.id : cluster.directory;
    const std::string id_and_name = cluster.id + " " + cluster.name + "\n";
    write_file(node_definition_path(directory),
               std::to_string(cluster.node_number) + " node 0 " + id_and_name + cluster.servers);
    std::ofstream{clusters_path, std::ios::app} << id_and_name;
    return directory;
}

// The same, and makes it the current cluster.
inline void write_current_cluster(const Cluster& cluster) {
    write_file(current_cluster_path, write_cluster(cluster) + "\n");
}

}  // namespace qz::test
