// The text form of a resource identifier: its 128 bits in base 64.

#include <string_view>

#include "utils/resources/halves.h"

namespace {

using Number = unsigned __int128;
constexpr int half_bits = 64;

constexpr std::string_view alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz~_";

size_t digit_value(char c) {
    const size_t position = alphabet.find(c);
    return position == alphabet.npos ? 0 : position;
}

}  // namespace

using namespace qz::resources;

extern "C" void ob_rsrc_id_to_string_1(qz_resource_id_t uuidin, char* string) {
    Number number = Number{node_half(uuidin)} << half_bits | time_half(uuidin);
    string[OB_RSRC_ID_TEXT_LENGTH] = '\0';
    for (int i = OB_RSRC_ID_TEXT_LENGTH; i-- > 0; number /= alphabet.size())
        string[i] = alphabet[static_cast<size_t>(number % alphabet.size())];
}

extern "C" void ob_rsrc_id_from_string_1(qz_resource_id_t* uuidin, const char* string) {
    Number number = 0;
    for (int i = 0; i < OB_RSRC_ID_TEXT_LENGTH; ++i)
        number = number * alphabet.size() + (*string ? digit_value(*string++) : 0);
    *uuidin = from_halves(static_cast<qz_uint64_t>(number >> half_bits), static_cast<qz_uint64_t>(number));
}
