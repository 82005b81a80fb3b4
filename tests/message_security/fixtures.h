// Keys, buffers and tokens that release themselves, and matchers for failures.
#pragma once

#include <fcntl.h>
#include <gmock/gmock.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <span>

#include "qz_zuv.h"
#include "tests/message_security/vectors.h"
#include "tests/support/child.h"
#include "tests/support/errors.h"
#include "tests/support/node.h"
#include "tests/support/obstacles.h"
#include "tests/support/scratch.h"
#include "tests/support/security_bytes.h"

namespace qz::test {

constexpr const char* key_file = "/var/tmp/service.key";

inline std::string bytes(const void* value, int length) { return {static_cast<const char*>(value), size_t(length)}; }

// Bytes to pass to a call.
struct In : sec_buffer_s {
    std::string held;
    In(std::string text) : held{std::move(text)} { static_cast<sec_buffer_s&>(*this) = buffer_over(held); }
    In(const In&) = delete;
    operator const sec_buffer_s*() const { return this; }
};

// A buffer for a call to fill.
struct Out : sec_buffer_s {
    Out() : sec_buffer_s{} {}
    Out(const Out&) = delete;
    ~Out() { free(value); }
    std::string text() const { return bytes(value, length); }
    std::string hex() const { return to_hex(text()); }
};

inline std::string marshalled(qz_uint32_t type, int version, const std::string& value) {
    return word(type) + word(version) + word(value.size()) + value;
}

struct Key : sec_key_s {
    Key() : sec_key_s{} {}
    Key(qz_uint32_t key_type, const std::string& digits, int key_version = -1) {
        EXPECT_EQ(sec_unmarshal_typed_key(In{marshalled(key_type, key_version, from_hex(digits))}, this), 0);
    }
    explicit Key(const KnownAnswer& known, int key_version = -1) : Key{known.type, known.private_key, key_version} {}
    Key(const Key&) = delete;
    ~Key() { sec_release_typed_key(this); }
    std::string hex() const { return to_hex(value, length); }
};

inline bool is_zero(const sec_key_s& key) {
    return key.type == 0 && key.version == 0 && key.length == 0 && !key.value && !key.schedule;
}

struct Token {
    sec_buffer_t token = nullptr;
    Token() = default;
    Token(const Token&) = delete;
    ~Token() { sec_release_host_token(&token); }
    std::string text() const { return token ? bytes(token->value, token->length) : "no token"; }
};

inline std::string token_of(const std::string& key, uint32_t type = 0x2001) {
    return word(0xc5ec0001) + word(type) + key;
}

inline std::string host_key_file(const std::string& key, uint32_t type = 0x2001) {
    return word(0xc5ec0001) + word(type) + word(key.size()) + key;
}

// The call returned the status and left an error whose message has that identifier and, once rendered, that detail.
MATCHER_P3(FailsWith, status, identifier, detail, "") {
    const std::string message = current_message();
    *result_listener << "with the message\n" << message;
    return arg == status && message.starts_with(identifier) && message.find(detail) != message.npos;
}

inline auto Fails(int status, const char* identifier, const std::string& detail = "") {
    return FailsWith(status, identifier, detail);
}

inline auto BadArgument(const std::string& call, int position) {
    return Fails(4, "2650-500", call + ".\n\tPositional parameter number: " + std::to_string(position) + "\n");
}

inline auto BadHostArgument(const std::string& call, int position, int status = 4) {
    return Fails(status, "2650-951", call + "\n\tPositional parameter number: " + std::to_string(position) + "\n");
}

// From now on file permissions hold for this thread as for any user.
inline void lose_privileges() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    ASSERT_EQ(syscall(SYS_capset, &header, none), 0);
}

// Runs `body` in a child whose writes fail from that offset on.
inline void with_files_limited_to(size_t size, const std::function<void()>& body) {
    const auto limited = [&] {
        const FileSizeLimit limit{size};
        body();
    };
    EXPECT_EQ(in_child(limited), 0);
}

// Frees the file's blocks over that range, as a copy that keeps holes leaves where it read zeros.
inline void punch_hole(const char* path, off_t from, off_t to) {
    const File file{open(path, O_RDWR)};
    ASSERT_EQ(fallocate(file.fd(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, to - from), 0) << path;
}

using FailureMatcher = decltype(Fails(0, ""));

// Runs once, when the next cut of a file by ftruncate has been made: another writer that fills the file system at that
// moment takes every block that the cut gives back.
extern std::function<void()> at_next_cut;

// When a file system is filled for a call.
enum class Fill { before, at_the_cut, never };

// A call on a file on a file system of its own, made as `user` when the file system is full, but for `blocks_left`
// blocks. The file holds no blocks from `hole_from` to `hole_to`.
struct OnAFileSystem {
    const char* what;
    std::function<bool()> mount;  // false where this node cannot
    std::string file;
    std::function<int()> call;
    FailureMatcher result;
    std::string after = "";  // the file as it was where empty
    uid_t user = 0;
    off_t hole_from = 0, hole_to = 0;
    int blocks_left = 0;
    Fill fill = Fill::before;
};

// Kinds of file system for OnAFileSystem::mount, at `folder`.
constexpr uid_t ordinary_owner = 1000;
constexpr size_t memory_page = 4096;
constexpr size_t disk_image_size = 1 << 20;

// An ext2 image with blocks of that size, owned by an ordinary user; with `kept_for_root`, 5 percent of its blocks.
inline std::function<bool()> disk(const char* folder, size_t block, bool kept_for_root) {
    return [=] {
        return mount_disk_image(folder, {.size = disk_image_size,
                                         .block = block,
                                         .percent_kept_for_root = kept_for_root ? 5 : 0,
                                         .owner = kept_for_root ? ordinary_owner : 0});
    };
}

// Held in memory; one of size 0 counts no blocks.
inline std::function<bool()> memory(const char* folder, size_t size) {
    return [=] {
        mount_small_file_system(folder, size);
        return true;
    };
}

// Runs each case on the file at `path` in `folder`, checks what the file then holds, and runs `then`. Skips the test
// where the node cannot mount each kind of file system.
inline void expect_on_file_systems(const char* folder, const char* path, std::span<const OnAFileSystem> cases,
                                   const std::function<void(const OnAFileSystem&)>& then = {}) {
    std::string not_here;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.mount()) {
            not_here += std::string("\n") + c.what;
            continue;
        }
        const OnExit unmount{[&] { umount2(folder, MNT_DETACH); }};
        write_file(path, c.file);
        ASSERT_EQ(chown(path, c.user, c.user), 0);
        if (c.hole_to > c.hole_from) punch_hole(path, c.hole_from, c.hole_to);
        EXPECT_EQ(in_child([&] {
                      ASSERT_EQ(seteuid(c.user), 0);
                      const auto fill = [&] { fill_file_system(folder, c.blocks_left); };
                      if (c.fill == Fill::before) fill();
                      if (c.fill == Fill::at_the_cut) at_next_cut = fill;
                      EXPECT_THAT(c.call(), c.result);
                  }),
                  0);
        const std::string now = read_file(path), expected = c.after.empty() ? c.file : c.after;
        EXPECT_EQ(now.size(), expected.size());
        EXPECT_TRUE(now == expected) << "the bytes differ";
        if (then) then(c);
    }
    if (!not_here.empty()) GTEST_SKIP() << "no such file system can be mounted here for:" << not_here;
}

inline int mode_of(const char* path) { return int(std::filesystem::status(path).permissions()); }

}  // namespace qz::test
