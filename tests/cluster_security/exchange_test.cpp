// Establishing contexts, against friendly and hostile peers, and protecting data with them.

#include <functional>

#include "security/MAL/lib/service/token.h"
#include "tests/cluster_security/fixture.h"
#include "tests/support/allocations.h"

namespace qz::test {
namespace {

using Exchange = Secured;

constexpr const char* both = "8101 00000001 00000002";
constexpr const char* first_only = "8101 00000001";
const Step more{SEC_S_CONTINUE, "m"}, done{SEC_S_SUCCESS, "d"}, silent{SEC_S_SUCCESS, ""};
const Step declined{SEC_S_UNAUTHENTICATED, "x"}, broken{SEC_S_AUTH_ERR, "x"};

std::string block_number(int number) { return "82 02 00000001" + to_hex(std::string(1, char(number))) + "01"; }

}  // namespace

TEST_F(Exchange, ClientFallsBackToTheNextMechanism) {
    m2.steps = {more};
    for (const Step& step : {broken, declined}) {
        for (const char* failing : {"mpm_start", "mpm_set_ctx_attribute", ""}) {
            m1.steps = {step};
            m1.failing = failing;
            use_bound_socket();
            EXPECT_EQ(start(both), SEC_S_CONTINUE);
            EXPECT_EQ(taken_digits(out), digits("82 02 00000002 01 01 6d"));
            EXPECT_EQ(mechanism(), "unestablished");
            EXPECT_EQ(m1.contexts, 0);
            end(context);
        }
    }
}

TEST_F(Exchange, ClientReportsTheFirstFailure) {
    m1.steps = {broken};
    m2.failing = "mpm_start";
    use_bound_socket();
    EXPECT_EQ(start(both), SEC_S_MPM_ERR);
    EXPECT_EQ(st.mech_code, 1U);
    EXPECT_STREQ(st.desc, "mpm_start_sec_context");
    EXPECT_EQ(context, nullptr);

    configure(config_of({1, 2, 3, 4}));
    ASSERT_EQ(sec_reconcile_auth_methods(Hex{both}, &out), 0);
    EXPECT_EQ(failure(start("8101 00000003 00000004 00000001")), Failure(22, 48));
    EXPECT_THAT(current_message(), testing::HasSubstr(plugin_path(3)));
    EXPECT_EQ(failure(start("8101 00000001 00000009 00000002")), Failure(8, 7));
}

TEST_F(Exchange, ClientGoesUnauthenticatedOnlyWhereAllowed) {
    m1.steps = {declined};
    m2.steps = {more};
    const std::pair<const char*, bool> cases[] = {
        {"", true}, {"m1 none", true}, {"m1", false}, {"seventeen_letters none", false}};
    for (const auto& [imposed, allowed] : cases) {
        SCOPED_TRACE(imposed);
        setenv("QZ_SEC_IMP_MECHS", imposed, 1);
        for (const char* list : {"8101", first_only}) {
            EXPECT_EQ(failure(start(list)), allowed ? Failure(2, 20) : Failure(8, 77));
            EXPECT_EQ(taken_digits(out), allowed ? digits("82 02 00000000 01 00") : "");
            EXPECT_EQ(mechanism(), allowed ? "none" : "unestablished");
            end(context);
        }
        ASSERT_EQ(start("8101 00000002"), SEC_S_CONTINUE);
        EXPECT_EQ(failure(complete("82 02 00000000 01 00")), allowed ? Failure(2, 21) : Failure(8, 77));
        EXPECT_EQ(mechanism(), allowed ? "none" : "unestablished");
        expect_nothing_open();
        end(context);
    }
}

TEST_F(Exchange, ClientReleasesEverythingOnABadAnswer) {
    const std::tuple<Step, const char*, Failure> cases[] = {
        {done, "82 02 00000001 02 00", {7, 6}},
        {done, "82 02 00000001 01", {7, 6}},
        {done, "82 03 00000001 01 00", {9, 8}},
        {done, "82 02 00000002 01 00", {8, 7}},
        {done, "", {4, 3}},
        {broken, "82 02 00000001 01 00", {3, 0}},
        {{SEC_S_CONTINUE, ""}, "82 02 00000001 01 00", {22, 28}},
        {silent, "82 02 00000001 01 01", {22, 29}},
    };
    for (const auto& [step, block, expected] : cases) {
        m1.steps = {more, step};
        use_bound_socket();
        ASSERT_EQ(start(first_only), SEC_S_CONTINUE);
        EXPECT_EQ(failure(complete(block)), expected) << block;
        EXPECT_EQ(context, nullptr);
        expect_nothing_open();
    }
}

TEST_F(Exchange, ClientAnswersInTheServersVersion) {
    m1.steps = {more, done};
    ASSERT_EQ(start(first_only), SEC_S_CONTINUE);
    EXPECT_EQ(complete("82 01 00000001"), 0);
    EXPECT_EQ(taken_digits(out), digits("82 01 00000001 64"));
    EXPECT_EQ(failure(start(first_only)), Failure(5, 4));
    expect_nothing_open();
}

TEST_F(Exchange, NeitherSideCountsPast255) {
    m1.steps = {more};
    ASSERT_EQ(start(first_only), SEC_S_CONTINUE);
    for (int number = 1; number < 255; ++number) ASSERT_EQ(complete(block_number(number)), SEC_S_CONTINUE);
    EXPECT_EQ(failure(complete(block_number(255))), Failure(22, 30));
    for (int number = 1; number <= 255; ++number) ASSERT_EQ(receive(block_number(number)), SEC_S_CONTINUE);
    EXPECT_EQ(failure(receive(block_number(0))), Failure(7, 6));
}

TEST_F(Exchange, ServerReleasesEverythingOnABadBlock) {
    const struct {
        std::vector<Step> steps;  // all but the last answer a good block
        const char* block;
        Failure expected;
    } cases[] = {
        {{done}, "82 02 00000001 02 00", {7, 6}},
        {{done}, "82 01 00000001", {7, 6}},
        {{done}, "82 00 00000001", {8, 7}},
        {{done}, "82 00 00000000", {8, 7}},
        {{done}, "82 03 00000001 01 00", {9, 8}},
        {{done}, "82 02 00000009 01 00", {8, 7}},
        {{broken}, "82 02 00000001 01 00", {3, 0}},
        {{silent}, "82 02 00000001 01 01", {22, 29}},
        {{{SEC_S_CONTINUE, ""}}, "82 02 00000001 01 00", {22, 28}},
        // These would pass for another first block.
        {{more, done}, "82 00 00000000", {7, 6}},
        {{more, done}, "82 01 00000002", {7, 6}},
        {{more, done}, "82 02 00000000 01 00", {7, 6}},
        {{more, done}, "82 02 00000000 02 00", {8, 7}},
        {{more, done}, "82 02 00000002 02 00", {8, 7}},
        {{more, declined}, "82 02 00000001 02 00", {22, 33}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        m1.steps = c.steps;
        use_bound_socket();
        if (c.steps.size() > 1) {
            ASSERT_EQ(receive(block_number(1)), SEC_S_CONTINUE);
        }
        EXPECT_EQ(failure(receive(c.block)), c.expected);
        EXPECT_EQ(context, nullptr);
        expect_nothing_open();
    }
}

TEST_F(Exchange, ServerNeverReopensAContext) {
    const std::tuple<Step, const char*, const char*, const char*> cases[] = {
        {done, "82 02 00000000 01 01", "", "none"},
        {declined, "82 02 00000001 01 01", "82 02 00000000 01 00", "none"},
        {declined, "82 02 00000001 01 00", "", "none"},
        {done, "82 02 00000001 01 01", "82 02 00000001 01 00 64", "m1"},
    };
    for (const auto& [step, block, reply, mnemonic] : cases) {
        m1.steps = {step, more};
        EXPECT_EQ(receive(block), 0);
        EXPECT_EQ(taken_digits(out), digits(reply));
        EXPECT_EQ(m1.contexts, mechanism() == "m1");
        EXPECT_EQ(failure(receive(block_number(2))), Failure(5, 4));
        EXPECT_EQ(mechanism(), mnemonic);
        end(context);
    }
    m1.steps = {more};
    ASSERT_EQ(start(first_only), SEC_S_CONTINUE);
    EXPECT_EQ(failure(receive(block_number(2))), Failure(5, 4));
}

TEST_F(Exchange, AnUnfinishedContextIsGoodForNothing) {
    m1.steps = {more};
    for (const bool as_client : {false, true}) {
        ASSERT_EQ(as_client ? start(first_only) : receive(block_number(1)), SEC_S_CONTINUE);
        sec_release_buffer(&out);
        qz_uint32_t flags;
        char* name;
        EXPECT_THAT((std::array{sec_get_ctx_attribute(&st, context, SEC_ATTR_FLAGS, &flags),
                                sec_get_client_identity(&st, context, &name, nullptr, nullptr),
                                sec_create_cidb(&st, 0, context, &out),
                                sec_create_id_context(&st, service, SEC_F_IDCTX_SECCTX, context, &identity),
                                sec_process_data(&st, context, Hex{"86 02 00000001"}, &out),
                                sec_verify_data_v(&st, context, Hex{"86 02 00000001"}, 0, nullptr)}),
                    testing::Each(SEC_S_TOKEN_ERR));
        end(context);
    }
}

TEST_F(Exchange, OnlyAStepOfTheExchangeCanDeclineOrContinue) {
    for (const char* routine : {"mpm_start", "mpm_set_ctx_attribute"}) {
        for (const qz_uint32_t major : {SEC_S_CONTINUE, SEC_S_UNAUTHENTICATED}) {
            m1.failing = routine;
            m1.failure = major;
            use_bound_socket();
            EXPECT_EQ(start(first_only), SEC_S_MPM_ERR) << routine;
            use_bound_socket();
            EXPECT_EQ(receive(block_number(1)), SEC_S_MPM_ERR) << routine;
            expect_nothing_open();
        }
    }
}

TEST_F(Exchange, AServiceMayRefuseUnauthenticatedClients) {
    sec::as_service(service)->state |= sec::Service::refuses_unauthenticated;
    m1.steps = {declined};
    for (const char* block : {"82 02 00000000 01 00", "82 02 00000001 01 01"}) {
        EXPECT_EQ(failure(receive(block)), Failure(12, 34));
        EXPECT_EQ(taken_digits(out), "");
        EXPECT_EQ(context, nullptr);
        expect_nothing_open();
    }
    EXPECT_EQ(receive("82 02 00000002 01 00"), 0);
}

// The caller's variable may be its only handle to a socket context, which holds memory and a name in the file system.
TEST_F(Exchange, AnEarlyFailureLeavesTheTokenWithTheCaller) {
    const auto on_socket = [&] { use_bound_socket(); };
    const auto established_client = [&] { ASSERT_EQ(start("8101"), SEC_S_UNAUTHENTICATED); };
    const auto server = [&] { accept_client(); };
    const auto start_with = [&](sec_status_t status, sec_token_t stoken, const char* svc, const char* host,
                                sec_buffer_t c_ccdb) {
        return sec_start_sec_context(status, stoken, Hex{both}, svc, host, 0, &context, c_ccdb);
    };
    const auto complete_with = [&](sec_status_t status) {
        return sec_complete_sec_context(status, Hex{block_number(1)}, &context, &out);
    };
    const struct {
        const char* name;
        std::function<void()> make;
        std::function<int()> call;
        int status;
    } cases[] = {
        {"start without a status record", on_socket, [&] { return start_with(nullptr, service, "svc", "host", &out); },
         SEC_S_ARGS_ERR},
        {"start without a service", on_socket, [&] { return start_with(&st, nullptr, "svc", "host", &out); },
         SEC_S_ARGS_ERR},
        {"start without a target service", on_socket, [&] { return start_with(&st, service, nullptr, "host", &out); },
         SEC_S_ARGS_ERR},
        {"start without a target host", on_socket, [&] { return start_with(&st, service, "svc", nullptr, &out); },
         SEC_S_ARGS_ERR},
        {"start without a block", on_socket, [&] { return start_with(&st, service, "svc", "host", nullptr); },
         SEC_S_ARGS_ERR},
        {"start with a context for a service", on_socket, [&] { return start_with(&st, context, "svc", "host", &out); },
         SEC_S_TOKEN_ERR},
        {"complete without a status record", on_socket, [&] { return complete_with(nullptr); }, SEC_S_ARGS_ERR},
        {"complete before a start", on_socket, [&] { return complete_with(&st); }, SEC_S_TOKEN_ERR},
        {"complete when established", established_client, [&] { return complete_with(&st); }, SEC_S_TOKEN_ERR},
        {"complete on a server's", server, [&] { return complete_with(&st); }, SEC_S_TOKEN_ERR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const sec_token_t made = context;
        EXPECT_EQ(c.call(), c.status);
        EXPECT_EQ(context, made);
        end(context);
        sec_release_buffer(&out);
        expect_nothing_open();
    }
    // Something that is no context token is neither freed nor forgotten: here the variable holds the service.
    sec_token_t not_a_context = service;
    EXPECT_EQ(sec_start_sec_context(&st, service, Hex{both}, "svc", "host", 0, &not_a_context, &out), SEC_S_TOKEN_ERR);
    EXPECT_EQ(not_a_context, service);
    EXPECT_EQ(sec_complete_sec_context(&st, nullptr, &not_a_context, &out), SEC_S_ARGS_ERR);
    EXPECT_EQ(not_a_context, service);
}

TEST_F(Exchange, AFailureThatCannotBeKeptIsOneOfMemory) {
    m1.failing = "mpm_start_sec_context";
    ASSERT_EQ(start(first_only), SEC_S_MPM_ERR);  // for what is set up once
    Hex list{first_only};
    fail_each_allocation([&] { return sec_start_sec_context(&st, service, list, "svc", "host", 0, &context, &out); },
                         [&](int rc, bool failed) { EXPECT_EQ(rc, failed ? SEC_S_MEMORY_ERR : SEC_S_MPM_ERR); });
}

TEST_F(Exchange, WrapsNoOutputOfAnImpossibleLength) {
    for (const qz_int32_t length : {-1, INT32_MAX - 5}) {
        accept_client();
        m1.false_length = length;
        EXPECT_EQ(failure(sec_prepare_data(&st, context, SEC_F_SIGN, Hex{"61"}, &out)), Failure(6, 5));
        EXPECT_EQ(out.value, nullptr);
        end(context);
        EXPECT_EQ(failure(start(first_only)), Failure(6, 5));
        EXPECT_EQ(failure(receive(block_number(1))), Failure(6, 5));
        expect_nothing_open();
        m1.false_length.reset();
    }
}

TEST_F(Exchange, SetsUpSockets) {
    const File unix_socket{socket(AF_UNIX, SOCK_STREAM, 0)}, network_socket{socket(AF_INET, SOCK_STREAM, 0)};
    const std::string longest = socket_folder + std::string(68 - strlen(socket_folder), 'p');
    const std::tuple<int, qz_uint32_t, std::string, Failure> cases[] = {
        {-1, SEC_F_SOCKET_OTHER, "", {10, 9}},
        {999, SEC_F_SOCKET_OTHER | SEC_F_SOCKET_BOUND, "", {}},
        {unix_socket.fd(), SEC_F_SOCKET_OTHER | SEC_F_SOCKET_UNIX, longest, {4, 3}},
        {unix_socket.fd(), SEC_F_SOCKET_UNIX, longest + "p", {4, 3}},
        {unix_socket.fd(), SEC_F_SOCKET_UNIX | SEC_F_SOCKET_NO_BIND, "", {}},
        {network_socket.fd(), SEC_F_SOCKET_UNIX | SEC_F_SOCKET_NO_BIND, "", {10, 9}},
        {unix_socket.fd(), SEC_F_SOCKET_UNIX, longest, {}},
        {unix_socket.fd(), SEC_F_SOCKET_UNIX, longest, {10, 9}},  // it is bound by now
    };
    for (const auto& [fd, flags, prefix, expected] : cases) {
        EXPECT_EQ(failure(sec_setup_socket(service, fd, flags, prefix.c_str(), &context)), expected) << flags;
        EXPECT_EQ(context != nullptr, expected == Failure{});
        end(context);
    }
    use_bound_socket();
    const std::string name = std::filesystem::directory_iterator { socket_folder } -> path().filename();
    EXPECT_THAT(name, testing::MatchesRegex("sec[0-9a-f]{18,32}"));
}

TEST_F(Exchange, AnswersQueriesAboutAContext) {
    qz_int32_t lifetime;
    qz_uint32_t flags;
    m1.flags = 0x11;
    for (const bool authenticated : {false, true}) {
        end(context);
        ASSERT_EQ(receive(authenticated ? "82 02 00000001 01 00" : "82 02 00000000 01 00"), 0);
        EXPECT_EQ(sec_get_ctx_lifetime(&st, context, &lifetime), 0);
        EXPECT_EQ(lifetime, authenticated ? 3600 : -1);
        EXPECT_EQ(sec_get_ctx_attribute(&st, context, SEC_ATTR_FLAGS, &flags), 0);
        EXPECT_EQ(flags, authenticated ? 0x211U : 0U);
    }
    EXPECT_EQ(failure(sec_get_ctx_attribute(&st, context, 3, &flags)), Failure(4, 3));
    EXPECT_EQ(failure(sec_get_ctx_lifetime(&st, context, nullptr)), Failure(4, 3));
    EXPECT_EQ(failure(sec_end_context(&st, service, &out)), Failure(5, 4));
    EXPECT_EQ(failure(sec_end(&st, 0, context)), Failure(5, 4));
    m1.failing = "mpm_end_context";
    EXPECT_EQ(sec_end_context(&st, std::exchange(context, nullptr), &out), 0);
    EXPECT_STREQ(st.desc, "mpm_end_context");
    EXPECT_EQ(out.value, nullptr);
}

TEST_F(Exchange, RefusesToProtectWhatItCannot) {
    char byte = 'a';
    const iovec pieces[] = {{&byte, 1}, {nullptr, 0}, {nullptr, 1}};
    const auto results = [&](sec_token_t token) {
        return std::vector{failure(sec_prepare_data(&st, token, SEC_F_SIGN, Hex{"61"}, &out)),
                           failure(sec_process_data(&st, token, Hex{"86 02 00000001"}, &out)),
                           failure(sec_sign_data_v(&st, token, 1, pieces, &out)),
                           failure(sec_verify_data_v(&st, token, Hex{"86 02 00000001"}, 1, pieces))};
    };
    using Results = std::vector<Failure>;
    ASSERT_EQ(receive("82 02 00000000 01 00"), 0);
    ASSERT_EQ(sec_create_id_context(&st, service, SEC_F_IDCTX_SECCTX, context, &identity), 0);
    EXPECT_EQ(results(context), Results(4, {12, 26}));
    EXPECT_EQ(results(identity), (Results{{5, 53}, {5, 53}, {5, 4}, {5, 53}}));
    EXPECT_EQ(results(service), (Results{{5, 52}, {5, 52}, {5, 4}, {5, 52}}));
    end(context);

    accept_client();
    sec_buffer_s negative{-1, &byte};
    EXPECT_EQ(failure(sec_prepare_data(&st, context, SEC_F_SIGN, &negative, &out)), Failure(7, 31));
    EXPECT_EQ(failure(sec_prepare_data(&st, context, SEC_F_SIGN | SEC_F_ENCRYPT, Hex{"61"}, &out)), Failure(4, 3));
    EXPECT_EQ(failure(sec_process_data(&st, context, Hex{"86 02 00000002 61"}, &out)), Failure(8, 32));
    EXPECT_EQ(failure(sec_process_data(&st, context, Hex{"82 02 00000001 61"}, &out)), Failure(7, 6));
    EXPECT_EQ(failure(sec_verify_data_v(&st, context, Hex{"86 02 00000002 61"}, 2, pieces)), Failure(8, 32));
    EXPECT_EQ(sec_verify_data_v(&st, context, Hex{"86 09 00000001 00000000"}, 2, pieces), SEC_S_SIGNATURE_ERR);
    EXPECT_EQ(failure(sec_sign_data_v(&st, context, 3, pieces, &out)), Failure(7, 72));
    EXPECT_THAT(current_message(), testing::HasSubstr("position 2 "));
    EXPECT_EQ(sec_sign_data_v(&st, context, 0, nullptr, &out), 0);
    EXPECT_EQ(failure(sec_verify_data_v(&st, context, &out, 0, nullptr)), Failure(7, 74));
    m1.failing = "mpm_sign_data_v";
    for (const auto& [major, rc] : {std::pair{24, 24}, {34, 3}, {1, 3}}) {
        m1.failure = major;
        EXPECT_EQ(sec_sign_data_v(&st, context, 1, pieces, &out), rc);
    }
}

}  // namespace qz::test
