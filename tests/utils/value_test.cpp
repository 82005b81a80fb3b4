// The value model's layouts and tables, and resource handles.

#include <gmock/gmock.h>

#include "common/bytes.h"
#include "qz_ob.h"
#include "qz_pmsg.h"

namespace qz::test {
namespace {

using testing::ElementsAre;

// Other programs store and send these.
static_assert(sizeof(qz_data_type_t) == 4 && sizeof(qz_value_t) == 8 && sizeof(qz_pmsg_value_t) == 8);
// Five 32-bit words without padding: the header and the four parts of the identifier.
static_assert(sizeof(qz_resource_handle_t) == 20 && sizeof(nqa_resource_handle_t) == 20);
// The elements start on an 8-byte boundary, as their 8-byte values need.
static_assert(offsetof(qz_array_t, elements) == 8 && offsetof(qz_pmsg_array_t, elements) == 8);
static_assert(offsetof(qz_structured_data_t, elements) == 8 && offsetof(qz_pmsg_sd_t, elements) == 8);
static_assert(sizeof(qz_structured_data_element_t) == 16 && sizeof(qz_pmsg_sd_elem_t) == 16);
static_assert(offsetof(qz_pmsg_binary_t, data) == 4 && offsetof(qz_pmsg_sbs_t, field1.field_data) == 8);
static_assert(sizeof(qz_pmsg_header_t) == 8 && sizeof(qz_pmsg_locale_info_t) == 36);

TEST(Value, TablesHoldThePublishedValues) {
    // Indexed by data type, 0 to 22; ElementsAre also fails if the table's length differs.
    EXPECT_THAT(ob_dtc_table_1, ElementsAre(0, 2, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x0F, 0x0F, 0x0F, 0x07, 0x0C,
                                            0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x17, 0x17, 0x17, 0x17));
    // Types below 13 have base type 0; from there the base is the type less 11, so 13 gives 2 and
    // 22 gives 11.
    for (unsigned type = 0; type <= 22; ++type) EXPECT_EQ(ob_dtc_base_types_1[type], type < 13 ? 0 : type - 11);
}

// Flattens a handle, so that one matcher checks all its parts and a failure prints them.
auto words(const qz_resource_handle_t& h) { return std::vector{h.header, h.id.id1, h.id.id2, h.id.id3, h.id.id4}; }

TEST(Value, SharedValuesAreEmptyOrInvalid) {
    EXPECT_STREQ(ob_ptr_empty_char_1, "");
    EXPECT_EQ(ob_ptr_empty_binary_1->length, 0U);
    EXPECT_EQ(ob_ptr_empty_sbs_1->length, 0);
    EXPECT_EQ(ob_ptr_empty_sd_1->element_count, 0U);
    EXPECT_EQ(ob_ptr_empty_array_1->element_count, 0U);
    EXPECT_THAT(words(*ob_ptr_invld_rsrc_hndl_1), ElementsAre(0x3FFFFFFF, 0, 0, 0, 0));
}

TEST(Handle, NumberedOneKeepsItsParts) {
    // The class keeps its low 13 bits, 0xA345 & 0x1FFF = 0x0345, and the non-zero last argument
    // sets the fixed flag 0x4000, which makes 0x4345 above location 7. The 64-bit number fills the
    // last two words, 1 and 2, and the node words stay zero.
    auto handle = ob_gen_resource_handle_1(0x100000002, 7, 0xA345, 5);
    EXPECT_THAT(words(handle), ElementsAre(0x43450007, 0, 0, 1, 2));
    // Read as the other handle type, the same bytes give the header's upper half.
    EXPECT_EQ(load<nqa_resource_handle_t>(&handle).nqa_header, 0x4345);
    EXPECT_EQ(ob_rsrc_is_fixed_1(&handle), 1);
    EXPECT_EQ(ob_rsrc_hndl_has_node_id_1(&handle), 0);
    EXPECT_EQ(ob_get_resource_class_id_1(&handle), 0x0345);
    EXPECT_EQ(ob_get_resource_location_1(&handle), 7);
    EXPECT_EQ(ob_get_resource_id_1(&handle), 0x100000002U);
    // The canonical form differs only in its location, 0xFFFF.
    EXPECT_THAT(words(ob_get_canon_hndl_1(&handle)), ElementsAre(0x4345FFFF, 0, 0, 1, 2));

    // The location's top bit is set and must not spill into the class and flags above it.
    ob_set_resource_location_1(&handle, 0x8000);
    // Fills the node words, 3 and 4, but doesn't set the flag that says a handle has a node
    // identifier.
    ob_set_resource_node_id_1(&handle, 0x300000004);
    EXPECT_THAT(words(handle), ElementsAre(0x43458000, 3, 4, 1, 2));
}

TEST(Handle, OneWithANodeIdentifierHasNoLocation) {
    // Class 0xFFFF is cut to 0x1FFF; with the node identifier flag 0x2000 that makes 0x3FFF, above
    // the location 0xFFFF.
    const auto handle = ob_mk_resource_handle_1({1, 2, 3, 4}, 0xFFFF, 0);
    EXPECT_THAT(words(handle), ElementsAre(0x3FFFFFFF, 1, 2, 3, 4));
    EXPECT_EQ(ob_rsrc_is_fixed_1(&handle), 0);
    EXPECT_EQ(ob_rsrc_hndl_has_node_id_1(&handle), 1);
    EXPECT_EQ(ob_get_resource_node_id_1(&handle), 0x100000002U);
    // Location 9 is dropped in favour of 0xFFFF; class 5 with both flags, 0x4000 and 0x2000, makes
    // 0x6005.
    EXPECT_THAT(words(ob_gen_resource_handle_ext_1(ob_get_resource_id_ext_1(&handle), 9, 5, 1)),
                ElementsAre(0x6005FFFF, 1, 2, 3, 4));
}

TEST(Handle, OrderAndSamenessAgree) {
    const struct {
        qz_resource_handle_t a, b;
        // What comparing a with b gives. Words compare as unsigned, so 0x80000000 comes after 1,
        // and an earlier word outweighs all later ones. Identifier words left out of a row are
        // zero.
        int order;
    } cases[] = {
        {{0x0001FFFF, {9}}, {0x80000000, {0}}, -1},
        {{0x40010001, {9}}, {0x40018000, {0}}, -1},  // only a fixed numbered handle's location counts
        {{0x00010001}, {0x00010002}, 0},
        {{0x20010001}, {0x20010002}, 0},
        {{0x60010001}, {0x60010002}, 0},
        {{0, {1, 9}}, {0, {0x80000000}}, -1},
        {{0, {0, 1, 9}}, {0, {0, 2}}, -1},
        {{0, {0, 0, 1, 9}}, {0, {0, 0, 2}}, -1},
        {{0, {0, 0, 0, 1}}, {0, {0, 0, 0, 0xFFFFFFFF}}, -1},
    };
    for (const auto& [a, b, order] : cases) {
        SCOPED_TRACE(testing::PrintToString(words(b)));
        EXPECT_EQ(ob_rsrc_hndl_cmp_1(&a, &b), order);
        // Swapping the arguments must flip the sign, or sorting by this order would break.
        EXPECT_EQ(ob_rsrc_hndl_cmp_1(&b, &a), -order);
        // Handles that differ only in an ignored location count as the same here too.
        EXPECT_EQ(ob_rsrcs_are_same_1(&a, &b), order == 0);
    }
}

}  // namespace
}  // namespace qz::test
