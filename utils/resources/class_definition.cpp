// Reads the version and the resource type out of a compiled class-definition file.

#include <fcntl.h>
#include <sys/stat.h>

#include "common/bytes.h"
#include "common/file.h"
#include "common/memory.h"
#include "utils/messages/ob_messages.h"

namespace qz::class_definition {
namespace {

// The file is a header, its section anchors and the sections, all in the host's byte order.

struct nqa_cdb_header {
    uint32_t cdb_hdr_length;  // the offset of the last checksummed word
    uint32_t cdb_hdr_checksum;
    uint32_t cdb_hdr_format;
    uint32_t cdb_hdr_seqno;
    uint64_t cdb_hdr_timestamp[2];
    uint32_t cdb_hdr_dsect_count;
    uint16_t cdb_hdr_max_rm_id, cdb_hdr_max_class_id;
    uint16_t cdb_hdr_rsrc_class_size, cdb_hdr_rsrc_cmmap_size, cdb_hdr_rsrc_mgr_size, cdb_hdr_rsrc_variable_class_size,
        cdb_hdr_rsrc_pattr_size, cdb_hdr_rsrc_dattr_size, cdb_hdr_rsrc_action_size, cdb_hdr_rsrc_error_size,
        cdb_hdr_rsrc_depend_size;
    uint16_t cdb_hdr_spares[15];
};
static_assert(sizeof(nqa_cdb_header) == 88);

enum cdb_dsect_type_t : uint32_t {
    CDB_DSECT_UNUSED,
    CDB_DSECT_EMPTY,
    CDB_DSECT_TBL_CNTRS,
    CDB_DSECT_RSRC_MGR,
    CDB_DSECT_VAR_CLASS,
    CDB_DSECT_CLASS,
    CDB_DSECT_CMMAP,
    CDB_DSECT_CLASS_HASH,
};

struct cdb_dsect_anchor {
    cdb_dsect_type_t cda_type;
    uint32_t cda_offset;  // from the start of the file; need not be aligned
    uint32_t cda_length;
    uint32_t cda_revision;
};

struct rsrc_class {
    uint32_t rc_cb_ID;
    uint32_t rc_props;
    uint64_t u_rc_name, u_rc_alias, u_rc_pattrsC, u_rc_dattrsC, u_rc_pattrs, u_rc_dattrs, u_rc_def_input,
        u_rc_undef_input, u_rc_online_input, u_rc_offline_input, u_rc_reset_input, u_rc_actionsC, u_rc_actions,
        u_rc_errors, u_rc_depends, u_rc_variety_lists, u_rc_sbs_defs, u_rc_sd_defs, u_rc_valid_vals, u_rc_strings;
    uint16_t rc_num_pattrsC, rc_num_dattrsC, rc_num_pattrs, rc_num_dattrs, rc_num_actionsC, rc_num_actions,
        rc_num_errors, rc_num_depends;
    uint32_t rc_varlist_size, rc_sbs_size, rc_sd_size, rc_valval_size, rc_perm_temp, rc_perm_tempC;
    uint16_t rc_class_id, rc_dscr_msgid, rc_disp_msgid, rc_locator;
    uint32_t rc_version;
    uint16_t rc_spare[2];
};
static_assert(sizeof(rsrc_class) == 224 && offsetof(rsrc_class, rc_version) == 216);

constexpr uint32_t fixed_class_property = 0x2000;
constexpr uint32_t floating_class_property = 0x4000;

template <class... Inserts>
qz_int32_t fail(qz_int32_t id, ObMessage message, Inserts... inserts) {
    return fail_with(ob_messages, id, message, inserts...);
}

qz_int32_t call_failed(const char* call, const char* path) {
    return fail(OB_CDEF_IO_ERROR, ObMessage::cdef_call_failed, call, path, errno);
}

qz_int32_t invalid(const char* path) { return fail(OB_CDEF_INVALID, ObMessage::cdef_invalid, path); }

bool checksum_holds(Bytes file, const nqa_cdb_header& header) {
    ByteReader in{file};
    in.seek(offsetof(nqa_cdb_header, cdb_hdr_format));
    uint32_t sum = header.cdb_hdr_length;
    while (in.ok() && in.offset() <= header.cdb_hdr_length) sum ^= in.native<uint32_t>();
    return in.ok() && header.cdb_hdr_length >= sizeof header.cdb_hdr_length && sum == header.cdb_hdr_checksum;
}

qz_int32_t find_class(const char* path, Bytes file, rsrc_class& record) {
    ByteReader in{file};
    const auto header = in.native<nqa_cdb_header>();
    ByteReader anchors{in.take(header.cdb_hdr_dsect_count * sizeof(cdb_dsect_anchor))};
    if (!in.ok() || !checksum_holds(file, header)) return invalid(path);

    size_t classes = 0;
    while (anchors.remaining() > 0) {
        const auto anchor = anchors.native<cdb_dsect_anchor>();
        if (anchor.cda_type != CDB_DSECT_CLASS) continue;
        if (++classes > 1) return fail(OB_CDEF_SEVERAL_CLASSES, ObMessage::cdef_several_classes, path);
        in.seek(anchor.cda_offset);
        record = in.native<rsrc_class>();
    }
    return classes == 1 && in.ok() ? 0 : invalid(path);
}

qz_int32_t read_class(const char* path, rsrc_class& record) {
    struct stat status;
    const File file = open_to_read(path, status);
    if (!file && errno == ENOENT) return fail(OB_CDEF_NOT_FOUND, ObMessage::cdef_not_found, path);
    if (!file) return call_failed("open()", path);

    const size_t size = status.st_size;
    const auto contents = allocate<uint8_t>(size + 1);
    if (!contents) return fail(OB_CDEF_NO_MEMORY, ObMessage::no_memory, static_cast<int>(size + 1));
    const ssize_t got = read_fully(file.fd(), contents.get(), size);
    if (got < 0) return call_failed("read()", path);
    if (got < status.st_size) return invalid(path);
    return find_class(path, {contents.get(), size}, record);
}

nqa_resource_type_t resource_type(const rsrc_class& record) {
    if (record.rc_props & fixed_class_property) return NQA_TYPE_FIXED;
    return record.rc_props & floating_class_property ? NQA_TYPE_FLOATING : NQA_TYPE_CONCURRENT;
}

}  // namespace
}  // namespace qz::class_definition

using namespace qz;
using namespace qz::class_definition;

extern "C" qz_int32_t ob_get_cdef_info_1(const char* pName, qz_uint32_t* pVersion, qz_uint32_t* pType) {
    rsrc_class record{};
    if (const qz_int32_t error = read_class(pName, record)) return error;
    *pVersion = record.rc_version;
    *pType = resource_type(record);
    ob_set_no_error_1();
    return 0;
}
