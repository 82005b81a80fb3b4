/*
 * Builds small class definition files in memory, writes them out and checks what
 * ob_get_cdef_info_1 makes of them. Each case starts from one valid sample and patches single
 * words; the checksum is computed after the patches, so that a case fails for the damage it names
 * and not for a wrong sum. Result, outputs, recorded error and message are then compared.
 */
#include <gmock/gmock.h>

#include "common/bytes.h"
#include "qz_ob.h"
#include "tests/support/allocations.h"
#include "tests/support/errors.h"
#include "tests/support/scratch.h"

namespace qz::test {
namespace {

using testing::FieldsAre;

const char* const path = "/var/tmp/class.cdef";

// Byte offsets in the sample: a header, two anchors of which the second is the class's, and an unaligned class record.
constexpr uint32_t length_at = 0, checksum_at = 4, section_count_at = 32;
constexpr uint32_t first_type_at = 88, second_type_at = 104, second_offset_at = 108;
// The record starts at 123, which is not a multiple of 4, so its words have to be read unaligned.
// The file ends with the record, at 123 + 224 = 347 bytes.
constexpr uint32_t class_at = 123, properties_at = class_at + 4, version_at = class_at + 216, size = class_at + 224;
constexpr uint32_t class_section = 5, last_word_at = 340, version = 0x01020304, untouched = 77;

struct Patch {
    uint32_t offset, word;
};

uint32_t word_at(const std::string& file, size_t offset) { return load<uint32_t>(&file[offset]); }

// The checksum is right for the patched file.
std::string sample(std::initializer_list<Patch> patches = {}) {
    std::string file(size, '\x11');
    const auto apply = [&](std::initializer_list<Patch> list) {
        for (const Patch& patch : list) store(&file[patch.offset], patch.word);
    };
    apply({{length_at, last_word_at},
           {section_count_at, 2},
           {first_type_at, 3},
           {second_type_at, class_section},
           {second_offset_at, class_at},
           {properties_at, 0},
           {version_at, version}});
    apply(patches);
    // The sum is the XOR of the length word and the words from 8 up to the offset that the length
    // gives, leaving out the checksum itself at 4. With a length of 4 the loop does not run and
    // the checksum is 4. The minimum keeps a huge patched length from reading past the string.
    uint32_t sum = word_at(file, length_at);
    for (size_t at = 8; at <= std::min(word_at(file, length_at), last_word_at); at += 4) sum ^= word_at(file, at);
    apply({{checksum_at, sum}});
    return file;
}

std::string with_bit_flipped(size_t offset) {
    std::string file = sample();
    // Changed after the checksum was stored, so the two no longer agree.
    file[offset] ^= 1;
    return file;
}

struct Info {
    int result;
    // Preset to a value that no case yields, so that a failing call can be seen to leave both
    // outputs alone.
    uint32_t version = untouched, type = untouched;
};

Info info_of(const char* name) {
    Info info;
    info.result = ob_get_cdef_info_1(name, &info.version, &info.type);
    return info;
}

TEST(ClassDefinition, GivesVersionAndType) {
    // Bit 0x2000 decides for fixed even when 0x4000 is set too, 0x4000 alone means floating, and
    // the other bits have no influence. The last two cases are the smallest and largest accepted
    // lengths, 4 and 343.
    const struct {
        Patch patch;
        nqa_resource_type_t type;
    } cases[] = {
        {{properties_at, 0x2000}, NQA_TYPE_FIXED},    {{properties_at, 0x6000}, NQA_TYPE_FIXED},
        {{properties_at, 0x4000}, NQA_TYPE_FLOATING}, {{properties_at, ~0x6000U}, NQA_TYPE_CONCURRENT},
        {{length_at, 4}, NQA_TYPE_CONCURRENT},        {{length_at, last_word_at + 3}, NQA_TYPE_CONCURRENT},
    };
    for (const auto& c : cases) {
        write_file(path, sample({c.patch}));
        // Leaves an old error behind, which a successful call has to clear.
        set_stale_error();
        EXPECT_THAT(info_of(path), FieldsAre(0, version, c.type)) << "case " << &c - cases;
        EXPECT_EQ(current_error_id(), 0);
    }
}

TEST(ClassDefinition, RejectsDamagedFiles) {
    // Lengths 3 and 344 lie just outside the accepted range. A section count of 1 hides the
    // class's anchor. The count 0x10000002 times the 16 bytes of an anchor wraps to 32 in 32 bits,
    // the same as for 2. Offset 124 makes the record end at 348, one byte past the file.
    const std::string files[] = {
        "",
        sample({{length_at, 4}}).substr(0, 8),
        with_bit_flipped(checksum_at),
        with_bit_flipped(last_word_at + 3),
        sample({{length_at, 3}}),
        sample({{length_at, last_word_at + 4}}),
        sample({{length_at, UINT32_MAX}}),
        sample({{section_count_at, 1}}),
        sample({{section_count_at, 0x10000002}}),
        sample({{second_offset_at, class_at + 1}}),
        sample({{second_offset_at, UINT32_MAX}}),
    };
    for (const std::string& file : files) {
        write_file(path, file);
        EXPECT_THAT(info_of(path), FieldsAre(OB_CDEF_INVALID, untouched, untouched)) << "case " << &file - files;
    }
    EXPECT_EQ(current_message(),
              "2641-043 The class definition file \"/var/tmp/class.cdef\" has been corrupted or is invalid.\n");
}

TEST(ClassDefinition, RecordsWhatWentWrong) {
    // Gives both anchors the class's type, which is an error of its own and not mere damage.
    write_file(path, sample({{first_type_at, class_section}}));
    const struct {
        const char* name;
        int error;
        const char* message;
    } cases[] = {
        {path, 33, "2641-044 The class definition file \"/var/tmp/class.cdef\" contains more"},
        {"/var/tmp/none", 30, "2641-042 The class definition file \"/var/tmp/none\" does not exist."},
        {"/dev/null/x", 31, "calling open() on class definition file /dev/null/x; error code: 20."},
        {"/var/tmp", 31, "calling open() on class definition file /var/tmp; error code: 6."},
    };
    // Compared again at the end, to show that the failing calls leave no descriptor open.
    const size_t descriptors = open_descriptor_count();
    for (const auto& c : cases) {
        EXPECT_THAT(info_of(c.name), FieldsAre(c.error, untouched, untouched));
        EXPECT_EQ(current_error_id(), c.error);
        EXPECT_THAT(current_message(), testing::HasSubstr(c.message));
    }
    watch_allocations(1);
    // The result is kept and checked after the watch has stopped, since the test macros may
    // allocate too.
    const Info without_memory = info_of(path);
    stop_watching_allocations();
    EXPECT_EQ(without_memory.result, 3);
    EXPECT_EQ(current_message(), "2641-000 Failure allocating 348 bytes of memory.\n");
    EXPECT_EQ(open_descriptor_count(), descriptors);
}

}  // namespace
}  // namespace qz::test
