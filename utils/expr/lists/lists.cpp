/*
 * Joins, intersects or subtracts two operands into a list, in memory that must have been sized
 * beforehand with list_room. Numbers pass through range cursors, which convert them to the result
 * type, into a RangeWriter; strings, binaries and handles are copied one by one by a RecordWriter.
 * Neither writer checks for space, so the room computed here must cover whatever they write. At
 * the end, list_op reserves the scratch buffer and unites into it, while range_op writes one pair
 * straight into its result.
 */
#include "utils/expr/lists/lists.h"

#include "utils/expr/lists/ranges.h"

namespace qz::expr {
namespace {

// Strings, binaries and handles

constexpr size_t record_alignment = 4;

// Whatever is neither a string nor a binary counts as a handle, so numbers must be sorted out
// beforehand. The size leaves out padding but includes a string's terminator: "abcd" gives 5.
size_t record_size(qz_data_type_t type, const void* record) {
    if (type == QZ_CHAR_PTR) return strlen(as_string(record)) + 1;
    return type == QZ_BINARY_PTR ? binary_header_size + as_binary(record).size() : sizeof(qz_resource_handle_t);
}

class RecordWriter {
public:
    // Records start behind all the slots asked for, even those that stay unused. Clearing also
    // sets the element count to zero, from which append finds the first free slot.
    RecordWriter(Form form, qz_data_type_t type, void* array, size_t slots)
        : form_{form}, type_{type}, array_{static_cast<char*>(array)}, used_{array_size(slots)} {
        memset(array_, 0, used_);
    }

    size_t used() const { return used_; }

    void append(const void* record) {
        // An absent element takes no slot, so the final count may be lower than the number of
        // slots laid out.
        if (!record) return;
        const size_t size = record_size(type_, record);
        // The 5 bytes of "abcd" are padded to 8, the three spare ones are zeroed, and the next
        // record starts 8 bytes further on.
        const size_t padded = rounded_up(size, record_alignment);
        char* copy = array_ + used_;
        memcpy(copy, record, size);
        memset(copy + size, 0, padded - size);

        const size_t index = element_count(array_);
        if (form_ == Form::pointer) {
            store(slot_at(array_, index), copy);
        } else {
            // The offset counts from the start of the array, so a list in this form can move
            // without any change to its slots.
            store(slot_at(array_, index), qz_pmsg_value_anchor_t{static_cast<qz_pmsg_off_t>(used_), 0});
        }
        set_element_count(array_, index + 1);
        used_ += padded;
    }

private:
    Form form_;
    qz_data_type_t type_;
    char* array_;
    size_t used_;
};

// Duplicates stay, both within an operand and across the two.
size_t concatenate(const Values& left, const Values& right, void* array) {
    RecordWriter out{left.form, left.type, array, left.size() + right.size()};
    for (const Values* operand : {&left, &right}) operand->for_each([&](const void* record) { out.append(record); });
    return out.used();
}

// Keeps those left records that are, or that are not, among the right ones.
size_t filter(const Values& left, const Values& right, bool keep_shared, void* array) {
    RecordWriter out{left.form, left.type, array, left.size()};
    left.for_each([&](const void* record) {
        // A left record may be compared with all the right ones, so the cost grows with the
        // product of both sizes.
        const bool is_shared = right.any([&](const void* other) { return records_equal(left.type, record, other); });
        if (is_shared == keep_shared) out.append(record);
    });
    return out.used();
}

// ---- Numbers ----

template <class Fill>
size_t write_ranges(qz_data_type_t type, void* array, Fill fill) {
    // The writer is gone once fill returns, but it also keeps the element count in the array, and
    // the size is worked out from there.
    with_number_type(type, [&]<class T>(T) { fill(RangeWriter<T>{array}); });
    return array_size(element_count(array));
}

template <class T>
void unite_ranges(const Values& left, const Values& right, RangeWriter<T>& out) {
    // The range lists go first, in one pass; an operand that is none takes part in that as an empty one.
    const auto ranges_of = [](Values operand) {
        if (operand.kind != Kind::ranges) operand = {operand.form, Kind::ranges, operand.type, nullptr};
        return RangeCursor<T>{operand};
    };
    for (auto a = ranges_of(left), b = ranges_of(right); a || b;) {
        // Taking the lower start first keeps the order that append needs: 1..3 and 2..5 are
        // appended in turn and become 1..5.
        auto& lower = !b || (a && a->low <= b->low) ? a : b;
        out.append(*lower);
        lower.advance();
    }
    // The order matters for floating values: 1 and 2 join unless 1.5 lies between them by then.
    for (const Kind kind : {Kind::scalar, Kind::array})
        for (const Values* operand : {&left, &right})
            if (operand->kind == kind)
                operand->for_each([&](const void* value) { out.merge(load_as<T>(operand->type, value)); });
}

// The neighbour of a bound on the way to `limit`, which differs from it. A floating bound steps as an integer does
// where it is whole and that step neither vanishes nor passes the limit.
template <class T>
T step_towards(T bound, T limit) {
    const bool is_upwards = bound < limit;
    // An integer cannot overflow here, as the limit lies at least one step further on.
    const T next = is_upwards ? bound + 1 : bound - 1;
    if constexpr (std::is_floating_point_v<T>) {
        const bool passes_limit = is_upwards ? next > limit : next < limit;
        // From 5 towards 2 the result is 4, but towards 4.5 it is the nearest floating value below
        // 5. At large magnitudes a step of 1 can round back to the bound, which would leave it
        // unchanged.
        if (!is_whole(bound) || next == bound || passes_limit) return std::nextafter(bound, limit);
    }
    return next;
}

// Walks both lists once. Taking 3..4 and 7..12 from 1..10 first writes 1..2 and shortens the rest
// to 5..10, then writes 5..6 and drops what is left.
template <class T>
void subtract_ranges(const Values& left, const Values& right, RangeWriter<T>& out) {
    for (RangeCursor<T> kept{left}, removed{right}; kept;) {
        if (!removed || kept->high < removed->low) {
            out.append(*kept);
            kept.advance();
        } else if (kept->low > removed->high) {
            removed.advance();
        } else {
            if (kept->low < removed->low) out.append({kept->low, step_towards(removed->low, kept->low)});
            if (kept->high > removed->high) {
                // This shortens the cursor's current range in place. The next round finds the
                // removed range wholly below it and advances that one.
                kept->low = step_towards(removed->high, kept->high);
            } else {
                // The removed range stays current, since it may reach into the next kept one as
                // well.
                kept.advance();
            }
        }
    }
}

size_t operand_room(const expr_funcs_t& funcs, const Values& operand) {
    // Each single number may become a pair, and conversion may cut one pair of a range list in two.
    if (is_numeric(operand.type))
        return slot_size * (operand.kind == Kind::ranges ? operand.size() + 2 : 2 * operand.size());
    if (operand.kind == Kind::scalar) return slot_size + funcs.sizeValue(operand.data, operand.type);
    return slot_size * operand.size() + funcs.sizeArray(operand.data, array_types(operand.type));
}

}  // namespace

// Numbers lie in their slots and need nothing more. The rounding must match that in
// RecordWriter::append, or the room falls short.
size_t sizeValue(const void* value, qz_data_type_t type) {
    return value && !is_numeric(type) ? rounded_up(record_size(type, value), record_alignment) : 0;
}

size_t sizeArray(Form form, const void* array, qz_data_type_t type) {
    const Values elements{form, Kind::array, base_type(type), array};
    size_t size = 0;
    elements.for_each([&](const void* value) { size += sizeValue(value, elements.type); });
    return size;
}

size_t list_room(const expr_funcs_t& funcs, const Values& left, const Values& right) {
    return array_header_size + operand_room(funcs, left) + operand_room(funcs, right);
}

// For records the type only picks the branch: the copies follow left.type, so both operands must
// have the same element type.
size_t unite(const Values& left, const Values& right, qz_data_type_t type, void* array) {
    if (!is_numeric(type)) return concatenate(left, right, array);
    return write_ranges(type, array, [&](auto out) { unite_ranges(left, right, out); });
}

// Overlaps arrive in ascending order, as append needs, and returning true keeps the search going.
// From 1..5 and 4..9 remains 4..5.
size_t intersect(const Values& left, const Values& right, qz_data_type_t type, void* array) {
    if (!is_numeric(type)) return filter(left, right, true, array);
    return write_ranges(type, array, [&]<class T>(RangeWriter<T> out) {
        for_each_overlap<T>(left, right, [&](Range<T> overlap) {
            out.append(overlap);
            return true;
        });
    });
}

size_t subtract(const Values& left, const Values& right, qz_data_type_t type, void* array) {
    if (!is_numeric(type)) return filter(left, right, false, array);
    return write_ranges(type, array, [&](auto out) { subtract_ranges(left, right, out); });
}

// The sum wraps around as unsigned, so a move to a lower address works too. A second call for the
// same move would shift the pointers again.
void repoint_list(Form form, void* array, qz_data_type_t type, uintptr_t distance) {
    if (form != Form::pointer || !is_array(type) || !is_by_reference(base_type(type))) return;
    for (size_t i = 0; i < element_count(array); ++i)
        store(slot_at(array, i), load<uintptr_t>(slot_at(array, i)) + distance);
}

// Both operands are still read while the list is written, so neither may lie in the scratch
// buffer. The length is set only on success.
qz_int32_t list_op(Form form, common_info_t& cm, const Node& left, const Node& right, size_t* p_length) {
    const Values first = values_of(form, left), second = values_of(form, right);
    if (const auto rc = reserve_scratch(cm, list_room(*cm.p_funcs, first, second))) return rc;
    *p_length = unite(first, second, common_base_type(first.type, second.type), cm.p_scratch);
    return 0;
}

// Bounds are compared after conversion, so the order is that of the result type: in QZ_UINT32,
// 1..-1 becomes 1..4294967295 and passes. Equal bounds give a range of one value. On
// OB_EXPR_BAD_RANGE the result has already been overwritten.
extern "C" qz_int32_t range_op(common_info_t* p_info, const void* p_left_value, qz_data_type_t left_type,
                               const void* p_right_value, qz_data_type_t right_type, void* p_result,
                               qz_data_type_t result_type) {
    const qz_data_type_t type = base_type(result_type);
    char* low = slot_at(p_result, 0);
    char* high = slot_at(p_result, 1);
    set_element_count(p_result, 2);
    do_arith_cast(left_type, p_left_value, type, low);
    do_arith_cast(right_type, p_right_value, type, high);

    if (!is_among(type, operands::any_integer)) return 0;
    if (with_integer_type(type, [&]<class T>(T) { return load<T>(low) <= load<T>(high); })) return 0;
    return p_info->caller == Caller::compiler ? error(OB_EXPR_BAD_RANGE, ObMessage::bad_range) : OB_EXPR_BAD_RANGE;
}

}  // namespace qz::expr
