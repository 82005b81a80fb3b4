// Calls that read files, cancelled at any moment or given a file that never ends.

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <random>
#include <thread>

#include "qz_ob.h"
#include "qz_ob_proc.h"
#include "tests/support/child.h"
#include "tests/support/errors.h"
#include "tests/support/node.h"

namespace qz::test {
namespace {

const char* const keywords = "/var/tmp/keywords";
const char* const class_definition = "/var/tmp/class.cdef";

int keyword_of(const char* path) {
    int value = 0;
    return ob_get_keyword_info_1(path, 1, "key", 1, 1, QZ_INT32, &value);
}

qz_int32_t class_of(const char* path) {
    qz_uint32_t version = 0, type = 0;
    return ob_get_cdef_info_1(path, &version, &type);
}

TEST(Readers, ThreadCancelledAtAnyMomentLeavesNoDescriptor) {
    write_current_cluster({});
    // The only key comes after 2,000 empty lines, so a lookup must read through all of them, which
    // gives a cancellation time to land inside the read.
    write_file(keywords, std::string(2'000, '\n') + "key 1\n");
    write_file(class_definition, std::string(100'000, '\x11'));
    const struct {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"cluster info",
         [] {
             ob_cluster_info_t info;
             ob_get_cluster_info_1(&info);
         }},
        {"cluster id",
         [] {
             ob_cluster_id_t id;
             ob_get_cluster_ID_1("IW", id);
         }},
        {"process info",
         [] {
             ob_proc_info_t info;
             ob_get_proc_info_1(&info, getpid());
         }},
        {"keyword info", [] { keyword_of(keywords); }},
        {"class definition", [] { class_of(class_definition); }},
    };
    constexpr int cancellations = 300;
    // The fixed seed repeats the same pauses in each run. They range from 0 to 300 microseconds,
    // both included, so that cancellations hit different points of a call.
    std::minstd_rand random{1};
    std::uniform_int_distribution<int> microseconds{0, 300};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted before the first cancellation of a case and again after the last. A lost
        // descriptor stays lost, so even a leak in one of a hundred cancellations would show as
        // about three too many.
        const size_t descriptors = open_descriptor_count();
        const auto calls = [&] {
            // The loop has no end of its own, so a pause longer than one call still finds the
            // thread at work in a later one.
            for (;;) c.call();
        };
        for (int i = 0; i < cancellations; ++i) {
            const std::chrono::microseconds pause{microseconds(random)};
            ASSERT_TRUE(cancel_thread(calls, [&] { std::this_thread::sleep_for(pause); }));
        }
        EXPECT_EQ(open_descriptor_count(), descriptors);
    }
}

// Opened without O_NONBLOCK, a FIFO waits for a writer that never comes.
TEST(Readers, RefuseAFifoAtOnce) {
    const char* const fifo = "/var/tmp/fifo";
    ASSERT_EQ(mkfifo(fifo, 0600), 0);
    const struct {
        const char* name;
        std::function<void()> check;
    } cases[] = {
        {"keyword info",
         [&] {
             EXPECT_EQ(keyword_of(fifo), -1);
             // On Linux a non-blocking open of a FIFO for reading succeeds without a writer, so
             // ENXIO is not what such an open reports by itself. It is the error code 6 in the
             // messages below.
             EXPECT_EQ(errno, ENXIO);
         }},
        {"class definition",
         [&] {
             EXPECT_EQ(class_of(fifo), OB_CDEF_IO_ERROR);
             EXPECT_THAT(current_message(),
                         testing::HasSubstr("calling open() on class definition file /var/tmp/fifo; error code: 6."));
         }},
        {"catalog",
         [&] {
             // %N stands for the name given to catopen, so the search leads to the FIFO's own
             // path. The check runs in a child, which keeps the variable, and the paths that later
             // cases replace, from reaching the other cases.
             setenv("NLSPATH", "%N", true);
             EXPECT_EQ(ob_catopen_1("C", fifo, 0), reinterpret_cast<nl_catd>(-1));
         }},
        {"node identifier copy",
         [&] {
             ob_node_id_file_primary = fifo;
             qz_uint64_t id = 0;
             EXPECT_EQ(ob_set_node_id_1(1, &id), OB_NODE_ID_FILE_ERROR);
             EXPECT_THAT(current_message(), testing::HasSubstr("open() on node id file /var/tmp/fifo; error code: 6."));
         }},
        {"node identifier lock",
         [&] {
             // Only the lock is a FIFO in this case, yet the expected message calls it the node id
             // file as well.
             ob_node_id_lock_file = fifo;
             qz_uint64_t id = 0;
             EXPECT_EQ(ob_get_node_id_1(&id), OB_NODE_ID_FILE_ERROR);
             EXPECT_THAT(current_message(), testing::HasSubstr("open() on node id file /var/tmp/fifo; error code: 6."));
         }},
        {"identifier generator lock",
         [&] {
             const char* const lock = "/var/qz/lck/ids.lock";
             // With a node id and a cluster in place the lock is the only obstacle, as the success
             // after the unlink confirms.
             write_node_id(1);
             write_current_cluster({});
             qz_resource_id_t id;
             ASSERT_EQ(mkfifo(lock, 0600), 0);
             EXPECT_EQ(ob_gen_rsrc_ids_1(&id, 1), OB_RSRC_ID_LOCK_FAILED);
             EXPECT_EQ(current_message(), "Error creating the global lock file for UUIDs. errno=6\n");
             unlink(lock);
             EXPECT_EQ(ob_gen_rsrc_ids_1(&id, 1), 0);
             // Anything left at this path would make mkfifo fail with EEXIST. The process has
             // generated an id by now, and the same FIFO is reported as a failed access instead of
             // a failed creation.
             unlink(lock);
             ASSERT_EQ(mkfifo(lock, 0600), 0);
             EXPECT_EQ(ob_gen_rsrc_ids_1(&id, 1), OB_RSRC_ID_LOCK_FAILED);
             EXPECT_EQ(current_message(), "Error accessing the global lock file for UUIDs. errno=6\n");
         }},
    };
    for (const auto& c : cases) EXPECT_EQ(in_child_at_most(10, c.check), 0) << c.name;
}

}  // namespace
}  // namespace qz::test
