// Both directions of code-set conversion. The input is a client, a place to split at, an output size, and the text.

#include "fuzz/fuzz.h"
#include "tests/conversion/conversion.h"

namespace qz::fuzz {
namespace {

using namespace qz::test;

struct Client {
    Handle there, back, strict_there, strict_back;
    bool restores_bytes;

    Client(const char* code_set, unsigned flags, bool listed)
        : there{open_handle(code_set, flags)},
          back{open_handle(code_set, flags | OB_ICONV_FROM_UTF8)},
          strict_there{open_handle(code_set, flags | OB_ICONV_NO_EXT_ESCAPES)},
          strict_back{open_handle(code_set, flags | OB_ICONV_FROM_UTF8 | OB_ICONV_NO_EXT_ESCAPES)},
          restores_bytes{listed} {}
};

const Client& choose_client(size_t number) {
    static const Client clients[] = {
        {"UTF-8", 0, true},       {"UTF-8", OB_ICONV_BMP_ONLY, true},
        {"ISO-8859-7", 0, true},  {"EUC-JP", 0, true},
        {"GB18030", 0, true},     {"EUC-TW", 0, true},
        {"BIG5-HKSCS", 0, false}, {"CP1255", 0, false},
    };
    return clients[number % std::size(clients)];
}

// How a text is cut decides whether a letter meets its combining mark, and which characters the "C" locale
// cuts into bytes for the sake of one that does not come back.
bool cuts_matter(const Client& client, const Handle& handle, const std::string& text) {
    const auto holds = [&](const char* start) { return text.find(start) != text.npos; };
    constexpr char tag_character[] = "\xF3\xA0", long_form_of_plane_1[] = "\x8E\xA1";
    if (!client.restores_bytes) return true;
    return handle == client.there && (holds(tag_character) || holds(long_form_of_plane_1));
}

void check_direction(const Client& client, const Handle& handle, const Handle& strict, const std::string& text,
                     size_t split, size_t room) {
    const Converted whole = convert_string(handle, text);
    require(whole.result == 0);
    const Converted streamed = convert_stream(handle, text, split, room);
    require(streamed.result == 0);
    require(streamed == whole || cuts_matter(client, handle, text));

    const Converted without_escapes = convert_string(strict, text);
    require(without_escapes == whole || without_escapes.result == OB_ICONV_INVALID_INPUT);
}

}  // namespace

void one_input(Bytes input) {
    ByteReader in{input};
    const Client& client = choose_client(in.u8());
    const size_t split = in.u8();
    const size_t room = in.u8();
    const std::string open_ended{text_of(in.rest())};
    for (const Handle* handle : {&client.there, &client.back}) {
        require(convert_string(*handle, open_ended).result == 0);
        require(convert_buffer(*handle, open_ended, room).result != OB_ICONV_FAILED);
    }

    // No character or escape is long enough to reach past this ending.
    const std::string text = open_ended + std::string(17, '.');
    check_direction(client, client.there, client.strict_there, text, split % text.size(), room);
    check_direction(client, client.back, client.strict_back, text, split % text.size(), room);

    // Bytes come back as they were, unless they spell an extended escape.
    const Converted utf8 = convert_string(client.strict_there, open_ended);
    if (utf8.result == 0 && client.restores_bytes)
        require(convert_string(client.back, utf8.text) == Converted{0, open_ended});
}

}  // namespace qz::fuzz
