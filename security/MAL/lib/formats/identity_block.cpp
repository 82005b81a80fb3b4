/*
 * Turns a client's identity into a byte block and back, converting names between the local code
 * set and UTF-8. The writer appends to one growing buffer that remembers a failure, and hands it
 * out at the end. The reader takes the same fields in the same order and moves each converted name
 * into a privilege set, which frees it if a later field is bad. For an unauthenticated client both
 * stop after the fixed head.
 */
#include "security/MAL/lib/formats/identity_block.h"

#include "security/MAL/lib/formats/blocks.h"
#include "security/MAL/lib/formats/utf8.h"

namespace qz::sec {
namespace {

constexpr size_t head_size = 18;
constexpr size_t reserved_size = 4;

// Of a name in UTF-8, with its NUL.
constexpr size_t longest_name = INT16_MAX;
// One character and the NUL, so an empty client name is refused; mapped and group names may be the
// NUL alone.
constexpr size_t shortest_network_name = 2;
constexpr size_t shortest_name = 1;

Code write_name(BufferBuilder& block, const char* name) {
    if (block.result()) return block.result();
    Converted utf8;
    if (const Code rc = name_to_utf8(bytes_with_nul(name), utf8)) return rc;
    if (utf8.size > longest_name) return corrupt_buffer();
    ByteWriter field = block.grow(sizeof(uint16_t) + utf8.size);
    field.be16(static_cast<uint16_t>(utf8.size));
    field.bytes(utf8.bytes());
    return block.result();
}

Code write_mapping(BufferBuilder& block, const sec_privset_info_s& ps) {
    if (!ps.mname) {
        block.grow(sizeof(uint16_t)).be16(0);
        return block.result();
    }
    if (const Code rc = write_name(block, ps.mname)) return rc;
    // The count must equal the number of names that follow. Both leave out groups without a value,
    // so three entries, one of them without, give a count of 2.
    block.grow(sizeof(uint32_t)).be32(named_group_count(ps));
    for (const sec_buffer_s& group : groups_of(ps)) {
        if (const Code rc = group.value ? write_name(block, name_of(group)) : SEC_S_SUCCESS) return rc;
    }
    return block.result();
}

// For b, o, b, NUL the first NUL is at 3, which is not below 4 - 1. For b, NUL, b, NUL it is at 1,
// so the name is refused.
bool has_inner_nul(Bytes name) { return text_of(name).find('\0') < name.size() - 1; }

Code read_name(ByteReader& in, size_t size, size_t shortest, Converted& name) {
    const Bytes utf8 = in.take(size);
    if (!in.ok() || size < shortest || size > longest_name || has_inner_nul(utf8)) return corrupt_buffer();
    return name_from_utf8(utf8, name);
}

Code read_groups(ByteReader& in, sec_privset_info_s& ps) {
    const size_t count = in.be32();
    // A name takes at least 2 + 1 bytes, so 30 remaining bytes admit 10 groups at most. The test
    // comes first, so that a corrupt count cannot cause a huge allocation.
    if (!in.ok() || count > in.remaining() / (sizeof(uint16_t) + shortest_name)) return corrupt_buffer();
    if (count == 0) return SEC_S_SUCCESS;
    ps.groups = allocate<sec_buffer_s>(count).release();
    if (!ps.groups) return no_memory("sec__unwrap_cid_buffer", count * sizeof(sec_buffer_s));
    // From here ps owns the entries and its owner frees their values after a failure, so those not
    // yet read must be null.
    ps.gcount = static_cast<int>(count);
    for (sec_buffer_s& group : groups_of(ps)) {
        Converted name;
        if (const Code rc = read_name(in, in.be16(), shortest_name, name)) return rc;
        group = {static_cast<qz_int32_t>(name.size), name.text.release()};
    }
    return SEC_S_SUCCESS;
}

Code read_mapping(ByteReader& in, sec_privset_info_s& ps) {
    const size_t size = in.be16();
    // A zero counts as "no mapping" only if it was really read; otherwise read_name reports the
    // short block.
    if (in.ok() && size == 0) return SEC_S_SUCCESS;
    Converted name;
    if (const Code rc = read_name(in, size, shortest_name, name)) return rc;
    ps.mname = name.text.release();
    return read_groups(in, ps);
}

}  // namespace

Code sec__wrap_cid_buff(qz_uint32_t mech, uint8_t version, qz_uint32_t flags, const sec_privset_info_s& ps,
                        sec_buffer_s& out) {
    out = {};
    qz_uint64_t node = 0;
    ob_get_node_id_1(&node);

    BufferBuilder block{"sec__wrap_cid_buffer"};
    ByteWriter head = block.grow(head_size);
    head.u8(identity_block_type);
    head.u8(version);
    head.be64(node);
    head.be32(mech);
    head.be32(mech == SEC_MECH_NONE ? 0 : flags | SEC_F_AUTHENTICATED);
    if (mech == SEC_MECH_NONE) return block.finish(out);

    block.grow(reserved_size).zeros(reserved_size);
    if (const Code rc = write_name(block, ps.name)) return rc;
    if (const Code rc = flags & carries_mapping ? write_mapping(block, ps) : SEC_S_SUCCESS) return rc;
    return block.finish(out);
}

Code sec__unwrap_cid_buff(const sec_buffer_s& in, IdentityBlock& block) {
    ByteReader fields{contents(in)};
    const auto type = fields.u8();
    block.version = fields.u8();
    block.nodeid = fields.be64();
    block.mech = fields.be32();
    const auto flags = fields.be32();
    if (!fields.ok() || type != identity_block_type) return corrupt_buffer();
    // The flags of a new block stay 0 here, which is how fill_from_block recognises an
    // unauthenticated client.
    if (block.mech == SEC_MECH_NONE) return SEC_S_SUCCESS;
    if (!(flags & SEC_F_AUTHENTICATED)) return corrupt_buffer();
    block.flags = flags;

    fields.skip(reserved_size);
    Converted name;
    if (const Code rc = read_name(fields, fields.be16(), shortest_network_name, name)) return rc;
    block.ps.record.name = name.text.release();
    return flags & carries_mapping ? read_mapping(fields, block.ps.record) : SEC_S_SUCCESS;
}

}  // namespace qz::sec
