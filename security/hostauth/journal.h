// The one way to change a file where a step cannot be made safe in place: a move of bytes within the file.
//
// A move writes `payload` at `target`, replaces the head of the file (its first bytes) and ends the file after the
// payload, which must lie before `end`, where the file's readers stop reading. It is first written whole as a
// journal at `end`, beyond what any reader reads, and reaches the disk before anything it describes is touched:
//   magic (8 bytes), head size H (4), head before (H), head after (H), target (8), payload size P (8), payload (P),
//   checksum (8, FNV-1a of all before it); numbers most significant byte first.
// Then the payload, the head and the new end follow in turn, each on the disk before the next. Until the head is
// written the file reads as before, with the journal past its end; once it is, the file reads as after, with stale
// bytes past its end. Whoever comes next settles what an interruption left: a journal applies when it is whole, its
// checksum holds and the file still begins with its "before" head. A writer then completes it (every step again,
// which is harmless since the payload ends before the journal begins); a reader changes nothing and reads the file
// as the journal will leave it. Any other bytes past `end` (a torn journal, stale bytes, a torn append) are read by
// nobody: the file's next append cuts them off before it writes, the next move writes its journal over them and its
// new end cuts off the rest, and a call that fails before it writes leaves them.
#pragma once

#include "common/file.h"
#include "security/hostauth/files.h"

namespace qz::zuv {

// Writes all the bytes at the descriptor's offset, reporting as the file's writes do.
using WriteBytes = Status (*)(const char* filename, int fd, Bytes bytes);
// Tests, before the file is touched, what would refuse writes over [from, end), and sets their blocks aside, reporting
// as the file's writes do.
using MakeRoom = Status (*)(const char* filename, int fd, off_t from, off_t end);

struct Move {
    Bytes head_before;  // what the file begins with now
    Bytes head_after;   // as long
    off_t target;
    Bytes payload;
};

// Makes the move, journal first. What would refuse the journal's write is tested, and its blocks set aside, before it
// is written, so that a refused move leaves every byte as it was. Another failure to write the journal or to have it on
// disk takes it back, and leaves the file as its readers read it; a later failure leaves a journal that readers apply
// and the next writer completes.
Status make_move(const char* filename, int fd, off_t end, const Move& move, WriteBytes write, MakeRoom make_room,
                 const char* caller);

// For a writer that holds the write lock on a file that begins with `head`.
Status settle_for_writing(const char* filename, int fd, Bytes head, off_t end, WriteBytes write, const char* caller);

// Cuts off the bytes past `end`, if there are any. What the caller writes next and flushes makes that durable too.
Status cut_off_past(int fd, off_t end, const char* caller);

// For a reader: if a journal applies, `view` becomes a descriptor of the file as the journal will leave it,
// which the reader reads in its place.
Status settle_for_reading(int fd, Bytes head, off_t end, File& view, const char* caller);

}  // namespace qz::zuv
