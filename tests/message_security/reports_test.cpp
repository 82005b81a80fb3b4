// What the library tells: trace records, messages and the exercise program's report.

#include <regex>

#include "security/hostauth/exercise/exercise.h"
#include "tests/message_security/fixtures.h"
#include "tests/support/trace_reader.h"

namespace qz::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

constexpr const char* trace_file = "/var/tmp/trace";

// The records that `calls` write at that level of the API category.
std::vector<TraceRecord> records_at(int level, const std::function<void()>& calls) {
    wyn__trace_cipher_header(nullptr);
    EXPECT_EQ(tr_set_filename_1(trace_file), 0);
    EXPECT_EQ(tr_set_trace_levels_1(("_SEM:API=" + std::to_string(level)).c_str()), 0);
    const auto written = [] {
        return std::filesystem::exists(trace_file) ? read_trace(trace_file).of("_SEM") : std::vector<TraceRecord>{};
    };
    const size_t before = written().size();
    calls();
    const auto all = written();
    return {all.begin() + before, all.end()};
}

std::vector<uint32_t> ids_at(int level, const std::function<void()>& calls) { return ids_in(records_at(level, calls)); }

template <class T>
std::string block(T value) {
    return bytes(&value, sizeof value);
}

TEST(Trace, CallsNestTheirRecordsAtLevelsOneAndEightOnly) {
    Key des{des_md5}, aes{aes256_md5}, rsa{rsa512.type, rsa512.public_key};
    const In message{sample};
    const struct {
        std::function<void(Key&, Out&)> call;
        std::vector<uint32_t> plain, with_data, otherwise;
    } cases[] = {
        {[&](Key&, Out& out) { sec_sign_message(&des, message, &out); },
         {84, 129, 124, 127, 178, 180, 132, 90},
         {85, 130, 125, 128, 179, 181, 133, 91}},
        {[&](Key&, Out&) { sec_verify_message_v(&rsa, 1, message, In{from_hex(rsa512.signature)}); },
         {107, 154, 159, 162, 202, 204, 157, 112},
         {109, 155, 160, 163, 203, 205, 158, 113}},
        {[&](Key&, Out&) { sec_sign_message(&des, nullptr, nullptr); }, {84, 90}, {85, 91}},
        {[&](Key&, Out& out) { sec_encrypt_message(&aes, message, &out); },
         {164, 71, 73, 246, 284, 174, 176, 286, 249, 167},
         {165, 72, 74, 247, 285, 175, 177, 287, 250, 168}},
        {[&](Key&, Out&) { wyn_des_encrypt_message(&des, message, nullptr); }, {251}, {252}},
        {[&](Key& key, Out&) { sec_generate_sym_key2(aes.type, &key); },
         {19, 57, 377, 378, 63, 21},
         {23, 60, 377, 378, 65, 27},
         {377, 378}},
        {[&](Key&, Out&) { wyn__init_prng_state(); }, {33, 34}, {33, 35}},
        {[&](Key&, Out&) { sec_read_typed_keyfile(key_file, nullptr, nullptr, nullptr); },
         {350, 355},
         {351, 353, 354, 356}},
        {[&](Key& key, Out&) { sec_read_host_keys(nullptr, nullptr, &key); }, {369, 373}, {370, 372, 374}},
        {[&](Key&, Out&) { wyn__trace_routine_end("routine", 0); }, {2}, {3}},
    };
    for (const auto& c : cases) {
        const auto call = [&] {
            Key key;
            Out out;
            c.call(key, out);
        };
        EXPECT_EQ(ids_at(1, call), c.plain);
        EXPECT_EQ(ids_at(8, call), c.with_data);
        EXPECT_EQ(ids_at(9, call), c.otherwise);
    }
}

TEST(Trace, DataRecordsHoldArgumentsNamesLengthsAndResults) {
    const Key rsa{rsa512};
    const In message{sample};
    Out out;
    const auto records = records_at(8, [&] {
        sec_delete_typed_key(nullptr, 42, rsa.type, 7);
        wyn__rsa_encrypt_message2(&rsa, message, &out);
    });
    ASSERT_EQ(records.size(), 7U);
    EXPECT_THAT(records[0].blocks, ElementsAre(block(uintptr_t{0}), block(42), block(rsa.type), block(7)));
    EXPECT_THAT(records[1].blocks, ElementsAre(std::string("UNKNOWN", 8)));
    EXPECT_THAT(records[2].blocks, ElementsAre(block(4)));
    EXPECT_THAT(records[3].blocks, ElementsAre(block(131), block(24), block(64)));
    EXPECT_THAT(records[6].blocks, ElementsAre(block(0), block(69)));
}

TEST(Trace, EndsWhenTheComponentIsUnregistered) {
    const auto call_afterwards = [] {
        EXPECT_EQ(wyn__trace_unregister_qzwyn(), 0);
        sec_check_typed_key(0);
    };
    EXPECT_THAT(ids_at(1, call_afterwards), ElementsAre());
}

TEST(Trace, NeverHoldsKeyBytes) {
    std::vector<std::string> secrets;
    std::string messages;
    const auto use_keys = [&] {
        for (const KnownAnswer& known : known_answers) {
            // Bytes without a pattern, which a trace file cannot hold by chance.
            const std::string irregular = rsa1024_d.substr(0, known.private_key.size());
            Key key{known.type, wyn__sym_key_type_valid(known.type) ? irregular : known.private_key}, read;
            Out flat, signature, enciphered, clear;
            unlink(key_file);
            sec_marshal_typed_key(&key, &flat);
            sec_write_typed_key(key_file, &key);
            sec_read_typed_key(key_file, -1, &read);
            sec_sign_message(&read, In{sample}, &signature);
            sec_encrypt_message(&read, In{sample}, &enciphered);
            sec_decrypt_message(&read, &enciphered, &clear);
            EXPECT_EQ(sec_verify_message(&read, In{"another"}, &signature), 34);
            messages += current_message();
            EXPECT_EQ(sec_write_typed_key(key_file, &key), 9);
            messages += current_message();
            for (int at = 0; at + 8 <= key.length; at += 8)
                secrets.push_back(bytes(key.value, key.length).substr(at, 8));
        }
    };
    EXPECT_GT(records_at(8, use_keys).size(), 200U);
    const std::string told = read_file(trace_file) + messages;
    for (const std::string& secret : secrets)
        EXPECT_TRUE(told.find(secret) == told.npos && told.find(to_hex(secret)) == told.npos) << to_hex(secret);
}

TEST(ThreadError, IsClearedOnlyByTheCallsThatShould) {
    set_stale_error();
    const Key key{des_cbc};  // the first call, which registers the trace component
    Out flat, enciphered, signature;
    Token token;
    sec_marshal_typed_key(&key, &flat);
    wyn_des_encrypt_message(&key, In{sample}, &enciphered);
    sec_set_host_token("", 0x2001, &token.token);
    sec_wyn_seed_prng();
    EXPECT_EQ(current_error_id(), stale_error_id);
    sec_sign_message(&key, nullptr, &signature);
    EXPECT_EQ(current_error_id(), 0);
}

// The engine refuses a text that skips an insert or gives it two types.
TEST(Messages, AllRenderWithTheirInserts) {
    const auto check = [](const char* const* texts, int rows) {
        for (int row = 0; row < rows; ++row) {
            ASSERT_NE(texts[row], nullptr) << row;
            const char* insert = "<insert>";
            EXPECT_EQ(ob_set_error_1(1, nullptr, nullptr, 0, 0, texts[row], insert, insert, insert, insert), 1) << row;
            const std::string message = current_message();
            EXPECT_THAT(message, Not(testing::AnyOf(HasSubstr("%"), HasSubstr("XXXX-YYY")))) << row;
            EXPECT_EQ(message.find(insert) != message.npos, strstr(texts[row], "$s") != nullptr) << row;
        }
    };
    check(ob_mesgtbl_qzwyn_msg, 99);
    check(ob_mesgtbl_qzzuv_msg, 150);
}

const std::string exercise = QZ_BINARY_DIR "/bin/typedkftest ";

TEST(ExerciseProgram, PassesOnAPreparedNodeWithoutShowingItsPrivateKey) {
    ASSERT_EQ(run_command(QZ_BINARY_DIR "/bin/prepare-host-keys peer.example.com").status, 0);
    const Outcome run = run_command("cd /var/tmp && " + exercise);
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output, testing::StartsWith("File \"/var/tmp/typedkftest.key\" will be used"));
    EXPECT_THAT(run.output, EndsWith("All tests completed successfully\n"));
    EXPECT_THAT(run.output, HasSubstr("96 bytes needed... OK\n"));
    EXPECT_THAT(run.output, HasSubstr("\tLength of key is 12 bytes\n\n\t66697273 74207661 6c75652e \n"));

    const std::string digits = std::regex_replace(run.output, std::regex{"\\s"}, "");
    const std::string private_key = read_file(private_key_file);
    EXPECT_THAT(digits, HasSubstr(to_hex(read_file(public_key_file).substr(12))));
    EXPECT_THAT(digits, Not(HasSubstr(to_hex(private_key.substr(private_key.size() - 8)))));
}

TEST(ExerciseProgram, FailsWithoutHostKeysOrWithAPathThatDoesNotFit) {
    const Outcome unprepared = run_command(exercise + key_file);
    EXPECT_EQ(unprepared.status, 1);
    EXPECT_THAT(unprepared.output, EndsWith("FAILED - CANNOT OPEN PUBLIC/PRIVATE KEY FILE\n\tEXPECTED SEC_S_SUCCESS\n"
                                            "Ending tests because of failures\n"));
    const std::string victim = "/var/tmp/" + std::string(246, 'v');
    write_file(victim, "precious");
    const Outcome too_long = run_command(exercise + victim + "x");
    EXPECT_EQ(too_long.status, 1);
    EXPECT_EQ(too_long.output, "Ending tests because of failures\n");
    EXPECT_EQ(read_file(victim), "precious");
}

TEST(ExerciseProgram, DumpJudgesEveryField) {
    const std::string key = marshalled(des_cbc.type, 1, "12345678");
    write_file(key_file, from_hex("c5ecf001 00010202 00000003 00000001 00000018 00000000") + key + key + "\1");
    testing::internal::CaptureStdout();
    EXPECT_EQ(display_typed_keyfile_hex(key_file), 21);
    EXPECT_EQ(corruption_tests(key_file), 0);
    const std::string report = testing::internal::GetCapturedStdout();
    for (const char* line :
         {"\tFile key type code 0x10202 - SEC_C_KEYTYPE_DES_MD5 OK\n", "\tRemaining file size 0x0 - expected > 0\n",
          "0x10101 - EXPECTED 0x10202\n", "\tMULTIPLE ACTIVE VERSIONS DETECTED\n",
          "\tFAILED READING Key type FIELD\n\t\tAttempted to read 4 bytes, read 1 - errno 0\n",
          "CORRUPTED\n\tFile magic number 0xfeeb1eaa - expected 0xc5ecf001\n"})
        EXPECT_THAT(report, HasSubstr(line));
}

TEST(ExerciseProgram, RoutinesOutsideTheRunShowHeadersAndRecords) {
    write_file(key_file, from_hex("c5ecf001 00010202 00000003 00000001 00000018 0000003c"));
    qz_uint32_t length = 0;
    EXPECT_EQ(get_keyfile_length(key_file, &length), 0);
    EXPECT_EQ(length, 60U);

    const sec_tkfhdr_s header{0xc5ecf001, des_cbc.type, -2, 1, 20, 60};
    const Key key{des_cbc};
    testing::internal::CaptureStdout();
    display_keyfile_header(&header);
    display_typed_key_nbo(&key);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_THAT(report, HasSubstr("\tFile versn SEC__C_TYPEDKEYFILE_MAGIC_V1\n\tStores SEC_C_KEYTYPE_DES_CBC keys\n"
                                  "\tINVALID KEY COUNT -2\n\tActive key version 1\n\tINVALID ACTIVE KEY OFFSET 20\n"
                                  "\tKeys use up 60 file bytes\n\n\t01010100 ffffffff 08000000 "));
    EXPECT_THAT(report, EndsWith("\n\n\t01234567 89abcdef \n"));
}

}  // namespace
}  // namespace qz::test
