// An allocator that keeps a list of its blocks, for callers who hunt leaks. The library itself does not use it.

#include <algorithm>

#include "dqs/dqslib/log/debug.h"
#include "dqs/dqslib/table.h"

namespace qz::groups {
namespace {

constexpr size_t first_capacity = 1024;
constexpr int unknown_size = -1;

struct Block {
    void* ptr;  // null in a free entry
    uint32_t size;
};

Table<Block> memblks;

Block* entry_of(const void* address) {
    Block* entry = std::find_if(memblks.begin(), memblks.end(), [&](const Block& b) { return b.ptr == address; });
    return entry == memblks.end() ? nullptr : entry;
}

// A block for which the table has no room is still good memory, and goes unrecorded.
void record(void* address, size_t size) {
    const Block block{address, static_cast<uint32_t>(size)};
    if (Block* unused = entry_of(nullptr)) {
        *unused = block;
    } else if (memblks.make_room(1, std::max(memblks.capacity, first_capacity))) {
        memblks.add(block);
    }
}

void dump_non_free_memblks(const char* tag) {
    if (!debugging(100)) return;
    debug(100, "Dump non-free memblks (%s)\n", tag);
    int count = 0;
    uint32_t total = 0;
    for (const Block& block : memblks) {
        if (!block.ptr) continue;
        const auto index = static_cast<int>(&block - memblks.begin());
        pe_gs_debug(100, "  [%3d:%3d] = (ptr=%p, size=%d)\n", count++, index, block.ptr, block.size);
        total += block.size;
    }
    debug(100, "  Total allocated memsize=%d\n", total);
}

}  // namespace
}  // namespace qz::groups

using namespace qz::groups;

extern "C" void* gsi_malloc(size_t size) {
    const Locked locked{memblks_lock};
    void* address = malloc(size);
    record(address, size);
    pe_gs_debug(1, "malloc(sz=%d) --> %p\n", static_cast<int>(size), address);
    return address;
}

extern "C" void* gsi_calloc(size_t count, size_t size) {
    const Locked locked{memblks_lock};
    void* address = calloc(count, size);
    record(address, count * size);
    pe_gs_debug(1, "calloc(mblk=%d,sz=%d) --> %p\n", static_cast<int>(count), static_cast<int>(size), address);
    return address;
}

extern "C" void* gsi_realloc(void* address, size_t size) {
    if (!address) return gsi_malloc(size);
    const Locked locked{memblks_lock};
    Block* entry = entry_of(address);
    void* moved = realloc(address, size);
    // For no bytes, null means that the block was freed.
    if (!moved && size != 0) return nullptr;
    if (entry) {
        *entry = {moved, static_cast<uint32_t>(size)};
    } else {
        record(moved, size);
    }
    return moved;
}

extern "C" void gsi_free(void* address) {
    const Locked locked{memblks_lock};
    Block* entry = address ? entry_of(address) : nullptr;
    const int size = entry ? static_cast<int>(std::exchange(*entry, {}).size) : unknown_size;
    pe_gs_debug(1, "free(ptr=%p, size=%d)\n", address, size);
    dump_non_free_memblks("MemoryAllocated");
    free(address);
}
