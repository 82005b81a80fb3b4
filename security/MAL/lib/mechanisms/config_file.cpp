/*
 * Keeps the list of configured mechanisms in SEC_STATE in step with the configuration file.
 * sec__read_config compares the file's modification time with the time of the last reading and, if
 * needed, reads the whole text and parses it line by line into a new doubly linked list. That list
 * replaces the old one only when every line has been accepted. The slots are marked as dropped
 * first, whatever the outcome, and the caller has to reserve them again from the records.
 */
#include "security/MAL/lib/mechanisms/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <optional>

#include "common/file.h"
#include "common/memory.h"
#include "common/words.h"

namespace qz::sec {
namespace {

// Frees the whole chain from the given record onwards; null is an empty chain. The exchange reads
// the next pointer before the record that holds it is freed.
void sec__free_config_recs(sec_config_rec_s* record) {
    while (record) {
        free(record->name);
        free(record->path);
        free(std::exchange(record, record->next));
    }
}

struct FreeRecords {
    void operator()(sec_config_rec_s* first) const { sec__free_config_recs(first); }
};
using Records = std::unique_ptr<sec_config_rec_s, FreeRecords>;

Code bad_configuration() { return fail(SEC_S_CONFIG_ERR, Message::bad_configuration); }

std::string_view take_field(std::string_view& line) { return take_word(line, is_blank); }

// The field lies in NUL-terminated text, and what follows it is no digit.
std::optional<qz_uint32_t> number_in(std::string_view field) {
    // The first character must be a digit because strtoull itself would accept leading space or a
    // sign, so "-1" is refused here.
    if (field.empty() || !isdigit(static_cast<unsigned char>(field.front()))) return {};
    char* end;
    errno = 0;
    // Base 0 lets the prefix decide: "16", "0x10" and "020" all give 16. A field such as "12a" is
    // refused because the conversion stops before its end, and errno, cleared above, reveals an
    // overflow.
    const unsigned long long number = strtoull(field.data(), &end, 0);
    if (errno != 0 || end != field.data() + field.size()) return {};
    return static_cast<qz_uint32_t>(number);
}

bool is_mnemonic(std::string_view field) {
    return !field.empty() && field.size() < SEC_MNEMONIC_SIZE && isalpha(static_cast<unsigned char>(field.front()));
}

// Letters may come in either case and any order, and others are ignored: "xU" gives flag_u alone.
// An empty field gives 0.
qz_uint32_t flags_in(std::string_view field) {
    const auto has = [&](const char* letters) { return field.find_first_of(letters) != field.npos; };
    return (has("iI") ? sec_config_rec_s::flag_i : 0) | (has("uU") ? sec_config_rec_s::flag_u : 0);
}

// Takes the next line that is not blank; empty when there is none.
std::string_view sec__get_config_rec(std::string_view& text) {
    take_while(text, is_space_in_locale);
    return take_while(text, [](char c) { return c != '\n'; });
}

// A comment gives no record.
Code sec__parse_config_rec(std::string_view line, Records& record) {
    if (line.starts_with('#')) return SEC_S_SUCCESS;
    // The name and path become C strings, which an embedded NUL would cut short.
    if (line.find('\0') != line.npos) return bad_configuration();
    const auto priority = number_in(take_field(line));
    const std::string_view name = take_field(line);
    const auto code = number_in(take_field(line));
    const std::string_view path = take_field(line);
    // A path that runs to the end of the line is refused, so even a record without flags needs a
    // blank after its path.
    const bool blank_follows_path = !line.empty();
    if (!priority || !is_mnemonic(name) || !code || !blank_follows_path) return bad_configuration();

    record.reset(allocate<sec_config_rec_s>().release());
    if (!record) return no_memory();
    *record = {*code, *priority, flags_in(take_field(line)), copy_text(name).release(), copy_text(path).release()};
    // If either copy failed, the record still belongs to the caller's Records, which frees
    // whatever part was made.
    return record->name && record->path ? SEC_S_SUCCESS : no_memory();
}

// Codes, names and priorities must each be unique in the file. A shared code or name is reported
// first, even if the priorities also match.
Code check_conflicts(const sec_config_rec_s& added, const sec_config_rec_s* earlier) {
    for (; earlier; earlier = earlier->next) {
        if (added.code == earlier->code || strcmp(added.name, earlier->name) == 0) {
            return fail(SEC_S_CONFIG_ERR, Message::same_mechanism, added.name, added.code, earlier->name,
                        earlier->code);
        }
        if (added.priority == earlier->priority) {
            return fail(SEC_S_CONFIG_ERR, Message::same_priority, added.name, added.code, earlier->name, earlier->code,
                        added.priority);
        }
    }
    return SEC_S_SUCCESS;
}

Code parse_records(std::string_view text, Records& records, qz_uint32_t& count) {
    std::string_view line = sec__get_config_rec(text);
    // A file with nothing but white space is an error, whereas one with only comments gives an
    // empty list and a count of 0.
    if (line.empty()) return bad_configuration();
    for (sec_config_rec_s* last = nullptr; !line.empty(); line = sec__get_config_rec(text)) {
        Records record;
        if (const Code rc = sec__parse_config_rec(line, record)) return rc;
        if (!record) continue;
        if (const Code rc = check_conflicts(*record, records.get())) return rc;
        // After this line last is the new record and last->prev the one before it. For records A
        // then B: A has no predecessor and becomes the head owned by records; B gets prev = A and
        // is released into A's next, so the head's deleter frees both.
        record->prev = std::exchange(last, record.get());
        if (last->prev) {
            last->prev->next = record.release();
        } else {
            records = std::move(record);
        }
        ++count;
    }
    return SEC_S_SUCCESS;
}

Code sec__read_config_file(size_t size, Records& records, qz_uint32_t& count) {
    const File file = open_to_read(SEC_STATE.config.fname);
    if (!file) return bad_configuration();
    const auto text = allocate<char>(size + 1);
    if (!text) return no_memory();
    // A file that has become shorter since its size was taken gives a short read, and that is
    // refused.
    if (read_fully(file.fd(), text.get(), size) != static_cast<ssize_t>(size)) return bad_configuration();
    return parse_records({text.get(), size}, records, count);
}

Code sec__check_cfg_file(qz_uint32_t& modified, qz_uint32_t& size) {
    struct stat file;
    if (!SEC_STATE.config.fname || stat(SEC_STATE.config.fname, &file) != 0) return bad_configuration();
    modified = static_cast<qz_uint32_t>(file.st_mtime);
    size = static_cast<qz_uint32_t>(file.st_size);
    return SEC_S_SUCCESS;
}

}  // namespace

Code sec__read_config() {
    // Done before anything can fail, so after an error the slots stay dropped until a later call
    // reserves them.
    for (Slot& slot : used_slots()) slot.state |= Slot::dropped;

    sec_config_s& config = SEC_STATE.config;
    qz_uint32_t modified = 0, size = 0;
    if (const Code rc = sec__check_cfg_file(modified, size)) return rc;
    // An rtime of 0 means that no reading has succeeded yet. With rtime 1000, a file modified at
    // 900 keeps the present records and one modified at 1001 is parsed again.
    if (config.rtime != 0 && modified <= config.rtime) return SEC_S_SUCCESS;

    Records records;
    qz_uint32_t count = 0;
    if (const Code rc = sec__read_config_file(size, records, count)) return rc;
    // The old list is freed only once the new one is in place. Slots are unaffected, since they
    // hold their own copies of name and path.
    sec__free_config_recs(std::exchange(config.cfg_recs, records.release()));
    config.count = count;
    config.rtime = static_cast<qz_uint32_t>(time(nullptr));
    return SEC_S_SUCCESS;
}

}  // namespace qz::sec
