// A node with two scripted mechanisms and a started service. Buffers are written as hexadecimal digits.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <utime.h>

#include <filesystem>

#include "common/file.h"
#include "tests/cluster_security/scripted/script.h"
#include "tests/support/child.h"
#include "tests/support/errors.h"

namespace qz::test {

// A return code and the number of the message recorded with it.
using Failure = std::pair<int, int>;
inline Failure failure(int rc) {
    return {rc, rc == SEC_S_SUCCESS || rc == SEC_S_MPM_ERR ? 0 : current_message_number()};
}

inline std::string digits(std::string_view spaced) { return to_hex(from_hex(spaced)); }
inline std::string taken_digits(sec_buffer_s& buffer) { return to_hex(taken(buffer)); }

// An input for one call.
struct Hex {
    explicit Hex(std::string_view text) : bytes{from_hex(text)} {}
    operator sec_buffer_t() { return &(record = buffer_over(bytes)); }

    std::string bytes;
    sec_buffer_s record{};
};

// Dated ahead, so that it is read even within the second of the last read.
inline void configure(const std::string& text, time_t modified = time(nullptr) + 1000) {
    write_file(config_path, text);
    const utimbuf times{modified, modified};
    utime(config_path, &times);
}

class Secured : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("QZ_SEC_IMP_MECHS");
        std::filesystem::create_directory(socket_folder);
        configure(config_of({1, 2}), 1);
        ASSERT_EQ(sec_start(&st, SEC_F_DEFER_START, &service), 0);
    }

    void TearDown() override {
        end(context);
        end(identity);
        sec_release_buffer(&out);
        EXPECT_EQ(sec_end(&st, 0, service), 0);
        expect_nothing_open();
    }

    void expect_nothing_open() {
        EXPECT_EQ(m1.contexts + m2.contexts, 0);
        EXPECT_EQ(m1.buffers + m2.buffers, 0);
        EXPECT_TRUE(std::filesystem::is_empty(socket_folder));
    }

    void end(sec_token_t& token) { EXPECT_EQ(sec_end_context(&st, std::exchange(token, nullptr), nullptr), 0); }

    void use_bound_socket() {
        bound.reset(socket(AF_UNIX, SOCK_STREAM, 0));
        ASSERT_EQ(sec_setup_socket(service, bound.fd(), SEC_F_SOCKET_UNIX, socket_folder, &context), 0);
    }

    int start(std::string_view list) {
        sec_release_buffer(&out);
        return sec_start_sec_context(&st, service, Hex{list}, "svc", "host", 0, &context, &out);
    }

    int complete(std::string_view block) {
        sec_release_buffer(&out);
        return sec_complete_sec_context(&st, Hex{block}, &context, &out);
    }

    int receive(std::string_view block) {
        sec_release_buffer(&out);
        return sec_receive_sec_context(&st, service, Hex{block}, &context, &out);
    }

    void accept_client() {
        ASSERT_EQ(receive("82 02 00000001 01 00"), 0);
        sec_release_buffer(&out);
    }

    std::string mechanism() {
        char mnemonic[SEC_MNEMONIC_SIZE] = "unestablished";
        sec_status_s own;
        sec_get_ctx_attribute(&own, context, SEC_ATTR_MNEMONIC, mnemonic);
        return mnemonic;
    }

    Script& m1 = script_of(install_plugin(1));
    Script& m2 = script_of(install_plugin(2));
    sec_status_s st{};
    sec_token_t service = nullptr;
    sec_token_t context = nullptr;
    sec_token_t identity = nullptr;
    sec_buffer_s out{};
    File bound;
};

}  // namespace qz::test
