// Texts and addresses that a caller left NULL, where a call has an answer for a missing one.

#include <gmock/gmock.h>

#include <functional>

#include "qz_ob_expr.h"
#include "tests/support/errors.h"
#include "tests/support/node.h"

namespace qz::test {
namespace {

// What a host lookup gave: its result and whether it stored an entry.
std::string looked_up(const std::function<qz_int32_t(hostent**)>& look_up) {
    // The pointer starts out at a real entry, so the suffix is missing only if the lookup itself
    // stores null; a bare "39" proves both the code and the cleared pointer.
    hostent stale{};
    hostent* entry = &stale;
    const qz_int32_t result = look_up(&entry);
    return std::to_string(result) + (entry ? " with an entry" : "");
}

TEST(NullArguments, GetTheCallsFailureAnswer) {
    write_cluster({"id1", "one"});
    const auto catalog = [](const char* locale, const char* name) {
        // A failed catopen gives (nl_catd)-1, not null, so a null check would take the failure for
        // a catalog.
        return ob_catopen_1(locale, name, NL_CAT_LOCALE) == reinterpret_cast<nl_catd>(-1) ? "none" : "a catalog";
    };
    const auto cluster_id = [] {
        // Starts non-empty, so the expected "" shows that the failing call clears the caller's
        // buffer.
        ob_cluster_id_t id = "stale";
        // The call has its own statement because operands of + run in no fixed order; the
        // identifier and message must be read after it.
        const qz_int32_t result = ob_get_cluster_ID_1(nullptr, id);
        return std::to_string(result) + " \"" + id + "\" " + current_message();
    };
    // Nothing runs while the table is built. The loop makes each call, and the lambdas capturing
    // by reference need catalog alive until then.
    const std::tuple<const char*, std::function<std::string()>, std::string> cases[] = {
        {"ob_catopen_1(NULL, name)", [&] { return catalog(nullptr, "qz_ob.cat"); }, "none"},
        {"ob_catopen_1(locale, NULL)", [&] { return catalog("C", nullptr); }, "none"},
        {"ob_flush_cached_constant_1", [] { return std::to_string(ob_flush_cached_constant_1(nullptr)); }, "0"},
        {"ob_comp_expr_1", [] { return std::to_string(ob_comp_expr_1(nullptr, 0, nullptr, nullptr, nullptr)); },
         std::to_string(OB_EXPR_SYNTAX_ERROR)},
        {"ob_gethostbyname_1",
         [] { return looked_up([](hostent** entry) { return ob_gethostbyname_1(nullptr, entry); }); }, "39"},
        {"ob_gethostbyaddr_1",
         [] { return looked_up([](hostent** entry) { return ob_gethostbyaddr_1(nullptr, 4, AF_INET, entry); }); },
         "39"},
        {"ob_get_cluster_ID_1", cluster_id, "2 \"\" No such cluster defined\n"},
    };
    for (const auto& [name, call, answer] : cases) EXPECT_EQ(call(), answer) << name;
}

}  // namespace
}  // namespace qz::test
