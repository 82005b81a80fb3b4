// The cluster configuration files. Their fields are words, not columns: a line's end is white space like any other.

#include "utils/node/cluster.h"

#include <cctype>

#include "common/file.h"
#include "common/memory.h"
#include "common/text.h"
#include "common/thread_error.h"
#include "qz_ob.h"

namespace qz::node {
namespace {

const char* const current_cluster_path = "/var/qz/cfg/current_cluster";
const char* const clusters_path = "/var/qz/cfg/clusters";
constexpr size_t max_path_length = 255;

// The id is what the caller gets back, the text what is recorded. Several failures share an id, so
// only the text tells them apart.
struct Failure {
    qz_int32_t id;
    const char* text;
};

constexpr Failure bad_node_definition{OB_CLUSTER_FAILED, "Error parsing config file\n"};
constexpr Failure bad_cluster_pointer{OB_CLUSTER_FAILED, "Invalid current cluster pointer \n"};
constexpr Failure bad_cluster_pointer_file{OB_CLUSTER_FAILED, "Invalid current cluster pointer file\n"};
constexpr Failure no_current_cluster{OB_CLUSTER_FAILED, "Could get current cluster info\n"};
constexpr Failure no_memory{OB_CLUSTER_FAILED, "Memory allocation failed\n"};
constexpr Failure bad_clusters_file{OB_CLUSTER_FAILED, "Error parsing cluster config file\n"};
constexpr Failure no_such_cluster{OB_CLUSTER_NOT_FOUND, "No such cluster defined\n"};
constexpr Failure no_server_list{OB_CLUSTER_NOT_FOUND, "Cannot open RSL file\n"};

// Returns the id it has recorded, so that a caller can record and leave in one statement.
qz_int32_t fail(const Failure& failure) {
    record_plain_error(failure.id, failure.text);
    return failure.id;
}

// ---- Words ----

using Word = char[sizeof(ob_cluster_id_t)];
enum class Read { word, end_of_file, too_long };

Stream open_for_reading(const char* path) { return stream_over(open_to_read(path), "r"); }

// "%63s" leaves room for the NUL. Whether the word was cut shows in the character after it: with
// 64 letters, the 64th comes next and is no white space, so the word is too long. The character is
// used up, which does no harm after a whole word because fscanf skips leading white space.
Read read_word(const Stream& file, Word& word) {
    static_assert(sizeof word == 64);
    if (fscanf(file.get(), "%63s", word) != 1) return Read::end_of_file;
    const int next = getc(file.get());
    return next == EOF || isspace(next) ? Read::word : Read::too_long;
}

// ---- The current cluster ----

// Null when the environment names none.
const char* directory_from_environment() { return text_or(getenv("QZ_CLUSTER_NAME"), nullptr); }

// Takes the first line only, up to 63 characters. Without a newline strcspn() gives the length,
// and the assignment just writes the NUL again.
bool read_current_directory(Word& directory) {
    const Stream file = open_for_reading(current_cluster_path);
    if (!file || !fgets(directory, sizeof directory, file.get())) return false;
    directory[strcspn(directory, "\n")] = '\0';
    return true;
}

// Any other name could put a file of someone else's choice in the place of the configuration.
bool stays_in_place(std::string_view directory) {
    return directory.find('/') == directory.npos && directory != "." && directory != "..";
}

Stream open_node_definition(const char* directory) {
    char path[max_path_length + 1];
    const int length = snprintf(path, sizeof path, "/var/qz/%s/cfg/nodedef.cfg", directory);
    // A path that does not fit is refused, not opened in its cut form. An error of snprintf is
    // negative, becomes huge in the cast and is refused as well.
    return static_cast<size_t>(length) < sizeof path && stays_in_place(directory) ? open_for_reading(path) : nullptr;
}

// A directory from the environment is final: if it has no definition, nothing else is tried. One
// from the file gives way to the default cluster when its definition can't be opened, but a name
// that does not stay in place ends the search with null.
Stream open_current_node_definition() {
    if (const char* const directory = directory_from_environment()) return open_node_definition(directory);
    if (Word directory; read_current_directory(directory)) {
        Stream file = open_node_definition(directory);
        if (file || !stays_in_place(directory)) return file;
    }
    return open_node_definition(default_cluster);
}

// The file starts with the node number, two words that are passed over, the cluster's ID and its
// name: "3 a b 12-34 prod" gives 3, "12-34" and "prod". On failure `info` may be partly filled.
qz_int32_t read_cluster_info(const Stream& file, ob_cluster_info_t& info) {
    if (!file) return fail(bad_cluster_pointer);
    if (fscanf(file.get(), "%d", &info.ob_node_number) != 1) return fail(bad_node_definition);
    Word skipped;
    for (Word* word : {&skipped, &skipped, &info.ob_cluster_ID, &info.ob_cluster_name})
        if (read_word(file, *word) != Read::word) return fail(bad_node_definition);
    return 0;
}

// Both must hold: the name is not the default one, and the ID has a "-" in it.
bool is_foreign(const ob_cluster_info_t& info) {
    return strcmp(info.ob_cluster_name, default_cluster) != 0 && strchr(info.ob_cluster_ID, '-');
}

qz_int32_t ob_obtain_cluster_info(bool omit_foreign, ob_cluster_info_t& info) {
    qz_int32_t error = read_cluster_info(open_current_node_definition(), info);
    // The second reading overwrites the first. If it fails, its error is returned and the foreign
    // cluster is not reported instead.
    if (error == 0 && omit_foreign && is_foreign(info))
        error = read_cluster_info(open_node_definition(default_cluster), info);
    return error != 0 ? error : ob_set_no_error_1();
}

// ---- The list of clusters ----

// A null name names no cluster.
Read find_cluster(const Stream& clusters, const char* wanted, Word& id) {
    // The file is a sequence of pairs, ID before name, so the ID has to be read before it is known
    // to be wanted. The first match wins. When the result is not Read::word, `id` may hold the ID
    // of some other cluster and must not be used.
    for (Word name;;) {
        Read read = read_word(clusters, id);
        if (read == Read::word) read = read_word(clusters, name);
        if (read != Read::word || (wanted && strcmp(name, wanted) == 0)) return read;
    }
}

// ---- Registry servers ----

// A line of more than 511 characters counts as several.
bool skip_line(const Stream& file) {
    char piece[512];
    return fgets(piece, sizeof piece, file.get()) != nullptr;
}

// Reads the file twice: once to count its lines, then again to fill the list. The first line
// describes the node itself, so a file of 4 lines gives 3 servers. A blank line counts too and
// leaves an empty entry at the end.
qz_int32_t read_servers(const Stream& file, ob_registry_server_list_t& list) {
    size_t lines = 0;
    while (skip_line(file)) ++lines;
    // With at least one line the subtraction below can't wrap, and the upper limit lets the count
    // fit ob_list_size.
    if (lines == 0 || lines > INT32_MAX) return fail(no_memory);
    const size_t count = lines - 1;
    // From here on the list belongs to the caller, even when a later step fails, and is released
    // with ob_free_registry_server_list_1().
    list.ob_server_list = allocate<ob_registry_server_address_t>(count).release();
    if (!list.ob_server_list) return fail(no_memory);
    list.ob_list_size = static_cast<qz_int32_t>(count);

    rewind(file.get());
    if (!skip_line(file)) return fail(bad_node_definition);
    // What the file lacks stays empty.
    for (auto& server : std::span{list.ob_server_list, count}) {
        // The end of the file is no error here. The fscanf below then meets it as well and ends
        // the loop. The two numbers after the port are read and dropped.
        if (read_word(file, server.ob_ip_address) == Read::too_long) return fail(bad_node_definition);
        if (fscanf(file.get(), "%d %*d %*d", &server.ob_port_number) == EOF) break;
    }
    return ob_set_no_error_1();
}

}  // namespace
}  // namespace qz::node

using namespace qz;
using namespace qz::node;

extern "C" qz_int32_t ob_get_cluster_info_1(ob_cluster_info_t* cluster_info) {
    return ob_obtain_cluster_info(true, *cluster_info);
}

extern "C" qz_int32_t ob_get_tsgs_cluster_info_1(ob_cluster_info_t* cluster_info) {
    return ob_obtain_cluster_info(false, *cluster_info);
}

extern "C" qz_int32_t ob_get_node_number_1(const char* theName, qz_uint32_t* nodeNumber) {
    // The argument comes before the environment, and the file is read only if neither gives a
    // name. Unlike ob_get_cluster_info_1(), this never turns to the default cluster.
    const char* const named = text_or(theName, directory_from_environment());
    Word current;
    if (!named && !read_current_directory(current)) return fail(bad_cluster_pointer_file);
    const Stream file = open_node_definition(named ? named : current);
    if (!file) return fail(bad_cluster_pointer);
    // "%d" needs an int, and the separate variable leaves *nodeNumber untouched on failure.
    int number = 0;
    if (fscanf(file.get(), "%d", &number) != 1) return fail(bad_node_definition);
    *nodeNumber = static_cast<qz_uint32_t>(number);
    return ob_set_no_error_1();
}

extern "C" qz_int32_t ob_get_cluster_ID_1(const char* theName, char* theID) {
    const Stream clusters = open_for_reading(clusters_path);
    if (!clusters) return fail(bad_clusters_file);
    Word id;
    const Read found = find_cluster(clusters, theName, id);
    // `theID` needs room for 64 bytes, the size of a Word. It is emptied on failure, so no ID of
    // another cluster gets out.
    strcpy(theID, found == Read::word ? id : "");
    if (found == Read::word) return 0;
    return fail(found == Read::too_long ? bad_clusters_file : no_such_cluster);
}

extern "C" qz_int32_t ob_get_registry_server_list_1(const char* cluster_name, ob_registry_server_list_t* server_list) {
    *server_list = {};
    ob_cluster_info_t cluster;
    if (cluster_name) {
        // The name only serves to look up the ID, and the ID is the directory of the definition.
        // This failure is recorded after the one of the inner call, also where that one was about
        // the clusters file.
        if (ob_get_cluster_ID_1(cluster_name, cluster.ob_cluster_ID) != 0) return fail(no_such_cluster);
    } else if (ob_get_cluster_info_1(&cluster) != 0) {
        return fail(no_current_cluster);
    }
    const Stream file = open_node_definition(cluster.ob_cluster_ID);
    return file ? read_servers(file, *server_list) : fail(no_server_list);
}

// Frees the array but not the struct, and leaves the pointer in it, so call it once for a list. A
// list that stayed empty is fine, as free() accepts null.
extern "C" void ob_free_registry_server_list_1(ob_registry_server_list_t* server_list) {
    free(server_list->ob_server_list);
}
