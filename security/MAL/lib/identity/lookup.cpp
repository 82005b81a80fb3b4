/*
 * Finds out who a context's client is by asking its plug-in, and turns the answers into memory
 * that the caller owns. Each question goes through one helper that offers a buffer and, if it
 * proves too small, tries once more with the size that the plug-in named. For a mapping, the
 * mapped name is then passed to sec_idm_get_groups, which supplies the groups.
 */
#include "security/MAL/lib/identity/lookup.h"

#include <dlfcn.h>

#include "security/MAL/lib/formats/blocks.h"
#include "security/MAL/lib/mechanisms/wrappers.h"

namespace qz::sec {
namespace {

using Question = decltype(sec__mpm_get_client_name);

constexpr qz_int32_t first_room = 256;

// What a plug-in wrote, followed by a NUL that it cannot overwrite.
struct Answer {
    Vector<char, first_room + 1> area;
    qz_int32_t length = 0;
};

// Asks a second time when the plug-in needs more room. out_of_memory(size) reports that there is none.
template <class Report>
Code ask(const Inquiry& inquiry, const Question& question, Answer& answer, Report out_of_memory) {
    const auto ask_with = [&](qz_int32_t room) -> Code {
        if (!answer.area.resize(static_cast<size_t>(room) + 1)) return out_of_memory(static_cast<size_t>(room));
        std::fill(answer.area.begin(), answer.area.end(), '\0');
        // The length is the room on the way in and the size on the way out. The room is passed by
        // value, so the check below still knows what was offered, on the second try too.
        answer.length = room;
        const sec_mech_data_s& mdata = inquiry.context.mdata;
        if (const Code rc = question(*mdata.mpm, inquiry.st, mdata.mtoken, &answer.length, answer.area.data()))
            return rc;
        // A length beyond the room would make the callers read past the area.
        return answer.length >= 0 && answer.length <= room ? SEC_S_SUCCESS : internal_error();
    };
    // If a 300-byte name does not fit in 256 and the plug-in sets the length to 300, the second
    // try has 301 bytes, the last for the NUL. There is no third try.
    const Code rc = ask_with(first_room);
    return plugin_answered(rc, inquiry.st, SEC_S_MEMORY_ERR) && answer.length > 0 ? ask_with(answer.length) : rc;
}

// `length` is what the plug-in reported; 0 leaves the name null.
Code read_name(const Inquiry& inquiry, const Question& question, char*& name, qz_int32_t& length) {
    Answer answer;
    const auto out_of_memory = [&](size_t size) { return no_memory(inquiry.routine, size); };
    if (const Code rc = ask(inquiry, question, answer, out_of_memory)) return rc;
    length = answer.length;
    if (length == 0) return SEC_S_SUCCESS;
    name = copy_text({answer.area.data(), static_cast<size_t>(length)}).release();
    return name ? SEC_S_SUCCESS : out_of_memory(static_cast<size_t>(length));
}

}  // namespace

Code copy_name(const char* routine, const char* name, char*& copy) {
    copy = copy_text(name).release();
    return copy ? SEC_S_SUCCESS : no_memory(routine, strlen(name) + 1);
}

Code read_client_name(const Inquiry& inquiry, char*& name) {
    qz_int32_t length = 0;
    if (const Code rc = read_name(inquiry, sec__mpm_get_client_name, name, length)) return rc;
    // Unlike a mapped name, a client name is required; an empty one is the plug-in's error.
    return length != 0 ? SEC_S_SUCCESS
                       : fail(SEC_S_MODULE_ERR, Message::empty_client_name, inquiry.context.mdata.mpm->code);
}

Code read_mapped_name(const Inquiry& inquiry, char*& mname) {
    qz_int32_t length = 0;
    return read_name(inquiry, sec__mpm_get_mapped_name, mname, length);
}

Code read_typed_id(const Inquiry& inquiry, sec_buffer_s& id) {
    Answer answer;
    if (const Code rc = ask(inquiry, sec__mpm_get_client_id, answer, [](size_t) { return no_memory(); })) return rc;
    if (answer.length == 0) return fail(SEC_S_MODULE_ERR, Message::no_mechanism_identity);
    return wrap_typed_id(bytes_at(answer.area.data(), answer.length), inquiry.context.mdata.mpm->code, id);
}

Code read_mapping(const Inquiry& inquiry, sec_privset_info_s& ps) {
    qz_int32_t length = 0;
    if (const Code rc = read_name(inquiry, sec__mpm_get_mapped_name, ps.mname, length)) return rc;
    if (length == 0) return SEC_S_SUCCESS;

    // Looked up at run time, so this code does not have to be linked with the mapping interface.
    // If the process has not loaded it, a client with a mapped name gets an internal error, and
    // one without is not affected.
    const auto get_groups = reinterpret_cast<decltype(&sec_idm_get_groups)>(dlsym(RTLD_DEFAULT, "sec_idm_get_groups"));
    if (!get_groups) return internal_error();
    sec_buffer_s user{length, ps.mname};
    qz_int32_t count = 0;
    sec_buffer_t groups = nullptr;
    // On failure mname stays in ps, whose owner frees it.
    if (const Code rc = get_groups(&user, &count, &groups)) return rc;
    ps.gcount = count;
    ps.groups = groups;
    return SEC_S_SUCCESS;
}

}  // namespace qz::sec
