// driver/specs.h: the list of specs, the compiler table, the link command and specs files.
//
// The drivers' knowledge of the target and of the sub-programs is data: named specs
// (texts in the language of spec strings, see interp.h), a table from file suffixes and language
// names to the specs that compile a file, and the link command.  Specs files replace or
// extend all three.
#pragma once

#include <cstddef>

namespace marl {

// The specs the interpreter's one-letter escapes name, in the built-in list's order.
enum spec_id {
  SPEC_ASM, SPEC_ASM_FINAL, SPEC_CPP, SPEC_TOX1, SPEC_TOX1PLUS, SPEC_ENDFILE, SPEC_LINK,
  SPEC_LIB, SPEC_LIBMARL, SPEC_STARTFILE, SPEC_SWITCHES_NEED_SPACES, SPEC_SIGNED_CHAR,
  SPEC_PREDEFINES, SPEC_CROSS_COMPILE, SPEC_VERSION, SPEC_MULTILIB, SPEC_MULTILIB_DEFAULTS,
  SPEC_MULTILIB_EXTRA, SPEC_MULTILIB_MATCHES, SPEC_LINKER,
  SPEC_COUNT
};

// One named spec.  The list is singly linked, head first.
struct spec_entry {
  const char *name;
  const char *builtin_text;       // storage of the text for entries made at run time
  const char **text_slot;         // where the current text lives
  spec_entry *next;
  int name_length;
  int owned;                      // 1 when the current text came from define_spec
};

// One row of the compiler table: a suffix (".c"), a language ("@c") or "-" for standard
// input, and up to four spec strings (missing ones null).  A first spec "@LANG" redirects to
// that language's row; "#NAME" marks a language whose compiler is not installed.
struct compiler_entry {
  const char *key;
  const char *spec[4];
};

// The current text of whichever spec string escape "id" names (its driver variable).
const char *spec_text (spec_id id);
void set_spec_text (spec_id id, const char *text);

// The link command spec (null only when a specs file emptied it out).
extern const char *link_command_spec;

// The head of the list of specs (null until it is first needed).
spec_entry *spec_list_head ();
// The entry called "name" ("length" bytes), or null.
spec_entry *find_spec (const char *name, std::size_t length);

// Links the built-in entries unless the list already has some ("Using builtin specs." on
// the error stream with -v).
void load_builtin_spec_list ();

// Sets spec "name" to "text": "+ TEXT" (a '+' and white space) appends to the current text.
// An unknown name gets a new entry at the head of the list.
void define_spec (const char *name, const char *text);

// "*NAME:\nTEXT\n\n" for every spec in list order, on standard output.
void dump_specs ();

// Reads the specs file "path" into the stores.  "main_file": '%' lines are entries, not
// directives.  Every problem is fatal.
void load_specs_file (const char *path, bool main_file);

// The compiler table, followed by an all-null row.
extern compiler_entry *compilers;
extern int compiler_count;
// Copies the built-in rows into the heap table (main does it once).
void init_compiler_table ();
// Appends a row (the table grows by one).
void add_compiler_row (const char *key, const char *spec);

// The row that compiles "name" ("length" bytes) in "language" (null: by suffix), or
// null for linker input.  A "@LANG" row is resolved into a row with the language's specs,
// valid until the next call.  An unknown language is reported ("language %s not recognized").
const compiler_entry *find_compiler (const char *name, std::size_t length, const char *language);

// Puts the built-in spec values back and empties the list and the table (tests, start-up).
void specs_reset ();

}  // namespace marl
