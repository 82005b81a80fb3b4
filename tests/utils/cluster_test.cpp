// The cluster configuration files and the product's version.

#include <gmock/gmock.h>

#include <filesystem>
#include <span>

#include "tests/support/errors.h"
#include "tests/support/node.h"

namespace qz::test {
namespace {

using std::to_string;

const std::string bad_pointer = "1: Invalid current cluster pointer \n";
const std::string bad_file = "1: Error parsing config file\n";
const std::string no_such_cluster = "2: No such cluster defined\n";
// A word may have 63 characters; with 64 it is refused.
const std::string longest(63, 'w'), too_long(64, 'w');

// Each call below gives what it found as text, or its error.
std::string failure(int result) {
    // The result of a failing call must also be the id of the error that it leaves on the thread.
    EXPECT_EQ(current_error_id(), result);
    return to_string(result) + ": " + current_message();
}

template <class Call, class Describe>
std::string outcome(Call call, Describe describe) {
    // An old error is planted first, so that a successful call passes only if it clears the
    // thread's error.
    set_stale_error();
    if (const int result = call()) return failure(result);
    EXPECT_EQ(current_error_id(), 0);
    return describe();
}

std::string info(qz_int32_t (*call)(ob_cluster_info_t*) = ob_get_cluster_info_1) {
    ob_cluster_info_t found;
    return outcome(
        [&] { return call(&found); },
        [&] { return to_string(found.ob_node_number) + " " + found.ob_cluster_ID + " " + found.ob_cluster_name; });
}

std::string node_number(const char* directory) {
    qz_uint32_t number = 0;
    return outcome([&] { return ob_get_node_number_1(directory, &number); }, [&] { return to_string(number); });
}

std::string servers(const char* cluster) {
    ob_registry_server_list_t list;
    // The list starts out as junk and is freed even when the call fails, so the call has to set it
    // on failure too.
    memset(&list, 0xA5, sizeof list);
    const auto describe = [&] {
        std::string text;
        for (const auto& server : std::span(list.ob_server_list, list.ob_list_size))
            text += server.ob_ip_address + (":" + to_string(server.ob_port_number) + ";");
        return text;
    };
    const std::string text = outcome([&] { return ob_get_registry_server_list_1(cluster, &list); }, describe);
    ob_free_registry_server_list_1(&list);
    return text;
}

void point_at(const std::string& text) { write_file(current_cluster_path, text); }

TEST(Cluster, DefaultStandsInUnlessTheEnvironmentChose) {
    EXPECT_EQ(info(), bad_pointer);
    write_cluster({});
    EXPECT_EQ(info(), "1 IW IW");
    // A pointer to a cluster that does not exist falls back to the default one, just as a missing
    // pointer does.
    point_at("gone\n");
    EXPECT_EQ(info(), "1 IW IW");
    write_current_cluster({"id2", "two", 2});
    EXPECT_EQ(info(), "2 id2 two");

    write_cluster({"id3", "three", 3});
    // The environment outranks the pointer file. A wrong name there is an error with no fallback
    // to the default, while an empty one counts as unset and leaves `id2` in charge.
    const std::pair<const char*, std::string> overrides[] = {
        {"id3", "3 id3 three"}, {"gone", bad_pointer}, {"", "2 id2 two"}};
    for (const auto& [directory, expected] : overrides) {
        setenv("QZ_CLUSTER_NAME", directory, 1);
        EXPECT_EQ(info(), expected);
    }
}

TEST(Cluster, ForeignOneIsShownOnlyToGroupServices) {
    // With the name `foreign` this cluster is hidden from the ordinary call, which reports an
    // error or the default in its place. The same identifier under the name `IW` is shown.
    write_current_cluster({"a-b", "foreign", 4});
    EXPECT_EQ(info(), bad_pointer);
    write_cluster({});
    EXPECT_EQ(info(), "1 IW IW");
    EXPECT_EQ(info(ob_get_tsgs_cluster_info_1), "4 a-b foreign");
    write_current_cluster({"a-b", "IW", 4});
    EXPECT_EQ(info(), "4 a-b IW");
}

TEST(Cluster, NodeDefinitionIsReadAsFiveWords) {
    // The words are number, two that are not reported, identifier and name. Any white space
    // separates them and a sixth is ignored, so the first case gives -7, `id` and `name`. A word
    // of 64 characters spoils the file even where its value is not reported.
    const std::pair<std::string, std::string> cases[] = {
        {" -7 a\nb\tid\nname more", "-7 id name"},
        {"1 " + longest + " b " + longest + " " + longest, "1 " + longest + " " + longest},
        {"1 a b id\n", bad_file},
        {"x a b id name\n", bad_file},
        {"", bad_file},
        {"1 " + too_long + " b id name\n", bad_file},
        {"1 a b " + too_long + " name\n", bad_file},
        {"1 a b id " + too_long, bad_file},
    };
    for (const auto& [contents, expected] : cases) {
        write_file(node_definition_path("IW"), contents);
        EXPECT_EQ(info(), expected) << contents;
    }
}

TEST(Cluster, DirectoryNameCannotLeadElsewhere) {
    write_cluster({});
    // Each name is tried as an argument and through the environment, and the short ones through
    // the pointer file as well. The length limit lies between 231, accepted below, and 232.
    for (const std::string& directory :
         {std::string{"../tmp/x"}, std::string{"."}, std::string{".."}, std::string(232, 'd')}) {
        SCOPED_TRACE(directory);
        write_current_cluster({.directory = directory});
        EXPECT_EQ(node_number(directory.c_str()), bad_pointer);
        if (directory.size() <= longest.size()) {
            EXPECT_EQ(info(), bad_pointer);
        }
        setenv("QZ_CLUSTER_NAME", directory.c_str(), 1);
        EXPECT_EQ(info(), bad_pointer);
        unsetenv("QZ_CLUSTER_NAME");
    }
    EXPECT_EQ(node_number(write_cluster({.directory = std::string(231, 'd')}).c_str()), "1");
    // The cluster is found by its name, but its identifier would lead out of the directory, so the
    // failure is in opening the list and not in finding the cluster.
    write_cluster({"../tmp/x", "astray"});
    EXPECT_EQ(servers("astray"), "2: Cannot open RSL file\n");
}

TEST(Cluster, NodeNumberHasNoDefault) {
    write_cluster({});
    // Null and an empty string both ask for the current cluster. The default exists here but does
    // not stand in, unlike in `info`.
    EXPECT_EQ(node_number(nullptr), "1: Invalid current cluster pointer file\n");
    point_at("");
    EXPECT_EQ(node_number(""), "1: Invalid current cluster pointer file\n");
    point_at("two");
    EXPECT_EQ(node_number(nullptr), bad_pointer);
    write_file(node_definition_path("two"), "none");
    EXPECT_EQ(node_number(nullptr), bad_file);
    // One word is enough here, although `info` needs all five.
    write_file(node_definition_path("two"), "2");
    EXPECT_EQ(node_number(""), "2");

    // The environment decides for a null directory, but a directory that is passed explicitly wins
    // over it.
    setenv("QZ_CLUSTER_NAME", "IW", 1);
    EXPECT_EQ(node_number(nullptr), "1");
    EXPECT_EQ(node_number("two"), "2");
}

TEST(Cluster, NameMapsToIdentifier) {
    const std::string bad_list = "1: Error parsing cluster config file\n";
    ob_cluster_id_t id;
    EXPECT_EQ(failure(ob_get_cluster_ID_1("one", id)), bad_list);

    // `two` occurs twice and the first identifier wins. The trailing `odd` has no partner, yet the
    // failed search for `One` is not reported as a parsing error.
    write_file(clusters_path, "id1 one\nid2\ttwo id3 two\nodd\n");
    set_stale_error();
    EXPECT_EQ(ob_get_cluster_ID_1("two", id), 0);
    EXPECT_STREQ(id, "id2");
    // Unlike the calls that go through `outcome`, this one leaves the old error in place when it
    // succeeds.
    EXPECT_EQ(current_error_id(), stale_error_id);
    EXPECT_EQ(failure(ob_get_cluster_ID_1("One", id)), no_such_cluster);
    EXPECT_STREQ(id, "");

    for (const std::string& line : {too_long + " one\n", "id " + too_long + "\n"}) {
        write_file(clusters_path, line);
        EXPECT_EQ(failure(ob_get_cluster_ID_1("one", id)), bad_list);
    }
}

TEST(Cluster, ListsRegistryServers) {
    EXPECT_EQ(servers(nullptr), "1: Could get current cluster info\n");
    EXPECT_EQ(servers("two"), no_such_cluster);
    write_cluster({.servers = "home 1 0 0\n"});
    // Without a name the list comes from the cluster that `info` would show. `a-b` is hidden
    // there, so the default's server is listed, while asking for `two` by name does reach `a-b`.
    write_current_cluster({"a-b", "two"});
    EXPECT_EQ(servers(nullptr), "home:1;");

    // The first line is skipped and each later one is a server, with or without a final newline.
    // An empty line still makes an entry, with no address and port 0.
    const std::pair<std::string, std::string> cases[] = {
        {"first\n", ""},
        {"first\n10.0.0.1 80 0 0\nhost 81 0 0", "10.0.0.1:80;host:81;"},
        {"first\nhost 80 0 0\n\n", "host:80;:0;"},
        {"first\nhost 80 0 0" + std::string(500, ' ') + "\n", "host:80;:0;"},  // counts as two lines
        {"first\n" + too_long + " 80 0 0\n", bad_file},
        {"", "1: Memory allocation failed\n"},
    };
    for (const auto& [contents, expected] : cases) {
        write_file(node_definition_path("a-b"), contents);
        EXPECT_EQ(servers("two"), expected) << contents;
    }
    std::filesystem::remove(node_definition_path("a-b"));
    EXPECT_EQ(servers("two"), "2: Cannot open RSL file\n");
}

TEST(Version, IsBuiltInAndComparedWithoutItsFixLevel) {
    char* text = nullptr;
    ob_vrmf_t* ours = nullptr;
    EXPECT_EQ(outcome([&] { return ob_get_version_1(&text, nullptr); }, [&] { return text; }), "2.3.4.2");
    ASSERT_EQ(ob_get_version_1(nullptr, &ours), 0);
    EXPECT_EQ(ours->fixlevel, 2);
    const std::pair<ob_vrmf_t, int> cases[] = {
        {{2, 3, 4, 9}, 0}, {{2, 3, 6, 0}, 2}, {{2, 0, 9, 9}, -3}, {{65535, 0, 0, 0}, 65533}};
    for (const auto& [other, difference] : cases) EXPECT_EQ(ob_cmp_mivo_versions_1(ours, &other), difference);
}

}  // namespace
}  // namespace qz::test
