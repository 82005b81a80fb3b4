/*
 * Packs a plug-in's bytes behind a small binary head and takes them out again. The wrap routines
 * share one writer, which sizes the buffer before it fills it. The unwrap routines share a reader
 * for the first six bytes and then apply their own version rules. Context and sealed payloads come
 * back as copies, while a typed identity comes back as a view into the input.
 */
#include "security/MAL/lib/formats/blocks.h"

namespace qz::sec {

// The header's extern declaration gives these constants external linkage; a const at namespace
// scope is otherwise local to its source file.
const int sec__buff_tv_len = 2;
const int sec__buff_tvm_len = 6;
const int sec__buff_tvms_len = 8;

namespace {

constexpr uint8_t oldest_id_version = 1;
constexpr uint8_t id_version = 2;

Code wrap(BufferType type, const BlockHead& head, const sec_buffer_s& payload, sec_buffer_s& out) {
    out = {};
    // Type and version decide together: a 5-byte payload takes 8 + 5 = 13 bytes in a version 2
    // context block, but 6 + 5 = 11 in a version 2 sealed buffer.
    const bool sequenced = type == context_block_type && head.version == sequenced_version;
    const size_t head_size = sequenced ? sec__buff_tvms_len : sec__buff_tvm_len;
    if (payload.length != 0 && !has_bytes(&payload)) return no_memory();
    if (!reserve_buffer(out, head_size + contents(payload).size())) return no_memory();
    ByteWriter block{contents(out)};
    block.u8(type);
    block.u8(head.version);
    block.be32(head.mech);
    if (sequenced) {
        block.u8(head.seq_no);
        block.u8(head.flags);
    }
    block.bytes(contents(payload));
    return SEC_S_SUCCESS;
}

bool read_head(ByteReader& in, BufferType expected, BlockHead& head) {
    // Clearing the head is what makes seq_no and flags 0 for blocks that lack them.
    head = {};
    const auto type = in.u8();
    head.version = in.u8();
    head.mech = in.be32();
    return in.ok() && type == expected;
}

}  // namespace

Code sec__wrap_mech_ccdb(const sec_buffer_s& mccdb, const BlockHead& head, sec_buffer_s& ccdb) {
    return wrap(context_block_type, head, mccdb, ccdb);
}

Code sec__unwrap_mech_ccdb(const sec_buffer_s& ccdb, BlockHead& head, Buffer& mccdb) {
    ByteReader in{contents(ccdb)};
    if (!read_head(in, context_block_type, head)) return corrupt_buffer();
    if (head.version > sequenced_version) return fail(SEC_S_VERSION_ERR, Message::invalid_version);
    if (head.version == sequenced_version) {
        head.seq_no = in.u8();
        head.flags = in.u8();
    }
    if (!in.ok()) return corrupt_buffer();
    return copy_into(mccdb, in.rest()) ? SEC_S_SUCCESS : no_memory();
}

Code sec__wrap_seal_buff(const sec_buffer_s& in, qz_uint32_t mech, uint8_t version, sec_buffer_s& out) {
    return wrap(sealed_buffer_type, {mech, version}, in, out);
}

Code sec__unwrap_seal_buff(const sec_buffer_s& in, BlockHead& head, Buffer& out) {
    ByteReader sealed{contents(in)};
    if (!read_head(sealed, sealed_buffer_type, head)) return corrupt_buffer();
    const Bytes payload = sealed.rest();
    return copy_into(out, payload) ? SEC_S_SUCCESS : no_memory("sec__unwrap_seal_buff", payload.size());
}

Code wrap_typed_id(Bytes data, qz_uint32_t mech, sec_buffer_s& id) {
    return wrap(typed_id_type, {mech, id_version}, borrow(data), id);
}

Code unwrap_typed_id(const sec_buffer_s& id, qz_uint32_t& mech, sec_buffer_s& data) {
    ByteReader in{contents(id)};
    BlockHead head;
    if (!read_head(in, typed_id_type, head)) return corrupt_buffer();
    if (head.version < oldest_id_version || head.version > id_version) return corrupt_buffer();
    mech = head.mech;
    // Points into id, so data must not be freed and is good only as long as id's bytes.
    data = borrow(in.rest());
    return SEC_S_SUCCESS;
}

}  // namespace qz::sec
