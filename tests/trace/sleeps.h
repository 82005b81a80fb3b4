// The library's sleeps as the tests see them: they take no time, and a test decides what happens meanwhile.
#pragma once

#include <unistd.h>

#include <functional>
#include <vector>

namespace qz::test {

// Lists the sleeps, in microseconds, that `work` asks for. `meanwhile` runs in place of each and is told its number.
std::vector<useconds_t> sleeps_of(const std::function<void()>& work, const std::function<void(size_t)>& meanwhile = {});

}  // namespace qz::test
