// How the process treats UTF-8, and the UTF-8 form of a locale's name.

#include <atomic>

#include "common/memory.h"
#include "common/text.h"
#include "common/words.h"
#include "utils/locale/locale.h"

namespace qz::locales {
namespace {

// Internal linkage keeps the three flags to this file, where they start false and are only ever
// set to true, so a choice holds until the process ends.
constinit std::atomic<bool> ob_utf8_strings_assumed;
constinit std::atomic<bool> ob_utf8_strings_not_modified;
constinit std::atomic<bool> ob_utf8_strings_limited_to_bmp;

// "EN_US.ISO8859-1" becomes "en_US.UTF-8": the code set is dropped, the part before "_" is lowered
// and the rest keeps its case. Without a "_" the whole stem is lowered.
Owned<char> utf8_form(std::string_view name) {
    if (is_built_in(name)) return copy_text(name);
    constexpr std::string_view suffix = ".UTF-8";
    const std::string_view stem = take_until(name, ".");
    // The copies below don't write the last byte, so the closing NUL has to come from allocate()
    // handing out zeroed memory.
    auto form = allocate<char>(stem.size() + suffix.size() + 1);
    if (!form) return nullptr;
    const auto language_end = std::find(stem.begin(), stem.end(), '_');
    char* out = std::transform(stem.begin(), language_end, form.get(), to_lower_case);
    out = std::copy(language_end, stem.end(), out);
    std::copy(suffix.begin(), suffix.end(), out);
    return form;
}

}  // namespace
}  // namespace qz::locales

using namespace qz;
using namespace qz::locales;

extern "C" qz_int32_t ob_get_utf8_locale_1(const char* locale_p, char** utf8_locale_pp) {
    // has_text() goes first because *locale_p is read next. On failure the caller's pointer stays
    // as it was.
    if (!has_text(locale_p) || strchr("_./@", *locale_p)) return OB_LOCALE_UNUSABLE;
    auto form = utf8_form(locale_p);
    if (!form) return OB_LOCALE_NO_MEMORY;
    *utf8_locale_pp = form.release();
    return 0;
}

extern "C" void ob_rel_utf8_locale_1(char* utf8_locale_p) { free(utf8_locale_p); }

extern "C" void ob_assume_utf8_1(void) { ob_utf8_strings_assumed = true; }
extern "C" void ob_do_not_modify_utf8_1(void) { ob_utf8_strings_not_modified = true; }
extern "C" void ob_limit_utf8_to_bmp_1(void) { ob_utf8_strings_limited_to_bmp = true; }

extern "C" int ob_utf8_is_assumed_1(void) { return ob_utf8_strings_assumed; }
extern "C" int ob_utf8_is_not_modified_1(void) { return ob_utf8_strings_not_modified; }
extern "C" int ob_utf8_is_limited_to_bmp_1(void) { return ob_utf8_strings_limited_to_bmp; }

extern "C" void ob_prepare_locale_1(void) {}
