/*
 * Checks the trace records that the library's calls write, by running work at chosen levels and
 * reading the file back. Traced gives each run a file of its own and can reduce the records to
 * their identifiers, whose sequence shows which steps ran and in which order; some tests also look
 * into the recorded data. The last two tests need no trace: one matches message texts with their
 * numbers, the other checks that a call keeps an error the thread already had.
 */
#include "qz_tr.h"
#include "tests/cluster_security/fixture.h"
#include "tests/support/trace_reader.h"

extern "C" qz_int32_t sec__trace_buffer(const sec_buffer_s* buffer);
extern "C" qz_int32_t sec__trace_service_token(const void* token);
extern "C" qz_int32_t sec__trace_context_token(const void* token);
extern "C" qz_int32_t sec__trace_unregister_qzsec();

namespace qz::test {
namespace {

using Ids = std::vector<uint32_t>;

class Traced : public Secured {
protected:
    // Switches all _SEA components off again before reading, so that later calls add nothing. The
    // path counts up with each run, so the runs of one test never mix their records.
    std::vector<TraceRecord> records_of(const char* levels, const std::function<void()>& work) {
        const std::string path = "/var/tmp/trace" + std::to_string(++files_);
        EXPECT_EQ(tr_set_filename_1(path.c_str()), 0);
        EXPECT_EQ(tr_set_trace_levels_1(levels), 0);
        work();
        tr_set_trace_levels_1("_SEA:*=0");
        return read_trace(path).of("_SEA");
    }

    Ids ids_of(const char* levels, const std::function<void()>& work) { return ids_in(records_of(levels, work)); }

private:
    int files_ = 0;
};

}  // namespace

TEST_F(Traced, EveryCallHasItsIdsAndRefusesMissingArguments) {
    // The entry number fixes a call's other identifiers by offsets. With 11, sec_start must give
    // 11 and 14 at level 1, and 12 and 16 at level 8; a call without a status record, such as the
    // one with 23, ends with 27 at level 8 instead of 28.
    const struct {
        std::function<int(sec_status_t)> call;
        uint32_t entry;
        int row_without_status;  // 0 for a call that has no status record
    } cases[] = {
        {[](auto s) { return sec_start(s, 0, nullptr); }, 11, 51},
        {[](auto) { return sec_setup_socket(nullptr, 0, 0, nullptr, nullptr); }, 23, 0},
        {[](auto) { return sec_get_auth_methods(nullptr, nullptr); }, 34, 0},
        {[](auto s) { return sec_start_sec_context(s, {}, {}, {}, {}, 0, {}, {}); }, 39, 51},
        {[](auto s) { return sec_complete_sec_context(s, {}, {}, {}); }, 45, 51},
        {[](auto s) { return sec_get_ctx_attribute(s, {}, 0, {}); }, 51, 51},
        {[](auto s) { return sec_prepare_data(s, {}, 0, {}, {}); }, 57, 3},
        {[](auto s) { return sec_process_data(s, {}, {}, {}); }, 63, 3},
        {[](auto) { return sec_create_mech_buffer({}, {}, {}); }, 69, 0},
        {[](auto) { return sec_add_imposed_mechs({}); }, 74, 0},
        {[](auto) { return sec_set_imposed_mechs({}); }, 79, 0},
        {[](auto s) { return sec_sign_data_v(s, {}, 0, {}, {}); }, 87, 51},
        {[](auto s) { return sec_verify_data_v(s, {}, {}, 0, {}); }, 93, 51},
        {[](auto) { return sec_reconcile_auth_methods({}, {}); }, 99, 0},
        {[](auto s) { return sec_login_as_service(s, {}, {}); }, 104, 3},
        {[](auto s) { return sec_login_as_user(s, {}, {}, {}, 0); }, 110, 3},
        {[](auto s) { return sec_renew_identity(s, 0, {}); }, 116, 3},
        {[](auto s) { return sec_receive_sec_context(s, {}, {}, {}, {}); }, 122, 3},
        {[](auto s) { return sec_get_client_identity(s, {}, {}, {}, {}); }, 128, 51},
        {[](auto s) { return sec_create_cidb(s, 0, {}, {}); }, 134, 51},
        {[](auto s) { return sec_create_id_context(s, {}, 0, {}, {}); }, 140, 51},
        {[](auto) { return sec_get_client_groups({}, {}, {}, {}); }, 146, 0},
        {[](auto s) { return sec_user_valid(s, {}, {}); }, 151, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const uint32_t e = c.entry;
        const auto with_status = [&] { EXPECT_EQ(c.call(&st), SEC_S_ARGS_ERR); };
        const auto without = [&] { EXPECT_EQ(failure(c.call(nullptr)), Failure(4, c.row_without_status)); };
        EXPECT_EQ(ids_of("_SEA:API=1", with_status), (Ids{e, e + 3}));
        EXPECT_EQ(ids_of("_SEA:API=8", with_status), (Ids{e + 1, c.row_without_status ? e + 5 : e + 4}));
        if (c.row_without_status == 0) continue;
        // Without a status structure, calls of row 3 write nothing after the entry record, while
        // those of row 51 still write one more: 57 gives just 58, but 51 gives 52 and 55.
        EXPECT_EQ(ids_of("_SEA:API=8", without), (c.row_without_status == 3 ? Ids{e + 1} : Ids{e + 1, e + 4}));
    }
}

TEST_F(Traced, SomeCallsDepartFromThePattern) {
    const auto work = [&] {
        sec_renew_identity(&st, 0, service);
        sec_clear_imposed_mechs();
        sec_release_buffer(nullptr);
        sec_get_ctx_lifetime(&st, nullptr, nullptr);
        sec_release_acl(&out);
    };
    // sec_renew_identity leaves 116 but not the 119 that the pattern of the test above would have.
    // The numbers 84 and 162 turn up at levels 1, 4 and 8 alike.
    EXPECT_EQ(ids_of("_SEA:API=1", work), (Ids{116, 84, 85, 157, 162, 1, 1}));
    EXPECT_EQ(ids_of("_SEA:API=4", work), (Ids{84, 162}));
    EXPECT_EQ(ids_of("_SEA:API=8", work), (Ids{117, 84, 86, 160, 162, 4, 3}));
    const auto dumps = [&] {
        sec__trace_buffer(Hex{"8101"});
        sec__trace_service_token(service);
        // A string that is no token, so the two service token dumps yield a single record 7.
        sec__trace_service_token("word");
        sec__trace_context_token(service);
    };
    EXPECT_EQ(ids_of("_SEA:Buffer=1, _SEA:SVCTKN=1", dumps), (Ids{5, 7}));
    EXPECT_EQ(ids_of("_SEA:Buffer=8, _SEA:CTXTKN=1", dumps), (Ids{6, 8}));
    // The first call undoes the registration, so the second has nothing left to undo and must
    // report a failure.
    ASSERT_EQ(sec__trace_unregister_qzsec(), 0);
    EXPECT_NE(sec__trace_unregister_qzsec(), 0);
}

TEST_F(Traced, RecordsArgumentsAndStatus) {
    m1.failing = m2.failing = "mpm_start";
    const auto records = records_of("_SEA:API=8", [&] { sec_login_as_service(&st, "svc", service); });
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(value_at<void*>(records[0].blocks.at(0)), &st);
    // Recorded strings include their NUL, hence 4 bytes for "svc" here and 10 for "mpm_start"
    // below.
    EXPECT_EQ(records[0].blocks.at(1), std::string("svc", 4));
    EXPECT_EQ(value_at<void*>(records[0].blocks.at(2)), service);
    const uint32_t words[] = {3, 12, Script::minor_status, 1};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(value_at<uint32_t>(records[1].blocks.at(i)), words[i]);
    EXPECT_EQ(records[1].blocks.at(4), std::string("mpm_start", 10));
}

TEST_F(Traced, FollowsLoadingIdentitiesAndEdits) {
    EXPECT_EQ(ids_of("_SEA:Info=1", [&] { accept_client(); }),
              (Ids{164, 169, 167, 169, 176, 177, 171, 178, 168, 171, 165, 164, 171, 165, 164, 171, 165}));

    // The user al has us as primary group through 700 and is listed as a member of op. The record
    // must therefore hold "us op", which is 6 bytes with the NUL.
    write_file("/etc/passwd", "al:x:700:700::/:\n");
    write_file("/etc/group", "us:x:700:\nop:x:701:al\n");
    m1.mapped_name = "al";
    const TraceRecord found =
        records_of("_SEA:Info=2", [&] { sec_create_id_context(&st, service, 1, context, &identity); }).back();
    EXPECT_EQ(found.id, 163U);
    EXPECT_EQ(found.blocks.at(3), std::string("us op", 6));
    // The scripted mechanism has no mpm_user_valid, so this call leaves an error record.
    EXPECT_EQ(ids_of("_SEA:Errors=1", [&] { sec_user_valid(&st, identity, "al"); }), Ids{172});

    std::string steps;
    const auto add = [&] {
        sec_acle_t entry;
        sec_create_acle(1, 1, 1, nullptr, &entry);
        sec_add_acle_to_acl(entry, 1, &out);
    };
    // The first string of each record names a function, so joining them spells out the steps. The
    // name of sec_add_acle_to_acl comes last, after those of the helpers it goes through.
    for (const TraceRecord& record : records_of("_SEA:API=1", add)) steps += record.strings.at(0) + " ";
    EXPECT_EQ(steps,
              "sec_create_acle() sec__create_acl sec__find_subacl sec__create_subacl sec__tree_to_aclelist "
              "sec__replace_subacl_in_acl sec__modify_acles_in_acl sec_add_acle_to_acl ");
}

TEST(Messages, EachRowHasItsIdentifier) {
    // Within a run, row and number rise together: row 23 has 019 and row 42 has 038. Rows outside
    // the runs, such as 20 and 21, are not checked.
    const struct {
        int first_row, last_row, first_number;
    } runs[] = {{2, 2, 999}, {3, 19, 2}, {22, 22, 1}, {23, 42, 19}, {43, 50, 45}, {51, 78, 60}};
    for (const auto& run : runs) {
        for (int row = run.first_row; row <= run.last_row; ++row) {
            // Adding 1000 and dropping the first digit pads the number to three places: 1002
            // becomes "002".
            const std::string number = std::to_string(1000 + run.first_number + row - run.first_row).substr(1);
            EXPECT_THAT(ob_mesgtbl_qzsec_msg[row], testing::StartsWith("2650-" + number + " "));
        }
    }
}

TEST(Initialisation, KeepsTheThreadsError) {
    // The error is set before the call and there is no fixture, so whatever the call has to
    // initialise must leave it alone.
    set_stale_error();
    EXPECT_EQ(sec_clear_imposed_mechs(), 0);
    EXPECT_EQ(current_error_id(), stale_error_id);
}

}  // namespace qz::test
