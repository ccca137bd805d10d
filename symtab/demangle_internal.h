// symtab/demangle_internal.h: what the two halves of the demangler share (not a public
// header: only symtab/demangle*.cpp include it).
//
// symtab/demangle.cpp parses whole names (special names, the function-name prefix,
// operator names, the signature); symtab/demangle_types.cpp parses the grammar inside
// them (types, argument lists, qualified names, class names, templates).  Every parse
// routine takes the state of the demangling, a cursor into NUL-terminated mangled text
// and a text buffer to write into, and returns success or failure.
#pragma once

#include <cstddef>

// ---- Growable text ------------------------------------------------------------------

// A text that grows as it is built; not NUL-terminated while it is built.  An empty
// buffer has all three pointers null.
struct text_buffer {
  char *begin;                  // the first byte
  char *end;                    // one past the text so far
  char *limit;                  // one past the allocated space
};

void tb_init (text_buffer *b);
void tb_clear (text_buffer *b);                         // keeps the space
void tb_free (text_buffer *b);
size_t tb_length (const text_buffer *b);
bool tb_empty (const text_buffer *b);
char tb_last (const text_buffer *b);                    // NUL when empty
void tb_append (text_buffer *b, const char *text);
void tb_append_n (text_buffer *b, const char *bytes, size_t n);
void tb_append_buffer (text_buffer *b, const text_buffer *other);
void tb_prepend (text_buffer *b, const char *text);
void tb_prepend_n (text_buffer *b, const char *bytes, size_t n);
void tb_prepend_buffer (text_buffer *b, const text_buffer *other);
// A new heap copy of the text, NUL-terminated.
char *tb_copy (const text_buffer *b);

// ---- The state of one demangling ----------------------------------------------------

// The limits that keep a hostile name from exhausting the stack or the time: the depth
// of nested parses (types read from remembered texts, templates, nested demanglings,
// value expressions) and the work, counted as parse steps plus the bytes of type text
// produced.  Real names stay far below both.
constexpr int demangle_depth_limit = 64;
constexpr long demangle_work_limit = 1L << 20;

struct demangle_state {
  int options;                  // option and style bits
  char **argument_types;        // mangled texts for "T" and "N"
  char **qualifier_names;       // qualified-name prefixes for "K"
  char **basic_names;           // class and template names for "B" (slots may be null)
  int qualifier_count;
  int basic_count;
  int qualifier_capacity;
  int basic_capacity;
  int argument_type_count;
  int argument_type_capacity;
  int constructor_count;        // odd: a constructor waits for its class; 2: global
  int destructor_count;         // the same for destructors
  int is_static;                // signature code "S"
  int is_const;                 // signature code "C"
  char **template_args;         // a template function's arguments for "X"/"Y", or null
  int template_arg_count;
  size_t name_length;           // length of the name being demangled (repeat bound)
  int depth;                    // nesting of the parse, against demangle_depth_limit
  long work;                    // work done, against demangle_work_limit
};

// Family styles (auto, kivu) and the lucid/arm styles.
inline bool style_family (const demangle_state *s)
{
  return (s->options & 0x300) != 0;
}
inline bool style_lucid_arm (const demangle_state *s)
{
  return (s->options & 0xc00) != 0;
}
inline bool style_arm (const demangle_state *s) { return (s->options & 0x800) != 0; }
inline bool style_kivu (const demangle_state *s) { return (s->options & 0x200) != 0; }

// Counts "amount" of work; false once the limit is passed (the parse then fails).
bool demangle_charge (demangle_state *s, long amount);
// Enters one nesting level; false past the depth limit.  Each successful enter is paired
// with demangle_leave.
bool demangle_enter (demangle_state *s);
void demangle_leave (demangle_state *s);

// The length of the text from the cursor to its end.
size_t remaining_length (const char *cursor);
// True when "c" is one of the demangler's marker characters.
bool is_marker (char c);

// The operator table: searched in order, first match wins.
struct operator_entry {
  const char *mangled;
  const char *printed;
  int flags;                    // OPERATOR_ANSI: the newer two- and three-letter codes
};
constexpr int OPERATOR_ANSI = 0x2;
extern const operator_entry operator_table[];
extern const int operator_table_size;

// ---- Remembering --------------------------------------------------------------------

void remember_argument_type (demangle_state *s, const char *start, size_t length);
void remember_qualifier (demangle_state *s, const char *start, size_t length);
int reserve_basic_slot (demangle_state *s);
void store_basic_slot (demangle_state *s, int slot, const char *start, size_t length);
void forget_argument_types (demangle_state *s);
void forget_template_args (demangle_state *s);
void forget_qualifiers_and_basics (demangle_state *s);

// ---- Parsing (symtab/demangle_types.cpp) --------------------------------------------

bool parse_type (demangle_state *s, const char **cursor, text_buffer *result);
bool parse_basic_type (demangle_state *s, const char **cursor, text_buffer *result);
bool parse_argument_list (demangle_state *s, const char **cursor, text_buffer *result);
// "as_function_class": the class of a signature (a pending constructor or destructor
// repeats the last name); "append": append the name instead of putting it in front;
// "slot": a reserved basic-name slot that receives the qualified name, or -1.
bool parse_qualified_name (demangle_state *s, const char **cursor, text_buffer *result,
                           bool as_function_class, bool append, int slot);
bool parse_class_name (demangle_state *s, const char **cursor, text_buffer *result);
void parse_arm_template_name (demangle_state *s, const char *field, size_t n,
                              text_buffer *result);
bool parse_class (demangle_state *s, const char **cursor, text_buffer *result);
// "bare_name" (may be null) receives the template's name alone; the function form
// ("type_form" false) keeps the arguments in template_args.
bool parse_template (demangle_state *s, const char **cursor, text_buffer *result,
                     text_buffer *bare_name, bool type_form);

// ---- Nested demangling (symtab/demangle.cpp) ----------------------------------------

// Demangles the first "length" bytes at "text" on the same state, with argument-type and
// template-argument tables of its own: a new heap text or null.
char *demangle_nested (demangle_state *s, const char *text, size_t length);
