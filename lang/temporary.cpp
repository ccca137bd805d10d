// lang/temporary.cpp: stand-ins for the parts of the expression subsystem and of its
// neighbours that are not built yet.  Each division is replaced by its own module when
// that lands:
//   - the type lookups by name for the grammar (types come from the current language's
//     builtin list; no struct, union, enum or template type is found);
//   - convenience variables and a small value history;
//   - the print settings the literal printers read, and "set input-radix"'s variable;
//   - a minimal evaluator: integers and floats with C promotions, convenience variables,
//     assignment, comparisons, logical and conditional operators, casts to arithmetic
//     types, sizeof;
//   - plain type and value printers, and the commands "print", "output", "whatis", "set"
//     and the "set print"/"show print" prefixes;
//   - displays, addresses, the Chill name rule, and the empty module initialisers.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lang/parse.h"
#include "support/memory.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"

// ---- Type lookups by name for the grammar -------------------------------------------

type_node *lang_builtin_type_by_name (const char *name)
{
  for (type_node **const *slot = current_language->builtin_types; slot && *slot; slot++)
    if (**slot && (**slot)->name && std::strcmp((**slot)->name, name) == 0)
      return **slot;
  return nullptr;
}

static type_node *type_by_name_or_error (const std::string &name)
{
  if (type_node *type = lang_builtin_type_by_name(name.c_str()))
    return type;
  report_error("No type named %s.", name.c_str());
}

type_node *lang_unsigned_type_by_name (const char *name)
{
  return type_by_name_or_error(std::string("unsigned ") + name);
}

type_node *lang_signed_type_by_name (const char *name)
{
  if (type_node *type = lang_builtin_type_by_name((std::string("signed ") + name).c_str()))
    return type;
  return type_by_name_or_error(name);
}

type_node *lang_struct_type_by_name (const char *name, const block *)
{
  report_error("No struct type named %s.", name);
}

type_node *lang_union_type_by_name (const char *name, const block *)
{
  report_error("No union type named %s.", name);
}

type_node *lang_enum_type_by_name (const char *name, const block *)
{
  report_error("No enum type named %s.", name);
}

type_node *lang_template_type_by_name (const char *name, type_node *, const block *)
{
  report_error("No template type named %s.", name);
}

// ---- Convenience variables and a small value history --------------------------------

struct convenience_var {
  convenience_var *next;        // older variable
  char *name;                   // without the "$"
  value_object *value;          // owned, never on the chain
};

static convenience_var *convenience_list = nullptr;

// A copy of "value" that belongs to its taker (off the chain).
static value_object *value_owned_copy (value_object *value)
{
  value_contents(value);
  value_object *copy = value_duplicate(value);
  value_unlink_from_chain(copy);
  return copy;
}

convenience_var *convenience_var_lookup_or_create (const char *name)
{
  for (convenience_var *v = convenience_list; v; v = v->next)
    if (std::strcmp(v->name, name) == 0)
      return v;
  auto *v = static_cast<convenience_var *>(checked_alloc(sizeof(convenience_var)));
  v->name = copy_string(name);
  v->value = value_new_of_type(builtin_void);
  value_unlink_from_chain(v->value);
  v->next = convenience_list;
  convenience_list = v;
  return v;
}

value_object *convenience_var_value (convenience_var *variable)
{
  value_object *copy = value_duplicate(variable->value);
  copy->lval = LVAL_CONVENIENCE;
  copy->location.variable = variable;
  copy->modifiable = 1;
  return copy;
}

void convenience_var_assign (convenience_var *variable, value_object *value)
{
  value_object *copy = value_owned_copy(value);
  copy->modifiable = 1;
  std::free(variable->value);
  variable->value = copy;
}

const char *convenience_var_name (const convenience_var *variable)
{
  return variable->name;
}

void convenience_vars_clear ()
{
  while (convenience_list)
    {
      convenience_var *v = convenience_list;
      convenience_list = v->next;
      std::free(v->name);
      std::free(v->value);
      std::free(v);
    }
}

// Made once and never destroyed, so the recorded values stay reachable until the end.
static std::vector<value_object *> &history_values ()
{
  static std::vector<value_object *> *values = new std::vector<value_object *>;
  return *values;
}

static int value_history_append (value_object *value)
{
  value_object *kept = value_owned_copy(value);
  kept->modifiable = 0;
  history_values().push_back(kept);
  return static_cast<int>(history_values().size());
}

static value_object *value_history_fetch (int64_t n)
{
  int64_t count = static_cast<int64_t>(history_values().size());
  int64_t absolute = n <= 0 ? n + count : n;
  if (absolute <= 0)
    {
      if (n == 0)
        report_error("The history is empty.");
      report_error("History does not go back to $$%d.", static_cast<int>(-n));
    }
  if (absolute > count)
    report_error("History has not yet reached $%d.", static_cast<int>(absolute));
  return value_duplicate(history_values()[absolute - 1]);
}

void value_history_clear ()
{
  for (value_object *value : history_values())
    std::free(value);
  history_values().clear();
}

// ---- Print settings -----------------------------------------------------------------

unsigned int print_max_elements = 200;
unsigned int print_repeat_threshold = 10;
int print_inspect_mode = 0;
int input_radix = 10;

// ---- A minimal evaluator ------------------------------------------------------------

static int integer_length (type_node *type)
{
  type_node *resolved = type_resolve(type);
  return resolved->code == TYPE_CODE_PTR ? 4 : resolved->length;
}

static bool is_float (type_node *type)
{
  return type_resolve(type)->code == TYPE_CODE_FLT;
}

static bool is_unsigned (type_node *type)
{
  return (type_resolve(type)->flags & TYPE_FLAG_UNSIGNED) != 0;
}

static void check_arithmetic (value_object *value)
{
  switch (type_resolve(value->type)->code)
    {
    case TYPE_CODE_INT: case TYPE_CODE_FLT: case TYPE_CODE_CHAR: case TYPE_CODE_BOOL:
    case TYPE_CODE_ENUM: case TYPE_CODE_RANGE: case TYPE_CODE_PTR:
      return;
    default:
      report_error("Argument to arithmetic operation not a number or boolean.");
    }
}

// The type both operands are promoted to: the longer float type, or long / long long by
// the longer integer length, unsigned when the longer operand is.
static type_node *promoted_type (value_object *left, value_object *right)
{
  if (is_float(left->type) || (right && is_float(right->type)))
    {
      int length = is_float(left->type) ? type_resolve(left->type)->length : 0;
      if (right && is_float(right->type) && type_resolve(right->type)->length > length)
        length = type_resolve(right->type)->length;
      return length > 8 ? builtin_long_double : builtin_double;
    }
  int left_length = integer_length(left->type);
  int right_length = right ? integer_length(right->type) : 0;
  int length = left_length > right_length ? left_length : right_length;
  bool result_unsigned = (left_length == length && is_unsigned(left->type))
                         || (right && right_length == length && is_unsigned(right->type));
  if (length > 4)
    return result_unsigned ? builtin_unsigned_long_long : builtin_long_long;
  return result_unsigned ? builtin_unsigned_long : builtin_long;
}

static value_object *float_result (type_node *type, long double number)
{
  return value_new_float(type, extended_from_host(number));
}

static value_object *boolean_result (bool holds)
{
  return value_new_integer(language_boolean_type(), holds ? 1 : 0);
}

// An integer of "type" from its 64 wrapping bits, read back as the type holds it.
static int64_t narrowed (type_node *type, uint64_t bits)
{
  int length = integer_length(type);
  if (length >= 8)
    return static_cast<int64_t>(bits);
  uint64_t mask = (1ULL << (8 * length)) - 1;
  bits &= mask;
  if (!is_unsigned(type) && ((bits >> (8 * length - 1)) & 1))
    bits |= ~mask;
  return static_cast<int64_t>(bits);
}

static value_object *arith_binary (int opcode, value_object *left, value_object *right)
{
  check_arithmetic(left);
  check_arithmetic(right);
  type_node *type = promoted_type(left, right);
  if (type->code == TYPE_CODE_FLT)
    {
      long double a = value_to_double(left), b = value_to_double(right);
      switch (opcode)
        {
        case OP_ADD: return float_result(type, a + b);
        case OP_SUBTRACT: return float_result(type, a - b);
        case OP_MULTIPLY: return float_result(type, a * b);
        case OP_DIVIDE: return float_result(type, a / b);
        case OP_EQUAL_TO: return boolean_result(a == b);
        case OP_NOT_EQUAL_TO: return boolean_result(a != b);
        case OP_LESS_THAN: return boolean_result(a < b);
        case OP_GREATER_THAN: return boolean_result(a > b);
        case OP_LESS_OR_EQUAL: return boolean_result(a <= b);
        case OP_GREATER_OR_EQUAL: return boolean_result(a >= b);
        default: report_error("Integer-only operation %s.", "on floating operands");
        }
    }
  bool u = is_unsigned(type);
  uint64_t a = static_cast<uint64_t>(narrowed(type, static_cast<uint64_t>(value_to_integer(left))));
  uint64_t b = static_cast<uint64_t>(narrowed(type, static_cast<uint64_t>(value_to_integer(right))));
  int64_t sa = static_cast<int64_t>(a), sb = static_cast<int64_t>(b);
  uint64_t r = 0;
  switch (opcode)
    {
    case OP_ADD: r = a + b; break;
    case OP_SUBTRACT: r = a - b; break;
    case OP_MULTIPLY: r = a * b; break;
    case OP_DIVIDE:
    case OP_REMAINDER:
      if (b == 0)
        report_error("Division by zero");
      if (u)
        r = opcode == OP_DIVIDE ? a / b : a % b;
      else if (sb == -1)
        r = opcode == OP_DIVIDE ? 0 - a : 0;   // INT64_MIN / -1 wraps, as the modulus does
      else
        r = static_cast<uint64_t>(opcode == OP_DIVIDE ? sa / sb : sa % sb);
      break;
    case OP_SHIFT_LEFT: r = b >= 64 ? 0 : a << b; break;
    case OP_SHIFT_RIGHT:
      if (u)
        r = b >= 64 ? 0 : a >> b;
      else
        r = static_cast<uint64_t>(b >= 64 ? (sa < 0 ? -1 : 0) : sa >> b);
      break;
    case OP_BIT_AND: r = a & b; break;
    case OP_BIT_OR: r = a | b; break;
    case OP_BIT_XOR: r = a ^ b; break;
    case OP_EQUAL_TO: return boolean_result(a == b);
    case OP_NOT_EQUAL_TO: return boolean_result(a != b);
    case OP_LESS_THAN: return boolean_result(u ? a < b : sa < sb);
    case OP_GREATER_THAN: return boolean_result(u ? a > b : sa > sb);
    case OP_LESS_OR_EQUAL: return boolean_result(u ? a <= b : sa <= sb);
    case OP_GREATER_OR_EQUAL: return boolean_result(u ? a >= b : sa >= sb);
    default: report_error("VORN does not (yet) know how to evaluate that kind of expression");
    }
  return value_new_integer(type, narrowed(type, r));
}

static value_object *arith_unary (int opcode, value_object *operand)
{
  check_arithmetic(operand);
  if (opcode == OP_NOT)
    return boolean_result(!value_is_true(operand));
  type_node *type = promoted_type(operand, nullptr);
  if (type->code == TYPE_CODE_FLT)
    {
      if (opcode == OP_BIT_NOT)
        report_error("Argument to complement operation not an integer.");
      long double x = value_to_double(operand);
      return float_result(type, opcode == OP_NEGATE ? -x : x);
    }
  uint64_t a = static_cast<uint64_t>(value_to_integer(operand));
  uint64_t r = opcode == OP_NEGATE ? 0 - a : opcode == OP_BIT_NOT ? ~a : a;
  return value_new_integer(type, narrowed(type, r));
}

static value_object *cast_value (type_node *type, value_object *value)
{
  type_node *resolved = type_resolve(type);
  switch (resolved->code)
    {
    case TYPE_CODE_FLT:
      return float_result(type, value_to_double(value));
    case TYPE_CODE_INT: case TYPE_CODE_CHAR: case TYPE_CODE_BOOL: case TYPE_CODE_ENUM:
    case TYPE_CODE_RANGE: case TYPE_CODE_PTR:
      {
        int64_t number = is_float(value->type) ? static_cast<int64_t>(value_to_double(value))
                                               : value_to_integer(value);
        return value_new_integer(type, narrowed(type, static_cast<uint64_t>(number)));
      }
    case TYPE_CODE_VOID:
      return value_new_of_type(type);
    default:
      report_error("Invalid cast.");
    }
}

static value_object *assign_value (value_object *target, value_object *value)
{
  if (!target->modifiable)
    report_error("Left operand of assignment is not a modifiable lvalue.");
  if (target->lval != LVAL_CONVENIENCE)
    report_error("Left operand of assignment is not an lvalue.");
  convenience_var *variable = target->location.variable;
  type_node *type = type_resolve(target->type);
  // A convenience variable takes the assigned value's type; other lvalues would convert.
  (void) type;
  convenience_var_assign(variable, value);
  return convenience_var_value(variable);
}

[[noreturn]] static void cannot_evaluate ()
{
  report_error("VORN does not (yet) know how to evaluate that kind of expression");
}

static value_object *dummy_long ()
{
  return value_new_integer(builtin_long, 1);
}

value_object *eval_subexp_default (type_node *, parsed_expression *expression, int *position,
                                   eval_mode mode)
{
  const expression_element *e = expression->elements;
  int at = *position;
  if (at >= expression->count)
    cannot_evaluate();
  int opcode = element_opcode(e[at]);
  auto operand = [&] (eval_mode m) { return expression->language->evaluate(nullptr, expression, position, m); };
  switch (opcode)
    {
    case OP_INTEGER_LITERAL:
      *position += 4;
      return value_new_integer(static_cast<type_node *>(element_pointer(e[at + 1])),
                               element_integer(e[at + 2]));
    case OP_FLOAT_LITERAL:
      *position += 4;
      return value_new_float(static_cast<type_node *>(element_pointer(e[at + 1])),
                             element_float(e[at + 2]));
    case OP_CONVENIENCE_VAR:
      *position += 3;
      return convenience_var_value(static_cast<convenience_var *>(element_pointer(e[at + 1])));
    case OP_HISTORY_REF:
      *position += 3;
      return value_history_fetch(element_integer(e[at + 1]));
    case OP_REGISTER:
      *position += 3;
      report_error("No registers.");
    case OP_TYPE_NAME:
      *position += 3;
      report_error("Attempt to use a type name as an expression");
    case OP_SEQUENCE:
      *position += 1;
      operand(mode == EVAL_FULL ? EVAL_FULL : mode);
      return operand(mode);
    case OP_AND_THEN:
    case OP_OR_ELSE:
      {
        *position += 1;
        value_object *left = operand(mode);
        if (mode == EVAL_WALK_ONLY)
          {
            operand(EVAL_WALK_ONLY);
            return dummy_long();
          }
        bool left_true = value_is_true(left);
        bool decided = opcode == OP_AND_THEN ? !left_true : left_true;
        if (decided)
          {
            operand(EVAL_WALK_ONLY);
            return boolean_result(left_true);
          }
        return boolean_result(value_is_true(operand(mode)));
      }
    case OP_CONDITIONAL:
      {
        *position += 1;
        value_object *condition = operand(mode);
        if (mode == EVAL_WALK_ONLY)
          {
            operand(EVAL_WALK_ONLY);
            operand(EVAL_WALK_ONLY);
            return dummy_long();
          }
        if (value_is_true(condition))
          {
            value_object *result = operand(mode);
            operand(EVAL_WALK_ONLY);
            return result;
          }
        operand(EVAL_WALK_ONLY);
        return operand(mode);
      }
    case OP_ASSIGN_TO:
      {
        *position += 1;
        value_object *target = operand(mode);
        value_object *value = operand(mode);
        if (mode != EVAL_FULL)
          return mode == EVAL_WALK_ONLY ? dummy_long() : target;
        return assign_value(target, value);
      }
    case OP_ASSIGN_WITH:
      {
        int binary = element_opcode(e[at + 1]);
        *position += 3;
        value_object *target = operand(mode);
        value_object *value = operand(mode);
        if (mode != EVAL_FULL)
          return mode == EVAL_WALK_ONLY ? dummy_long() : target;
        return assign_value(target, arith_binary(binary, target, value));
      }
    case OP_PRE_INCREMENT:
    case OP_PRE_DECREMENT:
    case OP_POST_INCREMENT:
    case OP_POST_DECREMENT:
      {
        *position += 1;
        value_object *target = operand(mode);
        if (mode != EVAL_FULL)
          return mode == EVAL_WALK_ONLY ? dummy_long() : target;
        bool up = opcode == OP_PRE_INCREMENT || opcode == OP_POST_INCREMENT;
        value_object *changed = arith_binary(up ? OP_ADD : OP_SUBTRACT, target,
                                             value_new_integer(builtin_int, 1));
        value_object *before = value_duplicate(target);
        value_object *after = assign_value(target, changed);
        return opcode == OP_PRE_INCREMENT || opcode == OP_PRE_DECREMENT ? after : before;
      }
    case OP_CAST_TO:
      {
        auto *type = static_cast<type_node *>(element_pointer(e[at + 1]));
        *position += 3;
        value_object *value = operand(mode);
        if (mode == EVAL_WALK_ONLY)
          return dummy_long();
        return cast_value(type, value);
      }
    case OP_SIZE_OF:
      {
        *position += 1;
        value_object *value = operand(EVAL_TYPE_ONLY);
        if (mode == EVAL_WALK_ONLY)
          return dummy_long();
        return value_new_integer(builtin_int, type_resolve(value->type)->length);
      }
    case OP_NEGATE:
    case OP_NOT:
    case OP_BIT_NOT:
    case OP_UNARY_PLUS:
      {
        *position += 1;
        value_object *value = operand(mode);
        if (mode == EVAL_WALK_ONLY)
          return dummy_long();
        return arith_unary(opcode, value);
      }
    default:
      break;
    }
  if (opcode >= OP_ADD && opcode <= OP_GREATER_OR_EQUAL && opcode != OP_MODULO
      && opcode != OP_AND_THEN && opcode != OP_OR_ELSE)
    {
      *position += 1;
      value_object *left = operand(mode);
      value_object *right = operand(mode);
      if (mode == EVAL_WALK_ONLY)
        return dummy_long();
      if (mode == EVAL_TYPE_ONLY && (opcode == OP_DIVIDE || opcode == OP_REMAINDER))
        return value_new_integer(promoted_type(left, right), 0);
      return arith_binary(opcode, left, right);
    }
  cannot_evaluate();
}

value_object *expression_evaluate (parsed_expression *expression)
{
  int position = 0;
  return expression->language->evaluate(nullptr, expression, &position, EVAL_FULL);
}

value_object *expression_evaluate_type_only (parsed_expression *expression)
{
  int position = 0;
  return expression->language->evaluate(nullptr, expression, &position, EVAL_TYPE_ONLY);
}

static void free_expression_cleanup (void *expression)
{
  std::free(expression);
}

value_object *eval_string_to_value (const char *text)
{
  parsed_expression *expression = parse_expression_string(text);
  cleanup_mark mark = push_cleanup(free_expression_cleanup, expression);
  value_object *value = expression_evaluate(expression);
  run_cleanups_to(mark);
  return value;
}

uint64_t eval_string_to_address (const char *text)
{
  value_chain_mark_t values = value_chain_mark();
  uint64_t address = static_cast<uint64_t>(value_to_address(eval_string_to_value(text)));
  value_chain_free_back_to(values);
  return address;
}

static value_object *eval_at_cursor (const char **cursor, int stop_at_comma)
{
  parsed_expression *expression = parse_expression_at(cursor, nullptr, stop_at_comma);
  cleanup_mark mark = push_cleanup(free_expression_cleanup, expression);
  value_object *value = expression_evaluate(expression);
  run_cleanups_to(mark);
  return value;
}

uint64_t eval_cursor_to_address (const char **cursor)
{
  return static_cast<uint64_t>(value_to_address(eval_at_cursor(cursor, 0)));
}

value_object *eval_cursor_to_value (const char **cursor)
{
  return eval_at_cursor(cursor, 1);
}

type_node *eval_type (const char *text, int length)
{
  std::string wrapped = "(" + std::string(text, length) + ")0";
  parsed_expression *expression = parse_expression_string(wrapped.c_str());
  type_node *type = nullptr;
  if (element_opcode(expression->elements[0]) == OP_CAST_TO)
    type = static_cast<type_node *>(element_pointer(expression->elements[1]));
  std::free(expression);
  if (!type)
    report_error("Internal error in eval_type.");
  return type;
}

// ---- Plain type and value printers, and the print commands --------------------------

static std::string plain_type_name (const type_node *type)
{
  if (!type)
    return "<unknown type>";
  if (type->name)
    return type->name;
  switch (type->code)
    {
    case TYPE_CODE_PTR: return plain_type_name(type->target_type) + " *";
    case TYPE_CODE_REF: return plain_type_name(type->target_type) + " &";
    case TYPE_CODE_FUNC: return plain_type_name(type->target_type) + " (void)";
    case TYPE_CODE_ARRAY:
      {
        const type_node *range = type->fields ? type->fields[0].type : nullptr;
        int64_t count = range && range->fields ? range->fields[1].bitpos - range->fields[0].bitpos + 1 : 0;
        return plain_type_name(type->target_type) + " [" + std::to_string(count) + "]";
      }
    default:
      return type->tagname ? type->tagname : "<unnamed type>";
    }
}

void c_print_type (type_node *type, const char *name, FILE *stream, int, int)
{
  paged_fputs(plain_type_name(type).c_str(), stream);
  if (name && *name)
    paged_fprintf(stream, " %s", name);
}

int c_print_value_contents (type_node *type, const unsigned char *bytes, uint64_t, FILE *stream,
                            int, int, int, int)
{
  type_node *resolved = type_resolve(type);
  switch (resolved->code)
    {
    case TYPE_CODE_FLT:
      {
        long double number = bytes_to_double(resolved, bytes);
        paged_fprintf(stream, "%.*Lg", resolved->length <= 4 ? 9 : 17, number);
        return 0;
      }
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_RANGE:
      {
        int64_t number = unpack_long(resolved, bytes);
        if (resolved->flags & TYPE_FLAG_UNSIGNED)
          paged_fprintf(stream, "%llu", static_cast<unsigned long long>(number));
        else
          paged_fprintf(stream, "%lld", static_cast<long long>(number));
        if (resolved->length == 1)
          {
            paged_fputs(" ", stream);
            c_print_char_literal(static_cast<int>(number), stream);
          }
        return 0;
      }
    case TYPE_CODE_PTR:
      paged_fprintf(stream, "(%s) 0x%llx", plain_type_name(type).c_str(),
                    static_cast<unsigned long long>(unpack_long(resolved, bytes)));
      return 0;
    case TYPE_CODE_VOID:
      paged_fputs("void", stream);
      return 0;
    case TYPE_CODE_ARRAY:
      if (resolved->target_type && type_resolve(resolved->target_type)->length == 1)
        {
          current_language->print_string(stream, bytes, resolved->length, 0);
          return 0;
        }
      {
        int element = type_resolve(resolved->target_type)->length;
        paged_fputs("{", stream);
        for (int i = 0; element > 0 && i < resolved->length / element; i++)
          {
            if (i)
              paged_fputs(", ", stream);
            c_print_value_contents(resolved->target_type, bytes + i * element, 0, stream, 0, 0,
                                   0, 0);
          }
        paged_fputs("}", stream);
        return 0;
      }
    default:
      paged_fputs("<unprintable value>", stream);
      return 0;
    }
}

int c_print_value (value_object *value, FILE *stream, int format, int pretty)
{
  return c_print_value_contents(value->type, value_contents(value), 0, stream, format, 1, 0,
                                pretty);
}

static void print_command (const char *argument, int)
{
  if (!argument || !*argument)
    report_error("The history is empty.");
  value_object *value = eval_string_to_value(argument);
  int number = value_history_append(value);
  paged_printf("$%d = ", number);
  current_language->print_value(value, stdout, 0, 0);
  paged_printf("\n");
}

static void output_command (const char *argument, int)
{
  if (!argument)
    return;
  value_object *value = eval_string_to_value(argument);
  current_language->print_value(value, stdout, 0, 0);
  flush_stream(stdout);
}

static void whatis_command (const char *argument, int)
{
  type_node *type;
  if (argument)
    {
      parsed_expression *expression = parse_expression_string(argument);
      cleanup_mark mark = push_cleanup(free_expression_cleanup, expression);
      if (element_opcode(expression->elements[0]) == OP_TYPE_NAME)
        type = static_cast<type_node *>(element_pointer(expression->elements[1]));
      else
        type = expression_evaluate_type_only(expression)->type;
      run_cleanups_to(mark);
    }
  else
    type = history_values().empty() ? builtin_void : history_values().back()->type;
  paged_printf("type = ");
  current_language->print_type(type, "", stdout, -1, 0);
  paged_printf("\n");
}

static void set_print_command (const char *, int)
{
  raw_printf("\"set print\" must be followed by the name of a print subcommand.\n");
  print_command_list_help(set_print_list, "set print ", class_none, stdout);
}

static void show_print_command (const char *, int from_tty)
{
  show_settings_in_list(show_print_list, from_tty, "");
}

static void set_expression_command (const char *argument, int)
{
  if (!argument)
    report_missing_argument("expression to compute");
  value_chain_mark_t mark = value_chain_mark();
  eval_string_to_value(argument);
  value_chain_free_back_to(mark);
}

// ---- Displays, addresses, the Chill name rule, empty initialisers -------------------

void displays_clear_all () {}
void display_disable_current () {}

void print_address_hex (uint64_t address, int, FILE *stream)
{
  paged_fprintf(stream, "%llx", static_cast<unsigned long long>(address));
}

char *chill_demangle_name (const char *)
{
  return nullptr;
}

void value_module_init () {}
void value_ops_module_init () {}
void value_arith_module_init () {}

void value_print_module_init ()
{
  register_prefix_command("print", class_support, set_print_command,
                          "Generic command for setting how things print.", &set_print_list,
                          "set print ", 0, &set_subcommands);
  register_prefix_command("print", class_support, show_print_command,
                          "Generic command for showing print settings.", &show_print_list,
                          "show print ", 0, &show_subcommands);
}

void print_commands_module_init ()
{
  register_prefix_command("set", class_data, set_expression_command,
                          "Evaluate expression EXP and assign result to variable VAR, using "
                          "assignment\nsyntax appropriate for the current language (VAR = EXP "
                          "or VAR := EXP for\nexample).",
                          &set_subcommands, "set ", 1, &top_level_commands);
  register_top_command("print", class_data, print_command,
                       "Print value of expression EXP.");
  register_top_alias("p", "print", class_data, 1);
  register_top_command("output", class_data, output_command,
                       "Like \"print\" but don't put in value history and don't print newline.\n"
                       "This is useful in user-defined commands.");
  register_top_command("whatis", class_data, whatis_command,
                       "Print data type of expression EXP.");
}

void chill_language_module_init () {}
void fortran_language_module_init () {}
void modula2_language_module_init () {}
void scheme_language_module_init () {}
void type_print_module_init () {}
void cplus_value_print_module_init () {}
void fortran_value_print_module_init () {}
