// lang/parse.h: what the grammars and lexers of lang/ share: the parser state, the element
// writers, the type stack, and the symbol-table services the grammars look names up with.
// Only lang/ and its tests include it; everything else goes through lang/lang.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lang/lang.h"

struct msymbol;
struct symtab;

// ---- Parser state -------------------------------------------------------------------

extern const char *parse_cursor;          // next character of the text being parsed
extern int parse_stop_at_comma;           // a comma at depth 0 ends the expression
extern char *parse_name_buffer;           // scratch text for token names
extern int parse_paren_depth;             // parentheses open at the cursor
extern const block *parse_context_block;  // where names are looked up
extern int parse_call_arg_count;          // arguments counted in the innermost list

// ---- Element writers (append to the expression being built) -------------------------

void expression_append_element (const expression_element &element);
void expression_append_opcode (int opcode);
void expression_append_symbol (const symbol *sym);
void expression_append_block (const block *b);
void expression_append_integer (int64_t number);
void expression_append_float (const extended_float &number);
void expression_append_type (const type_node *type);
void expression_append_convenience_var (convenience_var *variable);
void expression_append_string (const char *bytes, int length);
void expression_append_bitstring (const unsigned char *bytes, int bit_count);
void expression_append_minimal_symbol (const msymbol *minimal);
// An integer literal of "type" and a variable (its block, or null for the symbol's own).
void expression_append_integer_literal (const type_node *type, int64_t value);
void expression_append_variable (const block *b, const symbol *sym);
// A name found in "found_in" that needs a frame: parse_innermost_block becomes the
// innermost of the blocks met so far.
void parse_note_innermost_block (const block *found_in);
void expression_append_dollar_ref (const char *text, int length);

// Elements written so far (the grammars' tests look at them before the reordering).
int expression_built_count ();

// ---- Support routines ---------------------------------------------------------------

// parse_name_buffer holding the text and a NUL.
char *token_copy_to_name_buffer (const char *text, int length);
void call_args_begin ();
int call_args_end ();
void call_args_stack_free ();

enum type_modifier : int {
  TYPE_MOD_END       = -1,
  TYPE_MOD_POINTER   = 0,
  TYPE_MOD_REFERENCE = 1,
  TYPE_MOD_ARRAY     = 2,       // the entry under it is the element count
  TYPE_MOD_FUNCTION  = 3,
};
void type_stack_push_marker (type_modifier marker);
void type_stack_push_int (int number);
type_modifier type_stack_pop_marker ();
int type_stack_pop_int ();
type_node *type_stack_apply (type_node *base);

// How deeply operators may nest in a parsed expression: every walker of expressions
// recurses once per level, so a deeper one is refused when it is parsed, with the
// language's "parser stack overflow" error.
constexpr int EXPRESSION_MAX_DEPTH = 2500;

// Reorders a finished postfix expression into prefix order, in place; an expression
// nested deeper than EXPRESSION_MAX_DEPTH is refused.
void expression_to_prefix (parsed_expression *expression);

// Hands core/ the expression services it calls, and symtab/ the language slots it calls
// (parse_module_init does both).
void lang_register_interpreter_services ();
void lang_register_symtab_services ();

// ---- The C grammar (the parse slot of c, c++ and asm) ------------------------------

int c_grammar_parse ();
[[noreturn]] void c_grammar_error (const char *message);
// How deep constructs may nest before the parse gives up with "parser stack overflow".
constexpr int C_GRAMMAR_MAX_NESTING = 2000;

// ---- The C language module --------------------------------------------------------

// One character as it is written inside a C literal quoted with "quote".
void c_print_char_escaped (int c, FILE *stream, int quote);
void c_print_char_literal (int c, FILE *stream);
void c_print_string_literal (FILE *stream, const unsigned char *bytes, unsigned int length,
                             int force_ellipses);
// Bytes as a string literal quoted with "quote_char" (C's and Fortran's share the form):
// runs longer than the repeat threshold as a character literal and "<repeats N times>",
// at most the print limit of elements, "..." after when cut or forced.
void print_quoted_string_bytes (FILE *stream, const unsigned char *bytes, unsigned int length,
                                int force_ellipses, int quote_char,
                                void (*print_char_literal) (int c, FILE *stream));
// The string printer itself: every one of the "length" bytes, a trailing 0 included.
void c_print_string_bytes (FILE *stream, const unsigned char *bytes, unsigned int length,
                           int force_ellipses);
type_node *c_make_fundamental_type (objfile *owner, int kind);
// The C type printer (the print-type slot of c, c++, asm and scheme; Modula-2's forwards
// to it): a declaration of "variable" (may be "") with the show and indentation levels.
void c_print_type_decl (type_node *type, const char *variable, FILE *stream, int show,
                        int indentation);
void m2_print_type_decl (type_node *type, const char *variable, FILE *stream, int show,
                         int indentation);
void c_print_type_base (type_node *type, FILE *stream, int show, int indentation);
void c_print_declarator_prefix (type_node *type, FILE *stream, int show, int passed_a_pointer);
void c_print_declarator_suffix (type_node *type, FILE *stream, int show, int passed_a_pointer,
                                int demangled_args);
void c_print_method_args (type_node *method_type, FILE *stream);
void c_print_base_class_list (FILE *stream, type_node *type);
// The C value printers (the print slots of c, c++ and asm; Modula-2's contents slot
// forwards to c_val_print).
int c_val_print (type_node *type, const unsigned char *bytes, uint64_t address, FILE *stream,
                 int format, int deref_ref, int recurse, int pretty);
int c_print_value_object (value_object *value, FILE *stream, int format, int pretty);
int m2_print_value_contents (type_node *type, const unsigned char *bytes, uint64_t address,
                             FILE *stream, int format, int deref_ref, int recurse, int pretty);

// ---- The Modula-2 grammar and language module ------------------------------------

int m2_grammar_parse ();
[[noreturn]] void m2_grammar_error (const char *message);
// 1 normally, -1 while the parser reads the operand of a unary minus: an integer constant
// read then is an INTEGER, any other a CARDINAL.
extern int m2_number_sign;
// The Modula-2 builtin types (made by modula2_language_module_init).
extern type_node *builtin_m2_integer;
extern type_node *builtin_m2_cardinal;
extern type_node *builtin_m2_real;
extern type_node *builtin_m2_char;
extern type_node *builtin_m2_boolean;
void m2_print_char_literal (int c, FILE *stream);
void m2_print_string_literal (FILE *stream, const unsigned char *bytes, unsigned int length,
                              int force_ellipses);
type_node *m2_make_fundamental_type (objfile *owner, int kind);

// ---- Scheme -------------------------------------------------------------------------

extern type_node *builtin_type_scm;         // "SCM": a 4-byte signed int of that name
bool scm_is_scm_type (const type_node *type);
// A value of the SCM type as an integer: a fixnum's number, a character's code, 0 and 1
// for #f and #t, a cell or reference as the word; other immediates are an error.
int64_t scm_unpack_word (type_node *type, const unsigned char *bytes);
int64_t scm_parse_number (const char *text, int length, int radix);
int scheme_parse_expression ();
value_object *scheme_eval_subexp (type_node *expected, parsed_expression *expression,
                                  int *position, eval_mode mode);
void scheme_print_char_literal (int c, FILE *stream);
void scheme_print_string_literal (FILE *stream, const unsigned char *bytes, unsigned int length,
                                  int force_ellipses);
int scheme_print_value_contents (type_node *type, const unsigned char *bytes, uint64_t address,
                                 FILE *stream, int format, int deref_ref, int recurse, int pretty);
int scheme_print_value_object (value_object *value, FILE *stream, int format, int pretty);

// ---- The Fortran grammar and language module (the slots of "fortran") --------------

int f77_grammar_parse ();
[[noreturn]] void f77_grammar_error (const char *message);
constexpr int F77_GRAMMAR_MAX_NESTING = 2000;
void f77_print_char_literal (int c, FILE *stream);
void f77_print_string_literal (FILE *stream, const unsigned char *bytes, unsigned int length,
                               int force_ellipses);
type_node *f77_make_fundamental_type (objfile *owner, int kind);
// The Fortran builtin type of that name ("integer", "logical*4", "complex*16", ...), or
// null; made by fortran_language_module_init.
type_node *f77_builtin_type (const char *name);

// One member of a COMMON block, and one COMMON block known to the debugger.
struct common_block_member {
  symbol *sym;
  common_block_member *next;
};
struct common_block_record {
  const char *name;                     // "__BLANK" for blank COMMON
  const char *owning_function;          // the function it was declared in
  common_block_member *members;
  common_block_record *next;
};
// The first record of the list, and the record of a block in a function; no reader
// makes one, so both answer null.
const common_block_record *common_block_first ();
const common_block_record *find_common_block (const char *block_name, const char *function_name);

// The Fortran type and value printers.  A bound that lives in a frame with no frame
// selected gives F77_BOUND_UNKNOWN (the out value is then -999999 or 999999).
constexpr int F77_BOUND_UNKNOWN = -999;
int f77_array_lower_bound (type_node *array, int *out);
int f77_array_upper_bound (type_node *array, int *out);
// Recomputes and stores the length of an array or string type from its current bounds.
int f77_array_length_from_bounds (type_node *type);
void f77_print_type_decl (type_node *type, const char *variable, FILE *stream, int show,
                          int indentation);
void f77_type_print_base (type_node *type, FILE *stream, int show, int indentation);
void f77_declarator_prefix (type_node *type, FILE *stream, int show, int passed_a_pointer);
void f77_declarator_suffix (type_node *type, FILE *stream, int show, int passed_a_pointer,
                            int demangled_args);
int f77_print_value_contents (type_node *type, const unsigned char *bytes, uint64_t address,
                              FILE *stream, int format, int deref_ref, int recurse, int pretty);

// ---- The Chill language module, grammar and printers --------------------------------

// Chill's builtin modes BOOL, CHAR, LONG, ULONG and LONG_REAL.
extern type_node *builtin_chill_bool;
extern type_node *builtin_chill_char;
extern type_node *builtin_chill_long;
extern type_node *builtin_chill_ulong;
extern type_node *builtin_chill_real;

int chill_grammar_parse ();
void chill_grammar_error (const char *message);
// How deep parentheses, prefix operators, tuples and ":=" chains may nest.
constexpr int CHILL_GRAMMAR_MAX_NESTING = 1000;
// How deep the Chill printers follow a type into itself.
constexpr int CHILL_PRINT_MAX_DEPTH = 200;

void chill_print_char_literal (int c, FILE *stream);
void chill_print_string_literal (FILE *stream, const unsigned char *bytes, unsigned int length,
                                 int force_ellipses);
type_node *chill_make_fundamental_type (objfile *owner, int kind);
// LOWER or UPPER (the opcode) of a mode; "bound_type" gets the type of the bound.
int64_t chill_mode_bound (int opcode, type_node *mode, type_node **bound_type);
value_object *chill_eval_subexp (type_node *expected, parsed_expression *expression,
                                 int *position, eval_mode mode);
void chill_print_type_decl (type_node *type, const char *variable, FILE *stream, int show,
                            int indentation);
void chill_type_print_base (type_node *type, FILE *stream, int show, int indentation);
int chill_val_print (type_node *type, const unsigned char *bytes, uint64_t address, FILE *stream,
                     int format, int deref_ref, int recurse, int pretty);
int chill_print_value_object (value_object *value, FILE *stream, int format, int pretty);
void chill_print_scalar_of_type (type_node *type, int64_t number, FILE *stream);
void chill_print_array_tuple (type_node *type, const unsigned char *bytes, uint64_t address,
                              FILE *stream, int format, int deref_ref, int recurse, int pretty);
void chill_print_struct_fields (type_node *type, const unsigned char *bytes, FILE *stream,
                                int format, int recurse, int pretty);

// The print settings the literal printers and lexers read are in lang/lang.h.

// ---- Symbol-table services the grammar uses ----------------------------------------
//
// lang/lookup.cpp answers these from symtab/'s lookups; the type lookups by name are
// stand-ins in lang/temporary.cpp until symtab/'s name lookups land.

// The symbol of "name" visible from "context" (null: global) in the variable namespace;
// "is_field_of_this" (may be null) is set when the name is a member of "this"; "found_in"
// (may be null) gets the block the symbol was found in.
const symbol *lang_lookup_symbol (const char *name, const block *context, int *is_field_of_this,
                                  const block **found_in);
bool lang_symbol_is_function (const symbol *sym);
bool lang_symbol_is_typedef (const symbol *sym);
bool lang_symbol_needs_frame (const symbol *sym);
type_node *lang_symbol_type (const symbol *sym);
const block *lang_symbol_function_block (const symbol *sym);
const char *lang_symbol_name (const symbol *sym);
// The static block of the source file of that name, or null.
const block *lang_source_file_static_block (const char *name);
bool lang_block_within_block (const block *inner, const block *outer);
const msymbol *lang_lookup_minimal_symbol (const char *name);
bool lang_any_symbols_loaded ();
// The minimal symbol's address and kind (0 text, 1 data, 2 other).
uint32_t lang_minimal_symbol_address (const msymbol *minimal);
int lang_minimal_symbol_kind (const msymbol *minimal);
