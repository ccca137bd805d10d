// driver/prefix.cpp: search prefixes and the installation-prefix translation (prefix.h).
//
// Divisions: the lists; searching; joining and reports; the translation with its registry
// lookup.
#include "driver/prefix.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/messages.h"
#include "driver/state.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace marl {

// Keeps three ordered lists of directories, finds files along them and re-roots directories that
// lie under the installation prefix. insert_prefix passes each text through localize_prefix before
// storing it, so searching and joining work on finished text and simply glue suffix and name onto
// it. The installation prefix has to be set before the insertions it should affect, because stored
// nodes are not translated again. search_prefixes sets the flag of a node that led to a file, and
// report_unused_prefixes later names the nodes whose flag is still clear.
prefix_list exec_prefixes = { nullptr, 0, "exec" };
prefix_list startfile_prefixes = { nullptr, 0, "startfile" };
prefix_list include_prefixes = { nullptr, 0, "include" };

// Each of these ends in a separator, which the plain concatenation in search_prefixes relies on.
const char *const STANDARD_EXEC_PREFIX = "/usr/local/lib/marl-lib/";
const char *const SECOND_EXEC_PREFIX = "/usr/lib/marl/";
const char *const STANDARD_STARTFILE_PREFIX = "/usr/local/lib/";
const char *const STANDARD_STARTFILE_PREFIX_1 = "/lib/";
const char *const STANDARD_STARTFILE_PREFIX_2 = "/usr/lib/";
const char *const TOOLDIR_BASE_PREFIX = "/usr/local/";

static char *prefix_install_prefix;          // null means "/usr/local"
static registry_key *prefix_registry_handle; // HKLM\SOFTWARE\Grenwald once opened

// Expansions of "@KEY" and "$VAR" stop after this many rounds: a value that names itself
// would otherwise loop for ever.
static const int PREFIX_MAX_EXPANSIONS = 32;

static char *heap_copy (const std::string &text)
{
  return copy_string_n(text.data(), text.size());
}

// ---- the lists -------------------------------------------------------------------------

void insert_prefix (prefix_list *list, const char *prefix, const char *key, bool at_front,
                    int require_machine_suffix, int *used_flag)
{
  auto *node = static_cast<prefix_node *>(driver_alloc(sizeof(prefix_node)));
  node->prefix = localize_prefix(prefix, key);
  int length = static_cast<int>(std::strlen(node->prefix));
  if (length > list->max_length)
    list->max_length = length;
  node->require_machine_suffix = require_machine_suffix;
  node->used_flag = used_flag;
  if (used_flag)
    *used_flag = 0;
  if (at_front) {
    node->next = list->head;
    list->head = node;
    return;
  }
  node->next = nullptr;
  // Walking by the address of the link means an empty list needs no case of its own.
  prefix_node **end = &list->head;
  while (*end)
    end = &(*end)->next;
  *end = node;
}

static void free_list (prefix_list *list)
{
  // The next pointer is read before its node is freed. The used flags belong to the callers and
  // are left alone.
  for (prefix_node *node = list->head; node;) {
    prefix_node *next = node->next;
    std::free(node->prefix);
    std::free(node);
    node = next;
  }
  list->head = nullptr;
  list->max_length = 0;
}

void prefix_reset ()
{
  free_list(&exec_prefixes);
  free_list(&startfile_prefixes);
  free_list(&include_prefixes);
  std::free(prefix_install_prefix);
  prefix_install_prefix = nullptr;
  if (prefix_registry_handle)
    registry_close_key(prefix_registry_handle);
  prefix_registry_handle = nullptr;
}

// ---- searching -------------------------------------------------------------------------

// The access test: programs must be executable regular files, other files readable.
static bool prefix_access (const std::string &path, int mode)
{
  // A directory can pass the X_OK test too, since for it that bit means it may be entered; hence
  // the further test for a regular file.
  if (mode & PREFIX_ACCESS_EXECUTE) {
    struct stat st;
    return access(path.c_str(), X_OK) == 0 && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  return access(path.c_str(), R_OK) == 0;
}

static bool is_absolute_name (const char *name)
{
  if (host_is_dir_separator(name[0]))
    return true;
  return host().has_drive_letters && name[0] && name[1] == ':' && host_is_dir_separator(name[2]);
}

// Tries "candidate" with the executable suffix (when there is one) and then alone.
static bool try_candidate (const std::string &candidate, const char *extra, int mode,
                           std::string *found)
{
  // An empty suffix is skipped, so the same path is not tested twice.
  if (*extra && prefix_access(candidate + extra, mode)) {
    *found = candidate + extra;
    return true;
  }
  if (prefix_access(candidate, mode)) {
    *found = candidate;
    return true;
  }
  return false;
}

char *search_prefixes (const prefix_list *list, const char *name, int mode)
{
  const char *extra = (mode & PREFIX_ACCESS_EXECUTE) ? host().executable_suffix : "";
  // The lists and the executable suffix play no part for an absolute name, and no used flag is
  // set.
  if (is_absolute_name(name))
    return prefix_access(name, mode) ? heap_copy(name) : nullptr;
  const char *machine = driver.machine_suffix;
  const char *shorter = driver.short_machine_suffix;
  std::string found;
  for (const prefix_node *node = list->head; node; node = node->next) {
    // Within one node the full machine suffix goes first, then the shorter one for kind 2, then
    // the bare prefix for kind 0; an earlier node wins over a later one whatever form matched. For
    // "/usr/lib/marl/" of kind 0, suffix "sh-hms/brindle-1.1a/" and name "as", the tries are
    // "/usr/lib/marl/sh-hms/brindle-1.1a/as" and then "/usr/lib/marl/as". A null suffix drops its
    // form, so a node of kind 1 matches nothing without a machine suffix.
    bool hit = (machine && try_candidate(std::string(node->prefix) + machine + name, extra, mode, &found))
               || (shorter && node->require_machine_suffix == 2
                   && try_candidate(std::string(node->prefix) + shorter + name, extra, mode, &found))
               || (node->require_machine_suffix == 0
                   && try_candidate(std::string(node->prefix) + name, extra, mode, &found));
    if (hit) {
      if (node->used_flag)
        *node->used_flag = 1;
      return heap_copy(found);
    }
  }
  return nullptr;
}

char *find_startfile (const char *name)
{
  // The whole list is searched for the multilib copy first, so a multilib file in the last prefix
  // beats a plain file in the first.
  if (driver.multilib_dir) {
    std::string in_dir = std::string(driver.multilib_dir) + host().dir_separator + name;
    if (char *found = search_prefixes(&startfile_prefixes, in_dir.c_str(), PREFIX_ACCESS_READ))
      return found;
  }
  if (char *found = search_prefixes(&startfile_prefixes, name, PREFIX_ACCESS_READ))
    return found;
  return heap_copy(name);
}

int is_search_dir (const char *a, const char *b, bool linker)
{
  if (!linker)
    return 1;
  std::string path = std::string(a) + b;
  // Ending in a separator and "." gives one spelling to compare: "/usr" with "/lib/" and
  // "/usr/lib" with nothing both become "/usr/lib/.". That and "/lib/." answer 0 without a look at
  // the disk.
  if (path.empty() || !host_is_dir_separator(path.back()))
    path += host().dir_separator;
  path += '.';
  const char s = host().dir_separator;
  if (path == std::string(1, s) + "lib" + s + "."
      || path == std::string(1, s) + "usr" + s + "lib" + s + ".")
    return 0;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- joining and reports ---------------------------------------------------------------

char *join_prefix_list (const prefix_list *list, const char *leading, bool check)
{
  std::string text = leading;
  // A flag rather than a test for empty text, because leading ("NAME=") may already be there and
  // must not be followed by a separator.
  bool first = true;
  auto add = [&] (const std::string &entry) {
    if (!first)
      text += host().path_list_separator;
    text += entry;
    first = false;
  };
  const char *machine = driver.machine_suffix;
  const char *shorter = driver.short_machine_suffix;
  for (const prefix_node *node = list->head; node; node = node->next) {
    // The forms come out in the order search_prefixes tries them; the two have to stay in step.
    if (machine && (!check || is_search_dir(node->prefix, machine, false)))
      add(std::string(node->prefix) + machine);
    if (shorter && node->require_machine_suffix == 2
        && (!check || is_search_dir(node->prefix, shorter, false)))
      add(std::string(node->prefix) + shorter);
    if (node->require_machine_suffix == 0)
      add(node->prefix);
  }
  return heap_copy(text);
}

// The environment keeps the string, so it is never freed.
void export_prefix_list (const prefix_list *list, const char *name_equals)
{
  putenv(join_prefix_list(list, name_equals, true));
}

void report_unused_prefixes (const prefix_list *list)
{
  // Nodes may share one flag. Setting it after the message gives one report for all of them and
  // keeps a later call quiet.
  for (const prefix_node *node = list->head; node; node = node->next) {
    if (!node->used_flag || *node->used_flag)
      continue;
    if (node->require_machine_suffix && driver.machine_suffix)
      driver_error("file path prefix `%s%s' never used", node->prefix, driver.machine_suffix);
    else
      driver_error("file path prefix `%s' never used", node->prefix);
    *node->used_flag = 1;
  }
}

// ---- the translation -------------------------------------------------------------------

const char *install_prefix ()
{
  return prefix_install_prefix ? prefix_install_prefix : "/usr/local";
}

void set_install_prefix (const char *text, std::size_t length)
{
  // The old text is freed first, so text must not point into it, and pointers got earlier from
  // install_prefix end here.
  std::free(prefix_install_prefix);
  prefix_install_prefix = copy_string_n(text, length);
}

// Opens HKLM\SOFTWARE\Grenwald once; a failure leaves it closed so the next call tries
// again.  The value is read into 32 bytes first and again into what it needs.
char *registry_key_value (const char *name)
{
  if (!prefix_registry_handle) {
    registry_key *software = nullptr;
    if (registry_open_key(nullptr, "SOFTWARE", &software) != REGISTRY_OK)
      return nullptr;
    registry_status status = registry_open_key(software, "Grenwald", &prefix_registry_handle);
    registry_close_key(software);
    if (status != REGISTRY_OK) {
      prefix_registry_handle = nullptr;
      return nullptr;
    }
  }
  std::size_t size = 32;
  char *buffer = static_cast<char *>(driver_alloc(size));
  registry_value_type type;
  registry_status status = registry_query_value(prefix_registry_handle, name, &type, buffer, &size);
  // The first query leaves the size it needs in size, and the second passes that as the room in
  // the grown buffer.
  if (status == REGISTRY_MORE_DATA && type == REGISTRY_STRING) {
    buffer = static_cast<char *>(driver_realloc(buffer, size));
    status = registry_query_value(prefix_registry_handle, name, &type, buffer, &size);
  }
  // The zero test has to precede the write below, where size - 1 would wrap round.
  if (status != REGISTRY_OK || type != REGISTRY_STRING || size == 0) {
    std::free(buffer);
    return nullptr;
  }
  buffer[size - 1] = '\0';
  return buffer;
}

char *install_key_value (const char *key)
{
  // An empty registry string still counts as found and is returned; expand_prefix_key is what
  // replaces it.
  if (char *value = registry_key_value(key))
    return value;
  std::string variable = std::string(key) + "_ROOT";
  if (const char *value = std::getenv(variable.c_str()))
    return heap_copy(value);
  return heap_copy(install_prefix());
}

char *expand_prefix_key (const char *text)
{
  if (text[0] != '@' && text[0] != '$')
    return heap_copy(text);
  const char *key_end = text + 1;
  while (*key_end && !host_is_dir_separator(*key_end))
    key_end++;
  std::string key(text + 1, key_end);
  std::string value;
  if (text[0] == '@') {
    char *found = install_key_value(key.c_str());
    value = found;
    std::free(found);
    if (value.empty())
      value = install_prefix();
  } else {
    const char *found = std::getenv(key.c_str());
    value = found ? found : "";
  }
  // The call of back() below needs at least one character.
  if (value.empty())
    value = "/usr/local";
  // The rest brings its own separator, so one at the end of the value is dropped: "/opt/sh/" and
  // "/lib/" give "/opt/sh/lib/".
  if (host_is_dir_separator(value.back()))
    value.pop_back();
  return heap_copy(value + key_end);
}

char *localize_prefix (const char *prefix, const char *key)
{
  std::string text = prefix;
  const char *root = install_prefix();
  std::size_t root_length = std::strlen(root);
  // Without a key the text is not re-rooted. With installation prefix "/usr/local", key "MARL" and
  // "/usr/local/lib/", the text becomes "@MARL/lib/"; if the registry has no MARL and MARL_ROOT is
  // "/opt/sh", it ends as "/opt/sh/lib/".
  if (key && std::strncmp(prefix, root, root_length) == 0) {
    // An installation prefix written with a final separator leaves that separator to the
    // rest, so the key never runs into the next folder's name.
    const char *rest = prefix + root_length;
    if (root_length && host_is_dir_separator(root[root_length - 1]))
      rest--;
    text = (key[0] == '$' ? std::string(key) : std::string("@") + key) + rest;
    // A value may itself start with a key, so expansion repeats until neither mark leads the text
    // or the rounds run out; in the latter case the mark stays in the result.
    for (int round = 0; round < PREFIX_MAX_EXPANSIONS && (text[0] == '@' || text[0] == '$'); round++) {
      char *expanded = expand_prefix_key(text.c_str());
      text = expanded;
      std::free(expanded);
    }
    // A prefix that was the installation prefix itself ("MARL_EXEC_PREFIX=/opt/sh/")
    // keeps its final separator, or every name would be glued onto the folder's name.
    std::size_t length = std::strlen(prefix);
    if (length && host_is_dir_separator(prefix[length - 1])
        && (text.empty() || !host_is_dir_separator(text.back())))
      text += host().dir_separator;
  }
  // Done last, and with or without a key, so separators from registry or environment values are
  // converted as well.
  for (char &c : text)
    if (c == '/')
      c = host().dir_separator;
  return heap_copy(text);
}

}  // namespace marl
