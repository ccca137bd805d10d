// The library's messages and error texts through an installed message catalog.  A test
// binary of its own: the catalog it loads stays loaded for the rest of the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/catalog.h"
#include "support/catalog_writer.h"
#include "zib/test_util.h"
#include "zib/zib.h"

TEST(ZibCatalog, MessagesAndErrorTextsAreTranslatedOnceACatalogIsLoaded)
{
  temp_dir dir;
  // English first: the sites keep what they looked up until a catalog is loaded.
  EXPECT_STREQ(zib_error_text(zib_err_bad_value), "Bad value");
  std::filesystem::create_directories(dir.path + "/de/LC_MESSAGES");
  std::vector<unsigned char> bytes = write_catalog({
    { "Bad value", "Falscher Wert" },
    { "zib assertion fail %s:%d", "zib-Zusicherung verletzt %s:%d" },
  });
  write_file(dir.path + "/de/LC_MESSAGES/zib.mo", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  catalog_set_directories_for_test(dir.path.c_str(), dir.path.c_str());
  for (const char *v : { "LC_ALL", "LC_MESSAGES", "LANG" })
    unsetenv(v);
  setenv("LANGUAGE", "de", 1);
  // Any lookup loads the catalog; the library's sites then look their texts up again.
  EXPECT_STREQ(catalog_find_message("zib", "Bad value", catalog_category_messages),
               "Falscher Wert");
  EXPECT_STREQ(zib_error_text(zib_err_bad_value), "Falscher Wert");
  EXPECT_STREQ(zib_error_text(zib_err_truncated), "File truncated");   // not in the catalog
  std::string err = stderr_of([] { zib_assertion_failed("srec", 2); });
  EXPECT_EQ(err, "ZIB: zib-Zusicherung verletzt srec:2\n");
  unsetenv("LANGUAGE");
  catalog_set_directories_for_test(nullptr, nullptr);
}
