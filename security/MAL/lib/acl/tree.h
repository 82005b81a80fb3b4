// The entries of one sub-list, ordered by identity while they are edited.
#pragma once

#include "common/memory.h"
#include "security/MAL/lib/acl/format.h"

namespace qz::sec::acl {

struct sec_acltree_s {
    Entry sat_entry;  // without bytes once it is deleted
    sec_acltree_s* sat_left;
    sec_acltree_s* sat_right;
};

// It is not balanced, and stored entries are sorted, so it is as deep as it is large: nothing here may recurse.
struct Tree {
    Vector<sec_acltree_s, 1> nodes;  // the root first; always with room for one more, so that they never move
    sec_acltree_s* rightmost = nullptr;
};

// Entries back to back.
struct EntryList {
    qz_uint32_t count;
    Bytes bytes;
};

// The list must have been checked. Its bytes are not copied.
Code sec__aclelist_to_tree(const EntryList& list, Tree& tree);

// A tree takes one of these edits.
void insert_or_replace(Tree& tree, Entry entry);
[[nodiscard]] bool erase(Tree& tree, Entry entry);

// The list's bytes are left in `storage`.
Code sec__tree_to_aclelist(Tree& tree, Buffer& storage, EntryList& list);

}  // namespace qz::sec::acl
