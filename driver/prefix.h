// driver/prefix.h: search prefixes, file search and the installation-prefix translation.
//
// Programs are looked for along the "exec" list, start files, libraries and specs files
// along the "startfile" list, and %I passes the "include" list to the preprocessor.  Each
// node may be tried with the machine suffix ("sh-hms/brindle-1.1a/") or the shorter one
// ("sh-hms/") inserted.  Every prefix is translated when added: a prefix under the
// installation prefix is re-rooted at the location the registry or the environment gives
// for its install key, and '/' becomes the host's directory separator.
#pragma once

#include <cstddef>

namespace marl {

struct prefix_node {
  char *prefix;                   // translated copy
  prefix_node *next;
  int require_machine_suffix;     // 0 alone and with the suffix; 1 only with it; 2 with
                                  // either suffix, never alone
  int *used_flag;                 // set to 1 when a file is found through the node, or null
};

struct prefix_list {
  prefix_node *head;
  int max_length;                 // the longest prefix text in the list
  const char *name;               // "exec", "startfile", "include"
};

extern prefix_list exec_prefixes;
extern prefix_list startfile_prefixes;
extern prefix_list include_prefixes;

// Access modes of search_prefixes.
enum : int {
  PREFIX_ACCESS_EXECUTE = 1,      // programs; the host's executable suffix is tried first
  PREFIX_ACCESS_READ = 4,         // specs files, start files, libraries
};

// The standard prefixes.
extern const char *const STANDARD_EXEC_PREFIX;        // "/usr/local/lib/marl-lib/"
extern const char *const SECOND_EXEC_PREFIX;          // "/usr/lib/marl/"
extern const char *const STANDARD_STARTFILE_PREFIX;   // "/usr/local/lib/"
extern const char *const STANDARD_STARTFILE_PREFIX_1; // "/lib/"
extern const char *const STANDARD_STARTFILE_PREFIX_2; // "/usr/lib/"
extern const char *const TOOLDIR_BASE_PREFIX;         // "/usr/local/"

// Adds "prefix" (translated under "key", which may be null) at the head ("at_front") or the
// end of "list"; clears *used_flag when one is given.
void insert_prefix (prefix_list *list, const char *prefix, const char *key, bool at_front,
                    int require_machine_suffix, int *used_flag);

// The path of "name" found along "list" with "mode" access (a new string), or null.
// Absolute names are tested as they are.
char *search_prefixes (const prefix_list *list, const char *name, int mode);

// "name" looked for along the startfile list (in the multilib directory first); the name
// itself (a copy) when it is not found.
char *find_startfile (const char *name);

// 1 when "a" + "b" is a directory the linker should be told about; always 1 when
// "linker" is false.
int is_search_dir (const char *a, const char *b, bool linker);

// "leading" followed by the list's entries, separated by the host's path-list separator.
char *join_prefix_list (const prefix_list *list, const char *leading, bool check);

// Puts "NAME=" + join_prefix_list into the environment.
void export_prefix_list (const prefix_list *list, const char *name_equals);

// "file path prefix `%s' never used" for every node whose used flag is still 0.
void report_unused_prefixes (const prefix_list *list);

// The translation (see the file comment); a new string.
char *localize_prefix (const char *prefix, const char *key);
// "@KEY/rest" or "$VAR/rest" with the key's value in place of the first component.
char *expand_prefix_key (const char *text);
// The registry value "key", else $KEY_ROOT, else the installation prefix (new string).
char *install_key_value (const char *key);
// The string value "name" under HKEY_LOCAL_MACHINE\SOFTWARE\Grenwald, or null.
char *registry_key_value (const char *name);
void set_install_prefix (const char *text, std::size_t length);
const char *install_prefix ();

// Empties the lists and forgets the registry handle and the installation prefix.
void prefix_reset ();

}  // namespace marl
