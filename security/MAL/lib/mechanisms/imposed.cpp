/*
 * Restricts the mechanisms of the process through an environment variable that holds their names.
 * The exported calls to add and set go through change_imposed, which reads the caller's list of
 * codes, takes the global mutex and applies the change. Codes are turned into names, formatted as
 * name=value in a static buffer and installed with putenv. Since the environment then points at
 * that buffer, rewriting it changes the variable at once, and both readers and writers depend on
 * the mutex.
 */
#include "security/MAL/lib/mechanisms/imposed.h"

#include <cstdio>

#include "common/guards.h"
#include "security/MAL/lib/core/call.h"
#include "security/MAL/lib/mechanisms/mnemonics.h"
#include "security/MAL/lib/mechanisms/registry.h"

namespace qz::sec {
namespace {

constexpr const char* imposed_variable = "QZ_SEC_IMP_MECHS";
constexpr size_t longest_name = 64;
constexpr size_t longest_value = 256;

// putenv makes these part of the environment. They are written under the global mutex.
char variable_string[longest_name + sizeof '=' + longest_value + 1];
// Room for a name of 64 characters, the equals sign and the NUL, 66 bytes in all; the buffer above
// adds 256 for the value. In C++ sizeof '=' is 1.
char empty_variable_string[longest_name + sizeof '=' + 1];

Code format_variable(std::span<char> into, const char* name, const char* value, char*& varval) {
    // With the name bounded here and the value by its array type, snprintf cannot cut the text
    // short.
    if (strlen(name) > longest_name) return fail(SEC_S_CONFIG_ERR, Message::variable_name_too_long, name);
    snprintf(into.data(), into.size(), "%s=%s", name, value);
    varval = into.data();
    return SEC_S_SUCCESS;
}

// Taking the value as an array of exactly this size makes the compiler enforce the limit on its
// length.
Code sec__create_varval(const char* name, const char (&value)[longest_value + 1], char*& varval) {
    return format_variable(variable_string, name, value, varval);
}

Code sec__create_empty_varval(const char* name, char*& varval) {
    return format_variable(empty_variable_string, name, empty_string, varval);
}

Code install(char* varval) {
    return putenv(varval) == 0 ? SEC_S_SUCCESS : fail(SEC_S_MEMORY_ERR, Message::putenv_failed);
}

Code lift_restriction() {
    char* varval = nullptr;
    if (const Code rc = sec__create_empty_varval(imposed_variable, varval)) return rc;
    return install(varval);
}

// When no code has a mnemonic the variable is left alone, since an empty value would allow everything.
Code impose(MechanismCodes codes, Code (*if_none_known)()) {
    char mnemonics[longest_value + 1];
    // The names are built in a local buffer first, so a list that is too long leaves the present
    // restriction as it was.
    if (!sec__translate_mech_codes(codes, mnemonics)) {
        return fail(SEC_S_CONFIG_ERR, Message::variable_value_too_long, imposed_variable);
    }
    if (!has_text(mnemonics)) return if_none_known();
    char* varval = nullptr;
    if (const Code rc = sec__create_varval(imposed_variable, mnemonics, varval)) return rc;
    return install(varval);
}

Code add_imposed(MechanismCodes added) {
    if (added.empty()) return SEC_S_SUCCESS;
    if (const Code rc = sec__read_reserve_select(nullptr)) return rc;
    MechanismList list{calls::add_imposed_mechs.name};
    const auto add_all = [&](MechanismCodes codes) {
        // Codes already in force come first and a repeated one is not added again: adding 3 and 5
        // to a list of 5 and 7 gives 5, 7, 3.
        for (size_t i = 0; i < codes.size(); ++i) list.add_once(codes[i]);
    };
    if (const std::string_view imposed = imposed_mnemonics(); !imposed.empty()) {
        MechanismList current{mnemonic_translator};
        // Names that no slot knows are skipped, so they are missing from the value when it is
        // rewritten.
        if (const Code rc = sec__translate_mech_mnemonics(Unknown::skip, imposed, current)) return rc;
        add_all(current.codes());
    }
    add_all(added);
    if (list.result()) return list.result();
    // Adding only codes without a mnemonic counts as success and changes nothing, whereas
    // set_imposed reports an invalid mechanism in that case.
    return impose(list.codes(), [] { return Code{SEC_S_SUCCESS}; });
}

Code set_imposed(MechanismCodes codes) {
    // An empty list lifts the restriction, while a null buffer has already been refused by
    // change_imposed.
    if (codes.empty()) return lift_restriction();
    if (const Code rc = sec__read_reserve_select(nullptr)) return rc;
    return impose(codes, invalid_mechanism);
}

Code change_imposed(const Call& call, sec_buffer_t mechs, Code (*change)(MechanismCodes)) {
    const auto body = [&] {
        if (!mechs) return bad_parameter(call.name, 1);
        MechanismCodes codes;
        if (const Code rc = read_mechanism_list(*mechs, codes)) return rc;
        // Taken only after the list has been read. The change functions call
        // sec__read_reserve_select, which needs this mutex held.
        const Lock held{SEC_STATE.lock};
        return change(codes);
    };
    return api_call(call, body, mechs);
}

Code clear_imposed() {
    const Lock held{SEC_STATE.lock};
    return imposed_mnemonics().empty() ? SEC_S_SUCCESS : lift_restriction();
}

}  // namespace

std::string_view imposed_mnemonics() { return or_empty(getenv(imposed_variable)); }

bool unauthenticated_is_forbidden() {
    const Lock held{SEC_STATE.lock};
    const std::string_view imposed = imposed_mnemonics();
    // Without a restriction nothing is forbidden. With one, "none" has to be among its names.
    return !imposed.empty() && !sec__contains_mech_none(imposed);
}

}  // namespace qz::sec

using namespace qz::sec;

extern "C" qz_int32_t sec_add_imposed_mechs(sec_buffer_t mechs) {
    return change_imposed(calls::add_imposed_mechs, mechs, add_imposed);
}

extern "C" qz_int32_t sec_set_imposed_mechs(sec_buffer_t mechs) {
    return change_imposed(calls::set_imposed_mechs, mechs, set_imposed);
}

extern "C" qz_int32_t sec_clear_imposed_mechs() {
    constexpr qz_uint32_t entered = 84, left = 85, left_with_result = 86;
    initialise();
    trace_event(api, entered);
    const Code rc = clear_imposed();
    trace_api(left, left_with_result, rc);
    return rc;
}
