// An identity block is refused, or gives groups whose lengths are true and a context that can be packed again.

#include <cstring>

#include "fuzz/fuzz.h"
#include "tests/cluster_security/scripted/script.h"
#include "tests/support/node.h"

namespace qz::fuzz {

using namespace qz::test;

void one_input(Bytes input) {
    static const Script& script = script_of(install_plugin(1));
    static sec_token_t service;
    sec_status_s st;
    if (!service) {
        write_node_id(1);
        write_file(config_path, config_of({1}));
        require(sec_start(&st, 0, &service) == 0);
    }
    sec_buffer_s block = buffer_over(text_of(input)), packed{};
    sec_token_t identity = nullptr;
    if (sec_create_id_context(&st, service, SEC_F_IDCTX_CIDB, &block, &identity) == 0) {
        std::vector<sec_buffer_s> area(input.size() / 3);
        auto count = static_cast<qz_int32_t>(area.size() * sizeof(sec_buffer_s));
        sec_buffer_t groups;
        const qz_int32_t listed = sec_get_client_groups(identity, area.data(), &count, &groups);
        require(listed == 0 || listed == SEC_S_NO_PRIVSET);
        for (qz_int32_t i = 0; i < count; ++i) {
            require(strlen(static_cast<char*>(groups[i].value)) + 1 == static_cast<size_t>(groups[i].length));
            sec_release_buffer(&groups[i]);
        }
        // Escapes may make a name too long to be written again, or ambiguous.
        const qz_int32_t rc = sec_create_cidb(&st, SEC_F_CIDB_MAP, identity, &packed);
        require(rc == 0 || rc == SEC_S_BUFFER_ERR || rc == SEC_S_CODESET_ERR);
    }
    require(sec_end_context(&st, identity, &packed) == 0 && script.contexts == 0);
}

}  // namespace qz::fuzz
