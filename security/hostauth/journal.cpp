#include "security/hostauth/journal.h"

#include <sys/mman.h>
#include <sys/sendfile.h>

#include <algorithm>
#include <array>

#include "security/common/buffer.h"

namespace qz::zuv {
namespace {

constexpr uint64_t journal_magic = 0xc5ecf00a6a726e6c;
// Enough for any head; a key file's is 24 bytes.
constexpr size_t largest_head = 64;
constexpr size_t checksum_size = sizeof(uint64_t);

constexpr size_t frame_size(size_t head_size) {
    return sizeof journal_magic + sizeof(uint32_t) + 2 * head_size + 2 * sizeof(uint64_t);
}
// What precedes the payload.
using Frame = std::array<uint8_t, frame_size(largest_head)>;

// Enough to tell a whole journal from a torn one or from stale bytes.
class Checksum {
public:
    void add(Bytes bytes) {
        for (const uint8_t byte : bytes) value_ = (value_ ^ byte) * prime;
    }
    uint64_t value() const { return value_; }

private:
    static constexpr uint64_t prime = 0x100000001b3;
    uint64_t value_ = 0xcbf29ce484222325;
};

uint64_t checksum_of(Bytes frame, Bytes payload) {
    Checksum sum;
    sum.add(frame);
    sum.add(payload);
    return sum.value();
}

struct Journal {
    bool applies = false;
    std::array<uint8_t, largest_head> head_after{};
    size_t head_size = 0;
    off_t target = 0;
    Secret payload;  // key files hold keys

    Bytes after() const { return Bytes{head_after}.first(head_size); }
};

Status write_at(const char* filename, int fd, off_t offset, Bytes bytes, WriteBytes write, const char* caller) {
    if (const Status status = seek(fd, offset, SEEK_SET, caller)) return status;
    return write(filename, fd, bytes);
}

// Each step reaches the disk before the next, so that the journal stays true until the head is written.
Status complete(const char* filename, int fd, Bytes head_after, off_t target, Bytes payload, WriteBytes write,
                const char* caller) {
    if (const Status status = write_at(filename, fd, target, payload, write, caller)) return status;
    if (const Status status = flush(fd, caller)) return status;
    if (const Status status = write_at(filename, fd, 0, head_after, write, caller)) return status;
    if (const Status status = flush(fd, caller)) return status;
    return shorten(fd, target + off_t(payload.size()), caller);
}

// Reads the journal at `end`, if a whole one is there that still applies to the file.
Status read_journal(int fd, Bytes head, off_t end, Journal& journal, const char* caller) {
    off_t size = 0;
    if (const Status status = size_of(fd, caller, size)) return status;
    if (head.size() > largest_head || size - end < off_t(frame_size(head.size()))) return SEC_S_SUCCESS;
    Frame room{};
    const MutableBytes frame = MutableBytes{room}.first(frame_size(head.size()));
    if (const Status status = seek(fd, end, SEEK_SET, caller)) return status;
    // The sizes are known, so a short read is a failure like any other.
    if (!read_exactly(fd, frame)) return internal_failure("read", errno, caller);

    ByteReader in{frame};
    const bool is_journal =
        in.be64() == journal_magic && in.be32() == head.size() && std::ranges::equal(in.take(head.size()), head);
    const Bytes after = in.take(head.size());
    const uint64_t target = in.be64(), payload_size = in.be64();
    const uint64_t room_left = size - end - frame.size();
    if (!in.ok() || !is_journal || target < head.size() || target > uint64_t(end) ||
        payload_size > uint64_t(end) - target || payload_size > room_left || room_left - payload_size < checksum_size)
        return SEC_S_SUCCESS;

    if (const Status status = reserve(journal.payload, int64_t(payload_size), caller)) return status;
    uint8_t checksum[checksum_size];
    if (!read_exactly(fd, contents(journal.payload)) || !read_exactly(fd, checksum))
        return internal_failure("read", errno, caller);
    if (load_be<uint64_t>(checksum) != checksum_of(frame, contents(journal.payload))) return SEC_S_SUCCESS;
    std::ranges::copy(after, journal.head_after.begin());
    journal.head_size = head.size();
    journal.target = off_t(target);
    journal.applies = true;
    return SEC_S_SUCCESS;
}

Status copy_failure(const char* system_call, const char* caller) {
    return errno == ENOMEM || errno == ENOSPC ? no_memory(system_call, 0)
                                              : internal_failure(system_call, errno, caller);
}

// The file's bytes before the target, then the payload, under the new head.
Status build_view(int fd, const Journal& journal, File& view, const char* caller) {
    view.reset(memfd_create("settled file", MFD_CLOEXEC));
    if (!view) return copy_failure("memfd_create", caller);
    for (off_t copied = 0; copied < journal.target;) {
        const auto sent = despite_signals([&] { return sendfile(view.fd(), fd, &copied, journal.target - copied); });
        if (sent <= 0) return copy_failure("sendfile", caller);
    }
    const Bytes payload = contents(journal.payload);
    if (!write_fully(view.fd(), payload.data(), payload.size())) return copy_failure("write", caller);
    if (const Status status = seek(view.fd(), 0, SEEK_SET, caller)) return status;
    if (!write_fully(view.fd(), journal.head_after.data(), journal.head_size)) return copy_failure("write", caller);
    return SEC_S_SUCCESS;
}

}  // namespace

Status make_move(const char* filename, int fd, off_t end, const Move& move, WriteBytes write, MakeRoom make_room,
                 const char* caller) {
    Frame room{};
    ByteWriter out{room};
    out.be64(journal_magic);
    out.be32(static_cast<uint32_t>(move.head_before.size()));
    out.bytes(move.head_before);
    out.bytes(move.head_after);
    out.be64(move.target);
    out.be64(move.payload.size());
    if (!out.ok() || move.head_after.size() != move.head_before.size())
        return internal_routine(caller).bad_argument(4, move.head_before.size());
    uint8_t checksum[checksum_size];
    store_be(checksum, checksum_of(out.written(), move.payload));

    const off_t journal_end = end + off_t(out.written().size() + move.payload.size() + sizeof checksum);
    if (const Status status = make_room(filename, fd, end, journal_end)) return status;
    if (const Status status = seek(fd, end, SEEK_SET, caller)) return status;
    // Readers apply a whole journal at once, so one that fails to reach the disk is taken back before the failure is
    // reported.
    const auto write_journal = [&] {
        for (const Bytes part : {Bytes{out.written()}, move.payload, Bytes{checksum}}) {
            if (const Status status = write(filename, fd, part)) return status;
        }
        return flush(fd, caller);
    };
    if (const Status status = write_journal()) {
        cut_back(fd, end);
        return status;
    }
    return complete(filename, fd, move.head_after, move.target, move.payload, write, caller);
}

Status settle_for_writing(const char* filename, int fd, Bytes head, off_t end, WriteBytes write, const char* caller) {
    Journal journal;
    if (const Status status = read_journal(fd, head, end, journal, caller)) return status;
    if (!journal.applies) return SEC_S_SUCCESS;
    const auto uninterrupted = without_cancellation();
    return complete(filename, fd, journal.after(), journal.target, contents(journal.payload), write, caller);
}

Status cut_off_past(int fd, off_t end, const char* caller) {
    off_t size = 0;
    if (const Status status = size_of(fd, caller, size)) return status;
    return size > end ? shorten(fd, end, caller) : SEC_S_SUCCESS;
}

Status settle_for_reading(int fd, Bytes head, off_t end, File& view, const char* caller) {
    Journal journal;
    if (const Status status = read_journal(fd, head, end, journal, caller)) return status;
    return journal.applies ? build_view(fd, journal, view, caller) : SEC_S_SUCCESS;
}

}  // namespace qz::zuv
