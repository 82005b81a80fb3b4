/*
 * Reads and builds lists of mechanism codes. Reading checks the head and the length, then gives a
 * view of the caller's bytes that decodes a code on access. Building appends to a buffer whose
 * codes can be searched before another is added.
 */
#include "security/MAL/lib/formats/mechanism_list.h"

#include "security/MAL/lib/formats/blocks.h"

namespace qz::sec {
namespace {

constexpr uint8_t written_version = 1;
constexpr uint8_t newest_version = 2;

}  // namespace

bool MechanismCodes::contains(qz_uint32_t code) const {
    for (size_t i = 0; i < size(); ++i) {
        if ((*this)[i] == code) return true;
    }
    return false;
}

Code read_mechanism_list(const sec_buffer_s& list, MechanismCodes& codes) {
    ByteReader in{contents(list)};
    const auto type = in.u8();
    const auto version = in.u8();
    if (!in.ok() || type != mechanism_list_type) return corrupt_buffer();
    if (version > newest_version) return fail(SEC_S_VERSION_ERR, Message::invalid_version);
    if (in.remaining() % sizeof(qz_uint32_t) != 0) return corrupt_buffer();
    codes = {in.rest()};
    return SEC_S_SUCCESS;
}

MechanismList::MechanismList(const char* routine) : builder_{routine} {
    ByteWriter head = builder_.grow(sec__buff_tv_len);
    head.u8(mechanism_list_type);
    head.u8(written_version);
}

MechanismCodes MechanismList::codes() const {
    // After a failure the head may not be there to skip, so the list counts as empty. The view
    // must not be kept across an add, which grows the buffer.
    return {result() ? Bytes{} : builder_.bytes().subspan(sec__buff_tv_len)};
}

Code MechanismList::finish(sec_buffer_s& list, qz_uint32_t& count) {
    // Counted first, since finish hands the bytes over.
    count = static_cast<qz_uint32_t>(codes().size());
    return builder_.finish(list);
}

}  // namespace qz::sec
