#include "security/MAL/lib/acl/editing.h"

#include "security/MAL/lib/acl/tree.h"

namespace qz::sec::acl {
namespace {

struct Sublist {
    size_t entries_offset() const { return offset + sec_subacl_head_s::size; }
    size_t end() const { return entries_offset() + entries_size; }

    size_t offset;
    sec_subacl_head_s head;
    size_t entries_size;
};

// What a walk over the whole list found.
struct Layout {
    sec_acl_head_s head;
    std::optional<Sublist> wanted;
    std::optional<Sublist> last;
};

// Fails the reader unless the entries are as many as the head says and fill the sub-list exactly.
Sublist read_sublist(ByteReader& in) {
    const size_t offset = in.offset();
    const sec_subacl_head_s head = read_sublist_head(in);
    const bool is_last = head.ssh_nextoff == 0;
    if (head.ssh_magic != sublist_magic || (!is_last && head.ssh_nextoff < sec_subacl_head_s::size)) in.fail();
    ByteReader entries{is_last ? in.rest() : in.take(head.ssh_nextoff - sec_subacl_head_s::size)};
    const size_t entries_size = entries.remaining();
    size_t count = 0;
    for (; entries.remaining() != 0; ++count) read_entry(entries);
    if (!entries.ok() || count != head.ssh_count) in.fail();
    return {offset, head, entries_size};
}

// Checks all of the list on the way, so the later steps may trust it.
Code sec__find_subacl(const sec_buffer_s& acl, Entry entry, Layout& layout) {
    return traced(__func__, [&](const char*) {
        ByteReader in{contents(acl)};
        const sec_acl_head_s head = layout.head = read_head(in);
        if (head.sah_magic != list_magic || (head.sah_startoff != 0 && head.sah_startoff != in.offset())) in.fail();
        size_t count = 0;
        for (bool more = head.sah_startoff != 0; more && in.ok();) {
            const Sublist sublist = read_sublist(in);
            const bool matches = sublist.head.ssh_type == entry.type() && sublist.head.ssh_mech == entry.mech();
            if (matches && !layout.wanted) layout.wanted = sublist;
            layout.last = sublist;
            count += sublist.head.ssh_count;
            more = sublist.head.ssh_nextoff != 0;
        }
        return in.ok() && in.remaining() == 0 && count == head.sah_count ? SEC_S_SUCCESS : corrupt_list();
    });
}

ByteWriter writer_at(const sec_buffer_s& acl, size_t offset) { return ByteWriter{contents(acl).subspan(offset)}; }

Code sec__create_acl(sec_buffer_s& acl) {
    return traced(__func__, [&](const char* routine) {
        if (!reserve_buffer(acl, sec_acl_head_s::size)) return out_of_memory(routine, sec_acl_head_s::size);
        write_head(writer_at(acl, 0), sec_acl_head_s{list_magic, 0, list_version, 0});
        return SEC_S_SUCCESS;
    });
}

// Appends an empty sub-list for the entry, and makes it the wanted one.
Code sec__create_subacl(sec_buffer_s& acl, Entry entry, Layout& layout) {
    return traced(__func__, [&](const char* routine) {
        const Sublist added{contents(acl).size(), {sublist_magic, entry.type(), entry.mech(), 0, 0}, 0};
        void* larger = added.end() <= longest_buffer ? realloc(acl.value, added.end()) : nullptr;
        if (!larger) return out_of_memory(routine, added.end());
        acl = {static_cast<qz_int32_t>(added.end()), larger};
        write_head(writer_at(acl, added.offset), added.head);
        if (layout.last) {
            layout.last->head.ssh_nextoff = static_cast<qz_uint32_t>(added.offset - layout.last->offset);
            write_head(writer_at(acl, layout.last->offset), layout.last->head);
        } else {
            layout.head.sah_startoff = sec_acl_head_s::size;
            write_head(writer_at(acl, 0), layout.head);
        }
        layout.wanted = added;
        return SEC_S_SUCCESS;
    });
}

Code sec__replace_subacl_in_acl(sec_buffer_s& acl, sec_acl_head_s head, Sublist sublist, const EntryList& entries) {
    return traced(__func__, [&](const char* routine) {
        const Bytes former = contents(acl);
        const size_t size = former.size() - sublist.entries_size + entries.bytes.size();
        sec_buffer_s rebuilt;
        if (!reserve_buffer(rebuilt, size)) return out_of_memory(routine, size);
        ByteWriter out{contents(rebuilt)};
        out.bytes(former.first(sublist.entries_offset()));
        out.bytes(entries.bytes);
        out.bytes(former.subspan(sublist.end()));

        head.sah_count += entries.count - std::exchange(sublist.head.ssh_count, entries.count);
        if (sublist.head.ssh_nextoff != 0) {
            sublist.head.ssh_nextoff = static_cast<qz_uint32_t>(sec_subacl_head_s::size + entries.bytes.size());
        }
        write_head(writer_at(rebuilt, 0), head);
        write_head(writer_at(rebuilt, sublist.offset), sublist.head);
        free(std::exchange(acl, rebuilt).value);
        return SEC_S_SUCCESS;
    });
}

Code no_such_entry(Entry entry) { return report(SEC_S_NO_ENTRY, Message::no_such_entry, entry.mech(), entry.id()); }

Code edit_sublist(Edit edit, Entry entry, sec_buffer_s& acl, const sec_acl_head_s& head, const Sublist& sublist) {
    const EntryList stored{sublist.head.ssh_count,
                           contents(acl).subspan(sublist.entries_offset(), sublist.entries_size)};
    Tree tree;
    if (const Code rc = stored.count != 0 ? sec__aclelist_to_tree(stored, tree) : SEC_S_SUCCESS) return rc;
    if (edit == Edit::add) insert_or_replace(tree, entry);
    if (edit == Edit::remove && !erase(tree, entry)) return no_such_entry(entry);
    Buffer storage;
    EntryList edited{};
    if (const Code rc = sec__tree_to_aclelist(tree, storage, edited)) return rc;
    return sec__replace_subacl_in_acl(acl, head, sublist, edited);
}

}  // namespace

Code sec__modify_acles_in_acl(Edit edit, Entry entry, sec_buffer_s& acl) {
    return traced(__func__, [&](const char*) {
        if (is_unfilled(acl)) {
            if (const Code rc = edit == Edit::add ? sec__create_acl(acl) : no_such_entry(entry)) return rc;
        }
        Layout layout{};
        if (const Code rc = sec__find_subacl(acl, entry, layout)) return rc;
        if (!layout.wanted) {
            if (const Code rc = edit == Edit::add ? sec__create_subacl(acl, entry, layout) : no_such_entry(entry))
                return rc;
        }
        return edit_sublist(edit, entry, acl, layout.head, *layout.wanted);
    });
}

}  // namespace qz::sec::acl
