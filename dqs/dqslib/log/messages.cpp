#include "dqs/dqslib/log/messages.h"

#include <nl_types.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <optional>

#include "common/failure_values.h"
#include "common/guards.h"
#include "dqs/dqslib/basics.h"
#include "dqs/dqslib/log/debug.h"
#include "qz_ob_proc.h"

namespace qz::groups {
namespace {

constexpr const char* set_pe_gs_pegsapi[] = {
    "%1$s: 2520-001 The PE_GS interface has already been initialized.\n",
    "%1$s: 2520-002 A responsiveness callback function must be specified.\n",
    "%1$s: 2520-003 A delayed error callback function must be specified.\n",
    "%1$s: 2520-004 A responsiveness counter of non-zero length must be specified\n",
    "%1$s: 2520-005 The PE_GS interface has not been initialized.\n",
    "%1$s: 2520-006 Unable to allocate memory for group information.\n",
    "%1$s: 2520-007 A merge callback function must be specified.\n",
    "%1$s: 2520-008 Batch Control specified is not valid.\n",
    "%1$s: 2520-009 Number of Phases specified is not valid.\n",
    "%1$s: 2520-010 Source Reflection Number of Phases specified is not valid.\n",
    "%1$s: 2520-011 Group Default Vote specifed is not valid.\n",
    "%1$s: 2520-012 Group name, \"%2$s\", can be no longer than %3$d characters.\n",
    "%1$s: 2520-013 Unknown Notification Message, type=0x%2$x, length=%3$d.\n",
    "%1$s: 2520-014 Provider token %2$d does not exist.\n",
    "%1$s: 2520-015 Vote submitted, but this group is not in a voting protocol.\n",
    "%1$s: 2520-016 Invalid socket control flag given.\n",
    "%1$s: 2520-017 Invalid dispatch control flag given.\n",
    "%1$s: 2520-018 Invalid vote value given.\n",
    "%1$s: 2520-019 Invalid default vote value given.\n",
    "%1$s: 2520-020 Invalid subscription control flag value given.\n",
    "%1$s: 2520-021 \"%2$s\" is not currently supported.\n",
    "%1$s: 2520-022 Client joins to group named \"%2$s\" are not allowed.\n",
    "%1$s: 2520-023 Group named \"%2$s\" may not be specified as a source group name.\n",
    "%1$s: 2520-024 Source group name, \"%2$s\", can be no longer than %3$d characters.\n",
    "%1$s: 2520-025 Invalid Deactivation Phase Specified.\n",
    "%1$s: 2520-026 Cannot determine current client working directory.\n",
    "%1$s: 2520-027 Must specify at least one provider for an expel.\n",
    "%1$s: 2520-028 Provider \"%2$d/%3$d\" appears twice in expel list.\n",
    "%1$s: 2520-040 Client compiled against later release library.\n",
    "%1$s: 2520-041 Client cannot issue pe_gs_goodbye().\n",
    "%1$s: 2520-042 Group contains back-level providers thus pe_gs_goodbye() cannot be called.\n",
    "%1$s: 2520-043 A subscription callback function must be specified.\n",
    "%1$s: 2520-044 A protocol n_phase callback function must be specified.\n",
    "%1$s: 2520-045 A protocol approved callback function must be specified.\n",
    "%1$s: 2520-046 A protocol rejected callback function must be specified.\n",
    "%1$s: 2520-047 An announcement callback function must be specified.\n",
    "%1$s: 2520-048 The ob_get_cluster_info() returns an error %2$d.\n",
};
constexpr int last_message = static_cast<int>(Message::no_cluster_info);
static_assert(std::size(set_pe_gs_pegsapi) == last_message);

constexpr int built_in_texts = -1;
constexpr int default_catalog = 0;
constexpr int most_locales = 20;
constexpr size_t locale_name_size = 10;
constexpr size_t program_name_width = 40;

std::atomic<int> current_catidx = default_catalog;

// Catalog index n is slot n - 1.
char catlocales[most_locales][locale_name_size];
nl_catd catfds[most_locales];
int ncatfds;

// Null when there is none.
nl_catd open_catalog() {
    const nl_catd catalog = catopen("pe_gs.cat", NL_CAT_LOCALE);
    return catalog == no_catalog() ? nullptr : catalog;
}

nl_catd open_catalog_of(const char* locale) {
    const auto former = copy_text(or_empty(setlocale(LC_MESSAGES, nullptr)));
    if (!former) return nullptr;
    setlocale(LC_MESSAGES, locale);
    const nl_catd catalog = open_catalog();
    setlocale(LC_MESSAGES, former.get());
    return catalog;
}

nl_catd catalog_at(int index) {
    if (index != default_catalog) return index > 0 && index <= ncatfds ? catfds[index - 1] : nullptr;
    static std::optional<nl_catd> opened;
    const QuietlyLocked access{nl_lock};
    if (!opened) opened = open_catalog();
    return *opened;
}

const char* locale_at(int index) {
    if (index == built_in_texts) return "C";
    return index == default_catalog ? "" : catlocales[index - 1];
}

bool is_errmsg_on() {
    static std::optional<bool> errmsg_on;
    const QuietlyLocked access{nl_lock};
    if (!errmsg_on) errmsg_on = number_in_environment("PE_GS_APIMSG", 0) != 0;
    return *errmsg_on;
}

}  // namespace

void printerr(int number, ...) {
    const KeepErrno kept;
    va_list inserts;
    va_start(inserts, number);
    if (is_errmsg_on()) {
        const char* text = getmsg_pe_gs_pegsapi(number);
        const QuietlyLocked access{nl_lock};
        vfprintf(stderr, text, inserts);
    } else if (debugging(2)) {
        pe_gs_vdebugf(2, getmsg_pe_gs_pegsapi(number), inserts);
    }
    va_end(inserts);
}

const char* get_my_program_name() {
    static char name[program_name_width + 1];
    const QuietlyLocked access{nl_lock};
    if (name[0]) return name;
    if (ob_proc_info_t process; ob_get_proc_info_1(&process, getpid()) == 1) {
        fill_field({name, program_name_width}, text_in_field(process.pi_comm));
    } else {
        snprintf(name, sizeof name, "pid_%d", getpid());
    }
    return name;
}

}  // namespace qz::groups

using namespace qz;
using namespace qz::groups;

extern "C" const char* getmsg_pe_gs_pegsapi_catidx(int number, int catalog_index) {
    if (number < 1 || number > last_message) {
        static constexpr char format[] = "getmsg_pe_gs_pegsapi: Bad msg index(%d) for msg cat pe_gs set pegsapi.";
        thread_local char text[sizeof format + sizeof "-2147483648"];
        snprintf(text, sizeof text, format, number);
        return text;
    }
    const char* built_in = set_pe_gs_pegsapi[number - 1];
    const nl_catd catalog = catalog_at(catalog_index);
    return catalog ? catgets(catalog, message_set_number, number, built_in) : built_in;
}

extern "C" int find_catidx_pe_gs_pegsapi(const char* locale) {
    const std::string_view name = or_empty(locale);
    if (name == "C" || name == "POSIX") return built_in_texts;
    // Another locale's catalog is opened by switching the whole process to it, which other threads would notice.
    if (name.empty() || thread_safe) return default_catalog;
    for (int slot = 0; slot < ncatfds; ++slot) {
        if (name == catlocales[slot]) return slot + 1;
    }
    if (ncatfds == most_locales || name.size() >= locale_name_size) return default_catalog;
    catfds[ncatfds] = open_catalog_of(locale);
    if (!catfds[ncatfds]) return default_catalog;
    fill_field(catlocales[ncatfds], name);
    return ++ncatfds;
}

extern "C" const char* getmsg_pe_gs_pegsapi(int number) { return getmsg_pe_gs_pegsapi_catidx(number, current_catidx); }

extern "C" const char* getmsg_pe_gs_pegsapi_nls(int number, const char* locale) {
    return getmsg_pe_gs_pegsapi_catidx(number, find_catidx_pe_gs_pegsapi(locale));
}

extern "C" const char* getmsg_pe_gs_pegsapi_def(int number) {
    return getmsg_pe_gs_pegsapi_catidx(number, built_in_texts);
}

extern "C" const char* getcurrentlocale_pe_gs_pegsapi() { return locale_at(current_catidx); }

extern "C" const char* setmsg_locale_pe_gs_pegsapi(const char* locale) {
    return locale_at(current_catidx.exchange(find_catidx_pe_gs_pegsapi(locale)));
}
