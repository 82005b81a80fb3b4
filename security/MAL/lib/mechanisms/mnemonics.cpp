/*
 * Translates between mechanism codes and their names by searching the slots, with "none" handled
 * apart because it stands for a code of its own. Text is consumed one word at a time, and an empty
 * word marks its end. The translations read the slots as they are and do not refresh the
 * configuration themselves.
 */
#include "security/MAL/lib/mechanisms/mnemonics.h"

#include <optional>

#include "common/words.h"
#include "security/MAL/lib/mechanisms/registry.h"

namespace qz::sec {
namespace {

constexpr size_t longest_mnemonic = 16;

std::string_view take_mnemonic(std::string_view& mnemonics) { return take_word(mnemonics, is_space_in_locale); }

Code bad_mnemonic(Message message, std::string_view mnemonic) {
    // A string_view need not end in NUL, so the message gets a copy. If that fails, the error code
    // is returned without a message.
    const auto insert = copy_text(mnemonic);
    return insert ? fail(SEC_S_MECH_ERR, message, insert.get()) : SEC_S_MECH_ERR;
}

std::optional<qz_uint32_t> code_of(std::string_view mnemonic) {
    if (mnemonic == no_mechanism) return SEC_MECH_NONE;
    for (const Slot& slot : used_slots()) {
        if (mnemonic == slot.name) return slot.code;
    }
    return {};
}

const char* mnemonic_of(qz_uint32_t code) {
    if (code == SEC_MECH_NONE) return no_mechanism;
    const Slot* slot = find_slot(code);
    return slot ? slot->name : nullptr;
}

}  // namespace

Code sec__translate_mech_mnemonics(Unknown unknown, std::string_view mnemonics, MechanismList& list) {
    for (std::string_view mnemonic; !list.result() && !(mnemonic = take_mnemonic(mnemonics)).empty();) {
        // The length is checked first, so a name of 17 characters is an error even when unknown
        // names are to be skipped.
        if (mnemonic.size() > longest_mnemonic) return bad_mnemonic(Message::mnemonic_too_long, mnemonic);
        const auto code = code_of(mnemonic);
        if (code) list.add_once(*code);
        if (!code && unknown == Unknown::refuse) return bad_mnemonic(Message::unknown_mnemonic, mnemonic);
    }
    return list.result();
}

bool sec__translate_mech_codes(MechanismCodes codes, std::span<char> mnemonics) {
    ByteWriter out{mutable_bytes_at(mnemonics.data(), mnemonics.size())};
    for (size_t i = 0; i < codes.size(); ++i) {
        const char* mnemonic = mnemonic_of(codes[i]);
        if (!mnemonic) continue;
        // The separator depends on what has been written, not on the index, so a skipped code
        // leaves no stray space.
        if (out.size() != 0) out.u8(' ');
        out.text(mnemonic);
    }
    out.u8('\0');
    // One check at the end covers all the writes, including the NUL, which must fit in the span
    // too.
    return out.ok();
}

sec_boolean_t sec__contains_mech_none(std::string_view mnemonics) {
    for (std::string_view mnemonic; !(mnemonic = take_mnemonic(mnemonics)).empty();) {
        if (mnemonic == no_mechanism) return true;
        if (mnemonic.size() > longest_mnemonic) {
            bad_mnemonic(Message::mnemonic_too_long, mnemonic);
            break;
        }
    }
    return false;
}

}  // namespace qz::sec
