// infrun/environment.cpp: the environment a program is started with, and the commands
// that edit it ("set environment", "unset environment", "show environment", "path",
// "show paths").
//
// Divisions: environment vectors; the program environment; the commands and their
// registration.
#include "infrun/infrun_internal.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "support/memory.h"
#include "support/strings.h"
#include "symtab/symtab.h"

// Keeps an editable copy of the host's environment as a null-terminated array of "NAME=value"
// texts, and lets commands read and change it. A vector starts in environment_new, is filled by
// environment_copy_host or environment_set, and ends in environment_free; reading, replacing and
// removing an entry all go through find_entry. The commands share one vector, program_environment,
// which is null until register_environment_commands has run make_program_environment. Edits stay
// in that vector and leave environ as it was.
extern char **environ;

// ---- Environment vectors ------------------------------------------------------------

// The slots a vector grows by when it is full.
static constexpr int ENVIRONMENT_GROWTH = 10;

// No count is stored: the number of entries is found by walking to the null, so each change must
// leave the terminator right after the last entry.
struct environment_vector {
  int capacity;                 // entries the array holds, not counting the final null
  char **entries;               // "NAME=value" texts owned by the vector, null-terminated
};

static int entry_count (const environment_vector *vector)
{
  int count = 0;
  while (vector->entries[count])
    count++;
  return count;
}

// Makes room for "capacity" entries and the final null.
static void grow_to (environment_vector *vector, int capacity)
{
  // The extra slot is for the terminator: a capacity of 10 allocates 11 pointers. Slots gained
  // here are uninitialized, so the caller has to write the null itself.
  size_t size = static_cast<size_t>(capacity + 1) * sizeof(char *);
  vector->entries = static_cast<char **>(checked_realloc(vector->entries, size));
  vector->capacity = capacity;
}

environment_vector *environment_new ()
{
  auto *vector = static_cast<environment_vector *>(checked_alloc(sizeof(environment_vector)));
  // grow_to hands this pointer to the reallocation, so it must be null, not garbage, for the first
  // array to be allocated afresh.
  vector->entries = nullptr;
  grow_to(vector, ENVIRONMENT_GROWTH);
  vector->entries[0] = nullptr;
  return vector;
}

// Frees the texts but keeps the array and its capacity, so the vector can be filled again at once.
static void free_entries (environment_vector *vector)
{
  for (char **walk = vector->entries; *walk; walk++)
    std::free(*walk);
  vector->entries[0] = nullptr;
}

void environment_free (environment_vector *vector)
{
  if (!vector)
    return;
  free_entries(vector);
  std::free(vector->entries);
  std::free(vector);
}

// Replaces whatever the vector held. The texts are duplicated because the vector later frees its
// entries one by one, which must not happen to strings belonging to environ.
void environment_copy_host (environment_vector *vector)
{
  free_entries(vector);
  int host_count = 0;
  while (environ[host_count])
    host_count++;
  // Grows by at least one step, or straight to the needed size: from capacity 10, 12 host entries
  // give 20, while 35 give 35.
  if (host_count > vector->capacity)
    grow_to(vector, std::max(vector->capacity + ENVIRONMENT_GROWTH, host_count));
  for (int i = 0; i < host_count; i++)
    vector->entries[i] = copy_string(environ[i]);
  vector->entries[host_count] = nullptr;
}

// Lends the vector's own array, not a copy. A later set may move it when it grows, and
// environment_free releases it, so callers should fetch it again after a change.
char **environment_entries (environment_vector *vector)
{
  return vector->entries;
}

// The slot of the entry named "name", or null.
static char **find_entry (environment_vector *vector, const char *name)
{
  size_t length = std::strlen(name);
  // The '=' test rejects longer names that merely start the same: "PATH" does not match "PATHS=x",
  // where index 4 holds 'S'. An entry shorter than the name fails the comparison first, so that
  // index stays inside the text.
  for (char **walk = vector->entries; *walk; walk++)
    if (std::strncmp(*walk, name, length) == 0 && (*walk)[length] == '=')
      return walk;
  return nullptr;
}

// Returns a pointer into the stored entry, just past the '='. It goes stale once that variable is
// set again or unset. Null means not defined, whereas a variable with an empty value gives "".
const char *environment_get (environment_vector *vector, const char *name)
{
  char **entry = find_entry(vector, name);
  return entry ? *entry + std::strlen(name) + 1 : nullptr;
}

void environment_set (environment_vector *vector, const char *name, const char *value)
{
  // The new text is built before the old entry is freed, so "value" may itself point into that old
  // entry.
  char *text = join_strings(name, "=", value, nullptr);
  char **entry = find_entry(vector, name);
  if (entry)
    {
      std::free(*entry);
      *entry = text;
      return;
    }
  int count = entry_count(vector);
  // With capacity 10 and 9 entries, the text goes to slot 9 and the null to slot 10, the last one.
  // With 10 entries there is no slot for another text plus the null, so the array grows first.
  if (count == vector->capacity)
    grow_to(vector, vector->capacity + ENVIRONMENT_GROWTH);
  vector->entries[count] = text;
  vector->entries[count + 1] = nullptr;
}

void environment_unset (environment_vector *vector, const char *name)
{
  char **entry = find_entry(vector, name);
  if (!entry)
    return;
  std::free(*entry);
  // Shifts the later entries down one slot, terminator included, which keeps the array gapless.
  // The loop stops after the null has been copied, because the slot it came from still reads as
  // null.
  for (; *entry; entry++)
    entry[0] = entry[1];
}

// ---- The program environment --------------------------------------------------------

static environment_vector *program_environment = nullptr;

char **program_environment_entries ()
{
  return environment_entries(program_environment);
}

// Starts over from the host's environment, dropping earlier edits. The first call passes a null
// vector, which environment_free accepts.
void make_program_environment ()
{
  environment_free(program_environment);
  program_environment = environment_new();
  environment_copy_host(program_environment);
}

// ---- The commands and their registration --------------------------------------------

static command_record *unset_subcommands = nullptr;

static void cmd_show_environment (const char *name, int)
{
  if (!name)
    {
      for (char **walk = environment_entries(program_environment); *walk; walk++)
        {
          paged_puts(*walk);
          paged_puts("\n");
        }
      return;
    }
  const char *value = environment_get(program_environment, name);
  if (value)
    paged_printf("%s = %s\n", name, value);
  else
    paged_printf("Environment variable \"%s\" not defined.\n", name);
}

// Where the name of "set environment NAME VALUE" ends: at the first '=', or at the
// first blank when there is no '=' or when another word stands between that blank and
// the '='.  Null when the text holds neither.
static const char *end_of_variable_name (const char *text)
{
  const char *equals = std::strchr(text, '=');
  const char *blank = std::strchr(text, ' ');
  // With only one separator present, or with '=' first, the choice is direct: "A=b c" splits at
  // the '=', so the blank stays in the value.
  if (!equals || !blank || blank > equals)
    return equals ? equals : blank;
  const char *after_blanks = blank;
  while (*after_blanks == ' ' || *after_blanks == '\t')
    after_blanks++;
  // In "FOO = bar" the blanks lead right up to the '=', so the name ends there. In "FOO a=b" they
  // lead to 'a', so the first blank ends the name and the value is "a=b".
  return after_blanks == equals ? equals : blank;
}

static void cmd_set_environment (const char *text, int)
{
  // The code below reads "text" unconditionally, so it relies on this report not returning.
  if (!text)
    report_missing_argument("environment variable and value");
  const char *separator = end_of_variable_name(text);
  if (separator == text)
    report_missing_argument("environment variable to set");
  const char *name_end = separator ? separator : text + std::strlen(text);
  // When the separator is an '=' with blanks before it, they are still part of the span: "FOO =
  // bar" is cut back from "FOO " to "FOO".
  while (name_end > text && (name_end[-1] == ' ' || name_end[-1] == '\t'))
    name_end--;
  std::string name(text, static_cast<size_t>(name_end - text));
  // Both "FOO" and "FOO=" end up here and store an empty value; the variable stays defined, unlike
  // after "unset environment".
  if (!separator || !separator[1])
    {
      paged_printf("Setting environment variable \"%s\" to null value.\n", name.c_str());
      environment_set(program_environment, name.c_str(), "");
      return;
    }
  // Only leading blanks are dropped; blanks inside or after the value are kept.
  const char *value = separator + 1;
  while (*value == ' ' || *value == '\t')
    value++;
  environment_set(program_environment, name.c_str(), value);
}

static void cmd_unset_environment (const char *name, int from_tty)
{
  if (name)
    {
      environment_unset(program_environment, name);
      return;
    }
  // The question is asked only for typed input, so a script clears everything without a prompt.
  // The result is an empty vector, not a fresh copy of the host's environment.
  if (from_tty && !ask_yes_no("Delete all environment variables? "))
    return;
  environment_free(program_environment);
  program_environment = environment_new();
}

static void cmd_unset (const char *, int)
{
  paged_printf("\"unset\" must be followed by the name of an unset subcommand.\n");
  print_command_list_help(unset_subcommands, "unset ", -1, stdout);
}

static void cmd_show_paths (const char *, int)
{
  const char *path = environment_get(program_environment, "PATH");
  paged_printf("Executable and object file path: %s\n", path ? path : "");
}

static void cmd_path (const char *directories, int from_tty)
{
  suppress_command_repeat();
  const char *old_path = environment_get(program_environment, "PATH");
  // Works on a heap copy because path_add_directories receives the pointer's address and can
  // replace the string, while old_path belongs to the vector. environment_set joins the result
  // into a new text, so the copy is freed afterwards.
  char *path = copy_string(old_path ? old_path : "");
  path_add_directories(directories, &path);
  environment_set(program_environment, "PATH", path);
  std::free(path);
  if (from_tty)
    cmd_show_paths(nullptr, from_tty);
}

// The word "environment" is registered three times, each in a different list, so the prefix
// "unset", "set" or "show" selects the handler.
void register_environment_commands ()
{
  register_prefix_command("unset", class_none, cmd_unset,
                          "Take back what a \"set\" command gave, such as an environment variable.",
                          &unset_subcommands, "unset ", 0, &top_level_commands);
  register_command("environment", class_running, cmd_unset_environment,
                   "Cancel environment variable VAR for the program.\n"
                   "Without VAR, every variable is removed (after a question when typed).\n"
                   "The program sees the change when it is next started.",
                   &unset_subcommands);
  register_command("environment", class_running, cmd_set_environment,
                   "Set environment variable value to give the program.\n"
                   "Usage: set environment VAR VALUE, or set environment VAR = VALUE.\n"
                   "The value is kept as typed; without one the variable is set to the empty text.\n"
                   "The program sees the change when it is next started.",
                   &set_subcommands);
  register_command("environment", class_none, cmd_show_environment,
                   "The environment to give the program, or one variable's value.\n"
                   "With VAR, shows that variable; without, every variable, one per line.",
                   &show_subcommands);
  register_top_command("path", class_files, cmd_path,
                       "Add directory DIR(s) to beginning of search path for object files.\n"
                       "The path is the program's PATH variable: directories separated by colons,\n"
                       "searched for executables and object files.  $cwd stands for the current\n"
                       "working directory.");
  register_command("paths", class_none, cmd_show_paths,
                   "Current search path for finding object files.\n"
                   "It is the program's PATH variable, changed with \"path\".",
                   &show_subcommands);
  // The handlers use the vector without a null check, so it has to exist before the first command
  // runs.
  make_program_environment();
}
