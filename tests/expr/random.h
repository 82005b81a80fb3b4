// Repeatable choices for the tests that draw their cases.
#pragma once

#include <initializer_list>
#include <random>

namespace qz::test {

class Dice {
public:
    size_t below(size_t limit) { return generator_() % limit; }

    template <class T>
    T one_of(std::initializer_list<T> choices) {
        return choices.begin()[below(choices.size())];
    }

private:
    std::mt19937 generator_;
};

}  // namespace qz::test
