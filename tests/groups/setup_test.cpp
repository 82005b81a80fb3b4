#include <sys/socket.h>
#include <sys/stat.h>

#include "tests/groups/fixture.h"
#include "tests/support/node.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;
using Connecting = Unconnected;

// At most 15 characters of the file's name.
std::string program_name() {
    const std::string line = read_file("/proc/self/comm");
    return line.substr(0, line.size() - 1);
}

std::string client_socket_in(const std::string& folder) {
    char name[16];
    snprintf(name, sizeof name, "/u%05d", getpid());
    return folder + name;
}

TEST_F(Connecting, SendsItsFirstMessageAndKeepsTheAnswer) {
    fs::current_path("/var/tmp");
    int counter = 0, node = 0;
    ASSERT_EQ(peer.connect({.version = 15,
                            .control = 0x10001000,
                            .responsiveness = {0x4010001, 60, 5, &counter, 4},
                            .script = "/bin/off"}),
              PE_GS_OK);
    EXPECT_EQ(peer.init, u16({1, 58 + 9 + 8}) + u32({getpid(), 0x4010001, 60}) + u16({5, 0}) +
                             u32({0, 0, 9, 14, geteuid(), getegid(), 8, 0x10001000}) + padded("/bin/off", 9) +
                             padded("/var/tmp", 18));
    EXPECT_EQ(std::tie(pe_gs_library_version, pe_gs_compiled_version, pe_gs_runtime_version), std::tuple(14, 15, 14));
    EXPECT_EQ(fs::status(client_socket_in(clients_folder)).permissions(), fs::perms{0600});
    EXPECT_EQ(fcntl(peer.client_socket, F_GETFD), FD_CLOEXEC);
    EXPECT_TRUE(fcntl(peer.client_socket, F_GETFL) & O_NONBLOCK);

    pe_gs_limits limits{};
    pe_gs_mivo_version_t version{};
    EXPECT_EQ(pe_gs_get_node_number(&node) | pe_gs_get_limits(&limits) | pe_gs_get_mivo_active_version(&version), 0U);
    EXPECT_EQ(std::tie(node, limits.max_provider_message_length, limits.max_group_name_length),
              std::tuple(7, 100000, 32));
    EXPECT_EQ(std::tie(version.vrmf.modlevel, version.quick_version), std::tuple(4, 0x03010401U));
    expect_refusal([] { return pe_gs_get_mivo_active_version(nullptr); }, PE_GS_BAD_PARAMETER, "");

    expect_refusal([&] { return peer.connect({.version = 3}); }, PE_GS_EXISTS, "2520-001");
    expect_refusal([&] { return peer.connect({.version = 0}); }, PE_GS_NOT_SUPPORTED, "2520-040");
    EXPECT_EQ(std::tie(pe_gs_compiled_version, pe_gs_runtime_version), std::tuple(15, 14));

    EXPECT_EQ(pe_gs_quit(), PE_GS_OK);
    expect_refusal([&] { return pe_gs_get_mivo_active_version(&version); }, PE_GS_NO_INIT, "2520-005");
    expect_nothing_left();
}

TEST_F(Connecting, RefusesBadOptions) {
    const struct {
        SetupCall call;
        pe_gs_rc_t rc;
        const char* message;
    } cases[] = {
        {{.version = -1}, PE_GS_NOT_SUPPORTED, "2520-040"},
        {{.argcount = 6}, PE_GS_BAD_PARAMETER, "2520-002"},
        {{.control = 4}, PE_GS_BAD_PARAMETER, "2520-016"},
        {{.argcount = 7, .control = PE_GS_IMMEDIATE_DOMAIN_CONTROL}, PE_GS_BAD_PARAMETER, "2520-016"},
        {{.control = 1}, PE_GS_NOT_SUPPORTED, "\"pe_gs_socket_ctrl_t option PE_GS_SOCKET_SIGNAL\" is not"},
        {{.delayed_error_callback = false}, PE_GS_BAD_PARAMETER, "2520-003"},
        {{.responsiveness = {1}, .responsiveness_callback = false}, PE_GS_BAD_PARAMETER, "2520-002"},
        {{.responsiveness = {2}}, PE_GS_NOT_SUPPORTED, "Responsiveness option PE_GS_COUNTER_RESPONSIVENESS"},
        {{.responsiveness = {3}}, PE_GS_BAD_PARAMETER, "Bad responsiveness type given"},
    };
    for (const auto& c : cases) expect_refusal([&] { return peer.connect(c.call); }, c.rc, c.message);
    expect_refusal([] { return SetupCall{}(nullptr); }, PE_GS_BAD_PARAMETER, "");

    fs::create_directory("/var/tmp/gone");
    fs::current_path("/var/tmp/gone");
    fs::remove("/var/tmp/gone");
    expect_refusal([&] { return peer.connect(); }, PE_GS_NOT_OK, "2520-026");
    expect_nothing_left();
}

TEST_F(Connecting, KeepsRootsOptionsFromOthers) {
    if (seteuid(1000) != 0) GTEST_SKIP() << "no other user to become";
    const OnExit restore{[] { EXPECT_EQ(seteuid(0), 0); }};
    const pe_gs_domain_spec_t domain{};
    expect_refusal([&] { return peer.connect({.control = PE_GS_IMMEDIATE_DOMAIN_CONTROL}); }, PE_GS_BAD_PARAMETER,
                   "2520-016");
    expect_refusal([&] { return peer.connect({.responsiveness = {0x4000000}}); }, PE_GS_NOT_SUPPORTED, "021 \"\" is");
    expect_refusal([&] { return pe_gs_dissolve_domain(&domain); }, PE_GS_NOT_OK, "");
}

TEST_F(Connecting, FindsTheDaemonThroughTheEnvironment) {
    write_current_cluster({.id = "c17", .name = "north"});
    const std::string cluster = "/var/qz/north/soc/qzpegs/qzpegs", soc = "/var/pe/soc/";
    const struct {
        std::map<std::string, std::string> variables;
        std::string daemon, clients;
    } cases[] = {
        {{}, cluster + "dsocket", cluster + ".clients"},
        {{{"PE_DOMAIN_NAME", "d"}}, cluster + "dsocket", cluster + ".clients"},
        {{{"QZ_DOMAIN", "yes"}, {"PE_GS_SUBSYS", "s"}}, cluster + "dsocket", cluster + ".clients"},
        {{{"QZ_DOMAIN", "2"}, {"PE_SYSPAR_NAME", "east"}}, cluster + "dsocket", cluster + ".clients"},
        {{{"PE_GS_SUBSYS", "qzpegs"}, {"PE_DOMAIN_NAME", "d"}, {"DQSD_SUPP_SOCK", "/var/tmp/x"}},
         "/var/tmp/x",
         cluster + ".clients"},
        {{{"QZ_DOMAIN", "0"}, {"PE_GS_SUBSYS", "s"}, {"DQSD_SUBSYS", "t"}}, soc + "sdsocket.", soc + "s.clients"},
        {{{"PE_SYSPAR_NAME", "east"}}, soc + "pegsdsocket.east", soc + "pegs.clients.east"},
        {{{"DQSD_SUBSYS", "t"}, {"PE_DOMAIN_NAME", "d"}, {"PE_SYSPAR_NAME", "east"}},
         soc + "tdsocket.d",
         soc + "t.clients.d"},
        {{{"PE_GS_SUBSYS", "s"}, {"PE_DOMAIN_NAME", "d"}, {"DQSD_SUPP_SOCK", "/var/tmp/x"}},
         "/var/tmp/xd",
         soc + "s.clients.d"},
    };
    unsetenv("PE_GS_SUBSYS");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.variables));
        for (const auto& [name, value] : c.variables) setenv(name.c_str(), value.c_str(), true);
        write_file(client_socket_in(c.clients), "left by an earlier process");
        peer.listener = listen_at(c.daemon);
        EXPECT_EQ(peer.connect(), PE_GS_OK);
        EXPECT_EQ(peer.client_socket_name, client_socket_in(c.clients));
        pe_gs_quit();
        for (const auto& [name, value] : c.variables) unsetenv(name.c_str());
    }
    setenv("QZ_CLUSTER_NAME", "nowhere", true);
    expect_refusal([&] { return peer.connect(); }, PE_GS_SOCK_INIT_FAILED, "2520-048");
}

TEST_F(Connecting, TakesAnotherNameWhenItsOwnIsBlocked) {
    fs::create_directory(client_socket_in(clients_folder));
    reconnect();
    EXPECT_THAT(peer.client_socket_name, testing::MatchesRegex(client_socket_in(clients_folder) + "_t[A-Za-z0-9]{5}"));
    pe_gs_quit();
    EXPECT_FALSE(fs::exists(peer.client_socket_name));
}

TEST_F(Connecting, LeavesNothingBehindWhenItFails) {
    const auto expect_failure = [&](pe_gs_rc_t rc, pe_gs_rc_t expected, int error) {
        EXPECT_EQ(std::pair(rc, error ? errno : 0), std::pair(expected, error));
        // A caller that closes what it was given must not close the next file opened.
        EXPECT_EQ(std::exchange(peer.client_socket, INT_MAX), -1);
        expect_nothing_left();
    };
    const std::string long_text(70000, 'x');
    expect_failure(peer.connect({.script = long_text.c_str()}), PE_GS_NOT_OK, EMSGSIZE);
    EXPECT_EQ(peer.init, "");
    expect_failure(peer.connect({}, ""), PE_GS_NOT_OK, 0);

    setenv("PEGS_NODE_MSG_WAIT_TIMER", "1", true);
    expect_failure(peer.connect({.control = PE_GS_ENABLE_ADAPTER_INFO}), PE_GS_NOT_OK, 0);

    setenv("DQSD_SUPP_SOCK", long_text.substr(0, 109).c_str(), true);
    expect_failure(peer.connect(), PE_GS_CONNECT_FAILED, ENAMETOOLONG);
    setenv("DQSD_SUPP_SOCK", long_text.substr(0, 108).c_str(), true);
    expect_failure(peer.connect(), PE_GS_CONNECT_FAILED, ENOENT);
    setenv("PE_GS_SUBSYS", long_text.substr(0, 85).c_str(), true);
    expect_failure(peer.connect(), PE_GS_CONNECT_FAILED, ENAMETOOLONG);
}

TEST_F(Connecting, TriesARefusedConnectionAgain) {
    listen_at(daemon_socket);
    setenv("DQSD_CONNECT_TRIES", "3", true);
    setenv("PE_GSDBGLVL", "5", true);
    const std::string log = output_of(stderr, [&] {
        EXPECT_EQ(peer.connect(), PE_GS_CONNECT_FAILED);
        EXPECT_EQ(errno, ECONNREFUSED);
    });
    EXPECT_THAT(log, testing::MatchesRegex("([^\n]*[^.]\\.?\n)*([^\n]* retry\\.\\.\n){2}[^\n]*given-up\n"));
    expect_nothing_left();
}

TEST_F(Connecting, AnswersWithoutAConnection) {
    pe_gs_token_t token;
    int number;
    pe_gs_limits limits;
    pe_gs_mivo_version_t version;
    pe_gs_adapter_info adapter{};
    const pe_gs_proposal_info_t info{};
    const std::function<pe_gs_rc_t()> calls[] = {
        JoinCall{},
        [&] { return subscribe(token); },
        [] { return leave(0); },
        [] { return vote(0); },
        [&] { return pe_gs_send_message(0, &info); },
        [] { return pe_gs_goodbye(0); },
        [] { return pe_gs_unsubscribe(0); },
        [] { return pe_gs_change_responsiveness(nullptr); },
        [] { return pe_gs_dissolve_domain(nullptr); },
        [&] { return pe_gs_get_node_number(&number); },
        [&] { return pe_gs_get_limits(&limits); },
        [&] { return pe_gs_get_mivo_active_version(&version); },
        [] { return pe_gs_get_mivo_active_version(nullptr); },
        [&] { return pe_gs_get_adapter_info(&adapter); },
        [] { return pe_gs_get_adapter_info_by_addr(nullptr, nullptr); },
    };
    const std::string message = program_name() + ": 2520-005 The PE_GS interface has not been initialized.\n";
    for (const auto& call : calls) expect_refusal(call, PE_GS_NO_INIT, message);
    const pe_gs_dispatch_flag_t flags[] = {PE_GS_BLOCKING, 2};  // the connection is looked for first
    for (const pe_gs_dispatch_flag_t flag : flags)
        expect_refusal([=] { return pe_gs_dispatch(flag) + (errno != ENOENT); }, PE_GS_NOT_OK, message);

    char id[43];
    EXPECT_EQ(pe_gs_get_ffdc_id(id), PE_GS_NOT_OK);
    EXPECT_EQ(pe_gs_quit() | pe_gs_query_group_list() | pe_gs_query_group_info(nullptr), 0U);
    ASSERT_EQ(pe_gs_get_mivo_installed_version(&version), PE_GS_OK);
    const auto [major, release, modlevel, fixlevel] = version.vrmf;
    EXPECT_EQ(version.quick_version, uint32_t(major << 24 | release << 16 | modlevel << 8 | fixlevel));
    EXPECT_EQ(cvtMIVOVerStringToNumeric("1.2"), 0x01020000U);
    EXPECT_EQ(cvtMIVOVerStringToNumeric("300.3.4.2"), 0x2c030402U);
}

TEST_F(Connecting, LetsOnlyThePresentMasterDissolveTheDomain) {
    const pe_gs_domain_spec_t domain{3, 4, 5};
    reconnect({}, small_message(100, greeting(program_name())));
    EXPECT_EQ(pe_gs_dissolve_domain(&domain), PE_GS_OK);
    EXPECT_EQ(peer.received(), large_message(15, u32({3, 4, 5})));

    reconnect({}, small_message(100, greeting(std::string(40, 'm'))));
    expect_refusal([&] { return pe_gs_dissolve_domain(&domain); }, PE_GS_NOT_OK, "");
    EXPECT_EQ(peer.received(), "");
}

}  // namespace
}  // namespace qz::test
