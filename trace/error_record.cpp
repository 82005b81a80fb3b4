// The writer of error records.

#include "common/text.h"
#include "trace/errors.h"
#include "trace/ring.h"

using namespace qz;
using namespace qz::tr;

namespace {

// Who reports the error.
struct Reporter {
    // The pointers are borrowed from the caller for the length of one call; the function and file
    // may be null.
    const char* component;
    uint32_t trace_id;
    const char* function;
    const char* file;
    uint32_t line;
};

std::span<const ob_error_arg_t> arguments_of(const ob_error_t& error) { return {error.ob_args, error.ob_arg_cnt}; }

// A null text takes no room, while an empty one takes a byte for its NUL, so the two stay distinct
// in the record.
size_t stored_size(const char* text) { return text ? strlen(text) + 1 : 0; }

// Has to count exactly what `fill` appends, because the record's size is settled before it is
// filled. A function "f", one string argument "ab" and no other text give 2 + 16 + 3 = 21 bytes.
size_t tail_size(const Reporter& reporter, const ob_error_t& error) {
    size_t size = stored_size(reporter.function) + stored_size(reporter.file) + stored_size(error.ob_ffdc_id) +
                  stored_size(error.ob_msg_cat) + stored_size(error.ob_msg_default);
    for (const ob_error_arg_t& argument : arguments_of(error)) {
        size += sizeof(ErrorArgument);
        if (argument.ob_arg_type == OB_ERROR_ARG_CHAR_STR) size += stored_size(argument.ob_arg_value.ob_arg_char_str);
    }
    return size;
}

// Returns the text's offset in the record, or 0 for none.
uint32_t append_text(ByteWriter& tail, const char* text) {
    if (!text) return 0;
    // The tail starts right behind the fixed part, so no real text can have offset 0. After a
    // table of one argument the first text is at 80 + 16 = 96.
    const size_t offset = sizeof(trace_record_error_t) + tail.size();
    tail.bytes(bytes_at(text, stored_size(text)));
    return static_cast<uint32_t>(offset);
}

void fill(trace_record_error_t& record, ByteWriter& tail, const Reporter& reporter, const ob_error_t& error) {
    record.traceId = reporter.trace_id;
    record.errorId = error.ob_error_id;
    record.lineNumber = reporter.line;
    record.msgSetNumber = error.ob_msg_set;
    record.msgNumber = error.ob_msg_num;
    record.argCount = error.ob_arg_cnt;

    // The whole argument table is claimed before any text is appended, which keeps its entries
    // together while string arguments add their texts further on.
    auto* entry = reinterpret_cast<ErrorArgument*>(tail.claim(error.ob_arg_cnt * sizeof(ErrorArgument)).data());
    record.funcNameOffset = append_text(tail, reporter.function);
    record.fileNameOffset = append_text(tail, reporter.file);
    record.ffdcIdOffset = append_text(tail, error.ob_ffdc_id);
    record.msgCatNameOffset = append_text(tail, error.ob_msg_cat);
    record.defMsgOffset = append_text(tail, error.ob_msg_default);
    for (const auto& [type, value] : arguments_of(error)) {
        entry->type = type;
        // A string is replaced by its text's offset, 0 if it is null; any other type has the first
        // 8 bytes of its value copied unconverted.
        entry->value =
            type == OB_ERROR_ARG_CHAR_STR ? append_text(tail, value.ob_arg_char_str) : load<uint64_t>(&value);
        ++entry;
    }
}

qz_int32_t write_error_record(const Reporter& reporter, const ob_error_t& error) {
    // An error id of 0 means that there is no error to write, and that is not a failure.
    if (error.ob_error_id == 0) return 0;
    const size_t size = tail_size(reporter, error);
    return while_tracing([&] {
        append_record<trace_record_error_t>(reporter.component, RecordType::error, size,
                                            [&](auto& record, auto& tail) { fill(record, tail, reporter, error); });
        return 0;
    });
}

}  // namespace

extern "C" qz_int32_t tr_record_error_1(const qz_char_t* pCompId, qz_uint32_t traceId, const qz_char_t* pFuncName,
                                        qz_uint32_t lineNumber, const qz_char_t* pFileName, ob_error_t** pErrorInfo) {
    // The code is returned without being recorded, so the thread's current error is left alone.
    if (!has_text(pCompId)) return TR_NO_COMPONENT_ID;
    ob_error_t* own = nullptr;
    const OnExit release{[&] { ob_rel_error_1(own); }};
    // An error fetched through the caller's pointer stays with the caller. Only one fetched into
    // `own`, when no pointer was given, is released here.
    ob_error_t*& error = pErrorInfo ? *pErrorInfo : own;
    if (!error) ob_get_error_1(&error);
    // The file comes before the line in Reporter, the reverse of this function's parameters.
    return write_error_record({pCompId, traceId, pFuncName, pFileName, lineNumber}, *error);
}
