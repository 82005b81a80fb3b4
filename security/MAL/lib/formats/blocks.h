// The buffers that carry a plug-in's bytes behind a type, a version and a mechanism code. Integers are big-endian.
// A routine that fails leaves its output empty.
#pragma once

#include "security/MAL/lib/core/buffer.h"

namespace qz::sec {

enum BufferType : uint8_t {
    mechanism_list_type = 0x81,
    context_block_type = 0x82,
    typed_id_type = 0x83,
    sealed_buffer_type = 0x86,
    identity_block_type = 0x87,
};

// The lengths of the heads: type and version; with a mechanism; with a sequence number and flags too.
extern "C" const int sec__buff_tv_len, sec__buff_tvm_len, sec__buff_tvms_len;

// The version of a context data block that has a sequence number and flags. Older ones read as 0 for both.
constexpr uint8_t sequenced_version = 2;

struct BlockHead {
    static constexpr uint8_t needs_answer = 0x01;
    static constexpr uint8_t flags_for(bool needs_more) { return needs_more ? needs_answer : 0; }

    qz_uint32_t mech;
    uint8_t version;
    uint8_t seq_no;
    uint8_t flags;
};

// One step of a context exchange. The token read is a copy, since a plug-in may write to it.
Code sec__wrap_mech_ccdb(const sec_buffer_s& mccdb, const BlockHead& head, sec_buffer_s& ccdb);
Code sec__unwrap_mech_ccdb(const sec_buffer_s& ccdb, BlockHead& head, Buffer& mccdb);

// Protected data or a signature. Its version is not judged.
Code sec__wrap_seal_buff(const sec_buffer_s& in, qz_uint32_t mech, uint8_t version, sec_buffer_s& out);
Code sec__unwrap_seal_buff(const sec_buffer_s& in, BlockHead& head, Buffer& out);

// A mechanism's own identity data. What is read stays in the caller's buffer.
Code wrap_typed_id(Bytes data, qz_uint32_t mech, sec_buffer_s& id);
Code unwrap_typed_id(const sec_buffer_s& id, qz_uint32_t& mech, sec_buffer_s& data);

}  // namespace qz::sec
