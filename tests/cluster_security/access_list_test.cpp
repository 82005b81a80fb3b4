#include <map>
#include <random>

#include "common/bytes.h"
#include "tests/cluster_security/fixture.h"
#include "tests/support/allocations.h"
#include "tests/support/security_bytes.h"

namespace qz::test {
namespace {

struct Model {
    struct Sublist {
        uint32_t type, mech;
        std::map<std::string, uint32_t> permissions;
    };

    Sublist* find(uint32_t type, uint32_t mech) {
        for (Sublist& sublist : sublists) {
            if (sublist.type == type && sublist.mech == mech) return &sublist;
        }
        return nullptr;
    }

    std::string bytes() const {
        std::string body;
        size_t count = 0;
        for (const Sublist& sublist : sublists) {
            std::string entries;
            for (const auto& [id, perm] : sublist.permissions) {
                const std::string tail = id + std::string(id.empty() ? 2 : 3, '\0');
                entries +=
                    word(14 + tail.size()) + word(sublist.mech) + word(perm) + word(sublist.type).substr(2) + tail;
            }
            body += word(0xb0bc0de2) + word(sublist.type) + word(sublist.mech) +
                    word(&sublist == &sublists.back() ? 0 : 20 + entries.size()) + word(sublist.permissions.size()) +
                    entries;
            count += sublist.permissions.size();
        }
        return sublists.empty() ? "" : word(0xb0bc0de1) + word(16) + word(1) + word(count) + body;
    }

    std::vector<Sublist> sublists;
};

class AccessList : public testing::Test {
protected:
    void TearDown() override { sec_release_buffer(&acl); }

    void load(const std::string& stored) {
        sec_release_buffer(&acl);
        ASSERT_EQ(sec_create_acl_from_data(stored.size(), stored.data(), &acl), 0);
    }

    int edit(bool add, const std::string& id, uint32_t type = 3, uint32_t mech = 1, uint32_t perm = 0) {
        sec_acle_t entry;
        if (const int rc = sec_create_acle(mech, perm, type, id.c_str(), &entry)) return rc;
        const int rc = (add ? sec_add_acle_to_acl : sec_del_acle_from_acl)(entry, 1, &acl);
        if (rc != 0) sec_release_acle(&entry);
        return rc;
    }

    std::string bytes() const { return std::string{text_of(bytes_at(acl.value, acl.length))}; }

    static std::string entry(const char* letter) {
        return std::string{"00000012 00000001 00000000 0003"} + letter + "000000";
    }

    const std::string head = "b0bc0de1 00000010 00000001 ";
    const std::string sublist = "b0bc0de2 00000003 00000001 ";
    sec_buffer_s acl{};
};

}  // namespace

TEST_F(AccessList, RandomEditsAgreeWithASortedMap) {
    std::mt19937 random{7};
    Model model;
    for (int i = 0; i < 3000; ++i) {
        const uint32_t type = 2 + random() % 3, mech = random() % 3, perm = random();
        std::string id(1 + random() % 3, ' ');
        for (char& letter : id) letter = "ab\xe9"[random() % 3];
        const std::string key = type == 2 ? "" : id;
        Model::Sublist* found = model.find(type, mech);
        if (random() % 2) {
            (found ? *found : model.sublists.emplace_back(Model::Sublist{type, mech})).permissions[key] = perm;
            ASSERT_EQ(edit(true, id, 0x10000 + type, mech, perm), 0);
        } else {
            ASSERT_EQ(failure(edit(false, id, type, mech)),
                      found && found->permissions.erase(key) ? Failure() : Failure(18, 39));
        }
        ASSERT_TRUE(bytes() == model.bytes()) << i;
    }
}

TEST_F(AccessList, SortsWhatWasStoredOutOfOrder) {
    load(from_hex(head + "00000003" + sublist + "00000000 00000003" + entry("63") + entry("61") + entry("64")));
    ASSERT_EQ(edit(true, "b"), 0);
    EXPECT_EQ(to_hex(bytes()), digits(head + "00000004" + sublist + "00000000 00000004" + entry("61") + entry("62") +
                                      entry("63") + entry("64")));
    load(from_hex(head + "00000002" + sublist + "00000000 00000002" + entry("61") + entry("61")));
    EXPECT_EQ(failure(edit(true, "b")), Failure(23, 37));
}

TEST_F(AccessList, LeavesACorruptListAlone) {
    const std::string one = head + "00000001" + sublist, only = one + "00000000 00000001";
    for (const std::string& stored :
         {std::string{"b0bc0d"}, "00" + only.substr(2) + entry("61"), head + "00000000",
          std::string{"b0bc0de1 00000000 00000001 00000000 00"}, one + "00000004 00000001" + entry("61"),
          one + "00000026 00000001" + entry("61"), one + "00000000 00000002" + entry("61"),
          head + "00000002" + sublist + "00000000 00000001" + entry("61"),
          only + "00000000 00000001 00000000 0003 0000", only + "00000013 00000001 00000000 0003 61000000",
          only + "00000012 00000001 00000000 0003 61616161"}) {
        load(from_hex(stored));
        EXPECT_EQ(failure(edit(true, "b", 4)), Failure(6, 42)) << stored;
        EXPECT_EQ(bytes(), from_hex(stored));
    }
    load("\xb0\xbc");
    EXPECT_EQ(failure(sec_release_acl(&acl)), Failure(6, 42));
    EXPECT_EQ(failure(sec_release_acl(nullptr)), Failure(4, 35));
    load("");
    EXPECT_EQ(acl.value, nullptr);
}

TEST_F(AccessList, RefusesAMalformedEntry) {
    for (const char* given : {"0000000f 00000001 00000000 0003 00", "00000010 00000001 00000000 0003 6161"}) {
        std::string malformed = from_hex(given);
        EXPECT_EQ(failure(sec_add_acle_to_acl(reinterpret_cast<sec_acle_t>(malformed.data()), 1, &acl)),
                  Failure(4, 35));
        EXPECT_EQ(acl.value, nullptr);
    }
}

TEST_F(AccessList, ReleasesAListOfEntriesAndLeavesThePointer) {
    sec_acle_list_t list = nullptr;
    EXPECT_EQ(sec_release_acle_list(&list), 0);
    list = static_cast<sec_acle_list_t>(calloc(1, sizeof *list));
    ASSERT_EQ(sec_create_acle(1, 0, SEC_ACLE_USER, "a", &list->elements), 0);
    EXPECT_EQ(sec_release_acle_list(&list), 0);
    EXPECT_NE(list, nullptr);
}

TEST_F(AccessList, EditsALargeListOnASmallStack) {
    Model model{{{3, 1}}};
    for (int i = 0; i < 50000; ++i) model.sublists[0].permissions[std::to_string(i)] = 0;
    load(model.bytes());
    pthread_attr_t small;
    pthread_attr_init(&small);
    ASSERT_EQ(pthread_attr_setstacksize(&small, 128 * 1024), 0);
    std::function<void()> work = [&] { EXPECT_EQ(edit(false, "777"), 0); };
    const auto run = [](void* body) -> void* { return (*static_cast<std::function<void()>*>(body))(), nullptr; };
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &small, run, &work), 0);
    pthread_join(thread, nullptr);
    model.sublists[0].permissions.erase("777");
    EXPECT_TRUE(bytes() == model.bytes());
}

TEST_F(AccessList, KeepsItsEntriesWhenMemoryRunsOut) {
    ASSERT_EQ(edit(true, "a"), 0);
    const std::string before = bytes();
    fail_each_allocation([&] { return edit(true, "b"); },
                         [&](int rc, bool failed) {
                             EXPECT_EQ(rc, failed ? SEC_S_MEMORY_ERR : 0);
                             EXPECT_EQ(bytes() == before, failed);
                         });
    EXPECT_EQ(sec_release_acl(&acl), 0);
}

TEST_F(Secured, ShowsEntriesAndGrantsNothing) {
    sec_acle_t entry;
    EXPECT_EQ(failure(sec_create_acle(1, 7, SEC_ACLE_GROUP, "", &entry)), Failure(4, 35));
    ASSERT_EQ(sec_create_acle(1, 7, SEC_ACLE_USER, "abc", &entry), 0);
    ASSERT_EQ(sec_display_acle_id(entry, &out), 0);
    EXPECT_EQ(taken_digits(out), "61626300");
    accept_client();
    ASSERT_EQ(sec_add_acle_to_acl(entry, 2, &out), 0);
    EXPECT_EQ(sec_release_acle(&entry), 0);

    sec_boolean_t granted = 1, modified = 1;
    EXPECT_EQ(sec_sec_verify_perm_from_ctx(&st, context, 7, &out, &granted, &modified), 0);
    EXPECT_EQ(granted + modified, 0U);
    EXPECT_EQ(failure(sec_sec_verify_perm_from_ctx(&st, service, 7, &out, &granted, &modified)), Failure(4, 4));
    EXPECT_EQ(failure(sec_sec_verify_perm_from_ctx(&st, context, 7, Hex{"b0"}, &granted, &modified)), Failure(23, 42));
    EXPECT_EQ(sec_sec_verify_perm_from_cab(&st, context, &out, 7, &out, &granted, nullptr), 4);
    EXPECT_THAT(current_message(), testing::HasSubstr("position: 7"));
}

}  // namespace qz::test
