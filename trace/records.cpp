// The record writers. They are their callers' hot path: one lock, no allocation, one copy into the file.

#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "trace/errors.h"
#include "trace/ring.h"

using namespace qz;
using namespace qz::tr;

namespace {

// The strings of one record, without their NULs.
struct Strings {
    // Only views: both the array and the characters belong to the caller and must last until
    // append_strings has copied them.
    std::span<const std::string_view> texts;
    size_t size;  // with the NULs
};

// strings.size must be the sum of each text's length plus one, since it fixes the room of the tail
// before the loop fills it. The texts "ab" and "c" need 3 + 2 = 5 bytes.
qz_int32_t append_strings(const char* component, uint32_t id, Strings strings) {
    append_record<trace_record_strings_t>(component, RecordType::strings, strings.size, [&](auto& record, auto& tail) {
        record.id = id;
        record.number = static_cast<uint32_t>(strings.texts.size());
        record.len_strings = static_cast<uint32_t>(strings.size);
        for (const std::string_view text : strings.texts) {
            tail.text(text);
            // A string_view carries no terminator, so it is written separately. It is what parts
            // one string from the next in the record.
            tail.u8('\0');
        }
    });
    return 0;
}

// Left uninitialised, unlike a span: most records use few of the blocks.
struct Block {
    const void* data;
    int length;
};

// The space a block takes in the record: its length field, then its bytes rounded up to the
// padding unit. A block of length 0 still takes up a trace_data_t.
size_t stored_size(const Block& block) {
    return sizeof(trace_data_t) + round_up(static_cast<size_t>(block.length), padding_unit);
}

// Copies Size to 2 * Size bytes as two pieces that may overlap.
template <size_t Size>
void copy_ends(uint8_t* into, const uint8_t* from, size_t length) {
    // Needs Size <= length <= 2 * Size: a shorter length would reach in front of the block, a
    // longer one would leave a gap in the middle. With Size 4 and length 7, the first piece covers
    // bytes 0 to 3 and the second bytes 3 to 6.
    memcpy(into, from, Size);
    memcpy(into + length - Size, from + length - Size, Size);
}

// Most blocks are a number, a pointer or a short name, which cost less to copy than memcpy does to call.
void copy_block(uint8_t* into, const Block& block) {
    const auto* const from = static_cast<const uint8_t*>(block.data);
    const size_t length = block.length;
    // Lengths below 4 are too short for the smallest pair of pieces, and those above 32 too long
    // for the largest. Between them each branch takes lengths from Size to 2 * Size: 20 bytes, for
    // example, are copied as bytes 0 to 15 and 4 to 19.
    if (length < 4 || length > 32) {
        memcpy(into, from, length);
    } else if (length <= 8) {
        copy_ends<4>(into, from, length);
    } else if (length <= 16) {
        copy_ends<8>(into, from, length);
    } else {
        copy_ends<16>(into, from, length);
    }
}

// size must be the sum of stored_size over the blocks. The loop advances by the same function, so
// it ends exactly where the claimed bytes end. Without blocks, size is 0 and the record has only
// its fixed part.
qz_int32_t append_data(const char* component, uint32_t id, std::span<const Block> blocks, size_t size) {
    append_record<trace_record_data_t>(component, RecordType::data, size, [&](auto& record, ByteWriter& tail) {
        record.trace_id = id;
        record.n_blocks = static_cast<uint32_t>(blocks.size());
        uint8_t* next = tail.claim(size).data();
        for (const Block block : blocks) {
            store(next, trace_data_t{block.length});
            copy_block(next + sizeof(trace_data_t), block);
            next += stored_size(block);
        }
    });
    return 0;
}

// Value sets both the width that is read from the argument list and the record type, so the two
// cannot disagree.
template <class Value>
qz_int32_t record_values(const char* component, uint32_t id, uint32_t count, va_list args) {
    constexpr RecordType type = sizeof(Value) == sizeof(uint32_t) ? RecordType::values_32 : RecordType::values_64;
    if (!has_text(component)) return TR_NO_COMPONENT_ID;
    return while_tracing([&] {
        // Values that do not fit are dropped from the end without an error. If there were room for
        // 30 bytes, five 64-bit values (40 bytes) would be cut to 30: number becomes 30 / 8 = 3,
        // and the loop stops after three values because the 6 bytes remaining are less than one.
        const size_t size = std::min(count * sizeof(Value), anchor.uMaxSize - sizeof(trace_record_values_t));
        append_record<trace_record_values_t>(component, type, size, [&](auto& record, ByteWriter& tail) {
            record.id = id;
            record.number = static_cast<uint32_t>(size / sizeof(Value));
            while (tail.remaining() >= sizeof(Value)) tail.native(va_arg(args, Value));
        });
        return 0;
    });
}

}  // namespace

extern "C" qz_int32_t tr_record_id_1(const qz_char_t* pCompId, qz_uint32_t id) {
    if (!has_text(pCompId)) return TR_NO_COMPONENT_ID;
    return while_tracing([&] {
        append_record<trace_record_id_t>(pCompId, RecordType::id, 0, [&](auto& record, auto&) { record.id = id; });
        return 0;
    });
}

extern "C" qz_int32_t tr_record_strings_v_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t numStrings,
                                            va_list args) {
    if (!has_text(pCompId)) return TR_NO_COMPONENT_ID;
    // The upper bound protects the fixed array below. Unlike here, a count of 0 is accepted for
    // data blocks and for values.
    if (numStrings == 0 || numStrings > TR_MAX_STRINGS) return TR_BAD_STRING_COUNT;

    // While tracing is off nothing is cut, so that every string is checked.
    const uint32_t longest = anchor.uMaxSize;
    const size_t room = longest != 0 ? longest - sizeof(trace_record_strings_t) : SIZE_MAX;
    std::string_view texts[TR_MAX_STRINGS];
    size_t kept = 0;
    size_t size = 0;
    for (; kept < numStrings; ++kept) {
        const char* const text = va_arg(args, const char*);
        if (!has_text(text)) return TR_NO_STRING;
        texts[kept] = text;
        // Comparing with what is left, instead of adding first, cannot overflow even when room is
        // SIZE_MAX, and size never exceeds room. The first string that does not fit ends the list:
        // with room for 10 bytes, "abcde" takes 6, "wxyz" needs 5 of the remaining 4, and a later
        // "x" is not considered although it would fit.
        if (texts[kept].size() + 1 > room - size) break;
        size += texts[kept].size() + 1;
    }
    return while_tracing([&] { return append_strings(pCompId, traceId, {{texts, kept}, size}); });
}

extern "C" qz_int32_t tr_record_vfmt_string_1(const qz_char_t* pCompId, qz_uint32_t traceId, const qz_char_t* pFormat,
                                              va_list args) {
    static_assert(sizeof(trace_record_strings_t) + sizeof anchor.buffer <= (smallest_file - ring_offset) / 2,
                  "a formatted text always fits");
    if (!has_text(pCompId)) return TR_NO_COMPONENT_ID;
    if (!has_text(pFormat)) return TR_NO_FORMAT;
    return while_tracing([&]() -> qz_int32_t {
        // The buffer is part of the one anchor that all callers share, so it is filled and copied
        // within the same while_tracing call.
        if (vsnprintf(anchor.buffer, sizeof anchor.buffer, pFormat, args) < 0) return TR_FORMAT_FAILED;
        // The length is measured in the buffer, not taken from vsnprintf, which returns the length
        // of the uncut text. A text too long for the buffer is thus recorded cut, with the right
        // size.
        const std::string_view text = anchor.buffer;
        return append_strings(pCompId, traceId, {{&text, 1}, text.size() + 1});
    });
}

extern "C" qz_int32_t tr_record_data_v_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t blkCount,
                                         va_list args) {
    if (!has_text(pCompId)) return TR_NO_COMPONENT_ID;
    if (blkCount > TR_MAX_BLOCKS) return TR_TOO_MANY_BLOCKS;
    return while_tracing([&]() -> qz_int32_t {
        const size_t room = anchor.uMaxSize - sizeof(trace_record_data_t);
        Block blocks[TR_MAX_BLOCKS];
        size_t kept = 0;
        size_t size = 0;
        for (; kept < blkCount; ++kept) {
            // The braces matter: they evaluate the two va_arg calls from left to right, pointer
            // before length. Arguments in a function call's parentheses would have no such order.
            const Block block{va_arg(args, const void*), va_arg(args, int)};
            if (!block.data) return TR_NO_BLOCK;
            if (block.length < 0 || block.length > TR_MAX_BLOCK_LENGTH) return TR_BAD_BLOCK_LENGTH;
            const size_t grown = size + stored_size(block);
            // Keeps whole blocks only. Those behind the first that does not fit are neither
            // recorded nor checked.
            if (grown > room) break;
            blocks[kept] = block;
            size = grown;
        }
        return append_data(pCompId, traceId, {blocks, kept}, size);
    });
}

extern "C" qz_int32_t tr_record_values_32_v_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t numValues,
                                              va_list args) {
    return record_values<int32_t>(pCompId, traceId, numValues, args);
}

extern "C" qz_int32_t tr_record_values_64_v_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t numValues,
                                              va_list args) {
    return record_values<int64_t>(pCompId, traceId, numValues, args);
}

// The body of a variadic writer: passes the arguments after `last` on to its list form.
#define FORWARD_ARGUMENTS(last, list_form, ...)             \
    va_list args;                                           \
    va_start(args, last);                                   \
    const qz_int32_t result = list_form(__VA_ARGS__, args); \
    va_end(args);                                           \
    return result

// The caller must pass at least numStrings pointers after the count, as nothing here can tell how
// many there are.
extern "C" qz_int32_t tr_record_strings_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t numStrings, ...) {
    FORWARD_ARGUMENTS(numStrings, tr_record_strings_v_1, pCompId, traceId, numStrings);
}

extern "C" qz_int32_t tr_record_fmt_string_1(const qz_char_t* pCompId, qz_uint32_t traceId, const qz_char_t* pFormat,
                                             ...) {
    FORWARD_ARGUMENTS(pFormat, tr_record_vfmt_string_1, pCompId, traceId, pFormat);
}

extern "C" qz_int32_t tr_record_printf_1(const qz_char_t* pCompId, const qz_char_t* pFormat, ...) {
    FORWARD_ARGUMENTS(pFormat, tr_record_vprintf_1, pCompId, pFormat);
}

extern "C" qz_int32_t tr_record_data_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t blkCount, ...) {
    FORWARD_ARGUMENTS(blkCount, tr_record_data_v_1, pCompId, traceId, blkCount);
}

extern "C" qz_int32_t tr_record_values_32_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t numValues, ...) {
    FORWARD_ARGUMENTS(numValues, tr_record_values_32_v_1, pCompId, traceId, numValues);
}

extern "C" qz_int32_t tr_record_values_64_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t numValues, ...) {
    FORWARD_ARGUMENTS(numValues, tr_record_values_64_v_1, pCompId, traceId, numValues);
}

// Uses the variadic form to get an argument list for its one string, which is then checked there:
// an unusable pString gives TR_NO_STRING.
extern "C" qz_int32_t tr_record_string_1(const qz_char_t* pCompId, const qz_char_t* pString) {
    return tr_record_strings_1(pCompId, TR_NO_TRACE_ID, 1, pString);
}

// Uses up args: after the call the caller may only end the list, not read on from it.
extern "C" qz_int32_t tr_record_vprintf_1(const qz_char_t* pCompId, const qz_char_t* pFormat, va_list args) {
    return tr_record_vfmt_string_1(pCompId, TR_NO_TRACE_ID, pFormat, args);
}

extern "C" qz_int32_t tr_record_int32_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_int32_t iValue) {
    return tr_record_values_32_1(pCompId, traceId, 1, iValue);
}

// The count must match the number of values passed on, because record_values relies on it when it
// reads them.
extern "C" qz_int32_t tr_record_int32_2_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_int32_t iValue1,
                                          qz_int32_t iValue2) {
    return tr_record_values_32_1(pCompId, traceId, 2, iValue1, iValue2);
}

// Shares its record type with the signed writer, so the record does not tell whether a value was
// unsigned.
extern "C" qz_int32_t tr_record_uint32_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t iValue) {
    return tr_record_values_32_1(pCompId, traceId, 1, iValue);
}

extern "C" qz_int32_t tr_record_uint32_2_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t iValue1,
                                           qz_uint32_t iValue2) {
    return tr_record_values_32_1(pCompId, traceId, 2, iValue1, iValue2);
}

// Has to use the 64-bit form, since va_arg must read an argument with the width it was passed in.
extern "C" qz_int32_t tr_record_int64_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_int64_t iValue) {
    return tr_record_values_64_1(pCompId, traceId, 1, iValue);
}

extern "C" qz_int32_t tr_record_int64_2_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_int64_t iValue1,
                                          qz_int64_t iValue2) {
    return tr_record_values_64_1(pCompId, traceId, 2, iValue1, iValue2);
}

extern "C" qz_int32_t tr_record_uint64_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint64_t iValue) {
    return tr_record_values_64_1(pCompId, traceId, 1, iValue);
}

// Both values go into one record, under one sequence number and time stamp, which two separate
// calls would not give.
extern "C" qz_int32_t tr_record_uint64_2_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint64_t iValue1,
                                           qz_uint64_t iValue2) {
    return tr_record_values_64_1(pCompId, traceId, 2, iValue1, iValue2);
}
