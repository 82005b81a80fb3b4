#include "trace/levels.h"

#include <locale.h>
#include <regex.h>

#include <string_view>

#include "common/memory.h"
#include "trace/components.h"
#include "trace/errors.h"

namespace qz::tr {
namespace {

constexpr int default_level = -1;
constexpr std::string_view matchAll = ".*";

// Makes the "C" locale this thread's for its life. Ids and names are written in ASCII, whose pairs of cases only that
// locale keeps for certain (a Turkish one pairs "i" with no "I"), and there the patterns need none of the locale's
// conversions: the first load of those takes the C library's lock over locales, which a child forked while another
// thread held it, in newlocale say, would wait for for ever. The C library keeps the "C" locale in static storage and
// hands it out without that lock.
class InCLocale {
public:
    InCLocale() : previous_{uselocale(newlocale(LC_ALL_MASK, "C", nullptr))} {}
    InCLocale(const InCLocale&) = delete;
    ~InCLocale() { uselocale(previous_); }

private:
    locale_t previous_;
};

// Compiled, matched and freed byte by byte in the "C" locale, whatever the thread's locale.
class Pattern {
public:
    explicit Pattern(const char* text)
        : error_{regcomp(&compiled_, text, REG_EXTENDED | REG_ICASE | REG_NEWLINE | REG_NOSUB)} {}
    Pattern(const Pattern&) = delete;
    ~Pattern() {
        if (error_ == 0) regfree(&compiled_);
    }

    int error() const { return error_; }
    bool matches(const char* name) const { return error_ == 0 && regexec(&compiled_, name, 0, nullptr, 0) == 0; }

private:
    const InCLocale ascii_;  // first, so that it is in force from the compiling to the freeing
    regex_t compiled_;
    int error_;
};

// The parts of an item, as views into the whole text.
struct Item {
    std::string_view component;
    std::string_view category;
    int level = default_level;
};

int syntax_error(int code, const char* text, const char* fault) {
    return set_error_int(code, static_cast<int>(fault - text));
}

const char* skip_blanks(const char* at) { return at + strspn(at, " "); }

// The first ':' outside brackets and braces, or the end of the item.
const char* find_colon(const char* at, const char* end) {
    ptrdiff_t brackets = 0;
    ptrdiff_t braces = 0;
    for (; at != end && (*at != ':' || brackets != 0 || braces != 0); ++at) {
        brackets += (*at == '[') - (*at == ']');
        braces += (*at == '{') - (*at == '}');
    }
    return at;
}

int read_level(const char* text, const char* at, const char* end, int& level) {
    const char* const number = skip_blanks(at);
    char* after_number = nullptr;
    level = static_cast<int>(strtoul(number, &after_number, 0));
    if (after_number == number) return syntax_error(TR_LEVEL_EXPECTED, text, number);
    const char* const rest = skip_blanks(after_number);
    return rest == end ? 0 : syntax_error(TR_LEVEL_EXPECTED, text, rest);
}

// Reads the item from `at` to `end`, where a ',' or the NUL stands.
int read_item(const char* text, const char* at, const char* end, Item& item) {
    const char* const start = skip_blanks(at);
    const char* const colon = find_colon(start, end);
    if (colon == start) return syntax_error(TR_COMPONENT_EXPECTED, text, start);
    if (colon == end) return syntax_error(TR_COLON_EXPECTED, text, end);
    item.component = {start, colon};

    const char* const equals = std::find(colon, end, '=');
    item.category = {colon + 1, equals};
    while (item.category.ends_with(' ')) item.category.remove_suffix(1);
    if (item.category.empty()) return syntax_error(TR_CATEGORY_EXPECTED, text, equals);
    return equals == end ? 0 : read_level(text, equals + 1, end, item.level);
}

std::string_view as_expression(std::string_view pattern) { return pattern == "*" ? matchAll : pattern; }

trace_level_spec_t* allocate_spec(const Item& item) {
    const std::string_view component = as_expression(item.component);
    const std::string_view category = as_expression(item.category);
    const size_t size = sizeof(trace_level_spec_t) + component.size() + 1 + category.size() + 1;
    auto* const spec = static_cast<trace_level_spec_t*>(calloc(1, size));
    if (!spec) return nullptr;

    char* const component_copy = reinterpret_cast<char*>(spec + 1);
    char* const category_copy = std::copy(component.begin(), component.end(), component_copy) + 1;
    std::copy(category.begin(), category.end(), category_copy);
    *spec = {.pCompId = component_copy, .pCategory = category_copy, .detailLevel = item.level};
    return spec;
}

int check_pattern(const char* expression, int code, const char* text, const char* start) {
    const int error = Pattern{expression}.error();
    if (error == REG_ESPACE) return set_error(TR_NO_MEMORY);
    return error == 0 ? 0 : syntax_error(code, text, start);
}

int append_item(const char* text, const Item& item, trace_level_spec_t*& first, trace_level_spec_t*& last) {
    trace_level_spec_t* const spec = allocate_spec(item);
    if (!spec) return set_error(TR_NO_MEMORY);
    (last ? last->pNext : first) = spec;
    spec->pPrev = std::exchange(last, spec);

    if (const int code = check_pattern(spec->pCompId, TR_BAD_COMPONENT_PATTERN, text, item.component.data())) {
        return code;
    }
    return check_pattern(spec->pCategory, TR_BAD_CATEGORY_PATTERN, text, item.category.data());
}

uint32_t level_for(const tr_category_description_t& category, int given) {
    if (given == default_level) return category.default_level_of_detail;
    return std::max<uint32_t>(static_cast<tr_detail_level_t>(given), category.minimum_level_of_detail);
}

void process_trace_spec(const trace_anchor_t* pAnchor, const trace_level_spec_t* pTraceSpec,
                        const component_anchor_t* pTgtComp) {
    const Pattern ids{pTraceSpec->pCompId};
    const Pattern names{pTraceSpec->pCategory};
    for (const component_anchor_t* component = pAnchor->pFirstComp; component; component = component->pNext) {
        if ((pTgtComp && component != pTgtComp) || !ids.matches(component->compId)) continue;
        for (const auto& category : component->categories) {
            if (!names.matches(category.category_name)) continue;
            set_level(*component, category.category_id, level_for(category, pTraceSpec->detailLevel));
        }
    }
}

}  // namespace

int parse_trace_spec(const char* pString, trace_level_spec_t** pFirstTraceSpec, trace_level_spec_t** pLastTraceSpec) {
    cancel_parse_trace_spec_data_t before{pFirstTraceSpec, pLastTraceSpec, *pLastTraceSpec};
    OnExit unfinished{[&] { cancel_parse_trace_spec(&before); }};
    for (const char* at = pString; *at;) {
        const char* const end = strchrnul(at, ',');
        Item item;
        if (const int code = read_item(pString, at, end, item)) return code;
        if (const int code = append_item(pString, item, *pFirstTraceSpec, *pLastTraceSpec)) return code;
        at = *end ? end + 1 : end;
    }
    unfinished.dismiss();
    return 0;
}

void apply_trace_specs(const trace_anchor_t* pAnchor, const trace_level_spec_t* first,
                       const component_anchor_t* pTgtComp) {
    for (const trace_level_spec_t* spec = first; spec; spec = spec->pNext) process_trace_spec(pAnchor, spec, pTgtComp);
}

void forget_trace_specs(trace_anchor_t* pAnchor) {
    cancel_parse_trace_spec_data_t keeping_none{&pAnchor->pFirstTraceSpec, &pAnchor->pLastTraceSpec, nullptr};
    cancel_parse_trace_spec(&keeping_none);
}

}  // namespace qz::tr

using namespace qz::tr;

extern "C" void cancel_parse_trace_spec(void* pArg) {
    const auto& list = *static_cast<const cancel_parse_trace_spec_data_t*>(pArg);
    trace_level_spec_t*& last = *list.pLastTraceSpec;
    while (last != list.pLastTraceSpecOrig) free(std::exchange(last, last->pPrev));
    (last ? last->pNext : *list.pFirstTraceSpec) = nullptr;
}
