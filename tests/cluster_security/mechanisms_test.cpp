// The configuration, plug-in loading, services and mechanism lists.

#include <sys/stat.h>

#include "security/MAL/lib/service/token.h"
#include "tests/cluster_security/fixture.h"
#include "tests/support/allocations.h"

namespace qz::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Mechanisms = Secured;

// The codes, or the failure.
std::string offered() {
    sec_buffer_s list;
    qz_uint32_t count;
    if (const int rc = sec_get_auth_methods(&list, &count)) {
        // Putting the failure in the same string lets one column of a table hold either kind of
        // result. The numbers are the return code and the message number.
        return "error " + std::to_string(rc) + "/" + std::to_string(current_message_number());
    }
    // The list is a header of 2 bytes and 4 bytes for each code.
    EXPECT_EQ(list.length, 2 + 4 * count);
    // The first 4 digits are that header, so only the codes remain.
    return taken_digits(list).substr(4);
}

}  // namespace

TEST_F(Mechanisms, ReadsTheConfigurationFile) {
    // Each record holds an order number, a name, a code and a path, with a blank after the path.
    // In the first case 010 is octal 8, so a sorts before b with 9, and 0x100000001 keeps its low
    // 32 bits, code 1. The same cut makes 0x100000005 collide with order number 5. The text with a
    // zero inside needs its length of 11 given, or it would end at the zero.
    const std::pair<std::string, const char*> cases[] = {
        {"\n  # note\n9\tb 0x10 /p iU rest\n\n010 a 0x100000001 /q\t", "0000001000000001"},
        {"# nothing else", ""},
        {"1 " + std::string(63, 'n') + " 3 /p ", "00000003"},
        {"1 " + std::string(64, 'n') + " 3 /p ", "error 21/23"},
        {" \n", "error 21/23"},
        {"1 a 1 /p\n", "error 21/23"},
        {"1 a 1 \n", "error 21/23"},
        {"1x a 1 /p ", "error 21/23"},
        {"1 a -1 /p ", "error 21/23"},
        {"1 9a 1 /p ", "error 21/23"},
        {"1 a 0x10000000000000000 /p ", "error 21/23"},
        {"; a 1 /p ", "error 21/23"},
        {std::string{"1 a 1 /p\0q ", 11}, "error 21/23"},
        {"1 a 1 /p \n2 b 1 /p ", "error 21/76"},
        {"1 a 1 /p \n1 a 2 /p ", "error 21/76"},
        {config_of({4, 5, 6, 7}), "00000004000000050000000600000007"},
        {config_of({8}), "error 21/23"},  // a ninth code
        {"5 a 1 /p \n0x100000005 b 2 /p ", "error 21/75"},
    };
    for (const auto& [text, expected] : cases) {
        configure(text);
        EXPECT_EQ(offered(), expected) << text;
    }
    // The message is that of the last case, where the order numbers clash; it names the record by
    // name, code and order number.
    EXPECT_THAT(current_message(), HasSubstr("mnemonic a\n\tand code 0x00000001: 5\n"));
    configure(config_of({2}), 1);
    EXPECT_EQ(offered(), "error 21/23") << "an older file is not read, so the last good records stand";
}

TEST(Configuration, ComesFromTheVariableTheSiteOrTheProduct) {
    // Each check runs in a child, so what one check has read is not kept for the next.
    const auto expect_offered = [](const char* codes) { EXPECT_EQ(in_child([&] { EXPECT_EQ(offered(), codes); }), 0); };
    expect_offered("error 21/23");
    // The files are added in rising order of precedence and the earlier ones stay, so each new
    // answer shows that the later source wins.
    write_file("/usr/sbin/mivo/cfg/qzsec.cfg", config_of({1}));
    expect_offered("00000001");
    configure(config_of({2}));
    expect_offered("00000002");
    write_file("/var/tmp/own.cfg", config_of({3}));
    setenv("QZ_SEC_CONFIG", "/var/tmp/own.cfg", 1);
    expect_offered("00000003");
}

// Opened without O_NONBLOCK, it would wait for a writer, and every call of the process with it.
TEST(Configuration, AFifoIsNoConfiguration) {
    ASSERT_EQ(mkfifo("/var/tmp/own.cfg", 0600), 0);
    setenv("QZ_SEC_CONFIG", "/var/tmp/own.cfg", 1);
    // The time limit turns a blocked open into a failed test instead of a hanging one.
    EXPECT_EQ(in_child_at_most(10, [] { EXPECT_EQ(offered(), "error 21/23"); }), 0);
}

TEST_F(Mechanisms, RetriesAPluginThatCannotBeLoaded) {
    configure(config_of({3}));
    // The three files fail at different stages: an empty file, one that is no shared object, and a
    // real library that is not a mechanism. Each has its own message number.
    const std::pair<std::string, int> cases[] = {
        {"", 48}, {"no object", 49}, {read_file(QZ_BINARY_DIR "/lib/libidentity_map.so"), 50}};
    sec_token_t other;
    // sec_start neither fails nor leaves an error, though plug-in 3 has not been put in place yet.
    // The trouble is reported once the mechanism is needed.
    ASSERT_EQ(sec_start(&st, 0, &other), 0);
    EXPECT_EQ(current_error_id(), 0);
    EXPECT_EQ(sec_end(&st, 0, other), 0);
    for (const auto& [file, row] : cases) {
        write_file(plugin_path(3), file);
        // Every round names the same mechanism in the same process, so a different message each
        // time shows that the earlier failure was not remembered.
        EXPECT_EQ(failure(start("8101 00000003")), Failure(22, row));
        EXPECT_THAT(current_message(), HasSubstr(plugin_path(3)));
    }
    std::filesystem::remove(plugin_path(3));
    const Script& repaired = script_of(install_plugin(3));
    EXPECT_EQ(start("8101 00000003"), 0);
    // The repaired file was loaded without a restart and initialised once.
    EXPECT_EQ(repaired.inits, 1);
}

// A mechanism that will not start does not stop sec_start, which only notes the failing routine in
// the status. The login then starts it again once it works.
TEST_F(Mechanisms, StartSurvivesThePluginAndEndReportsItsFirstFailure) {
    m1.failing = "mpm_start";
    sec_token_t other;
    ASSERT_EQ(sec_start(&st, 0, &other), 0);
    EXPECT_STREQ(st.desc, "mpm_start");
    m1.failing = "";
    m2.failing = "mpm_end";
    ASSERT_EQ(sec_login_as_service(&st, "svc", other), 0);
    EXPECT_EQ(sec_end(&st, 0, other), SEC_S_MPM_ERR);
    // The status holds the mechanism's own two codes and says which mechanism gave them.
    EXPECT_EQ(std::tuple(st.maj_stat, st.min_stat, st.mech_code), std::tuple(12U, Script::minor_status, 2U));
    // A successful start adds one and an end takes it away, so zero shows that m1 was ended
    // although m2 failed.
    EXPECT_EQ(m1.services, 0);
}

TEST_F(Mechanisms, LoginNeedsOneSuccessAndRenewalCatchesUp) {
    // One mechanism fails at the login and the other before it, so no login succeeds and the whole
    // call fails.
    m1.failing = "mpm_login_as_service";
    m2.failing = "mpm_start";
    EXPECT_EQ(sec_renew_identity(&st, 60, service), 0);
    EXPECT_EQ(sec_login_as_service(&st, "svc", service), SEC_S_MPM_ERR);
    EXPECT_EQ(st.mech_code, 1U);
    EXPECT_STREQ(st.desc, "mpm_login_as_service");
    // The failed attempt still counts as this service's login, so a second one is refused and
    // renewal is the way to recover.
    EXPECT_EQ(failure(sec_login_as_service(&st, "svc", service)), Failure(5, 4));

    std::vector<std::string> calls;
    m2.failing = "";
    // Each entry is the routine, a space and its input, so a routine without input leaves a
    // trailing space in the list below.
    m2.on_call = [&](auto routine, auto input) { calls.push_back(std::string{routine} + " " + std::string{input}); };
    // Once m2 works, renewal starts it, logs it in with the remembered name svc, and only then
    // renews it.
    EXPECT_EQ(sec_renew_identity(&st, 60, service), 0);
    EXPECT_STREQ(st.desc, "");
    // Code 2 sends the id to m2 alone, which receives the bytes 4944, "ID", without the header.
    EXPECT_EQ(sec_login_as_user(&st, service, Hex{"83 02 00000002 4944"}, nullptr, 0), 0);
    EXPECT_THAT(calls,
                ElementsAre("mpm_start ", "mpm_login_as_service svc", "mpm_renew_identity ", "mpm_login_as_user ID"));
    // The callback refers to the local vector, which is gone before the fixture is taken down.
    m2.on_call = nullptr;

    // The first is cut short within the code, the next two have second bytes 03 and 00, and the
    // last begins with 82, which marks a token.
    for (const char* id : {"83 02 000000", "83 03 00000002", "83 00 00000002", "82 02 00000002"}) {
        EXPECT_EQ(failure(sec_login_as_user(&st, service, Hex{id}, nullptr, 0)), Failure(7, 6)) << id;
    }
    configure(config_of({1}));
    // The second byte 01 is accepted, so here the failure is about code 2, which the configuration
    // no longer lists.
    EXPECT_EQ(failure(sec_login_as_user(&st, service, Hex{"83 01 00000002"}, nullptr, 0)), Failure(8, 7));
    EXPECT_EQ(receive("82 02 00000002 01 00"), 0) << "a dropped mechanism still serves contexts";
}

TEST_F(Mechanisms, FindsAServicesDataByCode) {
    sec::sec_mech_data_s *made, *found;
    // The first request makes the entry. Using the mechanism in between must neither replace nor
    // move it, as the pointer from this call is compared later.
    ASSERT_EQ(sec::sec__check_mech_data2(sec::as_service(service), 2, &made), 0U);
    ASSERT_EQ(receive("82 02 00000002 01 00"), 0);
    ASSERT_EQ(sec::sec__check_mech_data2(sec::as_service(service), 2, &found), 0U);
    EXPECT_EQ(found, made);
    EXPECT_EQ(made->state, 1U);
    EXPECT_EQ(failure(sec::sec__check_mech_data2(sec::as_service(service), 9, &found)), Failure(8, 7));
    // A failed lookup also clears the result, so the earlier pointer does not linger in it.
    EXPECT_EQ(found, nullptr);
}

TEST_F(Mechanisms, TheEnvironmentShapesTheOffer) {
    const struct {
        // An empty string for either variable acts as no setting.
        const char *preferred, *imposed, *expected;
    } cases[] = {
        {"m2", "", "0000000200000001"},
        {"other", "", "0000000100000002"},
        {"none", "", ""},
        {"none", "m2 x m1", "0000000100000002"},
        {"m1", "m2", "00000002"},
        {"", "seventeen_letters", "error 8/67"},
    };
    // A preferred name moves to the front, an unknown one is ignored, and none empties the offer.
    // Imposed names override the preference and choose which mechanisms remain, but the order
    // stays that of the configuration: "m2 x m1" gives 1, then 2.
    for (const auto& c : cases) {
        setenv("QZ_SEC_MECH", c.preferred, 1);
        setenv("QZ_SEC_IMP_MECHS", c.imposed, 1);
        EXPECT_EQ(offered(), c.expected) << c.preferred << "/" << c.imposed;
    }
}

TEST_F(Mechanisms, BuildsAndReconcilesLists) {
    qz_uint32_t count;
    ASSERT_EQ(sec_create_mech_buffer(" m2\tnone m2 none", &count, &out), 0);
    // Blanks and tabs both separate names, repeated names count once, and none has code 0.
    EXPECT_EQ(taken_digits(out), digits("8101 00000002 00000000"));
    EXPECT_EQ(count, 2U);
    // One unknown name spoils the whole list, even though m1 is known.
    EXPECT_EQ(failure(sec_create_mech_buffer("m1 m9", &count, &out)), Failure(8, 71));

    // The answer keeps the client's order, drops unknown codes and has 01 as its second byte.
    // Sharing nothing is a success with an empty list, while a client that offers nothing is an
    // error.
    const std::tuple<const char*, Failure, const char*> cases[] = {
        {"8100 00000002 00000005 00000001", {}, "8101 00000002 00000001"},
        {"8102 00000001 00000001 00000002", {}, "8101 00000001 00000001"},
        {"8101 00000005", {}, "8101"},
        {"8101", {8, 7}, ""},
        {"81", {7, 6}, ""},
        {"8201 00000001", {7, 6}, ""},
        {"8101 000001", {7, 6}, ""},
        {"8103 00000001", {9, 8}, ""},
    };
    for (const auto& [client, result, shared] : cases) {
        EXPECT_EQ(failure(sec_reconcile_auth_methods(Hex{client}, &out)), result) << client;
        EXPECT_EQ(taken_digits(out), digits(shared));
    }
    char head[] = "\x81\x01";
    // The two bytes are a good header, so only the negative length can cause the refusal.
    sec_buffer_s negative{-2, head};
    EXPECT_EQ(failure(sec_set_imposed_mechs(&negative)), Failure(7, 6));
}

TEST_F(Mechanisms, ImposingNeverLiftsTheRestrictionByAccident) {
    // The list is code 0 followed by count times code 1, which turns into "none" and count times "
    // m1".
    const auto ones = [](int count) {
        std::string list = "8101 00000000";
        while (count-- > 0) list += "00000001";
        return list;
    };
    const struct {
        // The cases run in order on one variable, so each starts from the value that the case
        // before it left.
        qz_int32_t (*change)(sec_buffer_t);
        std::string list;
        Failure result;
        const char* value;
    } cases[] = {
        {sec_set_imposed_mechs, "8101 00000002 00000009 00000002", {}, "m2 m2"},
        {sec_set_imposed_mechs, "8101 00000009", {8, 7}, "m2 m2"},
        {sec_set_imposed_mechs, ones(85), {21, 66}, "m2 m2"},
        {sec_add_imposed_mechs, "8101", {}, "m2 m2"},
        {sec_add_imposed_mechs, "8101 00000000 00000002 00000009 00000001", {}, "m2 none m1"},
        {sec_set_imposed_mechs, "8101", {}, ""},
    };
    for (const auto& c : cases) {
        // Unknown codes are dropped, but a list made only of them is refused when setting, because
        // the empty value would permit every mechanism. Only an explicitly empty list clears it.
        // Adding removes repeats, so "m2 m2" becomes "m2 none m1".
        EXPECT_EQ(failure(c.change(Hex{c.list})), c.result) << c.list;
        EXPECT_STREQ(getenv("QZ_SEC_IMP_MECHS"), c.value);
    }
    EXPECT_EQ(sec_set_imposed_mechs(Hex{ones(84)}), 0);
    // This is the longest value accepted: "none" takes 4 characters and 84 times " m1" takes 252,
    // together 256. With 85 it would be 259.
    EXPECT_EQ(strlen(getenv("QZ_SEC_IMP_MECHS")), 256U);
    setenv("QZ_SEC_IMP_MECHS", "retired", 1);
    EXPECT_EQ(sec_add_imposed_mechs(Hex{"8101 00000009"}), 0);
    // No known name results from the addition, so the old value stays instead of becoming empty.
    EXPECT_STREQ(getenv("QZ_SEC_IMP_MECHS"), "retired");
    EXPECT_EQ(sec_clear_imposed_mechs(), 0);
    // Clearing leaves the variable set to an empty string.
    EXPECT_STREQ(getenv("QZ_SEC_IMP_MECHS"), "");
}

TEST_F(Mechanisms, AddingWithoutMemoryNamesTheRoutineAndChangesNothing) {
    setenv("QZ_SEC_IMP_MECHS", "m1", 1);
    Hex added{"8101 00000002"};
    std::string messages;
    // Every round must start from "m1", which holds because a failed call leaves the variable
    // alone.
    const auto check = [&](int rc, bool failed) {
        EXPECT_EQ(rc, failed ? SEC_S_MEMORY_ERR : SEC_S_SUCCESS);
        EXPECT_STREQ(getenv("QZ_SEC_IMP_MECHS"), failed ? "m1" : "m1 m2");
        if (failed) messages += current_message();
    };
    fail_each_allocation([&] { return sec_add_imposed_mechs(added); }, check);
    // The sizes fit lists of one and two codes: 2 + 4 bytes and 2 + 2 * 4 bytes. The names show
    // which routine ran out of memory.
    EXPECT_THAT(messages, HasSubstr("sec__translate_mech_mnemonics\n\tAttempted allocation: 6 bytes"));
    EXPECT_THAT(messages, HasSubstr("sec_add_imposed_mechs\n\tAttempted allocation: 10 bytes"));
}

}  // namespace qz::test
