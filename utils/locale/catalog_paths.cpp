// Opens the catalog of a locale other than the current one, which catopen cannot do.

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "common/failure_values.h"
#include "common/file.h"
#include "common/guards.h"
#include "common/memory.h"
#include "common/text.h"
#include "common/words.h"
#include "utils/locale/locale.h"

namespace qz::locales {
namespace {

const char* const default_NLSPATH = "/usr/share/locale/%L/LC_MESSAGES/%N:/usr/share/locale/%L/LC_MESSAGES/%N.cat";
const char* const default_C_NLSPATH = "/usr/share/locale/C/LC_MESSAGES/%N:/usr/share/locale/C/LC_MESSAGES/%N.cat";
constexpr size_t nls_c_path_count = 2;

// A path template, cut at its "%L" and its "%N".
struct nls_path {
    bool names_locale;
    std::string_view before_locale;
    std::string_view before_catalog;
    std::string_view after_catalog;
};

pthread_once_t init_path_ctrl = PTHREAD_ONCE_INIT;
// The usable templates, those of the C locale last. They point into a text that is never freed.
constinit std::span<const nls_path> nls_paths;

std::optional<nls_path> parse_template(std::string_view text) {
    nls_path path{.before_catalog = take_until(text, "%")};
    if (text.starts_with('L')) {
        text.remove_prefix(1);
        path.names_locale = true;
        path.before_locale = std::exchange(path.before_catalog, take_until(text, "%"));
    }
    if (!text.starts_with('N') || text.find('%') != text.npos) return std::nullopt;
    text.remove_prefix(1);
    path.after_catalog = text;
    return path;
}

// Without memory there are no templates.
void get_nls_paths() {
    char* joined = nullptr;
    if (asprintf(&joined, "%s:%s", text_or(getenv("NLSPATH"), default_NLSPATH), default_C_NLSPATH) < 0) return;
    std::string_view rest = joined;
    auto paths = allocate<nls_path>(static_cast<size_t>(std::count(rest.begin(), rest.end(), ':')) + 1);
    if (!paths) return free(joined);
    size_t count = 0;
    while (!rest.empty())
        if (const auto path = parse_template(take_until(rest, ":"))) paths.get()[count++] = *path;
    nls_paths = {paths.release(), count};
}

nl_catd open_by_template(const nls_path& form, const char* locale, const char* catalog) {
    char path[PATH_MAX + 1];
    size_t length = 0;
    const std::string_view pieces[] = {form.before_locale, form.names_locale ? locale : "", form.before_catalog,
                                       catalog, form.after_catalog};
    for (const auto piece : pieces) {
        if (length + piece.size() >= sizeof path) return no_catalog();
        length += piece.copy(path + length, piece.size());
    }
    path[length] = '\0';
    // A FIFO would keep catopen waiting for a writer.
    return open_to_read(path) ? catopen(path, 0) : no_catalog();
}

}  // namespace
}  // namespace qz::locales

using namespace qz;
using namespace qz::locales;

extern "C" nl_catd ob_catopen_1(const char* locale, const char* catname, qz_uint32_t options) {
    if (!locale || !catname) return no_catalog();
    must_succeed(pthread_once(&init_path_ctrl, get_nls_paths));
    if (nls_paths.empty()) return no_catalog();
    for (const nls_path& form : nls_paths.first(nls_paths.size() - (options & NL_CAT_LOCALE ? 0 : nls_c_path_count)))
        if (const nl_catd catalog = open_by_template(form, locale, catname); catalog != no_catalog()) return catalog;
    return no_catalog();
}
