// lang/lang.h: expressions, values and languages as the rest of the debugger uses them.
//
// lang/ offers two headers: this one, the face of the folder for every other subsystem, and
// lang/parse.h, the parser state and element writers shared by the grammars inside lang/
// (and by their tests).
//
// Divisions: languages (ids, the language record, the registry and the checks); values (the
// value record, the chain, reading and converting); parsed expressions (elements, opcodes,
// the parse entry points); evaluation; type printing; module initialisers; value printing
// and the print settings; the print commands and formats; the value history and
// convenience variables; the expression printer; examining memory and the auto-displays;
// "printf"; addresses, symbols, instructions and frame arguments.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct type_node;
struct objfile;
struct symbol;
struct block;
struct zib_section;
struct convenience_var;
struct parsed_expression;
struct frame_record;

// ---- Languages ----------------------------------------------------------------------

enum language_id : int {
  LANG_UNKNOWN    = 0,
  LANG_AUTO       = 1,              // the records "auto" and "local"
  LANG_C          = 2,
  LANG_CPLUSPLUS  = 3,
  LANG_CHILL      = 4,
  LANG_FORTRAN    = 5,
  LANG_MODULA2    = 6,
  LANG_ASM        = 7,
  LANG_SCHEME     = 8,
};

// The spellings of the ids that callers written before the registry use.
constexpr int language_unknown = LANG_UNKNOWN, language_auto = LANG_AUTO, language_c = LANG_C,
              language_cplus = LANG_CPLUSPLUS, language_chill = LANG_CHILL,
              language_fortran = LANG_FORTRAN, language_m2 = LANG_MODULA2,
              language_asm = LANG_ASM, language_scheme = LANG_SCHEME;

// Levels of "set check type" and "set check range".
enum check_level : int { CHECK_OFF = 0, CHECK_WARN = 1, CHECK_ON = 2 };

// How an evaluation runs (the evaluator honours it in every operator).
enum eval_mode : int {
  EVAL_FULL      = 0,           // with every side effect
  EVAL_WALK_ONLY = 1,           // step over without side effects; the result is a dummy
  EVAL_TYPE_ONLY = 2,           // values of the right type, no assignment, call or division
};

// One notation of numbers: printf format, prefix, conversion letters, suffix.
struct number_format {
  const char *printf_format;
  const char *prefix;
  const char *letters;
  const char *suffix;
};

// One row of a language's operator table (the expression printer reads it); code 0 ends it.
struct operator_print_row {
  const char *text;
  int opcode;
  int precedence;
  int right_assoc;              // right-associative, or postfix
};

struct value_object;

// One source language: every slot is filled (the unknown records report errors from the
// slots they cannot serve).  `magic` must be LANGUAGE_MAGIC; language_register checks it so
// that a record built against another layout is caught at start-up.
struct language_vector {
  const char *name;                           // the word "set language" takes
  language_id id;
  type_node **const *builtin_types;           // null-terminated list of the builtin type variables
  int range_check_default;                    // check_level
  int type_check_default;                     // check_level
  int (*parse) ();                            // parse at parse_cursor; nonzero: failure
  void (*report_parse_error) (const char *message);  // never returns; null message: "error"
  value_object *(*evaluate) (type_node *expected, parsed_expression *expression, int *position,
                             eval_mode mode);
  void (*print_char) (int c, FILE *stream);
  void (*print_string) (FILE *stream, const unsigned char *bytes, unsigned int length,
                        int force_ellipses);
  type_node *(*make_fundamental_type) (objfile *owner, int kind);
  void (*print_type) (type_node *type, const char *name, FILE *stream, int show, int level);
  int (*print_value_contents) (type_node *type, const unsigned char *bytes, uint64_t address,
                               FILE *stream, int format, int deref_ref, int recurse, int pretty);
  int (*print_value) (value_object *value, FILE *stream, int format, int pretty);
  number_format binary_format;
  number_format octal_format;
  number_format decimal_format;
  number_format hex_format;
  const operator_print_row *operator_table;
  unsigned char arrays_decay;                 // 1: array values become pointers to element 0
  unsigned char string_lower_bound;           // index of a string's first character
  type_node **string_char_type;               // the variable holding the string character type
  long magic;
};

constexpr long LANGUAGE_MAGIC = 910823;

extern const language_vector *current_language;
extern const language_vector *announced_language;   // the language last reported
extern int language_auto_mode;                      // 0 while the language follows the frame
extern int type_check;                              // check_level in force
extern int range_check;

// Appends a record to the registry; a wrong magic prints its message and aborts.
void language_register (const language_vector *record);
// The first registered record of the id, or null.
const language_vector *language_vector_of_id (int id);
// Its name, or "Unknown".
const char *language_name_of_id (int id);
// Makes the first record of the id current (nothing when none), the checks follow it, the
// setting texts are refreshed; returns the previous language's id.
int language_select_by_id (int id);
// "Current language:  %s" (and with flag 0 the two check lines); with flag 1 nothing when
// the current language was already reported.
void language_report_current (int only_when_changed);
// The type of comparison and logical results in the current language.
type_node *language_boolean_type ();
// Number texts in the current language's notations, each in a static buffer of its own.
const char *language_hex_string (int64_t number);
const char *language_hex_format_custom (const char *flags);
const char *language_hex_string_custom (int64_t number, const char *flags);
const char *language_octal_format_custom (const char *flags);
const char *language_decimal_format_custom (const char *flags);
// The range-check message: a warning at "warn", an error (unwinds) at "on".
void range_check_report (const char *format, ...) __attribute__((format(printf, 1, 2)));
// The format with the current language's text of "opcode": an error when "is_error" is set.
void operator_check_report (const char *format, int opcode, int is_error);
// The text of "opcode" in the current language's operator table, or null.
const char *operator_text_of (int opcode);

char *chill_demangle_name (const char *name);

// ---- Values -------------------------------------------------------------------------

enum lval_kind : int {
  LVAL_NONE             = 0,    // not an lvalue
  LVAL_IN_MEMORY        = 1,    // target memory at location + offset
  LVAL_IN_REGISTER      = 2,    // register cache bytes at location + offset
  LVAL_CONVENIENCE      = 3,    // the whole convenience variable
  LVAL_CONVENIENCE_PART = 4,    // part of a convenience variable's value at offset (and bits)
  LVAL_FRAME_REGISTERS  = 5,    // registers saved by the frame at frame_address
};

// One value: the record, followed in the same block by `contents` (the resolved type's
// length, in target byte order).  Values are made on `all_values_chain` and freed in bulk.
struct value_object {
  lval_kind lval;
  int modifiable;               // 1: may be assigned to
  union {
    uint32_t address;           // LVAL_IN_MEMORY: target address; LVAL_IN_REGISTER: byte
                                // offset in the register cache; LVAL_FRAME_REGISTERS: the
                                // first register number
    convenience_var *variable;  // LVAL_CONVENIENCE, LVAL_CONVENIENCE_PART
  } location;
  int32_t offset;               // byte offset of a component inside the object at location
  uint32_t bit_size;            // width of a bit-field value, 0 for none
  uint32_t bit_position;        // first bit inside the byte at location + offset (0..7)
  uint32_t frame_address;       // LVAL_FRAME_REGISTERS: the frame holding the registers
  type_node *type;              // as given (not resolved)
  value_object *next;           // older value on the chain
  int16_t register_number;      // -1 when none
  uint8_t lazy;                 // contents not read yet (values in memory only)
  uint8_t optimized_out;        // no storage at this point of the program
  zib_section *section_hint;    // section used for reads (overlays), null for none
  alignas(8) unsigned char contents[];
};

using value_chain_mark_t = value_object *;

// The 12-byte extended floating number of expression elements and literal tokens: the
// host's x87 extended value in its first 10 bytes.
struct extended_float {
  alignas(4) unsigned char bytes[12];
};
extended_float extended_from_host (long double number);
long double extended_to_host (const extended_float &number);

// The most bytes one value holds (64 MiB): the debugger keeps a copy of every value it
// reads, so a type larger than this (a cast to a huge array, "x@N" nested) is refused.
constexpr int VALUE_MAX_BYTES = 64 << 20;
// A new value on the chain; a type longer than VALUE_MAX_BYTES is an error.
value_object *value_new_of_type (type_node *type);
value_object *value_new_array_of_count (type_node *element_type, int count);
value_object *value_duplicate (const value_object *value);
value_chain_mark_t value_chain_mark ();
void value_chain_free_back_to (value_chain_mark_t mark);
void value_chain_free_all ();
void value_unlink_from_chain (value_object *value);
value_object *value_chain_detach_to_mark (value_chain_mark_t mark);
// The length of a value's contents: the resolved type's length.
int value_length (const value_object *value);

// Reads a lazy value's bytes through `value_memory_reader`; errors leave it lazy.
void value_fetch_contents (value_object *value);
// Reads "length" bytes at "address" into "buffer" or raises the memory error: the target
// stack's reads (tests put a fake program memory here).
extern void (*value_memory_reader) (uint32_t address, unsigned char *buffer, int length,
                                    zib_section *section);
// The contents of a value, fetched first when lazy.
unsigned char *value_contents (value_object *value);

int64_t unpack_long (type_node *type, const unsigned char *bytes);
int64_t bytes_to_address (type_node *type, const unsigned char *bytes);
long double bytes_to_double (type_node *type, const unsigned char *bytes);
int64_t value_to_integer (value_object *value);
int64_t value_to_address (value_object *value);
long double value_to_double (value_object *value);
value_object *value_new_integer (type_node *type, int64_t number);
value_object *value_new_float (type_node *type, const extended_float &number);
int64_t bitfield_extract (type_node *struct_type, const unsigned char *bytes, int field);
void bitfield_store (unsigned char *bytes, int64_t number, int bit_position, int bit_size);
// Nonzero when the value is not logically false.
int value_is_true (value_object *value);

// Target byte order words (of the target stack's `target_byte_order`).
constexpr int BYTE_ORDER_BIG = 4321;
constexpr int BYTE_ORDER_LITTLE = 1234;
// Unsigned integer of "length" target-order bytes, and its inverse.
uint64_t extract_unsigned_integer (const unsigned char *bytes, int length);
int64_t extract_signed_integer (const unsigned char *bytes, int length);
void store_unsigned_integer (unsigned char *bytes, int length, uint64_t number);

// ---- Parsed expressions -------------------------------------------------------------

// The operation codes of expression heads (the numbering is part of the element layout:
// watchpoints and tracepoints walk expressions by it).
enum expression_opcode : int {
  OP_NULL = 0,
  OP_ADD = 1, OP_SUBTRACT, OP_MULTIPLY, OP_DIVIDE, OP_REMAINDER, OP_MODULO, OP_SHIFT_LEFT,
  OP_SHIFT_RIGHT, OP_AND_THEN, OP_OR_ELSE, OP_BIT_AND, OP_BIT_OR, OP_BIT_XOR, OP_EQUAL_TO,
  OP_NOT_EQUAL_TO, OP_LESS_THAN, OP_GREATER_THAN, OP_LESS_OR_EQUAL, OP_GREATER_OR_EQUAL,
  OP_ARTIFICIAL_ARRAY, OP_ASSIGN_TO, OP_SEQUENCE, OP_INDEX, OP_RESERVED_24, OP_RESERVED_25,
  OP_RESERVED_26, OP_SCOPE_PREFIX, OP_MEMBER_POINTER_OF_OBJECT, OP_MEMBER_POINTER_OF_POINTER,
  OP_INTEGER_DIVIDE, OP_ASSIGN_WITH, OP_M2_VAL, OP_RESERVED_33, OP_RESERVED_34,
  OP_CONCATENATE, OP_IN_SET, OP_RANGE_COLON, OP_END_OF_BINARY,
  OP_CONDITIONAL = 39, OP_SLICE, OP_SLICE_COUNT, OP_MULTI_INDEX, OP_INTEGER_LITERAL,
  OP_FLOAT_LITERAL, OP_VARIABLE, OP_HISTORY_REF, OP_REGISTER, OP_CONVENIENCE_VAR, OP_CALL,
  OP_F77_CALL_OR_INDEX, OP_COMPLEX_LITERAL, OP_STRING_LITERAL, OP_BITSTRING_LITERAL,
  OP_ARRAY_LITERAL, OP_CAST_TO, OP_MEMORY_AS, OP_NEGATE, OP_NOT, OP_BIT_NOT, OP_DEREFERENCE,
  OP_ADDRESS_OF, OP_PRE_INCREMENT, OP_POST_INCREMENT, OP_PRE_DECREMENT, OP_POST_DECREMENT,
  OP_SIZE_OF, OP_UNARY_PLUS, OP_M2_CAP, OP_M2_CHR, OP_M2_ORD, OP_M2_ABS, OP_M2_FLOAT,
  OP_M2_HIGH, OP_M2_MAX, OP_M2_MIN, OP_M2_ODD, OP_M2_TRUNC, OP_LOWER_BOUND, OP_UPPER_BOUND,
  OP_LENGTH_OF, OP_CARDINALITY, OP_CHILL_MAX, OP_CHILL_MIN, OP_BOOLEAN_LITERAL,
  OP_M2_STRING_LITERAL, OP_MEMBER, OP_MEMBER_VIA_POINTER, OP_THIS_ARG, OP_QUALIFIED_NAME,
  OP_LABELED_FIELD, OP_TYPE_NAME, OP_NAME_TEXT, OP_EXPRESSION_TEXT,
  OP_LAST = OP_EXPRESSION_TEXT,
};
static_assert(OP_END_OF_BINARY == 38 && OP_MULTI_INDEX == 42 && OP_STRING_LITERAL == 52
              && OP_SIZE_OF == 66 && OP_BOOLEAN_LITERAL == 84 && OP_EXPRESSION_TEXT == 93,
              "opcode numbering");

// One 12-byte element: an opcode, a 64-bit integer (low word, high word), an extended
// float, a pointer (type, symbol, block, convenience variable) or 12 bytes of a string.
// Read and written only through the accessors below, so the layout stays 12 bytes on a
// 64-bit host.
struct expression_element {
  alignas(4) unsigned char raw[12];
};
static_assert(sizeof(expression_element) == 12, "expression elements are 12 bytes");

int element_opcode (const expression_element &element);
int64_t element_integer (const expression_element &element);
extended_float element_float (const expression_element &element);
void *element_pointer (const expression_element &element);

// A parsed expression: one heap block (free it with std::free or free_parsed_expression).
struct parsed_expression {
  const language_vector *language;   // the language that parsed it
  int count;                         // number of elements
  expression_element elements[];
};

parsed_expression *parse_expression_at (const char **cursor, block *context, int stop_at_comma);
parsed_expression *parse_expression_string (const char *text);
void free_parsed_expression (parsed_expression *expression);
// Elements of the subexpression ending just before "end" (postfix order).
int length_of_subexp (const expression_element *elements, int end);
// One line naming every element of a prefix-order expression (tests and maintenance).
char *expression_dump_text (const parsed_expression *expression);

// The innermost block of a local symbol the last parse used; callers clear it first.
extern const block *parse_innermost_block;

// ---- Value operations ---------------------------------------------------------------

// References followed (lazy values at the address they hold); arrays (in languages whose
// arrays decay) and functions turned into pointers; both.
value_object *value_coerce_reference (value_object *value);
value_object *value_coerce_array_and_function (value_object *value);
value_object *value_coerce (value_object *value);
value_object *value_convert_to_type (type_node *type, value_object *value);
value_object *value_zero_of_type (type_node *type, lval_kind kind);
value_object *value_at_address (type_node *type, uint32_t address, zib_section *section);
value_object *value_at_address_lazy (type_node *type, uint32_t address, zib_section *section);
value_object *value_assign_to (value_object *to, value_object *from);
value_object *value_repeat_in_memory (value_object *value, int count);
// The checks of "x@N" on "count" repetitions of "value": an error when below 1 or when
// the array would be longer than VALUE_MAX_BYTES.
void value_check_repeat_count (const value_object *value, int count);
value_object *value_of_symbol_in_block (const symbol *sym, const block *b);
frame_record *frame_of_symbol_in_block (const symbol *sym, const block *b);
value_object *value_array_to_pointer (value_object *array);
value_object *value_function_to_pointer (value_object *function);
value_object *value_address_of (value_object *value);
value_object *value_ind (value_object *value);
value_object *value_new_array_literal (int64_t lower, int64_t upper, value_object **elements);
value_object *value_new_string_literal (const unsigned char *bytes, int length);
value_object *value_new_bitstring_literal (const unsigned char *bytes, int bit_count);
value_object *value_slice_of (value_object *array, int64_t lower, int64_t count);
value_object *value_new_complex (value_object *real, value_object *imaginary, type_node *type);
value_object *value_cast_to_complex (type_node *type, value_object *value);
// Writes target memory for assignments: the target stack's writes (tests put a fake
// program memory here).
extern void (*value_memory_writer) (uint32_t address, const unsigned char *bytes, int length);

// ---- Calls in the program -----------------------------------------------------------

// Runs a function of the program with the arguments (converted to its parameter types)
// and gives its returned value; the program's state is restored afterwards, unless it
// stopped inside the function (then the error says so and the program stays there).
value_object *call_function_in_program (value_object *function, int count,
                                        value_object **arguments);
// The code address of a callable value, and its return type.
uint32_t function_address_and_return_type (value_object *function, type_node **return_type);
value_object *call_argument_coerce (value_object *argument, type_node *parameter, int prototyped);
// 1 when the function returns its value in memory whose address the caller passes in r2.
int return_needs_struct_convention (value_object *function, uint32_t address, type_node *type,
                                    int compiled_by);
// The returned value from the registers copied at the return ("registers": the register
// cache layout).
value_object *value_from_return_buffer (type_node *type, const uint8_t *registers,
                                        int struct_return);
// Puts the value where the caller of the selected function finds a returned value.
void value_store_as_return (value_object *value);
// "finish": "Value returned is $N = " and the function's value (nothing for void).
void print_finished_function_value (const symbol *function, const uint8_t *registers);
value_object *find_function_in_program (const char *name);
// Memory from the program's "malloc".
value_object *allocate_in_program_memory (int size);
uint32_t allocate_in_program_memory_address (int size);
uint64_t push_word_on_target_stack (uint64_t sp, uint64_t word);
uint64_t push_bytes_on_target_stack (uint64_t sp, const unsigned char *bytes, int length);

// ---- Structure members and C++ methods ---------------------------------------------

struct method_field_list;

// Field n of "type" inside the value at byte "offset" (a bit-field as an integer with its
// bit position and size); the field's value with the value's lval and location.
value_object *value_of_component (value_object *value, int offset, int n, type_node *type);
value_object *value_of_field (value_object *value, int n);
// A static data member read from memory, or null when its symbol is missing.
value_object *value_of_static_member (type_node *type, int n);
// A method's value (null without its symbol); a given object becomes the method's class.
value_object *value_of_method (value_object **object, method_field_list *list, int j,
                               type_node *type, int offset);
// A virtual method's function pointer from the object's virtual table; the object is
// adjusted by the entry's delta.
value_object *value_of_virtual_method (value_object **object, method_field_list *list, int j,
                                       type_node *type, int offset);
value_object *find_virtual_method_by_index (value_object **object, type_node *type, int index);
// The pointer to the complete object behind a base-class pointer (null: no vptr field).
value_object *value_full_object (value_object *pointer, type_node *type);
value_object *value_full_object_from_vtable (value_object *pointer, type_node *type);
int is_virtual_base_pointer_field (type_node *type, int i, type_node *base);
// Byte offset of base class i of an object (its bytes and address), or -1.
int virtual_base_offset (type_node *type, int i, const unsigned char *bytes, uint32_t address);
// The member "name" (or, looking for a base class, the base of that name), or null.
value_object *search_struct_member (const char *name, value_object *value, int offset,
                                    type_node *type, int looking_for_base);
// What search_struct_method answers when the name exists but no overload fits.
extern value_object *const METHOD_FOUND_NOTHING_FITS;
// The method "name" whose parameters fit "arguments" (null-terminated, the object first;
// null: no call), null when there is no such name.
value_object *search_struct_method (const char *name, value_object **object,
                                    value_object **arguments, int offset, int *static_flag,
                                    type_node *type);
// 0 when the arguments fit the parameter types, else the 1-based place of the misfit.
int method_arguments_match (int is_static, type_node **parameters, value_object **arguments);
// A member ("arguments" null) or the method a call with "arguments" selects; "*object"
// becomes the object the member was found in.
value_object *value_struct_elt (value_object **object, value_object **arguments,
                                const char *name, int *static_flag, const char *kind);
int is_destructor_name_of_class (const char *name, type_node *type);
int struct_has_field_or_method (type_node *type, const char *name);
int check_field (value_object *value, const char *name);
// &Class::member: a member pointer (offset or virtual index), a static member's value or
// a method's value; null when the class has no such member.
value_object *value_struct_elt_for_reference (type_node *domain, int offset, type_node *current,
                                              const char *name, type_node *instance);
// The selected frame's `this` (null when "complain" is 0 and there is none).
value_object *value_of_this_argument (int complain);
// A varying string's used part.
value_object *value_varying_string_contents (value_object *value);

// ---- Value arithmetic ---------------------------------------------------------------

value_object *value_sum (value_object *left, value_object *right);
value_object *value_difference (value_object *left, value_object *right);
value_object *value_index (value_object *array, value_object *index);
value_object *value_index_rvalue (value_object *array, value_object *index, int32_t lower);
int binary_op_wants_user_operator (int opcode, value_object *left, value_object *right);
int unary_op_wants_user_operator (int opcode, value_object *operand);
value_object *value_call_user_binary_operator (value_object *left, value_object *right,
                                               int opcode, int compound_opcode, eval_mode mode);
value_object *value_call_user_unary_operator (value_object *operand, int opcode, eval_mode mode);
value_object *value_concatenate (value_object *left, value_object *right);
value_object *value_arith_binary (value_object *left, value_object *right, int opcode);
int value_is_zero (value_object *value);
int value_compare_equal (value_object *left, value_object *right);
int value_compare_less (value_object *left, value_object *right);
value_object *value_negate (value_object *value);
value_object *value_bit_complement (value_object *value);
// 1 or 0 for the element's bit, -1 out of range, -2 when the bounds are unknown.
int set_bit_test (type_node *type, const unsigned char *bytes, int32_t element);
value_object *value_in_set (value_object *element, value_object *set);

// ---- Evaluation ---------------------------------------------------------------------

value_object *expression_evaluate (parsed_expression *expression);
value_object *expression_evaluate_type_only (parsed_expression *expression);
value_object *eval_subexp_default (type_node *expected, parsed_expression *expression,
                                   int *position, eval_mode mode);
uint64_t eval_string_to_address (const char *text);
uint64_t eval_cursor_to_address (const char **cursor);
value_object *eval_string_to_value (const char *text);
value_object *eval_cursor_to_value (const char **cursor);
type_node *eval_type (const char *text, int length);
// The number of dimensions of a Fortran array type (nested arrays).
int fortran_array_dimensions (type_node *type);


// ---- Type printing -------------------------------------------------------------------

// The current language's declaration of "variable" ("" for none) with "type"; "show" above
// 0 expands bodies that many levels, 0 names named types, below 0 names only.
void print_type_via_language (type_node *type, const char *variable, FILE *stream, int show);
// The type of a bare type name expression (its first element OP_TYPE_NAME), else null.
type_node *expression_bare_type (parsed_expression *expression);
// "type = " and the type of the expression (of the last history value when "text" is
// null), evaluated for its type only.
void print_expression_type (const char *text, int show);
// One number of a discrete type: an enumerator's name, a character, TRUE/FALSE, a number.
void print_type_scalar (type_node *type, int64_t number, FILE *stream);
// The line "info types" prints for a typedef symbol, in the current language's syntax.
void print_typedef_line (type_node *type, symbol *typedef_symbol, FILE *stream);
void handle_whatis_command (const char *argument, int from_tty);
void handle_ptype_command (const char *argument, int from_tty);
void handle_maint_print_type (const char *argument, int from_tty);

// ---- Module initialisers ------------------------------------------------------------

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

// ---- Value printing and the print settings -------------------------------------------
//
// Every printer takes (type, bytes, target address, stream, format letter (0: natural),
// dereference-references flag, recursion depth, pretty mode); pretty mode 2 means "the
// "set print pretty" setting"; nested aggregates print at depth + 1, indented by
// 2 + 2 x depth blanks.

extern unsigned int print_max_elements;     // "set print elements" (0 typed: all ones)
extern unsigned int print_repeat_threshold; // "set print repeats"
extern int print_null_stop;                 // "set print null-stop"
extern int print_pretty;                    // "set print pretty"
extern int print_union;                     // "set print union"
extern int print_array;                     // "set print array"
extern int print_address;                   // "set print address"
extern int input_radix;                     // the radix in force (2..36)
extern unsigned int output_radix;           // 8, 10 or 16
extern int output_format;                   // 'o', 0 or 'x' after the output radix

int print_value_contents (type_node *type, const unsigned char *bytes, uint64_t address,
                          FILE *stream, int format, int deref_ref, int recurse, int pretty);
int print_value_object (value_object *value, FILE *stream, int format, int pretty);
void print_integer_of_type (type_node *type, const unsigned char *bytes, FILE *stream);
void print_decimal_64 (FILE *stream, const char *sign, int use_local, uint64_t number);
// Letters d u x o and the sizes b h w g; any other letter is an internal error, so every
// path from the user checks its letter first (print_format_letter_known below).
void print_integer_formatted (FILE *stream, int letter, int use_local, int64_t number);
// The texts the two printers above write.
std::string decimal_64_text (const char *sign, uint64_t number);
std::string integer_formatted_text (int letter, int use_local, int64_t number);
bool integer_format_letter_known (int letter);
int int64_narrow_checked (int64_t number);
void print_float_value (const unsigned char *bytes, type_node *type, FILE *stream);
void print_hex_bytes (FILE *stream, const unsigned char *bytes, int length);
// Before an array element: ",\n" and the indentation of "set print array", else ", "
// (nothing before the first), then the wrap point at that indentation.
void print_array_separator (FILE *stream, int after_an_element, int recurse);
void print_array_elements (type_node *type, const unsigned char *bytes, uint64_t address,
                           FILE *stream, int format, int deref_ref, int recurse, int pretty,
                           unsigned int first);
// The string at "address" (length 0: up to a zero byte), read in pieces; memory errors are
// printed inside the output.  Returns the bytes consumed.
int print_target_string (uint64_t address, int length, FILE *stream);
// The radix checks: an unusable radix is an error and leaves the setting as it was.
void set_input_radix_value (int from_tty, unsigned int radix);
void set_output_radix_value (int from_tty, unsigned int radix);

// ---- The C++ value printer -----------------------------------------------------------

extern int print_static_members;            // "set print static-members"
extern int print_vtbl;                      // "set print vtbl"
extern int print_object;                    // "set print object"

// The virtual bases one printed object has shown (null: the printer is the outermost and
// starts its own list, which it drops when it returns or unwinds).
struct printed_virtual_base_list;

// The members of a struct or union in braces: base classes as "<Name> = {...}", each
// virtual base once per printed object, then the data members ("static_member" 0: the
// outermost printer, which starts the list of static members seen; 1: printing a static
// member, which goes on with it).
void cplus_print_struct_fields (type_node *type, const unsigned char *bytes, uint64_t address,
                                FILE *stream, int format, int recurse, int pretty,
                                const printed_virtual_base_list *virtual_bases,
                                int static_member);
void cplus_print_base_classes (type_node *type, const unsigned char *bytes, uint64_t address,
                               FILE *stream, int format, int recurse, int pretty,
                               const printed_virtual_base_list *virtual_bases);
// A static member's value; a struct already printed for this object prints as "<same as
// static member of an already seen type>".
void cplus_print_static_member (type_node *type, value_object *value, FILE *stream, int format,
                                int recurse, int pretty);
// A pointer to a data member of "domain" (4 bytes: the byte offset) as "prefix" Class::name
// (" + N bytes" inside a member), else the plain offset.
void cplus_print_member_pointer (const unsigned char *bytes, type_node *domain, FILE *stream,
                                 const char *prefix);
// A pointer to a method (4 bytes: a code address, or a virtual-table slot with the top bit
// set) of pointer type "type" as "&Class::name(args)"; a code address outside every
// function is an error.
void cplus_print_method_pointer (const unsigned char *bytes, type_node *type, FILE *stream);
// The type is a virtual-table entry ("__vtbl_ptr_type" or "$vtbl_ptr_type").
int cplus_is_vtbl_pointer_type (type_node *type);
// The type is a pointer to an array of virtual-table entries (a virtual-table pointer).
int cplus_is_vtbl_member (type_node *type);

// ---- Print commands and formats -------------------------------------------------------

// A decoded /FMT: count, format letter (0 natural), size letter ('b' 'h' 'w' 'g' or 0).
struct print_format {
  int32_t count;
  char format;
  char size;
};

extern int last_format_letter;              // shared by "print" and "x"; initially 'x'
extern int last_size_letter;                // "x" only; initially 'w'
extern int print_inspect_mode;              // true while "inspect" runs
extern int inspect_epoch_flag;              // "inspect" writes the editor's record (--epoch)
extern uint64_t next_examine_address;       // where "x" goes on
extern zib_section *next_examine_section;

// The cursor stands after the "/"; it moves past the letters and the blanks after them.
print_format parse_format_letters (const char **cursor, int default_format, int default_size);
bool print_format_letter_known (int letter);
// Refuses sizes, counts other than 1, "i", "s" and unknown letters for "print"/"output".
void check_print_format (const print_format &format, const char *command);
void print_value_with_format (value_object *value, int format, int size);
void print_scalar_with_format (const unsigned char *bytes, type_node *type, int format,
                               int size, FILE *stream);
void print_command_common (const char *text, int inspect, int print_void);
void cmd_print (const char *argument, int from_tty);
void cmd_inspect (const char *argument, int from_tty);
void cmd_call (const char *argument, int from_tty);
void handle_output_command (const char *argument, int from_tty);
void cmd_set_variable (const char *argument, int from_tty);

// ---- Value history and convenience variables ------------------------------------------

// Records a copy of the value (fetched, not modifiable); returns its number.
int value_history_append (value_object *value);
// Values recorded since the last clear.
int value_history_count ();
// A copy of value "number"; 0 and below count back from the last ($, $$, $$n).
value_object *value_history_fetch (int64_t number);
void value_history_clear ();
// $name: found, or made with a void value; a copy of its value (an lvalue of the
// variable); assigning keeps a copy of the value.
convenience_var *convenience_var_lookup_or_create (const char *name);
value_object *convenience_var_value (convenience_var *variable);
void convenience_var_assign (convenience_var *variable, value_object *value);
const char *convenience_var_name (const convenience_var *variable);
void convenience_vars_clear ();
// Changes part of the variable's value in place (a bit-field with a bit size).
void convenience_var_assign_component (convenience_var *variable, int offset, int bit_position,
                                       int bit_size, value_object *value);
// Sets $name to an integer of "type" (for commands that leave $_ and $__).
void convenience_var_set_integer (const char *name, type_node *type, int64_t number);
void cmd_show_values (const char *argument, int from_tty);
void cmd_show_convenience (const char *argument, int from_tty);

// ---- The expression printer -------------------------------------------------------------

// The expression as source text in the syntax of the language that parsed it, with the
// parentheses its precedence needs.
void print_parsed_expression (parsed_expression *expression, FILE *stream);
// The subexpression at *position at precedence "level"; the position moves past it.
void print_subexp (parsed_expression *expression, int *position, FILE *stream, int level);

// ---- Examining memory and the auto-displays ----------------------------------------------

// Where the next "x" without an address starts; "$_" becomes a void pointer to it.
void set_examine_address (uint64_t address);
// "count" units of "size" in "format" from "address", in lines that start with the
// address (8 units a line, 4 words, 2 giants, 1 string or instruction).
void examine_memory_lines (int count, int format, int size, uint64_t address,
                           zib_section *section);
void handle_examine_command (const char *argument, int from_tty);
void cmd_display (const char *argument, int from_tty);
void cmd_undisplay (const char *argument, int from_tty);
void cmd_enable_display (const char *argument, int from_tty);
void cmd_disable_display (const char *argument, int from_tty);
void cmd_info_display (const char *argument, int from_tty);
// Every enabled display in scope, newest first (the stop report calls it); a display whose
// evaluation fails is reported and disabled, and the others are still shown.
void displays_show_all ();
// One display record (as displays_show_all shows it).
void display_show_one (void *record);
void displays_clear_all ();
// Disables the display being shown (the error unwinding calls it).
void display_disable_current ();

// ---- "printf" ----------------------------------------------------------------------------

void cmd_printf (const char *argument, int from_tty);

// ---- Addresses, symbols, instructions and frame arguments --------------------------------

// The address in hexadecimal: the language's form with the local-format flag, else bare.
void print_address_hex (uint64_t address, int use_local, FILE *stream);
// "lead_in" and "<symbol+offset>" (nothing when no symbol is near enough); "demangle"
// chooses between "set print demangle" alone and with "set print asm-demangle".
void print_address_with_symbol (uint64_t address, FILE *stream, int demangle,
                                const char *lead_in);
// The hexadecimal address, a blank and its symbolic form.
void print_address_full (uint64_t address, FILE *stream);
// "0" for zero; else as print_address_full, or the symbolic form alone with "set print
// address" off.
void print_address_or_zero (uint64_t address, FILE *stream, int demangle);
// One SH instruction at "address"; returns its length in bytes.
int print_one_instruction (uint64_t address, FILE *stream);
// The print routine of a disassembly_context whose stream is a FILE: the text goes
// through the paged routines, as the symbolic addresses do.
int disassembly_printf (void *stream, const char *format, ...);
void print_symbol_value_in_frame (symbol *sym, frame_record *frame, FILE *stream);
// The arguments of "function" in "frame" as name=value, separated by ", "; with
// "word_count" not -1, the argument words no symbol covers follow as bare numbers.
void print_frame_arguments (symbol *function, frame_record *frame, int word_count,
                            FILE *stream);
