// Reading and writing range lists: ascending pairs of inclusive bounds, of which no two overlap or are neighbours.
#pragma once

#include "utils/expr/values.h"

namespace qz::expr {

template <class T>
struct Range {
    T low;
    T high;

    bool operator==(const Range&) const = default;
};

// The first index below `count` for which a test fails that holds for all before it and none after.
template <class Test>
size_t partition_index(size_t count, Test holds) {
    size_t first = 0;
    while (count > 0) {
        const size_t half = count / 2;
        const bool is_beyond = holds(first + half);
        first += is_beyond ? half + 1 : 0;
        count = is_beyond ? count - half - 1 : half;
    }
    return first;
}

template <class T>
bool is_at_most_one_above(T value, T base) {
    if constexpr (std::is_floating_point_v<T>) return value <= base || value - base <= 1;
    return value <= base || value - 1 == base;
}

// Whether a range that ends at `high` joins one that starts at `low`. Only whole numbers have neighbours.
template <class T>
bool reaches(T high, T low) {
    return low <= high || (is_at_most_one_above(low, high) && is_whole(high) && is_whole(low));
}

// A range list converted to T, in the order of T. An unsigned T puts negative values last, and so cuts a pair that
// crosses zero in two. The converted pairs may be neighbours, or even overlap where T rounds.
template <class T>
class OrderedRanges {
public:
    explicit OrderedRanges(const Values& list) : type_{list.type}, array_{list.data}, pairs_{list.size() / 2} {
        if (!std::is_unsigned_v<T> || !is_signed_integer(type_)) return;
        first_ = partition_index(pairs_, [&](size_t pair) { return stored<qz_int64_t>(pair).high < 0; });
        is_cut_ = first_ < pairs_ && stored<qz_int64_t>(first_).low < 0;
    }

    size_t size() const { return pairs_ + is_cut_; }
    bool is_reordered() const { return is_cut_ || (first_ != 0 && first_ != pairs_); }

    Range<T> operator[](size_t index) const {
        Range<T> range = stored<T>(first_ + index < pairs_ ? first_ + index : first_ + index - pairs_);
        if (is_cut_ && index == 0) range.low = 0;
        if (is_cut_ && index == pairs_) range.high = std::numeric_limits<T>::max();
        return range;
    }

    // Never true for a NaN.
    bool contains(T value) const {
        const size_t index = partition_index(size(), [&](size_t i) { return (*this)[i].high < value; });
        return index < size() && (*this)[index].low <= value;
    }

private:
    template <class As>
    Range<As> stored(size_t pair) const {
        return {load_as<As>(type_, slot_at(array_, 2 * pair)), load_as<As>(type_, slot_at(array_, 2 * pair + 1))};
    }

    qz_data_type_t type_;
    const void* array_;
    size_t pairs_;
    size_t first_ = 0;
    bool is_cut_ = false;
};

// Steps through a range list as it would be had it been built in T.
template <class T>
class RangeCursor {
public:
    explicit RangeCursor(const Values& list) : ranges_{list} { advance(); }

    explicit operator bool() const { return has_current_; }
    Range<T>& operator*() { return current_; }
    Range<T>* operator->() { return &current_; }

    void advance() {
        has_current_ = next_ < ranges_.size();
        if (!has_current_) return;
        current_ = ranges_[next_++];
        while (next_ < ranges_.size() && reaches(current_.high, ranges_[next_].low))
            current_.high = ranges_[next_++].high;
    }

private:
    OrderedRanges<T> ranges_;
    size_t next_ = 0;
    Range<T> current_{};
    bool has_current_ = false;
};

// Fills an array, whose room the caller has seen to, with a range list.
template <class T>
class RangeWriter {
public:
    explicit RangeWriter(void* array) : array_{array} { resize(0); }

    // The range must not start below the last one.
    void append(Range<T> range) {
        if (size_ == 0 || !reaches(at(size_ - 1).high, range.low)) {
            resize(size_ + 1);
        } else {
            range = hull(at(size_ - 1), range);
        }
        put(size_ - 1, range);
    }

    // Adds a value wherever it belongs. A NaN belongs nowhere.
    void merge(T value) {
        if (std::isnan(value)) return;
        size_t first = partition_index(size_, [&](size_t i) { return !is_at_most_one_above(value, at(i).high); });
        while (first < size_ && !reaches(at(first).high, value)) ++first;

        Range<T> joined{value, value};
        size_t end = first;
        while (end < size_ && reaches(joined.high, at(end).low)) joined = hull(joined, at(end++));

        memmove(pair_at(first + 1), pair_at(end), (size_ - end) * 2 * slot_size);
        put(first, joined);
        resize(first + 1 + size_ - end);
    }

private:
    static Range<T> hull(Range<T> a, Range<T> b) { return {std::min(a.low, b.low), std::max(a.high, b.high)}; }

    char* pair_at(size_t index) const { return slot_at(array_, 2 * index); }
    Range<T> at(size_t index) const { return {load<T>(pair_at(index)), load<T>(pair_at(index) + slot_size)}; }

    void put(size_t index, Range<T> range) {
        memset(pair_at(index), 0, 2 * slot_size);
        store(pair_at(index), range.low);
        store(pair_at(index) + slot_size, range.high);
    }

    void resize(size_t size) {
        size_ = size;
        set_element_count(array_, 2 * size);
    }

    void* array_;
    size_t size_ = 0;
};

// Calls `visit` with each range that two lists have in common, in ascending order, until it returns false.
// Returns whether it got to the end.
template <class T, class Visit>
bool for_each_overlap(const Values& left, const Values& right, Visit visit) {
    for (RangeCursor<T> a{left}, b{right}; a && b; (a->high < b->high ? a : b).advance()) {
        const Range<T> overlap{std::max(a->low, b->low), std::min(a->high, b->high)};
        if (overlap.low <= overlap.high && !visit(overlap)) return false;
    }
    return true;
}

}  // namespace qz::expr
