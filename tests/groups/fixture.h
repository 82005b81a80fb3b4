// A client with or without its connection, and what it prints.
#pragma once

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/mman.h>

#include <filesystem>

#include "tests/groups/listener.h"
#include "tests/groups/peer.h"
#include "tests/support/child.h"
#include "tests/support/scratch.h"

namespace qz::test {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// What `body` writes to a standard stream.
inline std::string output_of(FILE* stream, const std::function<void()>& body) {
    const File captured{memfd_create("output", 0)}, former{dup(fileno(stream))};
    fflush(stream);
    dup2(captured.fd(), fileno(stream));
    body();
    fflush(stream);
    dup2(former.fd(), fileno(stream));
    return read_file("/proc/self/fd/" + std::to_string(captured.fd()));
}

// The call gives that code and prints one message that has the text, or for no text none.
inline void expect_refusal(const std::function<pe_gs_rc_t()>& call, pe_gs_rc_t expected, const std::string& text) {
    pe_gs_rc_t rc = 0;
    const std::string printed = output_of(stderr, [&] { rc = call(); });
    EXPECT_EQ(rc, expected) << text;
    EXPECT_THAT(printed, HasSubstr(text));
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), text.empty() ? 0 : 1) << printed;
}

inline void start_log(int level) {
    pe_gs_debugging(level);  // its first use would replace the settings
    pe_gs_set_debug_file("/var/tmp/log");
    pe_gs_set_debug_level(level);
}

inline std::string read_log() { return read_file("/var/tmp/log." + std::to_string(getpid())); }

struct Unconnected : testing::Test {
    Peer peer;

    Unconnected() { setenv("PE_GS_APIMSG", "1", true); }

    // Only the peer's own descriptors are open.
    void expect_nothing_left() {
        peer.link.reset();
        EXPECT_EQ(open_descriptor_count(), descriptors);
        EXPECT_TRUE(std::filesystem::is_empty(clients_folder));
    }

    void reconnect(const SetupCall& call = {}, const std::string& answer = small_message(100, greeting())) {
        pe_gs_quit();
        ASSERT_EQ(peer.connect(call, answer), PE_GS_OK);
    }

    void meet_older_daemon() {
        reconnect({}, small_message(100, older_greeting()));
        peer.older = true;
    }

private:
    size_t descriptors = open_descriptor_count();
};

struct Connected : Unconnected {
    void SetUp() override { ASSERT_EQ(peer.connect(), PE_GS_OK); }
};

}  // namespace qz::test
