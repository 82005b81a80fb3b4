// Showing and comparing keys.

#include <cstdio>

#include "security/hostauth/exercise/exercise.h"
#include "security/hostauth/key_file.h"

using namespace qz;
using namespace qz::exercise;

namespace {

// Prints typed keys and key file headers on standard output, compares two keys and frees lists of
// them. The key displays share display_key_fields for type, version and length, and
// display_hex_data for raw bytes. type_name decides for them, and for the key file dump, whether a
// type is known; a null name makes the caller print the raw code instead. The displays accept a
// null record and say so, while keys_are_equal needs two real ones.
constexpr qz_int32_t bytes_per_line = 16;
constexpr qz_int32_t bytes_per_group = 4;
constexpr const char* end_of_key_rule = "\t---------------------------------------\n";

unsigned address(const void* record) { return as_insert(record); }

// Prints the complaint itself, so that a caller has nothing left to do but return.
bool is_given(const void* record) {
    if (!record) puts("NULL POINTER PROVIDED");
    return record != nullptr;
}

void display_key_fields(const sec_key_s& key) {
    printf("\t----- Key at memory location 0x%x -----\n", address(&key));
    if (const char* name = type_name(key.type)) {
        printf("\t%s key\n", name);
    } else {
        printf("\tUNKNOWN TYPE 0x%x\n", key.type);
    }
    printf("\tVersion %d\n\tLength of key is %d bytes\n", key.version, key.length);
}

}  // namespace

const char* qz::exercise::type_name(qz_uint32_t type) {
    switch (type) {
        case SEC_C_KEYTYPE_DES_CBC: return "SEC_C_KEYTYPE_DES_CBC";
        case SEC_C_KEYTYPE_DES_MD5: return "SEC_C_KEYTYPE_DES_MD5";
        case SEC_C_KEYTYPE_3DES_MD5: return "SEC_C_KEYTYPE_3DES_MD5";
        case SEC_C_KEYTYPE_AES256_MD5: return "SEC_C_KEYTYPE_AES256_MD5";
        case SEC_C_KEYTYPE_RSA512_SHA: return "SEC_C_KEYTYPE_RSA512_SHA";
        case SEC_C_KEYTYPE_RSA1024_SHA: return "SEC_C_KEYTYPE_RSA1024_SHA";
        default: return nullptr;
    }
}

// Shows the fields without the value, so the bytes of a secret key do not reach the output.
void qz::exercise::display_secret_key(const sec_key_s& key) {
    display_key_fields(key);
    fputs(end_of_key_rule, stdout);
}

extern "C" void display_hex_data(const void* bytes, qz_int32_t count) {
    for (qz_int32_t i = 0; bytes && i < count; ++i) {
        // Counting from 0, a line starts before each byte whose index divides by 16, and a space
        // follows each fourth byte. With 20 bytes, lines start at bytes 0 and 16, and spaces
        // follow bytes 3, 7, 11, 15 and 19. Null bytes or a count of 0 or less leave just the
        // final line end.
        printf("%s%02x%s", i % bytes_per_line == 0 ? "\n\t" : "", static_cast<const uint8_t*>(bytes)[i],
               (i + 1) % bytes_per_group == 0 ? " " : "");
    }
    puts("");
}

extern "C" void display_typed_key(const sec_key_desc* key) {
    if (!is_given(key)) return;
    display_key_fields(*key);
    display_hex_data(key->value, key->length);
    fputs(end_of_key_rule, stdout);
}

extern "C" void display_typed_key_nbo(const sec_key_desc* key) {
    if (!is_given(key)) return;
    // Dumps the record itself as it lies in memory, then the value it refers to. Nothing is
    // reordered here, so the fields appear in whatever byte order the record holds.
    display_hex_data(key, sizeof *key);
    display_hex_data(key->value, key->length);
}

extern "C" void display_typed_keylist(const sec_key_desc* list, qz_int32_t count) {
    // A null list fails the test in the first pass, so its message appears once, even for a count
    // of 0.
    for (qz_int32_t i = 0; is_given(list) && i < count; ++i) display_typed_key(&list[i]);
}

extern "C" void display_keyfile_header(const sec_tkfhdr_desc* header) {
    if (!is_given(header)) return;
    printf("\t----- Keyfile Header at location 0x%x -----\n", address(header));
    if (header->sth_magic == SEC__C_TYPEDKEYFILE_MAGIC_V1) {
        puts("\tFile versn SEC__C_TYPEDKEYFILE_MAGIC_V1");
    } else {
        printf("\tUNKNOWN VERSION 0x%x\n", header->sth_magic);
    }
    if (const char* name = type_name(header->sth_ktype)) {
        printf("\tStores %s keys\n", name);
    } else {
        printf("\tStores UNKNOWN TYPE 0x%x\n", header->sth_ktype);
    }
    const auto first = static_cast<qz_int32_t>(header->sth_first);
    // The header keeps the size unsigned. Read as signed, a size of 0x80000000 or more turns
    // negative and is shown as invalid: 0xffffffff prints as -1.
    const auto size = static_cast<qz_int32_t>(header->sth_fsize);
    printf(header->sth_count >= 0 ? "\t%d keys recorded\n" : "\tINVALID KEY COUNT %d\n", header->sth_count);
    printf(header->sth_lastv >= 0 ? "\tActive key version %d\n" : "\tINVALID ACTIVE VERSION %d\n", header->sth_lastv);
    // An active key cannot start inside the header, so a smaller offset is shown as invalid.
    printf(header->sth_first >= zuv::key_file_header_size ? "\tActive key at offset %d\n"
                                                          : "\tINVALID ACTIVE KEY OFFSET %d\n",
           first);
    printf(size >= 0 ? "\tKeys use up %d file bytes\n" : "\tINVALID FILE SIZE VALUE %d\n", size);
}

// Checks type, version, length and value in that order and prints the first difference alone. When
// the values are reached, the lengths are known to agree. Differing values are printed in full, so
// this is for test keys.
extern "C" sec_boolean_t keys_are_equal(const sec_key_desc* a, const sec_key_desc* b) {
    if (a->type != b->type) {
        printf("\ttypes do not match (0x%x != 0x%x)\n", a->type, b->type);
    } else if (a->version != b->version) {
        printf("\tversions do not match (%d != %d)\n", a->version, b->version);
    } else if (a->length != b->length) {
        printf("\tlengths do not match (%d != %d)\n", a->length, b->length);
    } else if (!equal_in_constant_time(wyn::key_bytes(*a), wyn::key_bytes(*b))) {
        puts("\tkey values do not match:");
        display_hex_data(a->value, a->length);
        display_hex_data(b->value, b->length);
    } else {
        puts("\tkeys are the same");
        return true;
    }
    return false;
}

extern "C" void free_keylist(sec_key_t list, qz_int32_t count) {
    // The keys go first, because the array holds the records through which they are released. The
    // array must come from malloc; a null list is left alone.
    for (qz_int32_t i = 0; list && i < count; ++i) sec_release_typed_key(&list[i]);
    free(list);
}
