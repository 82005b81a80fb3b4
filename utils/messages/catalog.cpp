// The message of an error, in its catalog's words where there is a catalog.

#include <clocale>

#include "common/failure_values.h"
#include "common/file.h"
#include "common/memory.h"
#include "qz_ob.h"

namespace qz::messages {
namespace {

struct CloseCatalog {
    void operator()(nl_catd catalog) const {
        despite_signals([&] { return catclose(catalog); });
    }
};
using Catalog = std::unique_ptr<void, CloseCatalog>;

nl_catd open_for_utf8(const char* name) {
    const char* const locale = setlocale(LC_MESSAGES, nullptr);
    char* utf8_locale = nullptr;
    if (!locale || ob_get_utf8_locale_1(locale, &utf8_locale) != 0) return no_catalog();
    const Owned<char> owned{utf8_locale};
    return ob_catopen_1(utf8_locale, name, NL_CAT_LOCALE);
}

// The catalog calls can fail without setting errno, so it is cleared before each try.
template <class Result, class Call>
Result retry_interrupted(Result failure, Call call) {
    for (;;) {
        errno = 0;
        const Result result = call();
        if (result != failure || errno != EINTR) return result;
    }
}

Catalog open_catalog(const char* name) {
    if (!name) return nullptr;
    const nl_catd catalog = ob_utf8_is_assumed_1()
                                ? open_for_utf8(name)
                                : retry_interrupted(no_catalog(), [&] { return catopen(name, NL_CAT_LOCALE); });
    return Catalog{catalog == no_catalog() ? nullptr : catalog};
}

// The format lasts while the catalog is open.
const char* ob_get_errmsg_fmt(const Catalog& catalog, const ob_error_t& error) {
    if (!catalog) return error.ob_msg_default;
    return retry_interrupted(error.ob_msg_default, [&] {
        return catgets(catalog.get(), error.ob_msg_set, error.ob_msg_num, error.ob_msg_default);
    });
}

}  // namespace
}  // namespace qz::messages

using namespace qz;
using namespace qz::messages;

extern "C" void ob_get_errmsg_1(const ob_error_t* err_p, char** msg_pp) {
    if (!err_p) return ob_fmt_errmsg_1(nullptr, nullptr, 0, msg_pp);
    const KeepErrno kept;
    const auto uninterrupted = without_cancellation();
    const Catalog catalog = open_catalog(err_p->ob_msg_cat);
    ob_fmt_errmsg_1(ob_get_errmsg_fmt(catalog, *err_p), err_p->ob_args, err_p->ob_arg_cnt, msg_pp);
}
