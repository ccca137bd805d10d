// support/catalog.cpp: message catalogs (see catalog.h).
//
// Divisions: catalog files (checking, loading, looking up); locale names (splitting,
// paths); catalog records and their alternatives; locale aliases; catalog_find_message.
#include "support/catalog.h"
#include "support/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/io.h"

/* ---- Catalog files ---------------------------------------------------------------------- */

constexpr uint32_t catalog_magic = 0x950412de;
constexpr uint32_t catalog_magic_swapped = 0xde120495;
constexpr size_t catalog_header_size = 28;

struct loaded_catalog {
  std::vector<unsigned char> bytes;  // the whole file
  bool swapped;                      // words are in the other byte order
  uint32_t count;                    // N
  uint32_t originals;                // offset of the (length, offset) table of originals
  uint32_t translations;             // and of translations
  uint32_t hash_size;                // S (0 when no hash table is used)
  uint32_t hash_table;               // offset of the hash table
};

static unsigned catalog_loads = 0;

static uint32_t read_word (const loaded_catalog &c, uint64_t offset)
{
  uint32_t w;
  std::memcpy(&w, c.bytes.data() + offset, 4);
  return c.swapped ? __builtin_bswap32(w) : w;
}

// True when the (length, offset) entry at "entry" names a NUL-terminated string inside
// the file.
static bool string_entry_ok (const loaded_catalog &c, uint64_t entry)
{
  uint64_t length = read_word(c, entry);
  uint64_t offset = read_word(c, entry + 4);
  return offset + length < c.bytes.size() && c.bytes[offset + length] == 0;
}

// Checks every offset, length and hash entry of the file against its size and the
// entry count; fills the header fields.  False for a damaged or foreign file.
static bool check_catalog (loaded_catalog &c)
{
  uint64_t size = c.bytes.size();
  if (size < catalog_header_size)
    return false;
  uint32_t magic;
  std::memcpy(&magic, c.bytes.data(), 4);
  if (magic != catalog_magic && magic != catalog_magic_swapped)
    return false;
  c.swapped = magic == catalog_magic_swapped;
  if (read_word(c, 4) != 0)
    return false;   // only revision 0 is understood
  c.count = read_word(c, 8);
  c.originals = read_word(c, 12);
  c.translations = read_word(c, 16);
  c.hash_size = read_word(c, 20);
  c.hash_table = read_word(c, 24);
  uint64_t table_bytes = uint64_t(c.count) * 8;
  if (c.originals + table_bytes > size || c.translations + table_bytes > size)
    return false;
  for (uint64_t i = 0; i < c.count; ++i)
    if (!string_entry_ok(c, c.originals + i * 8) || !string_entry_ok(c, c.translations + i * 8))
      return false;
  if (c.hash_size <= 2) {
    c.hash_size = 0;
    return true;
  }
  if (c.hash_table + uint64_t(c.hash_size) * 4 > size)
    return false;
  for (uint64_t i = 0; i < c.hash_size; ++i)
    if (read_word(c, c.hash_table + i * 4) > c.count)
      return false;
  return true;
}

static const char *string_at (const loaded_catalog &c, uint32_t table, uint32_t index, uint32_t *length)
{
  uint64_t entry = table + uint64_t(index) * 8;
  *length = read_word(c, entry);
  return reinterpret_cast<const char *>(c.bytes.data() + read_word(c, entry + 4));
}

static uint32_t hash_message (const char *message)
{
  uint32_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(message); *p; ++p) {
    h = (h << 4) + *p;
    uint32_t top = h & 0xf0000000u;
    if (top) {
      h ^= top >> 24;
      h ^= top;
    }
  }
  return h;
}

// The translation of "message" in "c", or null.
static const char *catalog_lookup (const loaded_catalog &c, const char *message)
{
  size_t length = std::strlen(message);
  uint32_t found_length;
  if (c.hash_size > 2) {
    uint32_t h = hash_message(message);
    uint32_t index = h % c.hash_size;
    uint32_t step = 1 + h % (c.hash_size - 2);
    // A table with no empty slot on the probe's path would loop for ever: stop after
    // one probe per slot.
    for (uint32_t probes = 0; probes < c.hash_size; ++probes) {
      uint32_t entry = read_word(c, c.hash_table + uint64_t(index) * 4);
      if (entry == 0)
        return nullptr;
      const char *original = string_at(c, c.originals, entry - 1, &found_length);
      if (found_length == length && std::memcmp(original, message, length) == 0)
        return string_at(c, c.translations, entry - 1, &found_length);
      index = static_cast<uint32_t>((uint64_t(index) + step) % c.hash_size);
    }
    return nullptr;
  }
  uint32_t low = 0, high = c.count;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    const char *original = string_at(c, c.originals, middle, &found_length);
    int order = std::strcmp(message, original);
    if (order == 0)
      return string_at(c, c.translations, middle, &found_length);
    if (order < 0)
      high = middle;
    else
      low = middle + 1;
  }
  return nullptr;
}

// Reads the file at "path" as a catalog; null when it is missing, short or damaged.
static std::unique_ptr<loaded_catalog> load_catalog_file (const std::string &path)
{
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0)
    return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(catalog_header_size)
      || st.st_size > 0x7fffffff) {
    ::close(fd);
    return nullptr;
  }
  auto c = std::make_unique<loaded_catalog>();
  c->bytes.resize(static_cast<size_t>(st.st_size));
  long got = read_all_bytes(fd, c->bytes.data(), c->bytes.size());
  ::close(fd);
  if (got != static_cast<long>(c->bytes.size()) || !check_catalog(*c))
    return nullptr;
  ++catalog_loads;
  return c;
}

/* ---- Conversions of printf formats ------------------------------------------------------ */

// The argument-consuming parts of each conversion in "format": one word per conversion
// ('*' widths and precisions, length letters and the conversion's kind).
static std::string conversion_signature (const char *format)
{
  std::string signature;
  for (const char *p = format; *p; ++p) {
    if (*p != '%')
      continue;
    ++p;
    if (*p == '%')
      continue;
    std::string spec;
    for (; *p && std::strchr("0123456789$", *p); ++p)   // positions ("%2$s") and widths
      if (*p == '$')
        spec += '$';
    for (; *p && std::strchr("-+ #'0123456789.*", *p); ++p)
      if (*p == '*')
        spec += '*';
    for (; *p && std::strchr("hlLqjzt", *p); ++p)
      spec += *p;
    char kind = *p;
    if (kind == 0)
      return signature + "!";   // a format that ends inside a conversion
    if (std::strchr("di", kind))
      kind = 'd';
    else if (std::strchr("ouxX", kind))
      kind = 'u';
    else if (std::strchr("eEfFgGaA", kind))
      kind = 'f';
    spec += kind;
    signature += spec;
    signature += ' ';
  }
  return signature;
}

static bool same_conversions (const char *original, const char *translation)
{
  return conversion_signature(original) == conversion_signature(translation);
}

const char *catalog_lookup_in_bytes_for_test (const unsigned char *bytes, unsigned long size, const char *message)
{
  loaded_catalog c;
  c.bytes.assign(bytes, bytes + size);
  if (!check_catalog(c))
    return nullptr;
  const char *translation = catalog_lookup(c, message);
  if (!translation || !same_conversions(message, translation))
    return message;
  // The catalog is a local: hand back a copy that lives on (tests and fuzzing only).
  static std::string kept;
  kept = translation;
  return kept.c_str();
}

/* ---- Locale names ----------------------------------------------------------------------- */

enum : int {
  part_revision   = 0x01,
  part_sponsor    = 0x02,
  part_special    = 0x04,
  part_normalized = 0x08,
  part_codeset    = 0x10,
  part_territory  = 0x20,
  part_audience   = 0x40,
  part_modifier   = 0x80,
  parts_cen       = 0x47,   // the second naming convention
  parts_xpg       = 0x98,
  parts_both_codesets = part_codeset | part_normalized,
};

struct locale_parts {
  std::string language, territory, codeset, normalized, modifier, audience, special, sponsor, revision;
  int mask = 0;
};

static std::string normalize_codeset (const std::string &codeset)
{
  std::string out;
  bool only_digits = true;
  for (unsigned char c : codeset) {
    if (std::isalpha(c)) {
      out += static_cast<char>(std::tolower(c));
      only_digits = false;
    } else if (std::isdigit(c)) {
      out += static_cast<char>(c);
    }
  }
  return only_digits ? "iso" + out : out;
}

// Takes characters from "*p" up to one of "stops" (or the end).
static std::string take_until (const char **p, const char *stops)
{
  const char *start = *p;
  while (**p && !std::strchr(stops, **p))
    ++*p;
  return std::string(start, *p);
}

static void set_part (locale_parts &parts, std::string &field, std::string value, int bit)
{
  field = std::move(value);
  if (!field.empty())
    parts.mask |= bit;
}

static locale_parts split_locale_name (const char *name)
{
  locale_parts parts;
  const char *p = name;
  parts.language = take_until(&p, "_@+,");
  if (*p == '_') {
    ++p;
    set_part(parts, parts.territory, take_until(&p, ".@+,_"), part_territory);
  }
  if (*p == '.') {
    ++p;
    set_part(parts, parts.codeset, take_until(&p, "@"), part_codeset);
    if (!parts.codeset.empty()) {
      parts.normalized = normalize_codeset(parts.codeset);
      if (parts.normalized != parts.codeset)
        parts.mask |= part_normalized;
    }
  }
  if (*p == '@') {
    ++p;
    set_part(parts, parts.modifier, p, part_modifier);
    return parts;
  }
  // The second convention: +audience, +special, ,sponsor, _revision.
  bool had_audience = false;
  while (*p) {
    char separator = *p++;
    std::string value = take_until(&p, "+,_");
    if (separator == '+' && !had_audience) {
      set_part(parts, parts.audience, value, part_audience);
      had_audience = true;
    } else if (separator == '+') {
      set_part(parts, parts.special, value, part_special);
    } else if (separator == ',') {
      set_part(parts, parts.sponsor, value, part_sponsor);
    } else {
      set_part(parts, parts.revision, value, part_revision);
    }
  }
  return parts;
}

static std::string locale_path (const std::string &directory, const locale_parts &parts, int mask,
                                const std::string &relative)
{
  std::string path = directory + "/" + parts.language;
  if (mask & part_territory)
    path += "_" + parts.territory;
  if (mask & part_codeset)
    path += "." + parts.codeset;
  if (mask & part_normalized)
    path += "." + parts.normalized;
  if (mask & part_modifier)
    path += "@" + parts.modifier;
  else if (mask & part_audience)
    path += "+" + parts.audience;
  if (mask & part_special)
    path += "+" + parts.special;
  if (mask & part_sponsor)
    path += "," + parts.sponsor;
  if (mask & part_revision)
    path += "_" + parts.revision;
  return path + "/" + relative;
}

/* ---- Catalog records -------------------------------------------------------------------- */

struct catalog_record {
  std::string path;                          // the catalog file's full path
  bool decided = false;                      // loading was attempted (or never will be)
  std::unique_ptr<loaded_catalog> catalog;   // null when there is none
  std::vector<catalog_record *> alternatives;  // most specific first
  bool entry_record = false;                 // made for a language-list entry's full name
};

struct catalog_state {
  std::vector<std::unique_ptr<catalog_record>> records;
  std::string directory = CATALOG_DIRECTORY;
  std::string alias_path = CATALOG_DIRECTORY ":.";
  // Aliases: sorted by alias ignoring case; alias_files_read says how far along the
  // directory list the files have been read.
  std::vector<std::pair<std::string, std::string>> aliases;
  size_t alias_files_read = 0;
};

static catalog_state &state ()
{
  static catalog_state *s = new catalog_state;
  return *s;
}

static catalog_record *find_record (const std::string &path)
{
  for (auto &r : state().records)
    if (r->path == path)
      return r.get();
  return nullptr;
}

static bool mask_acceptable (int mask, int full)
{
  return (mask & ~full) == 0 && !((mask & parts_cen) && (mask & parts_xpg))
         && (mask & parts_both_codesets) != parts_both_codesets;
}

// The record for "mask" of "parts", made (with its alternatives, made the same way) when
// missing.
static catalog_record *make_record (const locale_parts &parts, int mask, const std::string &relative)
{
  const std::string &directory = state().directory;
  std::string path = locale_path(directory, parts, mask, relative);
  if (catalog_record *existing = find_record(path))
    return existing;
  auto owned = std::make_unique<catalog_record>();
  catalog_record *record = owned.get();
  record->path = path;
  // One catalog directory: a record never lists itself, and has a file of its own
  // unless its name would carry both forms of the code set.
  record->decided = (mask & parts_both_codesets) == parts_both_codesets;
  state().records.push_back(std::move(owned));
  for (int lower = mask - 1; lower >= 0; --lower)
    if (mask_acceptable(lower, mask))
      record->alternatives.push_back(make_record(parts, lower, relative));
  return record;
}

static void decide (catalog_record *record)
{
  if (record->decided)
    return;
  record->decided = true;
  record->catalog = load_catalog_file(record->path);
}

// Loads "record" and, when it has no catalog, its alternatives until one has.
static void load_record (catalog_record *record)
{
  decide(record);
  if (record->catalog)
    return;
  for (catalog_record *alternative : record->alternatives) {
    decide(alternative);
    if (alternative->catalog)
      return;
  }
}

/* ---- Locale aliases --------------------------------------------------------------------- */

static bool alias_less (const std::pair<std::string, std::string> &a, const std::pair<std::string, std::string> &b)
{
  return strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
}

static void read_alias_file (const std::string &file)
{
  FILE *in = std::fopen(file.c_str(), "r");
  if (!in)
    return;
  auto &aliases = state().aliases;
  if (aliases.capacity() < 100)
    aliases.reserve(100);
  size_t before = aliases.size();
  // Room for 1024 characters, the newline and the NUL.
  char line[1026];
  while (text_mode_fgets(line, sizeof line, in)) {
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] != '\n' && !std::feof(in)) {
      // Longer than 1024 characters: skip to its end.
      int c;
      while ((c = std::fgetc(in)) != EOF && c != '\n') {
      }
      continue;
    }
    const char *p = line;
    while (std::isspace(static_cast<unsigned char>(*p)))
      ++p;
    if (*p == 0 || *p == '#')
      continue;
    const char *alias = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p)))
      ++p;
    std::string name(alias, p);
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
      ++p;
    const char *value = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p)))
      ++p;
    if (p == value)
      continue;   // only one word
    aliases.emplace_back(std::move(name), std::string(value, p));
  }
  std::fclose(in);
  if (aliases.size() != before)
    std::stable_sort(aliases.begin(), aliases.end(), alias_less);
}

// The value of the alias "name", reading further alias files until it is found or
// none is left; null when it is not an alias.
static const std::string *find_alias (const char *name)
{
  catalog_state &s = state();
  for (;;) {
    auto it = std::lower_bound(s.aliases.begin(), s.aliases.end(), std::make_pair(std::string(name), std::string()),
                               alias_less);
    if (it != s.aliases.end() && strcasecmp(it->first.c_str(), name) == 0)
      return &it->second;
    // The next directory of the list, if any.
    const std::string &list = s.alias_path;
    size_t start = 0;
    size_t index = 0;
    std::string directory;
    bool found_next = false;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos)
        end = list.size();
      if (index == s.alias_files_read) {
        directory = list.substr(start, end - start);
        found_next = true;
        break;
      }
      ++index;
      start = end + 1;
    }
    if (!found_next)
      return nullptr;
    ++s.alias_files_read;
    if (!directory.empty())
      read_alias_file(directory + "/locale.alias");
  }
}

/* ---- Finding a message ------------------------------------------------------------------ */

// The record for one entry of the language list.
static catalog_record *record_for_locale (const std::string &entry, const std::string &relative)
{
  // The record of the entry used as a whole.  Only a record made for an entry's full
  // name will do: one made as another name's alternative lists fewer fallbacks (the
  // record for de_DE.ISO-8859-1 made under de_DE.ISO-8859-1.iso88591 lacks the
  // normalised code sets), and would make a second lookup miss what the first found.
  locale_parts whole;
  whole.language = entry;
  catalog_record *existing = find_record(locale_path(state().directory, whole, 0, relative));
  if (existing && existing->entry_record) {
    load_record(existing);
    return existing;
  }
  std::string name = entry;
  if (const std::string *value = find_alias(entry.c_str()))
    name = *value;
  // A locale name never holds a '/': one that does (from the environment or from an
  // alias file, which may sit in the current directory) would lead the catalog path out
  // of the catalog directory, and is not used.
  if (name.find('/') != std::string::npos || entry.find('/') != std::string::npos)
    return nullptr;
  locale_parts parts = split_locale_name(name.c_str());
  catalog_record *record = make_record(parts, parts.mask, relative);
  record->entry_record = true;
  load_record(record);
  return record;
}

static const char *lookup_in_record (catalog_record *record, const char *message)
{
  decide(record);
  if (record->catalog)
    if (const char *t = catalog_lookup(*record->catalog, message))
      return t;
  for (catalog_record *alternative : record->alternatives) {
    decide(alternative);
    if (alternative->catalog)
      if (const char *t = catalog_lookup(*alternative->catalog, message))
        return t;
  }
  return nullptr;
}

static const char *language_list (const char *category_name)
{
  const char *names[] = { "LANGUAGE", "LC_ALL", category_name, "LANG" };
  for (const char *variable : names) {
    const char *value = std::getenv(variable);
    if (value && *value)
      return value;
  }
  return "C";
}

static const char *find_message (const char *domain, const char *message, int category)
{
  const char *category_name = catalog_category_name(category);
  const char *list = language_list(category_name);
  std::string relative = std::string(category_name) + "/" + (domain ? domain : "messages") + ".mo";
  for (const char *p = list;;) {
    while (*p == ':')
      ++p;
    if (*p == 0)
      return message;   // the end of the list counts as "C"
    const char *end = std::strchr(p, ':');
    std::string entry = end ? std::string(p, end) : std::string(p);
    p = end ? end : p + entry.size();
    if (entry == "C" || entry == "POSIX")
      return message;
    catalog_record *record = record_for_locale(entry, relative);
    if (!record)
      continue;
    if (const char *translation = lookup_in_record(record, message))
      return same_conversions(message, translation) ? translation : message;
  }
}

const char *catalog_find_message (const char *domain, const char *message, int category)
{
  if (!message)
    return nullptr;
  int saved_errno = errno;
  const char *result = message;
  try {
    result = find_message(domain, message, category);
  } catch (const std::bad_alloc &) {
    result = message;   // out of memory: the English text
  }
  errno = saved_errno;
  return result;
}

const char *catalog_category_name (int category)
{
  switch (category) {
  case 0: return "LC_ALL";
  case 1: return "LC_COLLATE";
  case 2: return "LC_CTYPE";
  case 3: return "LC_MONETARY";
  case 4: return "LC_NUMERIC";
  case 5: return "LC_TIME";
  case -1: return "LC_MESSAGES";
  default: return "LC_XXX";
  }
}

unsigned catalog_load_counter () { return catalog_loads; }

void catalog_set_directories_for_test (const char *directory, const char *alias_path)
{
  state().directory = directory ? directory : CATALOG_DIRECTORY;
  state().alias_path = alias_path ? alias_path : CATALOG_DIRECTORY ":.";
}

void catalog_reset_for_test ()
{
  catalog_state &s = state();
  s.records.clear();
  s.aliases.clear();
  s.alias_files_read = 0;
}
