// The stored form of an access control list, big-endian and unaligned: a head, then one sub-list for each pair of entry
// type and mechanism, each with a head of its own and its entries in the order of their identities.
#pragma once

#include <optional>

#include "security/MAL/lib/core/buffer.h"
#include "security/MAL/lib/core/trace.h"

namespace qz::sec::acl {

constexpr qz_uint32_t list_magic = 0xb0bc0de1;
constexpr qz_uint32_t sublist_magic = 0xb0bc0de2;
constexpr qz_uint32_t list_version = 1;

struct sec_acl_head_s {
    static constexpr size_t size = 16;

    qz_uint32_t sah_magic;
    qz_uint32_t sah_startoff;  // 0 while there is no sub-list
    qz_uint32_t sah_version;
    qz_uint32_t sah_count;  // of all entries
};

struct sec_subacl_head_s {
    static constexpr size_t size = 20;

    qz_uint32_t ssh_magic;
    qz_uint32_t ssh_type;
    qz_uint32_t ssh_mech;
    qz_uint32_t ssh_nextoff;  // from this head to the next; 0 for the last, which runs to the end
    qz_uint32_t ssh_count;
};

inline sec_acl_head_s read_head(ByteReader& in) { return {in.be32(), in.be32(), in.be32(), in.be32()}; }
inline sec_subacl_head_s read_sublist_head(ByteReader& in) {
    return {in.be32(), in.be32(), in.be32(), in.be32(), in.be32()};
}

inline void write_head(ByteWriter out, const sec_acl_head_s& head) {
    for (const qz_uint32_t field : {head.sah_magic, head.sah_startoff, head.sah_version, head.sah_count})
        out.be32(field);
}

inline void write_head(ByteWriter out, const sec_subacl_head_s& head) {
    for (const qz_uint32_t field : {head.ssh_magic, head.ssh_type, head.ssh_mech, head.ssh_nextoff, head.ssh_count}) {
        out.be32(field);
    }
}

inline bool starts_as_list(const sec_buffer_s& buffer) { return ByteReader{contents(buffer)}.be32() == list_magic; }

// The bytes of an entry whose length and identity have been checked.
struct Entry {
    static constexpr size_t mech_offset = 4, type_offset = 12, id_offset = 14, smallest = 16;

    qz_uint32_t mech() const { return load_be<qz_uint32_t>(&bytes[mech_offset]); }
    uint16_t type() const { return load_be<uint16_t>(&bytes[type_offset]); }
    const char* id() const { return text_of(bytes.subspan(id_offset)).data(); }

    Bytes bytes;
};

// Fails the reader unless a whole entry with a terminated identity comes next.
inline Entry read_entry(ByteReader& in) {
    const Bytes bytes = in.take(ByteReader{in}.be32());
    if (bytes.size() < Entry::smallest || text_of(bytes).find('\0', Entry::id_offset) == std::string_view::npos)
        in.fail();
    return {bytes};
}

// An entry that the caller holds, if it is one.
inline std::optional<Entry> callers_entry(sec_acle_t acle) {
    if (!acle) return {};
    ByteReader in{bytes_at(acle, load_be<qz_uint32_t>(acle))};
    const Entry entry = read_entry(in);
    return in.ok() ? std::optional{entry} : std::nullopt;
}

// Unlike the library's other calls, these return what the recording does.
template <class... Inserts>
Code report(Code code, Message message, Inserts... inserts) {
    return record_error(messages, code, message, inserts...);
}

inline Code corrupt_list(Code code = SEC_S_MEMORY_ERR) { return report(code, Message::corrupt_acl); }
inline Code out_of_memory(const char* routine, size_t size) {
    return report(SEC_S_MEMORY_ERR, Message::allocation_failed, routine, shown_size(size));
}

// Runs body(routine) and writes the routine's closing trace record.
template <class Body>
Code traced(const char* routine, Body body) {
    const Code rc = body(routine);
    sec__trace_routine_end(routine, rc, nullptr);
    return rc;
}

}  // namespace qz::sec::acl
