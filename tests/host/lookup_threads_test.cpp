/*
 * Looks hosts up through the library with /etc/hosts as the source, and puts its own
 * gethostbyname_r in front of the system's to stage failures. While staged_failure is set, lookups
 * by name fail with it; otherwise they go through to the real function. Further tests cover the
 * buffer and record kept for each thread, and the reloading of the resolver's configuration.
 */
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <resolv.h>
#include <utime.h>

#include <optional>
#include <thread>

#include "qz_ob.h"
#include "tests/support/allocations.h"
#include "tests/support/child.h"
#include "tests/support/scratch.h"

namespace {

struct Failure {
    int rc, resolver_error;
};
std::optional<Failure> staged_failure;

}  // namespace

// Lets a test stage what only a name server could bring about.
extern "C" int gethostbyname_r(const char* name, hostent* entry, char* buffer, size_t size, hostent** result,
                               int* error) {
    // RTLD_NEXT finds the definition that comes after this one in the search order; a plain call
    // by name would come straight back here.
    static const auto real = reinterpret_cast<decltype(&gethostbyname_r)>(dlsym(RTLD_NEXT, "gethostbyname_r"));
    if (!staged_failure) return real(name, entry, buffer, size, result, error);
    *result = nullptr;
    *error = staged_failure->resolver_error;
    // The code may be 0 although there is no entry, so a caller has to look at the result pointer
    // too.
    return staged_failure->rc;
}

namespace qz::test {
namespace {

void set_hosts(const std::string& hosts) {
    // Keeps lookups to /etc/hosts, so that no name server is asked.
    write_file("/etc/nsswitch.conf", "hosts: files\n");
    write_file("/etc/hosts", hosts);
}

std::string address_of(const hostent* entry) {
    char text[INET6_ADDRSTRLEN];
    return inet_ntop(entry->h_addrtype, entry->h_addr_list[0], text, sizeof text);
}

TEST(HostLookup, FindsNamesAndAddresses) {
    set_hosts("192.0.2.1 alpha\n2001:db8::2 beta\n");
    hostent* entry;
    ASSERT_EQ(ob_gethostbyname_1("alpha", &entry), 0);
    EXPECT_EQ(address_of(entry), "192.0.2.1");
    in6_addr address;
    inet_pton(AF_INET6, "2001:db8::2", &address);
    ASSERT_EQ(ob_gethostbyaddr_1(&address, sizeof address, AF_INET6, &entry), 0);
    EXPECT_STREQ(entry->h_name, "beta");

    EXPECT_EQ(ob_gethostbyname_1("gamma", &entry), OB_HOST_NOT_FOUND);
    EXPECT_EQ(entry, nullptr);
    inet_pton(AF_INET6, "2001:db8::3", &address);
    EXPECT_EQ(ob_gethostbyaddr_1(&address, sizeof address, AF_INET6, &entry), OB_HOST_NOT_FOUND);
}

TEST(HostLookup, MapsTheResolversFailures) {
    // A return code of 0 without an entry is still a failure. If the resolver's error is 0 as
    // well, the result is the general 39.
    const struct {
        Failure failure;
        int result;
    } cases[] = {
        {{0, NO_DATA}, 35}, {{EAGAIN, TRY_AGAIN}, 36}, {{EBADMSG, NO_RECOVERY}, 37}, {{EIO, NETDB_INTERNAL}, 39},
        {{0, 0}, 39},
    };
    for (const auto& c : cases) {
        staged_failure = c.failure;
        hostent* entry;
        EXPECT_EQ(ob_gethostbyname_1("alpha", &entry), c.result);
        EXPECT_EQ(entry, nullptr);
    }
    staged_failure.reset();
}

TEST(HostLookup, GrowsItsBufferForALargeEntry) {
    std::string line = "192.0.2.1 alpha";
    for (int i = 0; i < 400; ++i) line += " alias" + std::to_string(i);
    set_hosts(line + "\n");
    hostent* entry;
    ASSERT_EQ(ob_gethostbyname_1("alpha", &entry), 0);
    EXPECT_STREQ(entry->h_aliases[399], "alias399");

    // ERANGE is how gethostbyname_r says that the buffer is too small. The library then asks for a
    // larger one, and that allocation is refused. The lookup after it must still work.
    staged_failure = {ERANGE, NETDB_INTERNAL};
    watch_allocations(1);
    const int result = ob_gethostbyname_1("alpha", &entry);
    stop_watching_allocations();
    staged_failure.reset();
    EXPECT_EQ(result, OB_HOST_NO_MEMORY);
    EXPECT_EQ(ob_gethostbyname_1("alpha", &entry), 0);
}

TEST(HostLookup, NeedsARecordForTheThread) {
    // Starts out non-null, so that the null expected below shows that the call has set it. The
    // allocation refused here is the thread's record, hence OB_HOST_FAILED and not
    // OB_HOST_NO_MEMORY.
    hostent unused, *entry = &unused;
    watch_allocations(1);
    const int result = ob_gethostbyname_1("alpha", &entry);
    stop_watching_allocations();
    EXPECT_EQ(result, OB_HOST_FAILED);
    EXPECT_EQ(entry, nullptr);
}

TEST(HostLookup, GivesEachThreadItsOwnEntry) {
    set_hosts("192.0.2.0 host0\n192.0.2.1 host1\n192.0.2.2 host2\n192.0.2.3 host3\n");
    hostent* first;
    // Looked up before the race and checked after it: 150 lookups by other threads must not have
    // overwritten this thread's entry.
    ASSERT_EQ(ob_gethostbyname_1("host3", &first), 0);
    race(3, [](int index) {
        for (int i = 0; i < 50; ++i) {
            hostent* entry;
            ASSERT_EQ(ob_gethostbyname_1(("host" + std::to_string(index)).c_str(), &entry), 0);
            ASSERT_EQ(address_of(entry), "192.0.2." + std::to_string(index));
        }
    });
    EXPECT_STREQ(first->h_name, "host3");
}

TEST(HostLookup, ReloadsTheResolverOnlyWhenItsFileHasChanged) {
    set_hosts("192.0.2.1 alpha\n");
    // The system library never reloads a state that the program has altered; an alteration that is gone shows a reload.
    const auto reloads = [] {
        constexpr unsigned altered = 9;
        _res.ndots = altered;
        hostent* entry;
        EXPECT_EQ(ob_gethostbyname_1("alpha", &entry), 0);
        return _res.ndots != altered;
    };
    const auto configure = [](time_t modified) {
        write_file("/etc/resolv.conf", "nameserver 2001:db8::1\n");
        // The contents are the same each time, so the modification time, set by hand, is what
        // marks a change. That also avoids waiting for the clock to move on.
        const utimbuf times{modified, modified};
        utime("/etc/resolv.conf", &times);
    };
    // _res belongs to the calling thread, so a new thread starts with a fresh state and the
    // altered value ends with it.
    std::thread{[&] {
        configure(1000);
        EXPECT_TRUE(reloads());
        EXPECT_FALSE(reloads());
        configure(2000);
        EXPECT_TRUE(reloads());
        // The file's disappearance counts as a change once; while it stays away there is nothing
        // more to reload.
        unlink("/etc/resolv.conf");
        EXPECT_TRUE(reloads());
        EXPECT_FALSE(reloads());
    }}.join();
}

}  // namespace
}  // namespace qz::test
