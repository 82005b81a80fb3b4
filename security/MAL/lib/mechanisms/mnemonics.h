// Mechanisms by name: mnemonics separated by white space. Names are looked up among all the slots, so the translations
// need the global mutex.
#pragma once

#include <span>

#include "security/MAL/lib/formats/mechanism_list.h"

namespace qz::sec {

constexpr const char* no_mechanism = "none";

// What messages call the routine that builds a list from mnemonics.
constexpr const char* mnemonic_translator = "sec__translate_mech_mnemonics";

enum class Unknown { skip, refuse };

// Adds each mechanism's code once.
Code sec__translate_mech_mnemonics(Unknown unknown, std::string_view mnemonics, MechanismList& list);

// Writes the NUL-terminated mnemonics of the codes that have one. False when they do not fit.
[[nodiscard]] bool sec__translate_mech_codes(MechanismCodes codes, std::span<char> mnemonics);

// An overlong mnemonic is recorded as an error and ends the search.
sec_boolean_t sec__contains_mech_none(std::string_view mnemonics);

}  // namespace qz::sec
