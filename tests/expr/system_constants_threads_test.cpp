/*
 * Checks how long the expression evaluator keeps its values for the node identifier and the peer
 * domain, through new sources, flushes, competing threads and cancelled ones. Each test writes a
 * source, evaluates a condition that names the constant and compares the result, which is 1 where
 * the condition holds and an error code where it fails. A cached domain hides a new source, so a
 * test that wants the new name has to write first and flush afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/expr/condition.h"
#include "tests/support/child.h"
#include "tests/support/errors.h"
#include "tests/support/node.h"

namespace qz::test {
namespace {

int evaluate(const std::string& text) { return Condition{text, packed_form}.evaluate({}); }
int domain_is(const std::string& name) { return evaluate("__ActivePeerDomain == '" + name + "'"); }
void flush_domain() { EXPECT_EQ(ob_flush_cached_constant_1("__ActivePeerDomain"), 0); }

TEST(SystemConstants, TheNodeIdentifierIsKeptFromItsFirstSuccessfulReading) {
    EXPECT_EQ(evaluate("__NodeID == 0"), OB_NODE_ID_MISSING);
    write_node_id(0xfedcba9876543210);
    // The failed reading above must not have been kept, or this would still report a missing
    // identifier.
    EXPECT_EQ(evaluate("__NodeID == 0xfedcba9876543210"), 1);
    write_node_id(5);
    ob_flush_cached_constant_1("__NodeID");
    EXPECT_EQ(evaluate("__NodeID == 0xfedcba9876543210"), 1);
}

TEST(SystemConstants, TheDomainIsKeptUntilItIsFlushed) {
    EXPECT_EQ(domain_is(""), 1);
    write_current_cluster({.id = "p1", .name = "prod"});
    // Flushing one constant leaves the other cached, so the domain is still the empty one read
    // before the write.
    ob_flush_cached_constant_1("__ActivePeer");
    EXPECT_EQ(domain_is(""), 1);
    flush_domain();
    EXPECT_EQ(domain_is("prod"), 1);

    // A failed evaluation lets go of the name too.
    EXPECT_EQ(evaluate("__ActivePeerDomain == __ActivePeerDomain && 1 / 0"), OB_EXPR_DIVISION_BY_ZERO);
    write_current_cluster({});
    flush_domain();
    EXPECT_EQ(domain_is(""), 1);
}

TEST(SystemConstants, TheDomainStaysWhileAnEvaluationUsesIt) {
    write_current_cluster({.id = "p1", .name = "prod"});
    // The allocator is called in the middle of the evaluation.
    const auto interrupt = [](size_t size) {
        write_current_cluster({.id = "t1", .name = "test"});
        flush_domain();
        // The outer evaluation still holds 'prod', so even a nested one sees it after the flush.
        // The nested one runs without this allocator and so does not recurse.
        EXPECT_EQ(domain_is("prod"), 1);
        return malloc(size);
    };
    const ob_mem_funcs_t allocator = {interrupt, free, realloc};
    const Condition condition{"{__ActivePeerDomain, 'x'} |< 'prod'", packed_form};
    EXPECT_EQ(condition.evaluate({}, OB_EXPR_MEM_FUNCS, &allocator), 1);
    EXPECT_EQ(domain_is("test"), 1);
}

TEST(SystemConstants, ThreadsReadAndFlushAtOnce) {
    write_node_id(42);
    write_current_cluster({.id = "p1", .name = "prod"});
    race(4, [](int thread) {
        const Condition condition{"__NodeID == 42 && __ActivePeerDomain == 'prod'", packed_form};
        for (int round = 0; round < 300; ++round) {
            ASSERT_EQ(condition.evaluate({}), 1);
            // Threads with odd numbers flush while the others only read. The sources stay the
            // same, so each result must be 1.
            if (thread % 2) flush_domain();
        }
    });
}

TEST(SystemConstants, AThreadCancelledWhileReadingTheDomainHoldsNothing) {
    write_current_cluster({.id = "p1", .name = "prod"});
    const Condition condition{"__ActivePeerDomain == 'prod'", packed_form};
    const auto evaluate_cancelled = [&] {
        // The request is pending before the evaluation starts and acts at the first cancellation
        // point inside it, or at pthread_testcancel if there is none.
        pthread_cancel(pthread_self());
        condition.evaluate({});
        pthread_testcancel();
    };
    EXPECT_TRUE(cancel_thread(evaluate_cancelled, [] {}));
    EXPECT_EQ(condition.evaluate({}), 1);
}

TEST(SystemConstants, AThreadCancelledWhileWaitingForTheNodeLockHoldsNothing) {
    write_node_id(42);
    write_current_cluster({.id = "p1", .name = "prod"});
    // A lock of the open file keeps out this process too.
    const int lock_file = open("/var/qz/lck/node_id.lock", O_WRONLY | O_CREAT, 0644);
    const struct flock whole_file = {.l_type = F_WRLCK};
    ASSERT_EQ(fcntl(lock_file, F_OFD_SETLK, &whole_file), 0);
    // Counted with the lock file already open, so a higher count means that the thread has opened
    // a descriptor of its own.
    const size_t descriptors = open_descriptor_count();

    const Condition condition{"__ActivePeerDomain == 'prod' && {42, 1 + 1} |< __NodeID", packed_form};
    EXPECT_EQ(domain_is("prod"), 1);
    EXPECT_TRUE(cancel_thread([&] { condition.evaluate({}); },
                              [&] { EXPECT_TRUE(eventually([&] { return open_descriptor_count() > descriptors; })); }));
    close(lock_file);

    EXPECT_EQ(condition.evaluate({}), 1);
    write_current_cluster({.id = "t1", .name = "test"});
    // An evaluation in progress would keep the old name alive, so seeing the new one shows that
    // the cancelled thread let go of it.
    flush_domain();
    EXPECT_EQ(domain_is("test"), 1);
}

}  // namespace
}  // namespace qz::test
