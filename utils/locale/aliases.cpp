// The system's locale aliases, read once per process.

#include <fcntl.h>
#include <sys/stat.h>

#include "common/file.h"
#include "common/memory.h"
#include "common/words.h"
#include "utils/locale/locale.h"

namespace qz::locales {
namespace {

const char* const alias_file_path = "/usr/share/locale/locale.alias";

struct ob_locale_alias_element_t {
    std::string_view alias_name;
    std::string_view locale_name;
};

pthread_once_t aliases_once = PTHREAD_ONCE_INIT;
// Sorted by alias, the later of two equal ones first. The names point into the file's text, which is never freed.
constinit std::span<const ob_locale_alias_element_t> ob_locale_alias_array;

// Empty at the end of the line and at a comment.
std::string_view take_name(std::string_view& line) {
    take_while(line, is_blank);
    return line.starts_with('#') ? std::string_view{} : take_word(line, is_blank);
}

bool comes_before(const ob_locale_alias_element_t& a, const ob_locale_alias_element_t& b) {
    return a.alias_name != b.alias_name ? a.alias_name < b.alias_name : a.alias_name.data() > b.alias_name.data();
}

// Says whether the table now refers to the text.
bool build_table(std::string_view text) {
    const auto line_count = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    auto table = allocate<ob_locale_alias_element_t>(line_count);
    if (!table) return false;
    size_t count = 0;
    while (!text.empty()) {
        std::string_view line = take_until(text, "\n");
        const auto alias = take_name(line);
        const auto locale = take_name(line);
        if (!locale.empty()) table.get()[count++] = {alias, locale};
    }
    if (count == 0) return false;
    std::sort(table.get(), table.get() + count, comes_before);
    ob_locale_alias_array = {table.release(), count};
    return true;
}

void ob_initialize_locale_aliases() {
    const auto uninterrupted = without_cancellation();
    struct stat status;
    const File file = open_to_read(alias_file_path, status);
    if (!file) return;
    const auto size = static_cast<size_t>(status.st_size);
    auto text = allocate<char>(size);
    if (text && read_fully(file.fd(), text.get(), size) == status.st_size && build_table({text.get(), size}))
        static_cast<void>(text.release());
}

}  // namespace

std::optional<std::string_view> find_alias(std::string_view name) {
    must_succeed(pthread_once(&aliases_once, ob_initialize_locale_aliases));
    const auto found = std::partition_point(ob_locale_alias_array.begin(), ob_locale_alias_array.end(),
                                            [&](const auto& element) { return element.alias_name < name; });
    if (found == ob_locale_alias_array.end() || found->alias_name != name) return std::nullopt;
    return found->locale_name;
}

}  // namespace qz::locales
