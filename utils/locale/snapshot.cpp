// A consistent picture of a locale that other threads may be changing.

#include <langinfo.h>

#include <array>
#include <clocale>

#include "common/guards.h"
#include "common/memory.h"
#include "utils/locale/locale.h"

namespace qz::locales {
namespace {

constexpr std::array ob_categories{LC_COLLATE, LC_CTYPE, LC_MESSAGES, LC_MONETARY, LC_NUMERIC, LC_TIME};
constexpr std::array<nl_item, 1> ob_items{RADIXCHAR};
constexpr int max_attempts = 6;

// Keeps snapshots from running at the same time. It cannot hold off a setlocale call that does not
// take it, which is why attempt reads the names twice.
pthread_mutex_t ob_i18n_mutex = PTHREAD_MUTEX_INITIALIZER;

// Holds copies, because a later setlocale or nl_langinfo call may overwrite the strings that an
// earlier one returned.
struct Snapshot {
    std::array<Owned<char>, ob_categories.size()> names;
    std::array<Owned<char>, ob_items.size()> items;
    Owned<char> code_set;
};

// Copies values of the locale, and remembers its first failure.
class Copier {
public:
    qz_int32_t failure() const { return failure_; }

    // A null value means that the locale could not be queried; a null copy of a real value means
    // that memory ran out.
    Owned<char> copy(const char* value) {
        Owned<char> copied = value ? copy_text(value) : nullptr;
        if (!copied) fail(value ? OB_LOCALE_NO_MEMORY : OB_LOCALE_UNUSABLE);
        return copied;
    }

    bool is_still(int category, const Owned<char>& name) {
        const char* const now = setlocale(category, nullptr);
        if (!now) fail(OB_LOCALE_UNUSABLE);
        // The failure test must come first: after a failed copy the name may be null, and now is
        // null when the query has just failed. Either would be passed to strcmp.
        return failure_ == 0 && strcmp(now, name.get()) == 0;
    }

private:
    void fail(qz_int32_t code) {
        if (failure_ == 0) failure_ = code;
    }

    qz_int32_t failure_ = 0;
};

// Reads the names, then the items and the code set, then the names once more. A change made in
// between and still in force shows as a differing name, and the result is OB_LOCALE_UNSTABLE.
qz_int32_t attempt(Snapshot& snapshot) {
    const Lock held{ob_i18n_mutex};
    Copier locale;
    const auto whole = locale.copy(setlocale(LC_ALL, nullptr));
    for (size_t i = 0; i < ob_categories.size(); ++i)
        snapshot.names[i] = locale.copy(setlocale(ob_categories[i], nullptr));
    for (size_t i = 0; i < ob_items.size(); ++i) snapshot.items[i] = locale.copy(nl_langinfo(ob_items[i]));
    snapshot.code_set = locale.copy(ob_utf8_is_assumed_1() ? "UTF-8" : nl_langinfo(CODESET));

    bool is_stable = locale.is_still(LC_ALL, whole);
    for (size_t i = ob_categories.size(); is_stable && i-- > 0;)
        is_stable = locale.is_still(ob_categories[i], snapshot.names[i]);
    // A failure outranks instability, so the caller gives up instead of trying again.
    if (locale.failure() != 0) return locale.failure();
    return is_stable ? 0 : OB_LOCALE_UNSTABLE;
}

// Replaces a name by its alias's locale, one step only. Without an alias, or without memory for
// the copy, the name stays as the system gave it.
void ob_resolve_locale_aliases(std::span<Owned<char>> names) {
    for (auto& name : names) {
        if (is_built_in(name.get())) continue;
        const auto locale = find_alias(name.get());
        if (auto resolved = locale ? copy_text(*locale) : nullptr) name = std::move(resolved);
    }
}

template <class T, size_t Size>
T* hand_out(const std::array<T, Size>& values, Owned<T>& list) {
    std::copy(values.begin(), values.end(), list.get());
    return list.release();
}

// The list must have room for every text. Nothing here can fail, so ownership passes over whole.
char** hand_out(std::span<Owned<char>> texts, Owned<char*>& list) {
    std::transform(texts.begin(), texts.end(), list.get(), [](auto& text) { return text.release(); });
    return list.release();
}

void free_texts(char** texts, size_t count) {
    if (texts) std::for_each_n(texts, count, free);
    free(texts);
}

}  // namespace
}  // namespace qz::locales

using namespace qz;
using namespace qz::locales;

// Allocates the lists before taking the snapshot, so that nothing can fail once the outputs are
// being written; on an error they are left untouched. What it hands out goes back through
// ob_rel_locale_info_1.
extern "C" qz_int32_t ob_get_locale_info_1(qz_uint32_t* category_count_p, int** category_list_pp,
                                           char*** category_locales_ppp, qz_uint32_t* item_count_p,
                                           nl_item** item_list_pp, char*** item_langinfo_ppp, char** codeset_pp) {
    auto categories = allocate<int>(ob_categories.size());
    auto names = allocate<char*>(ob_categories.size());
    auto items = allocate<nl_item>(ob_items.size());
    auto values = allocate<char*>(ob_items.size());
    if (!categories || !names || !items || !values) return OB_LOCALE_NO_MEMORY;

    Snapshot snapshot;
    qz_int32_t result = OB_LOCALE_UNSTABLE;
    // Only an unstable result is tried again, up to six attempts in all; each one replaces the
    // copies of the one before.
    for (int i = 0; i < max_attempts && result == OB_LOCALE_UNSTABLE; ++i) result = attempt(snapshot);
    if (result != 0) return result;
    ob_resolve_locale_aliases(snapshot.names);

    *category_count_p = ob_categories.size();
    *category_list_pp = hand_out(ob_categories, categories);
    *category_locales_ppp = hand_out(snapshot.names, names);
    *item_count_p = ob_items.size();
    *item_list_pp = hand_out(ob_items, items);
    *item_langinfo_ppp = hand_out(snapshot.items, values);
    *codeset_pp = snapshot.code_set.release();
    return 0;
}

// Takes no counts and relies on the fixed sizes of the category and item lists, so the arrays must
// come back at full length. Any argument may be null.
extern "C" void ob_rel_locale_info_1(int* category_list_p, char** category_locales_pp, nl_item* item_list_p,
                                     char** item_langinfo_pp, char* codeset_p) {
    free(category_list_p);
    free_texts(category_locales_pp, ob_categories.size());
    free(item_list_p);
    free_texts(item_langinfo_pp, ob_items.size());
    free(codeset_p);
}
