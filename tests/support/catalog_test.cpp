// Message catalogs: the language chain, locale-name fallbacks, aliases, both byte orders,
// hash table and binary search, damaged catalogs, errno, and format checks.
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/catalog.h"
#include "support/catalog_writer.h"

namespace fs = std::filesystem;

// Drives message lookup end to end: a test writes catalogs into a temporary tree, sets locale
// variables, and compares the text that comes back. A failed lookup returns the message itself, so
// a rejected catalog or an unknown language shows up as English text, or as French where a second
// language is listed. The environment, the configured directories and the records kept from
// earlier lookups belong to the whole process, so the fixture clears them around each test. Tests
// that replace catalogs already looked up must also call catalog_reset_for_test before looking
// again.
static const char *const locale_variables[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };

// Gives each test its own root: "locale" holds the catalogs, and "cwd" stands in for the current
// directory when the alias file is searched. Neither the real working directory nor installed
// catalogs take part.
class Catalogs : public testing::Test {
protected:
  fs::path root;

  void SetUp () override
  {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vorn-catalog-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "locale");
    for (const char *v : locale_variables)
      unsetenv(v);
    // The first argument is the catalog directory, the second a colon-separated search list for
    // locale.alias. Both strings are temporaries, valid only until this statement ends.
    catalog_set_directories_for_test((root / "locale").c_str(), (root / "locale").string().append(":").append((root / "cwd").string()).c_str());
    catalog_reset_for_test();
  }

  void TearDown () override
  {
    // A LANGUAGE left set here would choose the language of whatever runs next in this process.
    // The framework calls TearDown even after a failed assertion, so the cleanup is not skipped.
    for (const char *v : locale_variables)
      unsetenv(v);
    catalog_set_directories_for_test(nullptr, nullptr);
    catalog_reset_for_test();
    fs::remove_all(root);
  }

  // Writes locale/<locale>/LC_MESSAGES/<domain>.mo, replacing an existing file. The stream is a
  // temporary, so the file is flushed and closed before the method returns and a lookup can follow
  // at once. Earlier lookup records are not dropped here.
  void install (const std::string &locale, const std::vector<unsigned char> &bytes, const char *domain = "zib")
  {
    fs::path dir = root / "locale" / locale / "LC_MESSAGES";
    fs::create_directories(dir);
    std::ofstream(dir / (std::string(domain) + ".mo"), std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  void write_alias_file (const fs::path &dir, const std::string &text)
  {
    fs::create_directories(dir);
    std::ofstream(dir / "locale.alias") << text;
  }

  // Copies the result into a string so that EXPECT_EQ compares text, not addresses. Tests of a
  // null message or of pointer identity call catalog_find_message directly.
  static std::string find (const char *message, const char *domain = "zib")
  {
    return catalog_find_message(domain, message, catalog_category_messages);
  }
};

// The damage tests patch bytes by position and rely on this layout. Four messages put the
// originals table at 28, the translations table at 28 + 32 = 60, the hash table at 92 and, with 11
// slots, the strings at 92 + 44 = 136. The writer sorts, so entry 1 is "%s: not in executable
// format".
static std::vector<unsigned char> german (const catalog_writer_options &o = {})
{
  return write_catalog({ { "File truncated", "Datei abgeschnitten" },
                         { "File format not recognized", "Dateiformat nicht erkannt" },
                         { "%s: not in executable format", "%s: kein ausfuehrbares Format" },
                         { "section %d of %s", "Abschnitt %d von %s" } }, o);
}

TEST_F(Catalogs, WithNoLocaleVariableMessagesComeBackUnchangedAndNothingIsLoaded)
{
  install("de", german());
  unsigned before = catalog_load_counter();
  const char *message = "File truncated";
  // Both sides are const char pointers, so this demands the very same pointer back, not merely
  // equal text.
  EXPECT_EQ(catalog_find_message("zib", message, catalog_category_messages), message);
  EXPECT_EQ(catalog_load_counter(), before);
  EXPECT_EQ(catalog_find_message("zib", nullptr, catalog_category_messages), nullptr);
}

TEST_F(Catalogs, EachVariableOfTheChainChoosesTheLanguageInOrder)
{
  install("de", german());
  install("fr", write_catalog({ { "File truncated", "Fichier tronque" } }));
  // A nullptr leaves the variable unset. The first non-empty variable decides alone: with "::it:"
  // in LANGUAGE, no Italian catalog exists and the list runs out, so the result is English
  // although LANG says "de". In "C:de" the C entry ends the search before "de" is reached.
  struct { const char *language, *lc_all, *lc_messages, *lang, *expected; } cases[] = {
    { nullptr, nullptr, nullptr, "de",     "Datei abgeschnitten" },
    { nullptr, nullptr, "fr",    "de",     "Fichier tronque" },
    { nullptr, "de",    "fr",    "fr",     "Datei abgeschnitten" },
    { "fr",    "de",    "de",    "de",     "Fichier tronque" },
    { "",      "",      "fr",    "de",     "Fichier tronque" },       // empty values are skipped
    { "C",     nullptr, nullptr, "de",     "File truncated" },
    { "POSIX", nullptr, nullptr, "de",     "File truncated" },
    { "de:fr", nullptr, nullptr, nullptr,  "Datei abgeschnitten" },
    { "it:fr", nullptr, nullptr, nullptr,  "Fichier tronque" },       // first with a catalog
    { "::it:", nullptr, nullptr, "de",     "File truncated" },        // list end counts as C
    { "C:de",  nullptr, nullptr, nullptr,  "File truncated" },
  };
  for (auto &c : cases) {
    // Must keep the order of locale_variables, since the loop pairs the two by index. Nothing is
    // reset between rows, so a changed variable has to take effect on the next lookup.
    const char *values[] = { c.language, c.lc_all, c.lc_messages, c.lang };
    for (int i = 0; i < 4; ++i) {
      if (values[i])
        setenv(locale_variables[i], values[i], 1);
      else
        unsetenv(locale_variables[i]);
    }
    EXPECT_EQ(find("File truncated"), c.expected)
      << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
      << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
  }
  // A message the catalog lacks, and another domain, stay English.
  setenv("LANGUAGE", "de", 1);
  EXPECT_EQ(find("Nothing like this"), "Nothing like this");
  EXPECT_EQ(find("File truncated", "tessera"), "File truncated");
}

TEST_F(Catalogs, ALocaleNameFallsBackFromTheMostSpecificToThePlainLanguage)
{
  // Each alternative in turn is the only one installed.
  const char *alternatives[] = { "de_DE.ISO-8859-1", "de_DE.iso88591", "de_DE", "de.ISO-8859-1", "de.iso88591", "de" };
  // The codeset is tried as written and in a reduced form, "ISO-8859-1" becoming "iso88591", first
  // with the territory and then without it. The reset makes each round search the disk anew.
  for (const char *installed : alternatives) {
    fs::remove_all(root / "locale");
    install(installed, german());
    catalog_reset_for_test();
    setenv("LANGUAGE", "de_DE.ISO-8859-1", 1);
    EXPECT_EQ(find("File truncated"), "Datei abgeschnitten") << installed;
    // The second lookup goes through the records made by the first.
    EXPECT_EQ(find("File format not recognized"), "Dateiformat nicht erkannt") << installed;
  }
  // The most specific one wins when several are installed.
  install("de_DE", write_catalog({ { "File truncated", "Datei abgeschnitten (DE)" } }));
  // The loop leaves only "de" installed and LANGUAGE still set. The new de_DE catalog holds one
  // message, so the second message below can only come from "de".
  catalog_reset_for_test();
  EXPECT_EQ(find("File truncated"), "Datei abgeschnitten (DE)");
  // Messages missing from the specific catalog come from the plainer one.
  EXPECT_EQ(find("File format not recognized"), "Dateiformat nicht erkannt");
  // A modifier and a territory-only name.
  setenv("LANGUAGE", "de_AT@euro", 1);
  EXPECT_EQ(find("File format not recognized"), "Dateiformat nicht erkannt");
}

TEST_F(Catalogs, AnAliasInTheCurrentDirectorysFileFindsItsValuesCatalogs)
{
  install("de_DE", german());
  // The comment, the blank line, the leading spaces and the tab must not hide the alias. Its value
  // names a codeset that is not installed, so the lookup also has to fall back to de_DE.
  write_alias_file(root / "cwd", "# comment\n\n   german\tde_DE.ISO-8859-1\nonlyoneword\nfrench fr_FR\n");
  setenv("LANGUAGE", "German", 1);   // aliases ignore case
  EXPECT_EQ(find("File truncated"), "Datei abgeschnitten");
  setenv("LANGUAGE", "klingon", 1);
  EXPECT_EQ(find("File truncated"), "File truncated");
}

TEST_F(Catalogs, AliasLinesOfUpTo1024CharactersAreReadAndLongerOnesSkipped)
{
  install("de_DE", german());
  install("fr", write_catalog({ { "File truncated", "Fichier tronque" } }));
  // The length must not be below the line's own size, because the subtraction is unsigned and
  // would wrap to a huge count.
  auto padded = [](std::string line, size_t length) { return line + std::string(length - line.size(), ' '); };
  // The last line has no newline, and is exactly 1024 characters too.
  write_alias_file(root / "cwd", padded("german de_DE", 1024) + "\n" + padded("gallic fr", 1025) + "\n"
                                   + padded("french fr", 1024));
  for (auto [language, expected] : { std::pair{ "german", "Datei abgeschnitten" },
                                     std::pair{ "gallic", "File truncated" },
                                     std::pair{ "french", "Fichier tronque" } }) {
    setenv("LANGUAGE", language, 1);
    EXPECT_EQ(find("File truncated"), expected) << language;
  }
}

TEST_F(Catalogs, AnAliasFileWithCrLfLineEndsReadsAsItsLfTwin)
{
  install("de_DE", german());
  // 1024 characters and CR LF: the CR is no character of the line.
  std::string line = "german de_DE";
  // The long line has 1025 bytes before its LF. If the CR counted, it would be over the limit and
  // skipped, and the lookup would return English.
  write_alias_file(root / "cwd", "# comment\r\n\r\n" + line + std::string(1024 - line.size(), ' ') + "\r\n");
  setenv("LANGUAGE", "german", 1);
  EXPECT_EQ(find("File truncated"), "Datei abgeschnitten");
}

TEST_F(Catalogs, ALocaleNameWithASlashNeverLeadsOutOfTheCatalogDirectory)
{
  // A catalog outside the catalog directory, reachable only through "..".
  fs::create_directories(root / "outside" / "LC_MESSAGES");
  std::vector<unsigned char> bytes = write_catalog({ { "File truncated", "from outside" } });
  std::ofstream(root / "outside" / "LC_MESSAGES" / "zib.mo", std::ios::binary)
    .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  install("fr", write_catalog({ { "File truncated", "Fichier tronque" } }));
  write_alias_file(root / "cwd", "sneaky ../outside\n");
  // The first entry gives the path directly, the second through an alias, so the value of an alias
  // is held to the same rule as the name. The French result shows that the bad name is passed over
  // without ending the list.
  for (const char *language : { "../outside:fr", "sneaky:fr" }) {
    catalog_reset_for_test();
    setenv("LANGUAGE", language, 1);
    EXPECT_EQ(find("File truncated"), "Fichier tronque") << language;
  }
}

TEST_F(Catalogs, BothByteOrdersAndBothLookupMethods)
{
  struct { bool swapped, hash; } cases[] = { { false, true }, { true, true }, { false, false }, { true, false } };
  for (auto &c : cases) {
    fs::remove_all(root / "locale");
    catalog_writer_options o;
    o.swapped = c.swapped;
    o.hash_table = c.hash;
    install("de", german(o));
    catalog_reset_for_test();
    setenv("LANGUAGE", "de", 1);
    unsigned before = catalog_load_counter();
    EXPECT_EQ(find("%s: not in executable format"), "%s: kein ausfuehrbares Format") << c.swapped << c.hash;
    EXPECT_EQ(find("File format not recognized"), "Dateiformat nicht erkannt");
    // In sorted order "Zzz" falls between "File truncated" and "section", and "A" between "%s" and
    // "File format". The binary search therefore has to end on misses inside the table.
    EXPECT_EQ(find("Zzz not there"), "Zzz not there");
    EXPECT_EQ(find("A not there"), "A not there");
    EXPECT_EQ(catalog_load_counter(), before + 1);   // loaded once
  }
}

TEST_F(Catalogs, DamagedOrForeignCatalogsAreIgnored)
{
  std::vector<unsigned char> good = german();
  // Cutting 10 bytes off the end damages only the last translation, "Abschnitt %d von %s"; "File
  // truncated" is still whole. The catalog must be rejected all the same. With no hash table, 60
  // bytes end just where the translations table would start.
  std::vector<std::vector<unsigned char>> bad = {
    german({ .revision = 1 }),
    german({ .truncate_to = 20 }),                         // shorter than the header
    german({ .truncate_to = good.size() - 10 }),           // strings cut off
    german({ .hash_table = false, .truncate_to = 60 }),    // tables cut off
  };
  std::vector<unsigned char> wrong_magic = good;
  wrong_magic[0] ^= 1;
  bad.push_back(wrong_magic);
  std::vector<unsigned char> wild_offset = good;
  wild_offset[12 + 4] = 0xff;                              // first original's offset
  bad.push_back(wild_offset);
  std::vector<unsigned char> wild_hash = good;
  wild_hash[28 + 16 * 4] = 0xff;                          // the first hash slot names an entry beyond the count
  bad.push_back(wild_hash);
  std::vector<unsigned char> huge_count = good;
  // Sets the top byte of the entry count, turning 4 into 0x7f000004, far more entries than the
  // file can hold.
  huge_count[8 + 3] = 0x7f;
  bad.push_back(huge_count);
  for (size_t i = 0; i < bad.size(); ++i) {
    fs::remove_all(root / "locale");
    install("de", bad[i]);
    install("fr", write_catalog({ { "File truncated", "Fichier tronque" } }));
    catalog_reset_for_test();
    setenv("LANGUAGE", "de:fr", 1);
    EXPECT_EQ(find("File truncated"), "Fichier tronque") << "damaged catalog " << i;
    EXPECT_EQ(catalog_lookup_in_bytes_for_test(bad[i].data(), bad[i].size(), "File truncated"), nullptr) << i;
  }
}

TEST_F(Catalogs, AHashTableWithoutAnEmptySlotEndsTheProbeInsteadOfLoopingForEver)
{
  std::vector<unsigned char> bytes = german();
  // The header's hash size and offset; fill every slot with entry 1.
  uint32_t size, offset;
  std::memcpy(&size, bytes.data() + 20, 4);
  std::memcpy(&offset, bytes.data() + 24, 4);
  ASSERT_GT(size, 2u);
  // Slots hold an entry number counted from 1, with 0 for empty. A miss normally stops at an empty
  // slot; with 1 in all 11 slots, each probe meets the same wrong message and only a bound on the
  // probes can end the search.
  for (uint32_t i = 0; i < size; ++i) {
    uint32_t one = 1;
    std::memcpy(bytes.data() + offset + 4 * i, &one, 4);
  }
  EXPECT_STREQ(catalog_lookup_in_bytes_for_test(bytes.data(), bytes.size(), "not in it"), "not in it");
}

TEST_F(Catalogs, ATranslationWhoseConversionsDifferIsNotUsed)
{
  // Rejection is per message, so the good entries of this catalog stay in use. Swapped types are
  // refused, as are conversions the original lacks, which would read arguments that were not
  // passed. A change from %x to %X is accepted, but numbered arguments are refused even where both
  // are strings.
  install("de", write_catalog({ { "%s: bad value %d", "%d: falscher Wert %s" },
                                { "%lu bytes", "%lu Bytes" },
                                { "%x at %s", "%X bei %s" },
                                { "plain", "%s%s%s" },
                                { "%s: %s", "%2$s: %1$s" } }));
  setenv("LANGUAGE", "de", 1);
  EXPECT_EQ(find("%s: bad value %d"), "%s: bad value %d");
  EXPECT_EQ(find("%lu bytes"), "%lu Bytes");
  EXPECT_EQ(find("%x at %s"), "%X bei %s");
  EXPECT_EQ(find("plain"), "plain");
  EXPECT_EQ(find("%s: %s"), "%s: %s");
}

TEST_F(Catalogs, ErrnoIsPreservedAndCategoriesHaveTheirNames)
{
  install("de", german());
  setenv("LANGUAGE", "de_CH", 1);   // some files are missing on the way
  // Looking for de_CH before de makes file opens fail, which sets errno. 1234 is no value such a
  // failure would leave, so finding it afterwards shows it was restored.
  errno = 1234;
  EXPECT_EQ(find("File truncated"), "Datei abgeschnitten");
  EXPECT_EQ(errno, 1234);
  EXPECT_STREQ(catalog_category_name(-1), "LC_MESSAGES");
  EXPECT_STREQ(catalog_category_name(0), "LC_ALL");
  // These numbers are the catalog code's own. In glibc LC_TIME is 2, so the host's macros cannot
  // be passed here.
  EXPECT_STREQ(catalog_category_name(5), "LC_TIME");
  EXPECT_STREQ(catalog_category_name(9), "LC_XXX");
  // The category's own variable and directory follow the category.
  unsetenv("LANGUAGE");
  // Only LC_TIME is set now, so category 5 finds German while the messages category has no
  // language and returns English, although its German file is still installed.
  setenv("LC_TIME", "de", 1);
  fs::create_directories(root / "locale" / "de" / "LC_TIME");
  fs::copy_file(root / "locale" / "de" / "LC_MESSAGES" / "zib.mo", root / "locale" / "de" / "LC_TIME" / "zib.mo");
  EXPECT_STREQ(catalog_find_message("zib", "File truncated", 5), "Datei abgeschnitten");
  EXPECT_STREQ(catalog_find_message("zib", "File truncated", catalog_category_messages), "File truncated");
}
