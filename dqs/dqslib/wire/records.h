// Between the caller's records and their forms on the wire.
#pragma once

#include "dqs/dqslib/basics.h"
#include "dqs/dqslib/wire/layouts.h"

namespace qz::groups {

using Name = FieldText<PE_GS_NAME_LENGTH>;

// `count` items of `size` bytes, where either number may be the daemon's.
inline Bytes take_items(ByteReader& in, int32_t count, int32_t size) {
    if (count < 0 || size < 0) in.fail();
    return in.take(static_cast<size_t>(count) * static_cast<size_t>(size));
}

// A 32-bit count and that many items. They are aligned only as far as the message aligns them.
template <class Item>
struct Counted {
    int32_t count;
    Bytes bytes;

    explicit Counted(ByteReader& in) : count{in.native<int32_t>()}, bytes{take_items(in, count, sizeof(Item))} {}
    const Item* in_place() const { return reinterpret_cast<const Item*>(bytes.data()); }
};

// The counter's address does not travel: it is kept on the way out and put back on the way in.
pe_gs_responsiveness_transfer_t copy_responsiveness_to_transfer(const pe_gs_responsiveness_t& from);
pe_gs_responsiveness_t copy_responsiveness_from_transfer(const pe_gs_responsiveness_transfer_t& from);

// An older caller's attributes end before this field; its default vote then serves.
pe_gs_vote_value_t merge_default_vote(const pe_gs_group_attributes_t& attributes);

// All but the names.
dqs_gattr attributes_to_wire(const pe_gs_group_attributes_t& from);

// Attributes in the layout that this process's daemon speaks.
class SpokenAttributes {
public:
    explicit SpokenAttributes(const dqs_gattr& attributes);
    bool older() const { return size_ != sizeof bytes_; }
    Bytes bytes() const { return {bytes_, size_}; }

private:
    uint8_t bytes_[sizeof(dqs_gattr)];
    size_t size_;
};
dqs_gattr read_spoken_attributes(ByteReader& in);

// Attributes for a callback, with the names that they point to.
struct OwnedAttributes {
    pe_gs_group_attributes_t attributes{};
    Name group_name;
    Name source_group_name;
};
const pe_gs_group_attributes_t* copy_the_group_attributes(OwnedAttributes& target, const dqs_gattr& source);

}  // namespace qz::groups
