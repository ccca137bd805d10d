// lang/lang.h: expressions, values and languages as the command interpreter uses them.
//
// Temporary: until the expression and language subsystem lands, this header and
// lang/temporary.cpp give its interfaces a minimal body: one language (C), integer
// expressions with convenience variables and assignment, integer values on a value chain.
// The real subsystem replaces both files.
#pragma once

#include <cstdint>
#include <cstdio>

// Language ids.
enum language_id : int {
  language_unknown = 0,
  language_auto    = 1,
  language_c       = 2,
  language_cplus   = 3,
  language_chill   = 4,
  language_fortran = 5,
  language_m2      = 6,
  language_asm     = 7,
  language_scheme  = 8,
};

struct language_vector {
  int language_id;
  const char *name;
};

extern const language_vector *current_language;
extern const language_vector *announced_language;
extern int language_auto_mode;          // 0 while the language follows the program

int language_select_by_id (int id);
void language_report_current (int flag);
const language_vector *language_vector_of_id (int id);
const char *language_name_of_id (int id);
const char *language_hex_string (int64_t number);
char *chill_demangle_name (const char *name);

// A parsed expression: one malloc'd block, released with std::free (free_through_pointer).
struct parsed_expression;
struct value;

parsed_expression *parse_expression_string (const char *text);
value *expression_evaluate (parsed_expression *expression);
uint64_t eval_string_to_address (const char *text);
uint64_t eval_cursor_to_address (const char **cursor);
value *eval_string_to_value (const char *text);
int64_t value_to_integer (value *v);
int value_is_true (value *v);
value *value_new_integer (int64_t number);

using value_chain_mark_t = value *;
value_chain_mark_t value_chain_mark ();
void value_chain_free_back_to (value_chain_mark_t mark);
void value_chain_free_all ();

void value_history_clear ();
void displays_clear_all ();
void convenience_vars_clear ();
void display_disable_current ();
void print_address_hex (uint64_t address, int size_flag, FILE *stream);

// Frees a parsed expression (std::free of the block).
void free_parsed_expression (parsed_expression *expression);

// Module initialisers.
void value_module_init ();
void value_ops_module_init ();
void value_arith_module_init ();
void value_print_module_init ();
void print_commands_module_init ();
void parse_module_init ();
void language_module_init ();
void c_language_module_init ();
void chill_language_module_init ();
void fortran_language_module_init ();
void modula2_language_module_init ();
void scheme_language_module_init ();
void type_print_module_init ();
void cplus_value_print_module_init ();
void fortran_value_print_module_init ();
