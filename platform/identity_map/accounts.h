// Entries of the user and group databases, for the stand-ins.
#pragma once

#include <grp.h>
#include <pwd.h>

#include <cerrno>

#include "common/memory.h"

namespace qz::accounts {

template <class Record>
class Entry {
public:
    // `lookup` is getpwnam_r or one of its siblings.
    template <class Lookup, class Key>
    Entry(Lookup lookup, Key key) {
        for (size_t size = usual_size; strings_.resize(size); size *= 2) {
            if (lookup(key, &record_, strings_.data(), size, &found_) != ERANGE) break;
        }
    }

    explicit operator bool() const { return found_ != nullptr; }
    const Record* operator->() const { return found_; }

private:
    static constexpr size_t usual_size = 1024;

    Record record_;
    Record* found_ = nullptr;
    Vector<char, usual_size> strings_;
};

using User = Entry<passwd>;
using Group = Entry<group>;

}  // namespace qz::accounts
