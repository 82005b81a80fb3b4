// What the calls of message security add to the bare primitives, how the trusted host list scales, what a deletion
// from a typed key file costs, how long a fork waits for a thread that draws from the process-wide generator and, where
// OpenSSL is installed, how long making a key pair takes against it.

#if QZ_WITH_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rsa.h>
#endif

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/compare.h"
#include "common/file.h"
#include "qz_zuv.h"
#include "tests/support/node.h"
#include "tests/support/security_bytes.h"
#include "zelkit.h"

namespace qz::bench {
namespace {

unsigned char data[16 * 1024], output[sizeof data];
const sec_buffer_s short_message{64, data}, long_message{sizeof data, data};

int bare_cipher(const sec_key_s& key, int mode, const void* from, uint32_t size) {
    unsigned char chain[ZELK_AES_BLOCK_SIZE];
    const auto* schedule = static_cast<const uint32_t*>(static_cast<sec_buffer_t>(key.schedule)->value);
    if (key.type == SEC_C_KEYTYPE_AES256_MD5) {
        Zelk_aes(mode, schedule, memcpy(chain, key.value, ZELK_AES_BLOCK_SIZE), from, output, size);
    } else {
        Zelk_des(mode, schedule, memcpy(chain, key.value, ZELK_DES_BLOCK_SIZE), from, output, size);
    }
    return 0;
}

// Signing enciphers the digest; verifying deciphers the signature.
int bare_signature(const sec_key_s& key, const sec_buffer_s* to_verify) {
    if (key.type == SEC_C_KEYTYPE_DES_CBC) return bare_cipher(key, ZELK_ENCRYPT, data, short_message.length);
    unsigned char digest[ZELK_MD5_DIGEST_SIZE];
    Zelk_md5(nullptr, data, short_message.length, digest);
    if (to_verify) return bare_cipher(key, ZELK_DECRYPT, to_verify->value, sizeof digest);
    return bare_cipher(key, ZELK_ENCRYPT, digest, sizeof digest);
}

int call_and_free(wyn_cipher_routine_t* call, const sec_key_s& key, const sec_buffer_s& message) {
    sec_buffer_s result{};
    const int status = call(&key, &message, &result);
    free(result.value);
    return status;
}

void compare_symmetric(const std::string& name, qz_uint32_t type) {
    sec_key_s key{};
    sec_buffer_s signature{};
    sec_generate_sym_key2(type, &key);
    sec_sign_message(&key, &short_message, &signature);
    compare({"sign 64 bytes, " + name, "bare hash and cipher",
             checked([=] { return call_and_free(sec_sign_message, key, short_message); }),
             checked([=] { return bare_signature(key, nullptr); }), 1.5});
    compare({"verify 64 bytes, " + name, "bare hash and cipher",
             checked([=] { return sec_verify_message(&key, &short_message, &signature); }),
             checked([=] { return bare_signature(key, &signature); }), 1.5});
    if (type == SEC_C_KEYTYPE_DES_MD5) return;  // its cipher is des_cbc's
    compare({"encrypt 16 KiB, " + name, "bare cipher",
             checked([=] { return call_and_free(sec_encrypt_message, key, long_message); }),
             checked([=] { return bare_cipher(key, ZELK_ENCRYPT, data, sizeof data); }), 1 / 0.9});
}

Body find_host(int number) {
    return checked([name = "node" + std::to_string(number) + ".example.com"] {
        sec_buffer_t token = nullptr;
        const int status = sec_get_host_token(name.c_str(), &token);
        sec_release_host_token(&token);
        return status;
    });
}

void compare_host_search() {
    constexpr int hosts = 5000, public_key_size = 133;
    test::write_file(test::host_list, "");
    sec_buffer_t token = nullptr;
    sec_create_host_token("any", public_key_size, data, SEC_C_HOSTID_RSA1024, &token);
    for (int number = 1; number <= hosts; ++number)
        sec_store_host_token(("node" + std::to_string(number) + ".example.com").c_str(), token);
    sec_release_host_token(&token);
    // Ten times the work, and a fifth more for noise and the caches.
    compare({"find the last of 5,000 trusted hosts", "the 500th", find_host(hosts), find_host(hosts / 10), 12});
}

// The file as the library would write it: `keys` RSA-512 private keys, versions 0 and up, the last of them active.
std::string key_file_of(int keys) {
    constexpr int key_size = 131;
    const std::string value(key_size, 'k'), record_size = test::word(12 + key_size);
    std::string file = test::word(SEC__C_TYPEDKEYFILE_MAGIC_V1) + test::word(SEC_C_KEYTYPE_RSA512_SHA) +
                       test::word(keys) + test::word(keys - 1) + test::word(24) + test::word(keys * (12 + key_size));
    for (int version = 0; version < keys; ++version)
        file += test::word(SEC_C_KEYTYPE_RSA512_SHA) + test::word(version) + test::word(key_size) + value;
    return file;
}

// Runs work() on a fresh copy of the file, made before the clock runs.
template <class Work>
Body on_fresh_copy(const char* path, const std::string& contents, Work work) {
    return [=](benchmark::State& state) {
        for (auto _ : state) {
            state.PauseTiming();
            test::write_file(path, contents);
            state.ResumeTiming();
            if (work() != 0) return state.SkipWithError("the call failed");
        }
    };
}

// A deletion must read what it moves, write it and make that durable.
void compare_key_deletion() {
    constexpr int keys = 5000;
    constexpr const char* path = "/var/tmp/bench.key";
    const std::string contents = key_file_of(keys);
    const auto delete_middle = [=] { return sec_delete_typed_key(path, 0, SEC_C_KEYTYPE_RSA512_SHA, keys / 2); };
    const auto read_and_write_once = [path, buffer = std::make_shared<std::string>(contents.size(), '\0')] {
        const File file{open(path, O_RDWR | O_CLOEXEC)};
        const bool done = read_fully(file.fd(), buffer->data(), buffer->size()) == ssize_t(buffer->size()) &&
                          pwrite(file.fd(), buffer->data(), buffer->size(), 0) == ssize_t(buffer->size()) &&
                          fdatasync(file.fd()) == 0;
        return done ? 0 : 1;
    };
    compare({"delete a key from the middle of a file of 5,000", "read the file once, write it once and flush",
             on_fresh_copy(path, contents, delete_middle), on_fresh_copy(path, contents, read_and_write_once), 3});
}

// Each iteration forks children that end at once, while another thread makes `meanwhile` back to back or, without it,
// waits; its time is the longest of those forks, as the thread that forks sees it.
Body longest_fork_beside(const std::function<void()>& meanwhile) {
    return [=](benchmark::State& state) {
        constexpr int forks_per_iteration = 10;
        std::atomic<bool> forking = true;
        std::atomic<int> calls = 0;
        std::jthread other{[&] {
            if (meanwhile) {
                for (; forking; ++calls) meanwhile();
            } else {
                forking.wait(true);
            }
        }};
        const OnExit stop{[&] {
            forking = false;
            forking.notify_one();
        }};
        while (meanwhile && calls == 0) continue;
        for (auto _ : state) {
            std::chrono::steady_clock::duration longest{};
            for (int fork_number = 0; fork_number < forks_per_iteration; ++fork_number) {
                const auto start = std::chrono::steady_clock::now();
                const pid_t child = fork();
                if (child == 0) _exit(0);
                longest = std::max(longest, std::chrono::steady_clock::now() - start);
                if (child < 0 || waitpid(child, nullptr, 0) != child) return state.SkipWithError("no child");
            }
            state.SetIterationTime(std::chrono::duration<double>{longest}.count());
        }
    };
}

void compare_forks() {
    const auto drawn = std::make_shared<std::vector<char>>(64 * 1024);
    const auto draw = [drawn] { sec__wyn_prandom_generator(drawn->data(), int(drawn->size())); };
    compare({"the longest of 10 forks beside a thread that draws 64 KiB back to back", "beside a thread that waits",
             longest_fork_beside(draw), longest_fork_beside({}), 10, 1, true});
}

#if QZ_WITH_OPENSSL
int generate_ours() {
    sec_key_s prv, pub;
    const int status = sec_generate_asym_keys(SEC_C_KEYTYPE_RSA1024_SHA, &prv, &pub);
    sec_release_typed_key(&prv);
    sec_release_typed_key(&pub);
    return status;
}

int generate_theirs() {
    RSA* key = RSA_generate_key(1024, RSA_3, nullptr, nullptr);
    const bool failed = !key;
    RSA_free(key);
    return failed;
}

void compare_key_generation() {
    compare({"generate an RSA-1024 key pair", "OpenSSL", checked(generate_ours), checked(generate_theirs)});
}
#endif

}  // namespace

void add_comparisons() {
    compare_symmetric("des_cbc", SEC_C_KEYTYPE_DES_CBC);
    compare_symmetric("des_md5", SEC_C_KEYTYPE_DES_MD5);
    compare_symmetric("3des_md5", SEC_C_KEYTYPE_3DES_MD5);
    compare_symmetric("aes256_md5", SEC_C_KEYTYPE_AES256_MD5);
    compare_host_search();
    compare_key_deletion();
    compare_forks();
#if QZ_WITH_OPENSSL
    compare_key_generation();
#endif
}

}  // namespace qz::bench
