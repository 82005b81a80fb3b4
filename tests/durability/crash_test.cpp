// Every update of a file that the libraries keep, ended at each of its changes, failed at each, and killed at random
// moments. After each, the file must hold what it held before or what the update was to make, and take the next
// update.

#include <dlfcn.h>
#include <sys/stat.h>

#include <iostream>
#include <map>

#include "tests/message_security/fixtures.h"
#include "tests/support/crash_points.h"
#include "tests/support/killed.h"
#include "zelkit.h"

// The node identifier that a forced or first set draws.
constexpr qz_uint64_t drawn_node_id = 0x5eed0000c0ffee11;

extern "C" qz_int32_t sec_generate_trn(qz_int32_t size, void* into) {
    if (size == sizeof drawn_node_id) {
        memcpy(into, &drawn_node_id, sizeof drawn_node_id);
        return 0;
    }
    static const auto next = reinterpret_cast<decltype(&sec_generate_trn)>(dlsym(RTLD_NEXT, __func__));
    return next(size, into);
}

// Set for an update on a file system that cannot set blocks aside, where the libraries hold them by writing zeros.
bool blocks_cannot_be_set_aside = false;

template <class Offset>
int set_aside_unless_refused(const char* name, int fd, int mode, Offset offset, Offset length) {
    if (blocks_cannot_be_set_aside) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static const auto next = reinterpret_cast<int (*)(int, int, Offset, Offset)>(dlsym(RTLD_NEXT, name));
    return next(fd, mode, offset, length);
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
    return set_aside_unless_refused("fallocate", fd, mode, offset, length);
}
extern "C" int fallocate64(int fd, int mode, off64_t offset, off64_t length) {
    return set_aside_unless_refused("fallocate64", fd, mode, offset, length);
}

namespace qz::test {
namespace {

namespace fs = std::filesystem;

// What the public calls show of a file, or the failure they give.
using State = std::string;

struct Update {
    std::string name;
    std::vector<std::string> files;
    std::function<void()> prepare;  // makes the files as they are before
    std::function<int()> run;
    std::function<State()> observe;
    State before, after;
    // The next update, and what it makes of either state. It shows that a writer completes or undoes what it finds.
    std::function<int()> follow_up;
    State before_followed, after_followed;
    // Whether a failure of the first flush, which the update's later steps rely on, leaves the state before.
    bool takes_back_an_unflushed_start = false;
    bool cannot_set_aside = false;
};

// The same update where the file system cannot set blocks aside.
Update by_zeros(Update update) {
    update.name += "ByZeros";
    update.cannot_set_aside = true;
    return update;
}

std::string failure(int status) { return "status " + std::to_string(status); }

// Writes the bytes over the file, which keeps its mode, or makes it with that mode.
void restore(const std::string& path, const std::string& bytes, mode_t mode) {
    write_file(path, bytes);
    chmod(path.c_str(), mode);
}

// ---- Typed key files ----

constexpr qz_uint32_t rsa = SEC_C_KEYTYPE_RSA512_SHA;
constexpr int key_count = 30;

// Lengths from 40 to 739 bytes, so that records cross sector boundaries at every offset.
std::string value_of(int version) {
    return std::to_string(version) + std::string(40 + version * 137 % 700, char('a' + version % 26));
}

struct Keys {
    std::vector<int> versions;  // in file order
    int active = -1;

    Keys with(int version) const {
        Keys more = *this;
        more.versions.push_back(version);
        more.active = version;
        return more;
    }

    Keys without(int version) const {
        Keys fewer = *this;
        std::erase(fewer.versions, version);
        return fewer;
    }

    // As sec_read_typed_keyfile gives them: the active key first, then the others in file order.
    State shown() const {
        if (versions.empty()) return "no keys";
        State shown = std::to_string(active) + "=" + value_of(active);
        for (const int version : versions)
            if (version != active) shown += " " + std::to_string(version) + "=" + value_of(version);
        return shown;
    }
};

State observe_keys() {
    qz_int32_t size = 0;
    sec_key_t keys = nullptr;
    int status = sec_read_typed_keyfile(key_file, nullptr, &size, &keys);
    if (status == 37) return "no keys";
    if (status != 0) return failure(status);
    std::vector<char> array(size);
    status = sec_read_typed_keyfile(key_file, array.data(), &size, &keys);
    if (status != 0) return failure(status);
    State shown;
    for (int i = 0; i < size; ++i) {
        shown += (i ? " " : "") + std::to_string(keys[i].version) + "=" + bytes(keys[i].value, keys[i].length);
        sec_release_typed_key(&keys[i]);
    }
    return shown;
}

// The file numbers the key when it is to be automatic.
int write_key(int version, bool automatic = false) {
    std::string value = value_of(version);
    sec_key_s key{rsa, automatic ? -1 : version, qz_int32_t(value.size()), value.data(), nullptr};
    return sec_write_typed_key(key_file, &key);
}

// Versions 0 to 29, appended in a scattered order; the last of them, 23, is active.
Keys base_keys() {
    Keys keys;
    for (int i = 0; i < key_count; ++i) keys = keys.with(i * 7 % key_count);
    return keys;
}

const std::string& base_key_file() {
    static const std::string contents = [] {
        unlink(key_file);
        for (const int version : base_keys().versions) EXPECT_EQ(write_key(version), 0);
        return read_file(key_file);
    }();
    return contents;
}

constexpr int appended_version = 100, followed_version = 200;

Update key_update(const std::string& name, const Keys& before, const Keys& after, std::function<int()> run) {
    const auto prepare = before.versions.empty() ? std::function<void()>{[] { unlink(key_file); }}
                                                 : [] { restore(key_file, base_key_file(), 0600); };
    return {"Keys" + name,
            {key_file},
            prepare,
            std::move(run),
            observe_keys,
            before.shown(),
            after.shown(),
            [] { return write_key(followed_version); },
            before.with(followed_version).shown(),
            after.with(followed_version).shown(),
            true};
}

// What an append that did not finish left past the keys' end: a longer record than the next one, begun.
const std::string& torn_key_record() {
    static const std::string torn = (word(rsa) + word(555) + word(700) + std::string(700, 'r')).substr(0, 600);
    return torn;
}

Update key_update_after_remains(const std::string& name, const Keys& after, std::function<int()> run) {
    Update update = key_update(name, base_keys(), after, std::move(run));
    update.prepare = [] { restore(key_file, base_key_file() + torn_key_record(), 0600); };
    return update;
}

Update key_deletion(const std::string& name, size_t position) {
    const Keys before = base_keys();
    const int version = before.versions.at(position);
    return key_update("Delete" + name, before, before.without(version),
                      [version] { return sec_delete_typed_key(key_file, 0, rsa, version); });
}

// ---- The trusted host list ----

constexpr int host_count = 30;
constexpr uint32_t rsa512_token = 0x2001, rsa1024_token = 0x2002;

std::string host_name(int number) { return "host" + std::to_string(number); }

// Keys from 30 to 422 bytes, of both token types. The deactivation word of host13 crosses a sector boundary.
std::string host_token(int number, size_t length = 0) {
    const size_t size = length ? length : 30 + number * 49 % 400;
    return token_of(std::string(size, char('A' + number % 26)), number % 2 ? rsa1024_token : rsa512_token);
}

const std::string added_host = "newcomer", followed_host = "follower", filler_host = "filler";

struct Hosts {
    std::map<std::string, std::string> tokens;

    Hosts with(const std::string& name, const std::string& token) const {
        Hosts changed = *this;
        changed.tokens[name] = token;
        return changed;
    }

    Hosts without(const std::string& name) const {
        Hosts changed = *this;
        changed.tokens.erase(name);
        return changed;
    }

    Hosts with_follower() const { return with(followed_host, host_token(99)); }

    // Every host that an update touches, present or not.
    static std::vector<std::string> names() {
        std::vector<std::string> names{added_host, followed_host, filler_host};
        for (int number = 0; number < host_count; ++number) names.push_back(host_name(number));
        return names;
    }

    State shown() const {
        State shown;
        for (const std::string& name : names()) {
            const auto found = tokens.find(name);
            shown += name + "=" + (found == tokens.end() ? "none" : to_hex(found->second)) + " ";
        }
        return shown;
    }
};

State observe_hosts() {
    State shown;
    for (const std::string& name : Hosts::names()) {
        Token found;
        const int status = sec_get_host_token(name.c_str(), &found.token);
        shown += name + "=" + (status == 0 ? to_hex(found.text()) : status == 16 ? "none" : failure(status)) + " ";
    }
    return shown;
}

int store_host(const std::string& name, const std::string& token) {
    return sec_store_host_token(name.c_str(), In{token});
}

constexpr size_t record_fields = 28;  // the words before a record's name

size_t record_size(const std::string& name, const std::string& token) {
    return record_fields + name.size() + 1 + token.size() - 2 * sizeof(uint32_t);
}

// The filler's token ends the list of the numbered hosts and the filler 3 bytes before a sector's end: the size word
// of the next append then crosses it, and a power cut can keep either part.
const std::string& filler_token() {
    static const std::string token = [] {
        constexpr size_t ends_at = sector_size - 3, least_key = 30;
        size_t numbered = 0;
        for (int number = 0; number < host_count; ++number)
            numbered += record_size(host_name(number), host_token(number));
        const size_t least_end = numbered + record_fields + filler_host.size() + 1 + least_key;
        const size_t key = (ends_at + sector_size - least_end % sector_size) % sector_size + least_key;
        return token_of(std::string(key, 'F'), rsa512_token);
    }();
    return token;
}

Hosts base_hosts() {
    Hosts hosts;
    for (int number = 0; number < host_count; ++number) hosts = hosts.with(host_name(number), host_token(number));
    return hosts.with(filler_host, filler_token());
}

const std::string& base_host_list() {
    static const std::string contents = [] {
        restore(host_list, "", 0444);
        for (int number = 0; number < host_count; ++number)
            EXPECT_EQ(store_host(host_name(number), host_token(number)), 0);
        EXPECT_EQ(store_host(filler_host, filler_token()), 0);
        const std::string list = read_file(host_list);
        EXPECT_EQ(list.size() % sector_size, sector_size - 3);
        return list;
    }();
    return contents;
}

Update host_update(const std::string& name, const Hosts& after, std::function<int()> run) {
    const Hosts before = base_hosts();
    return {"Hosts" + name,
            {host_list},
            [] { restore(host_list, base_host_list(), 0444); },
            std::move(run),
            observe_hosts,
            before.shown(),
            after.shown(),
            [] { return store_host(followed_host, host_token(99)); },
            before.with_follower().shown(),
            after.with_follower().shown()};
}

// What an append that did not finish left after the list: the first sectors of a deactivated record, which may be
// longer than the record that is appended next, or shorter.
std::string host_list_with_remains(size_t token_size, size_t kept) {
    restore(host_list, base_host_list(), 0444);
    EXPECT_EQ(store_host("leftover", host_token(5, token_size)), 0);
    std::string list = read_file(host_list);
    constexpr size_t activity = 12;
    const std::string deactivated = word(1);
    list.replace(base_host_list().size() + activity, deactivated.size(), deactivated);
    return list.substr(0, base_host_list().size() + kept);
}

Update host_update_after_remains(const std::string& name, size_t token_size, size_t kept, const Hosts& after,
                                 std::function<int()> run) {
    Update update = host_update(name, after, std::move(run));
    const std::string list = host_list_with_remains(token_size, kept);
    update.prepare = [=] { restore(host_list, list, 0444); };
    return update;
}

// A command's append, at the offset that the search leaves, through the routines for the product's commands.
int add_by_hand(const std::string& name, const std::string& token) {
    int fd = -1;
    if (sec__setup_utf8_hdls(&hto_utf8_hdl, &hfrom_utf8_hdl) != 0 || sec__open_file(host_list, true, &fd) != 0)
        return -1;
    sec_thl_entry_t found = nullptr, made = nullptr;
    int status = sec__find_host_in_thl(name.c_str(), fd, &found);
    if (status == SEC_S_HOST_ERR) status = sec__create_thl_entry(name.c_str(), In{token}, &made);
    if (status == 0) status = sec__write_host_to_thl(made, host_list, fd);
    if (status == 0) status = fdatasync(fd);
    if (made) sec__safe_free(made, made->thl_recsize);
    if (found) sec__safe_free(found, found->thl_recsize);
    sec__close_file(&fd);
    return status;
}

Update host_replacement(const std::string& name, int number, const std::string& token) {
    return host_update(name, base_hosts().with(host_name(number), token),
                       [=] { return store_host(host_name(number), token); });
}

// ---- The node identifier ----

constexpr qz_uint64_t former_node_id = 0xab;

State shown_node_id(qz_uint64_t id) {
    char line[sizeof "0123456789abcdef"];
    snprintf(line, sizeof line, "%016" PRIx64, id);
    return line;
}

// The identifier that the next reader gets, if both copies then hold it.
State observe_node_id() {
    qz_uint64_t id = 0;
    const int status = ob_get_node_id_1(&id);
    if (status == OB_NODE_ID_MISSING) return "no identifier";
    if (status != 0) return failure(status);
    const State shown = shown_node_id(id);
    for (const char* path : {primary_node_id_path, secondary_node_id_path}) {
        std::string line;
        std::getline(std::ifstream{path}, line);
        if (line != shown) return "copies differ";
    }
    return shown;
}

Update node_id_update(const std::string& name, std::function<void()> prepare, std::function<int()> run,
                      const State& before, const State& after) {
    return {"NodeId" + name,
            {primary_node_id_path, secondary_node_id_path},
            std::move(prepare),
            std::move(run),
            observe_node_id,
            before,
            after};
}

const std::vector<Update>& updates() {
    static const std::vector<Update> table = [] {
        const Keys keys = base_keys();
        const Hosts hosts = base_hosts();
        const State former = shown_node_id(former_node_id), drawn = shown_node_id(drawn_node_id);
        const auto both_copies = [] { write_node_id(former_node_id); };
        const auto set_node_id = [](int force) { return [=] { return ob_set_node_id_1(force, nullptr); }; };
        // Appended after the others, its record crosses three sector boundaries.
        const std::string added_token = host_token(77, 800);
        std::vector<Update> rows{
            key_update("Create", {}, Keys{}.with(0), [] { return write_key(0, true); }),
            key_update("CreateWithoutKeys", {}, {}, [] { return sec__typedkf_v1create(key_file, rsa); }),
            key_update("Append", keys, keys.with(appended_version), [] { return write_key(appended_version); }),
            key_update_after_remains("AppendAfterRemains", keys.with(appended_version),
                                     [] { return write_key(appended_version); }),
            key_deletion("First", 0),
            key_deletion("Middle", key_count / 2),
            key_deletion("LastInactive", key_count - 2),
            host_update("Add", hosts.with(added_host, added_token),
                        [=] { return store_host(added_host, added_token); }),
            host_update("AddByHand", hosts.with(added_host, added_token),
                        [=] { return add_by_hand(added_host, added_token); }),
            host_update_after_remains("AddAfterLongerRemains", 1400, 1000, hosts.with(added_host, added_token),
                                      [=] { return store_host(added_host, added_token); }),
            host_update_after_remains("AddAfterShorterRemains", 300, 200, hosts.with(added_host, added_token),
                                      [=] { return store_host(added_host, added_token); }),
            host_replacement("ReplaceSmaller", 9, host_token(9, 12)),
            host_replacement("ReplaceLarger", 8, token_of(std::string(600, 'L'), rsa1024_token)),
            host_update("Delete", hosts.without(host_name(13)),
                        [] { return sec_delete_host_token(host_name(13).c_str()); }),
            node_id_update("ForcedSet", both_copies, set_node_id(1), former, drawn),
            node_id_update(
                "FirstSet", [] { fs::remove(primary_node_id_path), fs::remove(secondary_node_id_path); },
                set_node_id(0), "no identifier", drawn),
            node_id_update(
                "Repair",
                [=] {
                    both_copies();
                    fs::remove(primary_node_id_path);
                },
                [] {
                    qz_uint64_t id = 0;
                    return ob_get_node_id_1(&id);
                },
                former, former),
        };
        for (const char* name : {"KeysAppend", "KeysAppendAfterRemains", "KeysDeleteMiddle", "HostsAdd",
                                 "HostsAddAfterLongerRemains", "HostsAddAfterShorterRemains", "HostsAddByHand"})
            rows.push_back(by_zeros(*std::ranges::find(rows, std::string{name}, &Update::name)));
        return rows;
    }();
    return table;
}

// ---- The checks ----

struct Tally {
    size_t tried = 0;
    std::vector<std::string> losses;
};

std::string shortened(const State& state) { return state.substr(0, 120); }

// Once the update has returned, only the state after it will do.
void check(const Update& update, const std::string& where, Tally& tally, bool returned = false) {
    ++tally.tried;
    const State seen = update.observe();
    const bool is_before = seen == update.before && !returned, is_after = seen == update.after;
    if (!is_before && !is_after) return tally.losses.push_back(where + ": " + shortened(seen));
    if (!update.follow_up) return;
    const int status = update.follow_up();
    const State followed = update.observe();
    if (status != 0 || followed != (is_after ? update.after_followed : update.before_followed))
        tally.losses.push_back(where + ", then the next update: " + failure(status) + ", " + shortened(followed));
}

void report(const Update& update, const std::string& trials, const Tally& tally) {
    std::cout << update.name << ": " << trials << ", " << tally.tried << " states, " << tally.losses.size()
              << " lost or garbled\n";
    EXPECT_THAT(tally.losses, testing::IsEmpty());
}

class Durability : public testing::TestWithParam<size_t> {
protected:
    Durability() { blocks_cannot_be_set_aside = update.cannot_set_aside; }

    const Update& update = updates()[GetParam()];
};

TEST_P(Durability, SurvivesACrashAtEachChange) {
    update.prepare();
    watch_changes(update.files);
    ASSERT_EQ(update.run(), 0);
    const size_t changes = stop_watching_changes().count;
    const Disk left = disk_at(update.files);
    ASSERT_EQ(update.observe(), update.after);
    ASSERT_GT(changes, 0U);

    Tally tally;
    size_t points = 0;
    for (size_t change = 1; change <= changes + 1; ++change) {
        for (const Crash way : every_crash) {
            update.prepare();
            const int status = in_child([&] {
                watch_changes(update.files, CrashPoint{change, way});
                update.run();
                end_of_changes();
            });
            if (status == 0) continue;  // the crash point is not one of this call's
            ++points;
            const std::string where = "change " + std::to_string(change) + ", " + name_of(way);
            if (status != crashed_status) tally.losses.push_back(where + ": exit status " + std::to_string(status));
            // What a call reports is on disk when it returns.
            const bool returned = change > changes;
            if (way != Crash::power_cut) {
                check(update, where, tally, returned);
                continue;
            }
            const std::vector<Disk> outcomes = power_cut_outcomes();
            for (size_t outcome = 0; outcome < outcomes.size(); ++outcome) {
                const std::string cut =
                    where + " " + std::to_string(outcome + 1) + " of " + std::to_string(outcomes.size());
                if (returned && outcomes[outcome] != left) tally.losses.push_back(cut + ": not what was reported");
                lay_down(update.files, outcomes[outcome]);
                check(update, cut, tally, returned);
            }
        }
    }
    report(update, std::to_string(points) + " crash points", tally);
}

// A change that fails, as on a failing disk, leaves the state before, or the state after once what the update relies
// on is flushed; never anything else. The update fails, unless a later step of it made good what failed (a writer
// completes a creation that failed, a repair is best effort): then it succeeds only in the state after.
TEST_P(Durability, ReportsAFailureAtEachChange) {
    update.prepare();
    watch_changes(update.files);
    ASSERT_EQ(update.run(), 0);
    const Changes changes = stop_watching_changes();

    Tally tally;
    for (size_t change = 1; change <= changes.count; ++change) {
        update.prepare();
        watch_changes(update.files, CrashPoint{change, Crash::fails});
        const int status = update.run();
        stop_watching_changes();
        const std::string where = "change " + std::to_string(change) + " failed";
        const State seen = update.observe();
        const bool before_relied_on =
            change < changes.first_flush || (change == changes.first_flush && update.takes_back_an_unflushed_start);
        if (status == 0 ? seen != update.after : before_relied_on && seen != update.before)
            tally.losses.push_back(where + ": " + failure(status) + ", " + shortened(seen));
        check(update, where, tally);
    }
    report(update, std::to_string(changes.count) + " failed changes", tally);
}

TEST_P(Durability, SurvivesKillsAtRandomMoments) {
    constexpr int kills = 300;
    Tally tally;
    const int killed = kill_at_random_moments(
        kills, update.prepare, [&] { update.run(); },
        [&](int round) { check(update, "kill " + std::to_string(round), tally); });
    std::cout << update.name << ": " << killed << " of " << kills << " killed before they ended\n";
    report(update, std::to_string(kills) + " kills", tally);
    EXPECT_GT(killed, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, Durability, testing::Range(size_t{0}, updates().size()),
                         [](const auto& row) { return updates()[row.param].name; });

}  // namespace
}  // namespace qz::test
