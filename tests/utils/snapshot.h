// What ob_get_locale_info_1 hands out, released with the scope.
#pragma once

#include <langinfo.h>

#include <string>
#include <vector>

#include "qz_ob.h"

namespace qz::test {

// Takes a snapshot of the locale when it is made.
struct LocaleSnapshot {
    qz_uint32_t category_count = 0, item_count = 0;
    int* categories = nullptr;
    nl_item* items = nullptr;
    char **names = nullptr, **values = nullptr, *code_set = nullptr;
    const int result =
        ob_get_locale_info_1(&category_count, &categories, &names, &item_count, &items, &values, &code_set);

    ~LocaleSnapshot() { ob_rel_locale_info_1(categories, names, items, values, code_set); }
    std::vector<std::string> all_names() const { return {names, names + category_count}; }
};

}  // namespace qz::test
