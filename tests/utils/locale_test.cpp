// Locale snapshots, UTF-8 names and catalog paths.

#include <gmock/gmock.h>

#include <clocale>

#include "tests/support/allocations.h"
#include "tests/utils/catalogs.h"
#include "tests/utils/snapshot.h"

namespace qz::test {
namespace {

using testing::ElementsAre;

TEST(Locale, SnapshotDescribesTheProcess) {
    const LocaleSnapshot plain;
    ASSERT_EQ(plain.result, 0);
    // The categories come in this fixed order, and the names in the next test are listed in the
    // same one.
    EXPECT_THAT(std::vector(plain.categories, plain.categories + plain.category_count),
                ElementsAre(LC_COLLATE, LC_CTYPE, LC_MESSAGES, LC_MONETARY, LC_NUMERIC, LC_TIME));
    EXPECT_THAT(plain.all_names(), testing::Each("C"));
    ASSERT_EQ(plain.item_count, 1U);
    EXPECT_EQ(plain.items[0], RADIXCHAR);
    EXPECT_STREQ(plain.values[0], ".");
    EXPECT_STREQ(plain.code_set, "ANSI_X3.4-1968");

    // Assuming UTF-8 changes the reported code set without any call to setlocale().
    ob_assume_utf8_1();
    EXPECT_STREQ(LocaleSnapshot{}.code_set, "UTF-8");
    // A release with nothing to release must be harmless.
    ob_rel_locale_info_1(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(Locale, SnapshotResolvesAliasesByTheirLastDefinition) {
    empty_system_locale_folder();
    // Three categories get locales of their own, so that one alias file can test three outcomes in
    // a single snapshot.
    ASSERT_TRUE(setlocale(LC_TIME, make_locale("C", "ISO-8859-1").c_str()));
    ASSERT_TRUE(setlocale(LC_CTYPE, make_locale("C", "ISO-8859-2").c_str()));
    ASSERT_TRUE(setlocale(LC_NUMERIC, make_locale("C", "ISO-8859-3").c_str()));
    // ISO-8859-1 is defined twice; the later line wins, and its alias ends at the first blank,
    // giving "last". The comment line and the line without an alias do not undo that. ISO-8859-2
    // has just a comment behind it and keeps its name, and the longer ISO-8859-20 is not a match.
    // The last line counts although no newline ends it.
    write_file("/usr/share/locale/locale.alias",
               "xx_XX.ISO-8859-1 first\n"
               "C never\n\n"
               " \txx_XX.ISO-8859-1\t last and more\n"
               "#xx_XX.ISO-8859-1 comment\n"
               "xx_XX.ISO-8859-1\n"
               "xx_XX.ISO-8859-2 # comment\n"
               "xx_XX.ISO-8859-20 other\n"
               "xx_XX.ISO-8859-3 unterminated");
    // In snapshot order: collate, ctype, messages, monetary, numeric, time. "C" is not replaced,
    // although the file has a line for it.
    const auto expected = ElementsAre("C", "xx_XX.ISO-8859-2", "C", "C", "unterminated", "last");
    EXPECT_THAT(LocaleSnapshot{}.all_names(), expected);

    // Emptying the file changes nothing, as the aliases were kept from the first snapshot. A test
    // that needs other aliases must write them before that.
    write_file("/usr/share/locale/locale.alias", "");
    EXPECT_THAT(LocaleSnapshot{}.all_names(), expected);
}

TEST(Locale, SnapshotStoresNothingWithoutMemory) {
    fail_each_allocation([] { return LocaleSnapshot{}; },
                         [](const LocaleSnapshot& snapshot, bool failed) {
                             EXPECT_EQ(snapshot.result, failed ? 21 : 0);
                             // A failure at any allocation must leave no names behind, not even
                             // those already gathered.
                             EXPECT_EQ(snapshot.names == nullptr, failed);
                         });
}

TEST(Locale, NamesTheUtf8Form) {
    // The language is put in lower case and the territory kept as given. What follows the dot is
    // replaced, so the "_C" in "A.B_C" does not count as a territory. Without a dot the suffix is
    // added at the end, even behind "@euro". A bare "C" or "POSIX" stays, but "C.UTF-8" is treated
    // like any other name and becomes "c.UTF-8".
    const std::pair<const char*, const char*> cases[] = {{"C", "C"},
                                                         {"POSIX", "POSIX"},
                                                         {"ja_JP.eucJP", "ja_JP.UTF-8"},
                                                         {"De", "de.UTF-8"},
                                                         {"C.UTF-8", "c.UTF-8"},
                                                         {"EN_us.ISO8859-1@x", "en_us.UTF-8"},
                                                         {"A.B_C", "a.UTF-8"},
                                                         {"de_DE@euro", "de_DE@euro.UTF-8"}};
    char* form = nullptr;
    for (const auto& [name, expected] : cases) {
        ASSERT_EQ(ob_get_utf8_locale_1(name, &form), 0) << name;
        EXPECT_STREQ(form, expected);
        // The form belongs to the caller until this release, so it is compared first.
        ob_rel_utf8_locale_1(form);
    }
    // A name has to begin with a language; these start with a separator or are empty, and give 23.
    for (const char* name : {"", "_DE", ".UTF-8", "/tmp", "@euro"}) EXPECT_EQ(ob_get_utf8_locale_1(name, &form), 23);
}

TEST(Locale, SwitchesAreIndependent) {
    const auto switches = [] {
        return std::vector{ob_utf8_is_assumed_1(), ob_utf8_is_not_modified_1(), ob_utf8_is_limited_to_bmp_1()};
    };
    // Preparing the locale must not turn on a switch, so after the next call the BMP limit stands
    // alone. Each later step adds its own and leaves the others as they were.
    ob_prepare_locale_1();
    ob_limit_utf8_to_bmp_1();
    EXPECT_THAT(switches(), ElementsAre(0, 0, 1));
    ob_do_not_modify_utf8_1();
    EXPECT_THAT(switches(), ElementsAre(0, 1, 1));
    ob_assume_utf8_1();
    EXPECT_THAT(switches(), ElementsAre(1, 1, 1));
}

// Each catalog's one message is its own path.
void make_catalogs(std::initializer_list<std::string> paths) {
    // The leading 1 is the message number. Reading message 1 therefore tells which file was
    // opened.
    for (const auto& path : paths) make_catalog(path, "1 " + path + "\n");
}

std::string opened(const std::string& locale, const char* name, unsigned options = 0) {
    const nl_catd catalog = ob_catopen_1(locale.c_str(), name, options);
    // catopen() signals failure with (nl_catd)-1 and not with null, and ob_catopen_1 does the
    // same.
    if (catalog == reinterpret_cast<nl_catd>(-1)) return "none";
    // Copied before the catalog is closed, because the text from catgets() lies in the catalog's
    // own memory.
    const std::string path = catgets(catalog, 1, 1, "");
    catclose(catalog);
    return path;
}

TEST(Catalog, IsFoundByTheUsableTemplatesInOrder) {
    empty_system_locale_folder();
    // Most of these are decoys: a catalog really exists where "%N/%L", "%L/%L/%N", "%X/%N" and the
    // template without %N would lead if they were followed.
    make_catalogs({"/var/tmp/fr/a.cat", "/var/tmp/any/a", "/var/tmp/any/b", "/var/tmp/a/fr", "/var/tmp/fr/fr/a",
                   "/var/tmp/%X/a", "/var/tmp/fixed", "/usr/share/locale/C/LC_MESSAGES/c.cat"});
    write_file("/var/tmp/fr/b.cat", "readable, but no catalog");
    setenv("NLSPATH",
           "/var/tmp/%N/%L:/var/tmp/%L/%L/%N:/var/tmp/%X/%N::/var/tmp/fixed:/var/tmp/%n%s%N:/var/tmp/any/%N%:"
           "/var/tmp/%L/%N.cat:/var/tmp/any/%N",
           1);
    // The first usable template is "%L/%N.cat". Those before it are passed over for %N ahead of
    // %L, a repeated %L, an unknown or unfinished % sequence, a missing %N or being empty.
    EXPECT_EQ(opened("fr", "a"), "/var/tmp/fr/a.cat");
    // The templates were kept from the first search, so the ones set above still apply to the
    // calls below.
    unsetenv("NLSPATH");
    // fr/b.cat exists but cannot be opened as a catalog, so the search moves on to the next
    // template.
    EXPECT_EQ(opened("fr", "b"), "/var/tmp/any/b");
    // A locale name too long for a path rules out the templates that contain it, not the whole
    // search.
    EXPECT_EQ(opened(std::string(5000, 'x'), "a"), "/var/tmp/any/a");
    EXPECT_EQ(opened("fr", "c"), "none");
    // With this option the system's folder is searched under the process's own LC_MESSAGES locale,
    // "C", and not under "fr".
    EXPECT_EQ(opened("fr", "c", NL_CAT_LOCALE), "/usr/share/locale/C/LC_MESSAGES/c.cat");
}

TEST(Catalog, IsLookedForInTheSystemsFolderByDefault) {
    empty_system_locale_folder();
    make_catalogs({"/usr/share/locale/fr/LC_MESSAGES/a.cat"});
    // An empty NLSPATH counts as none. The suffix is added just where it is lacking, so "a" and
    // "a.cat" lead to the same file.
    setenv("NLSPATH", "", 1);
    for (const char* name : {"a", "a.cat"}) EXPECT_EQ(opened("fr", name), "/usr/share/locale/fr/LC_MESSAGES/a.cat");
}

}  // namespace
}  // namespace qz::test
