// support/catalog.h: translation of messages through compiled message catalogs.
//
// catalog_find_message takes a message domain ("zib", "tessera"), the English text and a
// locale category and returns the translation for the user's language, or the English
// text itself.  The language comes from the first non-empty one of LANGUAGE, LC_ALL, the
// category's variable (LC_MESSAGES) and LANG, a ':'-separated list tried in order; "C"
// or "POSIX" ends the search.  Locale names may carry a territory, code set and modifier
// ("de_DE.ISO-8859-1@euro"): catalogs are tried from the most specific name down to the
// plain language.  Aliases come from "locale.alias" files.  Catalog files live at
// CATALOG_DIRECTORY/LOCALE/LC_MESSAGES/DOMAIN.mo, in either byte order, and are loaded
// once each.
//
// Nothing here reports an error: a missing or damaged file, a missing message or a lack
// of memory all give the English text.  errno is preserved across the call.
//
// Translations are used as printf formats by the object-file library, so a translation
// whose conversions differ from the original's is not used (the original is returned).
#pragma once

// The category every caller passes: LC_MESSAGES.
constexpr int catalog_category_messages = -1;

// The translation of "message" in "domain" (null: "messages") for "category" (see
// catalog_category_name), or "message" itself.  A null message gives null.
const char *catalog_find_message (const char *domain, const char *message, int category);

// The name of a category: 0 "LC_ALL", 1 "LC_COLLATE", 2 "LC_CTYPE", 3 "LC_MONETARY",
// 4 "LC_NUMERIC", 5 "LC_TIME", -1 "LC_MESSAGES", any other "LC_XXX".
const char *catalog_category_name (int category);

// The number of catalogs loaded so far.  A caller that caches a translation compares it
// with the value it saw and asks again when it has changed.
unsigned catalog_load_counter ();

// The directory the catalogs are installed under.
#define CATALOG_DIRECTORY "/usr/local/share/locale"

// Test hooks: look for catalogs under "directory" and for alias files along the
// ':'-separated "alias_path" instead of the installed places (null restores them), and
// forget every record, catalog and alias read so far.  Programs never call these.
void catalog_set_directories_for_test (const char *directory, const char *alias_path);
void catalog_reset_for_test ();

// Test and fuzz hook: checks "size" bytes as a catalog file and looks "message" up in it.
// Returns the translation, "message" when the catalog has none (or one whose conversions
// differ), and null when the bytes are not an acceptable catalog.
const char *catalog_lookup_in_bytes_for_test (const unsigned char *bytes, unsigned long size, const char *message);
