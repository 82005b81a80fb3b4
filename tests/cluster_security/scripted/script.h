// A mechanism whose steps and statuses its user chooses. Each installed copy has a script of its own.
// It seals by prefixing "sealed:" and signs with a 32-bit FNV-1a hash. It lacks mpm_user_valid.
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qz_sec.h"
#include "tests/support/scratch.h"
#include "tests/support/security_bytes.h"

namespace qz::test {

struct Step {
    qz_uint32_t major = SEC_S_SUCCESS;
    std::string token;
};

struct Script {
    static constexpr qz_uint32_t minor_status = 77;

    std::vector<Step> steps{{SEC_S_SUCCESS, "t"}};  // of each context; the last one repeats
    std::string failing;                            // a routine that fails at once,
    qz_uint32_t failure = SEC_S_AUTH_ERR;           // with this major status
    std::function<void(std::string_view routine, std::string_view input)> on_call;
    std::string name = "alice@realm";
    std::string mapped_name;
    std::string id = "ID";
    qz_uint32_t flags = 0;
    std::optional<qz_int32_t> false_length;  // reported for every token, name and id in place of the true one

    std::atomic<int> inits, services, logins, contexts, buffers;
    std::atomic<qz_uint32_t> last_major;  // of an exchange
};

constexpr const char* config_path = "/var/qz/cfg/qzsec.cfg";
constexpr const char* socket_folder = "/var/tmp/sockets/";

inline std::string plugin_path(int code) { return "/var/tmp/m" + std::to_string(code) + ".mpm"; }

inline void* install_plugin(int code) {
    write_file(plugin_path(code), read_file(QZ_BINARY_DIR "/lib/scripted_mechanism.mpm"));
    return dlopen(plugin_path(code).c_str(), RTLD_NOW);
}

inline Script& script_of(void* plugin) { return *static_cast<Script*>(dlsym(plugin, "script")); }

// The mechanisms m1, m2 and so on, with those codes.
inline std::string config_of(std::initializer_list<int> codes) {
    std::string text = "# mechanisms\n";
    for (const int code : codes) {
        const std::string number = std::to_string(code);
        text += number + " m" + number + " " + number + " " + plugin_path(code) + " \n";
    }
    return text;
}

// The bytes of a buffer that the library handed out, which is released.
inline std::string taken(sec_buffer_s& buffer) {
    std::string bytes{std::string_view{static_cast<const char*>(buffer.value), static_cast<size_t>(buffer.length)}};
    sec_release_buffer(&buffer);
    return bytes;
}

}  // namespace qz::test
