#include "security/MAL/lib/acl/tree.h"

#include "common/guards.h"

namespace qz::sec::acl {
namespace {

// The bound is 0 for the types without an identity, whose entries are therefore all equal.
int compare(Entry a, Entry b) {
    return strncmp(a.id(), b.id(), std::max(a.bytes.size(), b.bytes.size()) - Entry::smallest);
}

// Returns the node that has the entry's identity, or else adds one for it and returns null.
sec_acltree_s* find_or_add(Tree& tree, Entry entry) {
    sec_acltree_s* root = tree.nodes.empty() ? nullptr : tree.nodes.data();
    const bool is_greatest = !root || compare(entry, tree.rightmost->sat_entry) > 0;
    sec_acltree_s** link = root && is_greatest ? &tree.rightmost->sat_right : &root;
    while (sec_acltree_s* node = *link) {
        const int order = compare(entry, node->sat_entry);
        if (order == 0) return node;
        link = order < 0 ? &node->sat_left : &node->sat_right;
    }
    must_succeed(!tree.nodes.push_back({entry}));
    *link = &tree.nodes.back();
    if (is_greatest || link == &tree.rightmost->sat_right) tree.rightmost = *link;
    return nullptr;
}

// Rotates each left child up in place of keeping a stack, which uses the tree up.
template <class Visit>
void consume_in_order(sec_acltree_s* node, Visit visit) {
    while (node) {
        if (sec_acltree_s* left = node->sat_left) {
            node->sat_left = std::exchange(left->sat_right, node);
            node = left;
        } else {
            visit(node->sat_entry);
            node = node->sat_right;
        }
    }
}

}  // namespace

Code sec__aclelist_to_tree(const EntryList& list, Tree& tree) {
    return traced(__func__, [&](const char* routine) {
        const size_t room = size_t{list.count} + 1;
        if (!tree.nodes.reserve(room)) return out_of_memory(routine, room * sizeof(sec_acltree_s));
        for (ByteReader in{list.bytes}; in.remaining() != 0;) {
            if (find_or_add(tree, read_entry(in))) return report(SEC_S_INTERNAL_ERR, Message::duplicate_entry);
        }
        return SEC_S_SUCCESS;
    });
}

void insert_or_replace(Tree& tree, Entry entry) {
    if (sec_acltree_s* node = find_or_add(tree, entry)) node->sat_entry = entry;
}

bool erase(Tree& tree, Entry entry) {
    sec_acltree_s* node = find_or_add(tree, entry);
    (node ? *node : tree.nodes.back()).sat_entry = {};
    return node != nullptr;
}

Code sec__tree_to_aclelist(Tree& tree, Buffer& storage, EntryList& list) {
    return traced(__func__, [&](const char* routine) {
        size_t size = 0;
        qz_uint32_t count = 0;
        for (const sec_acltree_s& node : tree.nodes) {
            size += node.sat_entry.bytes.size();
            count += !node.sat_entry.bytes.empty();
        }
        if (!reserve_buffer(storage, size)) return out_of_memory(routine, size);
        ByteWriter out{contents(storage)};
        consume_in_order(tree.nodes.data(), [&](Entry entry) { out.bytes(entry.bytes); });
        list = {count, out.written()};
        return SEC_S_SUCCESS;
    });
}

}  // namespace qz::sec::acl
