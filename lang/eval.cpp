// lang/eval.cpp: the expression evaluator: `eval_subexp_default` over the prefix elements,
// the three evaluation modes, the coerced, address and size forms, and the entry points
// that parse and evaluate text in one step.
//
// Divisions: helpers; structure members; special operand forms; the evaluator; entry
// points.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "infrun/frame.h"
#include "infrun/target.h"
#include "lang/parse.h"
#include "symtab/symtab.h"

// ---- Helpers ------------------------------------------------------------------------

[[noreturn]] static void cannot_evaluate ()
{
  report_error("VORN does not (yet) know how to evaluate that kind of expression");
}

static value_object *walk_dummy ()
{
  return value_new_integer(builtin_long, 1);
}

static value_object *boolean_value (int holds)
{
  return value_new_integer(language_boolean_type(), holds ? 1 : 0);
}

namespace {
// One evaluation's view of the expression: operands go through the language's slot.
struct evaluator {
  parsed_expression *expression;
  int *position;

  const expression_element &at (int offset) const
  {
    int index = *position + offset;
    if (index < 0 || index >= expression->count)
      cannot_evaluate();
    return expression->elements[index];
  }
  value_object *operand (eval_mode mode, type_node *expected = nullptr)
  {
    return expression->language->evaluate(expected, expression, position, mode);
  }
};
}

static type_node *element_type (const expression_element &element)
{
  return static_cast<type_node *>(element_pointer(element));
}

static int narrow_int (int64_t number)
{
  if (number < INT32_MIN || number > INT32_MAX)
    report_error("Value out of range.");
  return static_cast<int>(number);
}

// ---- Structure members --------------------------------------------------------------

// The member "name" of the object's structure (base classes searched last first), or
// null; "offset" gets its byte offset and "field_out" its field.
static type_node *find_member (type_node *type, const char *name, int *bit_offset,
                               const type_field **field_out)
{
  type = type_resolve(type);
  int bases = type->type_specific.cplus_stuff ? type->type_specific.cplus_stuff->n_baseclasses : 0;
  for (int i = type->nfields - 1; i >= bases; i--)
    if (type->fields[i].name && std::strcmp(type->fields[i].name, name) == 0)
      {
        *bit_offset = type->fields[i].bitpos;
        *field_out = &type->fields[i];
        return type;
      }
  for (int i = bases - 1; i >= 0; i--)
    {
      int inner = 0;
      if (type_node *found = find_member(type->fields[i].type, name, &inner, field_out))
        {
          *bit_offset = type->fields[i].bitpos + inner;
          return found;
        }
    }
  return nullptr;
}

// The member of a structure value ("structure") or of the structure a pointer points to
// ("structure pointer").
static value_object *value_struct_member (value_object *object, const char *name,
                                          const char *kind)
{
  object = value_coerce(object);
  while (type_resolve(object->type)->code == TYPE_CODE_PTR
         || type_resolve(object->type)->code == TYPE_CODE_REF)
    object = value_ind(object);
  type_node *type = type_resolve(object->type);
  if (type->code == TYPE_CODE_MEMBER)
    report_error("not implemented: member type in value_struct_elt");
  if (type->code != TYPE_CODE_STRUCT && type->code != TYPE_CODE_UNION)
    report_error("Attempt to extract a component of a value that is not a %s.", kind);
  int bit_offset = 0;
  const type_field *field = nullptr;
  if (!find_member(type, name, &bit_offset, &field))
    report_error("There is no member named %s.", name);
  value_object *member = value_new_of_type(field->type);
  member->lval = object->lval == LVAL_CONVENIENCE ? LVAL_CONVENIENCE_PART : object->lval;
  member->location = object->location;
  member->section_hint = object->section_hint;
  if (field->bitsize)
    {
      member->offset = object->offset + bit_offset / 8;
      member->bit_position = static_cast<uint32_t>(bit_offset % 8);
      member->bit_size = static_cast<uint32_t>(field->bitsize);
      type_field shifted = *field;
      shifted.bitpos = bit_offset;
      type_node holder = *type;
      holder.nfields = 1;
      holder.fields = &shifted;
      store_unsigned_integer(member->contents, value_length(member),
                             static_cast<uint64_t>(bitfield_extract(&holder, value_contents(object), 0)));
      return member;
    }
  member->offset = object->offset + bit_offset / 8;
  if (object->lazy)
    member->lazy = 1;
  else
    std::memcpy(member->contents, object->contents + bit_offset / 8, value_length(member));
  return member;
}

// ---- Special operand forms ----------------------------------------------------------

static value_object *symbol_zero_value (const symbol *sym)
{
  lval_kind kind = LVAL_IN_MEMORY;
  switch (sym->address_class)
    {
    case LOC_CONSTANT_INT: case LOC_CODE_LABEL: case LOC_CONSTANT_BYTES:
      kind = LVAL_NONE;
      break;
    case LOC_REG: case LOC_REGPARM:
      kind = LVAL_IN_REGISTER;
      break;
    default:
      break;
    }
  return value_zero_of_type(sym->type, kind);
}

// An operand whose array variable becomes a pointer to its first element (C and C++).
static value_object *eval_with_array_coercion (evaluator &e, eval_mode mode)
{
  if (element_opcode(e.at(0)) == OP_VARIABLE
      && (current_language->id == LANG_C || current_language->id == LANG_CPLUSPLUS))
    {
      auto *sym = static_cast<const symbol *>(element_pointer(e.at(2)));
      if (sym && type_resolve(sym->type)->code == TYPE_CODE_ARRAY)
        {
          *e.position += 4;
          if (mode == EVAL_WALK_ONLY)
            return walk_dummy();
          type_node *element = type_resolve(sym->type)->target_type;
          if (mode == EVAL_TYPE_ONLY)
            return value_zero_of_type(pointer_type_to(element), LVAL_NONE);
          return value_array_to_pointer(value_of_symbol_in_block(sym, nullptr));
        }
    }
  return e.operand(mode);
}

static value_object *eval_for_address (evaluator &e, eval_mode mode)
{
  int opcode = element_opcode(e.at(0));
  if (opcode == OP_VARIABLE)
    {
      auto *sym = static_cast<const symbol *>(element_pointer(e.at(2)));
      if (sym && type_resolve(sym->type)->code != TYPE_CODE_REF)
        {
          *e.position += 4;
          if (sym->address_class == LOC_CONSTANT_INT || sym->address_class == LOC_REG
              || sym->address_class == LOC_REGPARM || sym->address_class == LOC_CONSTANT_BYTES)
            report_error("Attempt to take address of register or constant.");
          if (mode == EVAL_TYPE_ONLY)
            return value_zero_of_type(pointer_type_to(sym->type), LVAL_NONE);
          return value_address_of(value_of_symbol_in_block(sym, nullptr));
        }
    }
  if (opcode == OP_MEMORY_AS)
    {
      type_node *type = element_type(e.at(1));
      *e.position += 3;
      value_object *address = e.operand(mode);
      if (mode == EVAL_WALK_ONLY)
        return walk_dummy();
      return value_convert_to_type(pointer_type_to(type), address);
    }
  if (opcode == OP_DEREFERENCE)
    {
      *e.position += 1;
      return e.operand(mode);
    }
  value_object *value = e.operand(mode);
  if (mode == EVAL_TYPE_ONLY)
    {
      if (value->lval != LVAL_IN_MEMORY)
        report_error("Attempt to take address of non-lval");
      return value_zero_of_type(pointer_type_to(value->type), LVAL_NONE);
    }
  return value_address_of(value);
}

static value_object *eval_for_size_of (evaluator &e)
{
  int opcode = element_opcode(e.at(0));
  type_node *type;
  if (opcode == OP_VARIABLE)
    {
      auto *sym = static_cast<const symbol *>(element_pointer(e.at(2)));
      *e.position += 4;
      type = sym->type;
    }
  else if (opcode == OP_MEMORY_AS)
    {
      type = element_type(e.at(1));
      *e.position += 3;
      e.operand(EVAL_WALK_ONLY);
    }
  else if (opcode == OP_DEREFERENCE)
    {
      *e.position += 1;
      value_object *pointer = e.operand(EVAL_TYPE_ONLY);
      type_node *resolved = type_resolve(pointer->type);
      if (resolved->code != TYPE_CODE_PTR && resolved->code != TYPE_CODE_REF
          && resolved->code != TYPE_CODE_ARRAY)
        report_error("Attempt to take contents of a non-pointer value.");
      type = resolved->target_type;
    }
  else
    type = e.operand(EVAL_TYPE_ONLY)->type;
  return value_new_integer(builtin_int, type_resolve(type)->length);
}

// The register as the selected frame sees it: live in the register file, saved in
// memory, or a snapshot that is no lvalue.
[[gnu::noinline]] static value_object *value_of_register (int regno)
{
  if (regno < 0 || regno >= REGISTER_COUNT)
    report_error("Invalid register #%d, expecting 0 <= # < %d", regno, REGISTER_COUNT);
  unsigned char bytes[REGISTER_SIZE];
  int optimized_out = 0;
  target_address address = 0;
  register_lval where = REGISTER_LVAL_NONE;
  locate_saved_register(bytes, &optimized_out, &address, selected_frame, regno, &where);
  value_object *value = value_new_of_type(register_is_float(regno) ? builtin_float : builtin_int);
  std::memcpy(value->contents, bytes, REGISTER_SIZE);
  value->register_number = static_cast<int16_t>(regno);
  value->optimized_out = static_cast<uint8_t>(optimized_out);
  if (where == REGISTER_LVAL_MEMORY)
    {
      value->lval = LVAL_IN_MEMORY;
      value->location.address = static_cast<uint32_t>(address);
    }
  else if (where == REGISTER_LVAL_REGISTER)
    {
      value->lval = LVAL_IN_REGISTER;
      value->location.address = static_cast<uint32_t>(REGISTER_SIZE * regno);
    }
  return value;
}

// ---- The evaluator ------------------------------------------------------------------

static bool is_binary_arith (int opcode)
{
  return (opcode >= OP_MULTIPLY && opcode <= OP_SHIFT_RIGHT) || opcode == OP_BIT_AND
         || opcode == OP_BIT_OR || opcode == OP_BIT_XOR;
}

static value_object *apply_binary (int opcode, value_object *left, value_object *right)
{
  switch (opcode)
    {
    case OP_ADD: return value_sum(left, right);
    case OP_SUBTRACT: return value_difference(left, right);
    default: return value_arith_binary(left, right, opcode);
    }
}

static value_object *compare (int opcode, value_object *left, value_object *right)
{
  switch (opcode)
    {
    case OP_EQUAL_TO: return boolean_value(value_compare_equal(left, right));
    case OP_NOT_EQUAL_TO: return boolean_value(!value_compare_equal(left, right));
    case OP_LESS_THAN: return boolean_value(value_compare_less(left, right));
    case OP_GREATER_THAN: return boolean_value(value_compare_less(right, left));
    case OP_LESS_OR_EQUAL:
      return boolean_value(value_compare_less(left, right) || value_compare_equal(left, right));
    default:
      return boolean_value(value_compare_less(right, left) || value_compare_equal(left, right));
    }
}

// Binary operators whose two operands are evaluated the same way.
static value_object *eval_binary (evaluator &e, int opcode, eval_mode mode)
{
  bool coerced = opcode == OP_ADD || opcode == OP_SUBTRACT || opcode == OP_INDEX
                 || opcode == OP_CONCATENATE || opcode == OP_IN_SET;
  bool comparison = opcode >= OP_EQUAL_TO && opcode <= OP_GREATER_OR_EQUAL;
  value_object *left = coerced ? eval_with_array_coercion(e, mode) : e.operand(mode);
  value_object *right = coerced ? eval_with_array_coercion(e, mode)
                                : e.operand(mode, comparison ? left->type : nullptr);
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  if (opcode != OP_INDEX && binary_op_wants_user_operator(opcode, left, right))
    return value_call_user_binary_operator(left, right, opcode, OP_NULL, mode);
  if (comparison)
    return compare(opcode, left, right);
  switch (opcode)
    {
    case OP_INDEX:
      {
        if (binary_op_wants_user_operator(opcode, left, right))
          return value_call_user_binary_operator(left, right, opcode, OP_NULL, mode);
        left = value_coerce_reference(left);
        type_node *resolved = type_resolve(left->type);
        if (resolved->code != TYPE_CODE_PTR && resolved->code != TYPE_CODE_ARRAY)
          {
            if (resolved->name)
              report_error("cannot subscript something of type `%s'", resolved->name);
            report_error("cannot subscript requested type");
          }
        if (mode == EVAL_TYPE_ONLY)
          return value_zero_of_type(resolved->target_type, left->lval);
        return value_index(left, right);
      }
    case OP_CONCATENATE: return value_concatenate(left, right);
    case OP_IN_SET: return value_in_set(left, right);
    default: break;
    }
  if (mode == EVAL_TYPE_ONLY && (opcode == OP_DIVIDE || opcode == OP_REMAINDER || opcode == OP_MODULO))
    return value_zero_of_type(left->type, LVAL_NONE);
  return apply_binary(opcode, left, right);
}

static value_object *eval_logical (evaluator &e, int opcode, eval_mode mode)
{
  value_object *left = e.operand(mode);
  if (mode == EVAL_WALK_ONLY)
    {
      e.operand(EVAL_WALK_ONLY);
      return walk_dummy();
    }
  int start = *e.position;
  value_object *right_type = e.operand(EVAL_TYPE_ONLY);
  *e.position = start;
  if (binary_op_wants_user_operator(opcode, left, right_type))
    {
      value_object *right = e.operand(mode);
      return value_call_user_binary_operator(left, right, opcode, OP_NULL, mode);
    }
  bool left_true = !value_is_zero(left);
  bool decided = opcode == OP_AND_THEN ? !left_true : left_true;
  if (decided)
    {
      e.operand(EVAL_WALK_ONLY);
      return boolean_value(left_true);
    }
  return boolean_value(!value_is_zero(e.operand(mode)));
}

[[gnu::noinline]] static value_object *eval_call (evaluator &e, int count, eval_mode mode)
{
  value_object *function = eval_with_array_coercion(e, mode);
  std::vector<value_object *> arguments;
  for (int i = 0; i < count; i++)
    arguments.push_back(eval_with_array_coercion(e, mode));
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  type_node *type = type_resolve(function->type);
  if (type->code == TYPE_CODE_PTR)
    type = type_resolve(type->target_type);
  if (mode == EVAL_TYPE_ONLY)
    {
      if ((type->code != TYPE_CODE_FUNC && type->code != TYPE_CODE_METHOD) || !type->target_type)
        report_error("Expression of type other than \"Function returning ...\" used as function");
      return value_new_of_type(type->target_type);
    }
  return call_function_in_program(function, count, arguments.data());
}

[[gnu::noinline]] static value_object *eval_array_literal (evaluator &e, int64_t lower, int64_t upper,
                                         eval_mode mode)
{
  int64_t count = upper - lower + 1;
  std::vector<value_object *> elements;
  for (int64_t i = 0; i < count; i++)
    elements.push_back(eval_with_array_coercion(e, mode));
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  if (count < 1)
    report_error("bad array bounds (%d, %d)", static_cast<int>(lower), static_cast<int>(upper));
  return value_new_array_literal(lower, upper, elements.data());
}

static value_object *eval_increment (evaluator &e, int opcode, eval_mode mode, type_node *expected)
{
  value_object *target = e.operand(mode, expected);
  if (mode != EVAL_FULL)
    return target;
  if (unary_op_wants_user_operator(opcode, target))
    return value_call_user_unary_operator(target, opcode, mode);
  bool up = opcode == OP_PRE_INCREMENT || opcode == OP_POST_INCREMENT;
  value_object *one = value_new_integer(builtin_char, 1);
  value_object *changed = up ? value_sum(target, one) : value_difference(target, one);
  value_object *before = value_duplicate(target);
  value_contents(before);
  value_object *after = value_assign_to(target, changed);
  return opcode == OP_PRE_INCREMENT || opcode == OP_PRE_DECREMENT ? after : before;
}

[[gnu::noinline]] static value_object *eval_string_literal (evaluator &e, eval_mode mode)
{
  int length = narrow_int(element_integer(e.at(1)));
  std::string bytes(reinterpret_cast<const char *>(e.at(2).raw), length);
  *e.position += 4 + (length + 12) / 12;
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  return value_new_string_literal(reinterpret_cast<const unsigned char *>(bytes.data()), length);
}

[[gnu::noinline]] static value_object *eval_bitstring_literal (evaluator &e, eval_mode mode)
{
  int bits = narrow_int(element_integer(e.at(1)));
  int bytes = (bits + 7) / 8;
  std::vector<unsigned char> copy(bytes > 0 ? bytes : 1);
  if (bytes > 0)
    std::memcpy(copy.data(), e.at(2).raw, bytes);
  *e.position += 4 + (bytes + 11) / 12;
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  return value_new_bitstring_literal(copy.data(), bits);
}

[[gnu::noinline]] static value_object *eval_member (evaluator &e, int opcode, eval_mode mode)
{
  int length = narrow_int(element_integer(e.at(1)));
  std::string name(reinterpret_cast<const char *>(e.at(2).raw), length);
  *e.position += 4 + (length + 12) / 12;
  value_object *object = e.operand(mode);
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  if (mode == EVAL_TYPE_ONLY)
    return value_zero_of_type(struct_member_type(object->type, name.c_str(), 0), LVAL_IN_MEMORY);
  return value_struct_member(object, name.c_str(),
                             opcode == OP_MEMBER ? "structure" : "structure pointer");
}

// Every operator but the binary ones, each in a function of its own: the frames of
// deeply nested expressions stay small, as sanitizer builds give every local its own slot.
// OP_INTEGER_LITERAL
[[gnu::noinline]] static value_object *eval_op_integer_literal (evaluator &e, int opcode, eval_mode mode,
                                                                type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  type_node *type = element_type(e.at(1));
  int64_t number = element_integer(e.at(2));
  *position += 4;
  return value_new_integer(type, number);
}

// OP_FLOAT_LITERAL
[[gnu::noinline]] static value_object *eval_op_float_literal (evaluator &e, int opcode, eval_mode mode,
                                                              type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  type_node *type = element_type(e.at(1));
  extended_float number = element_float(e.at(2));
  *position += 4;
  return value_new_float(type, number);
}

// OP_BOOLEAN_LITERAL
[[gnu::noinline]] static value_object *eval_op_boolean_literal (evaluator &e, int opcode, eval_mode mode,
                                                                type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  int64_t number = element_integer(e.at(1));
  *position += 3;
  return value_new_integer(language_boolean_type(), narrow_int(number));
}

// OP_CONVENIENCE_VAR
[[gnu::noinline]] static value_object *eval_op_convenience_var (evaluator &e, int opcode, eval_mode mode,
                                                                type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  auto *variable = static_cast<convenience_var *>(element_pointer(e.at(1)));
  *position += 3;
  return convenience_var_value(variable);
}

// OP_HISTORY_REF
[[gnu::noinline]] static value_object *eval_op_history_ref (evaluator &e, int opcode, eval_mode mode,
                                                            type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  int64_t number = element_integer(e.at(1));
  *position += 3;
  return value_history_fetch(narrow_int(number));
}

// OP_REGISTER
[[gnu::noinline]] static value_object *eval_op_register (evaluator &e, int opcode, eval_mode mode,
                                                         type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  int regno = narrow_int(element_integer(e.at(1)));
  *position += 3;
  return value_of_register(regno);
}

// OP_VARIABLE
[[gnu::noinline]] static value_object *eval_op_variable (evaluator &e, int opcode, eval_mode mode,
                                                         type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  auto *b = static_cast<const block *>(element_pointer(e.at(1)));
  auto *sym = static_cast<const symbol *>(element_pointer(e.at(2)));
  *position += 4;
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  if (mode == EVAL_TYPE_ONLY)
    return symbol_zero_value(sym);
  return value_of_symbol_in_block(sym, b);
}

// OP_TYPE_NAME
[[gnu::noinline]] static value_object *eval_op_type_name (evaluator &e, int opcode, eval_mode mode,
                                                          type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 3;
  report_error("Attempt to use a type name as an expression");
}

// OP_THIS_ARG
[[gnu::noinline]] static value_object *eval_op_this_arg (evaluator &e, int opcode, eval_mode mode,
                                                         type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 2;
  report_error("no frame selected");
}

// OP_STRING_LITERAL
[[gnu::noinline]] static value_object *eval_op_string_literal (evaluator &e, int opcode, eval_mode mode,
                                                               type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  return eval_string_literal(e, mode);
}

// OP_BITSTRING_LITERAL
[[gnu::noinline]] static value_object *eval_op_bitstring_literal (evaluator &e, int opcode, eval_mode mode,
                                                                  type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  return eval_bitstring_literal(e, mode);
}

// OP_ARRAY_LITERAL
[[gnu::noinline]] static value_object *eval_op_array_literal (evaluator &e, int opcode, eval_mode mode,
                                                              type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  int64_t lower = element_integer(e.at(1)), upper = element_integer(e.at(2));
  *position += 4;
  return eval_array_literal(e, lower, upper, mode);
}

// OP_SEQUENCE
[[gnu::noinline]] static value_object *eval_op_sequence (evaluator &e, int opcode, eval_mode mode,
                                                         type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 1;
  e.operand(mode);
  return e.operand(mode);
}

// OP_AND_THEN, OP_OR_ELSE
[[gnu::noinline]] static value_object *eval_op_and_then (evaluator &e, int opcode, eval_mode mode,
                                                         type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 1;
  return eval_logical(e, opcode, mode);
}

// OP_CONDITIONAL
[[gnu::noinline]] static value_object *eval_op_conditional (evaluator &e, int opcode, eval_mode mode,
                                                            type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 1;
  value_object *condition = e.operand(mode);
  if (mode == EVAL_WALK_ONLY)
    {
      e.operand(EVAL_WALK_ONLY);
      e.operand(EVAL_WALK_ONLY);
      return walk_dummy();
    }
  if (!value_is_zero(condition))
    {
      value_object *result = e.operand(mode);
      e.operand(EVAL_WALK_ONLY);
      return result;
    }
  e.operand(EVAL_WALK_ONLY);
  return e.operand(mode);
}

// OP_ASSIGN_TO
[[gnu::noinline]] static value_object *eval_op_assign_to (evaluator &e, int opcode, eval_mode mode,
                                                          type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 1;
  value_object *target = e.operand(mode);
  value_object *value = e.operand(mode, target->type);
  if (mode != EVAL_FULL)
    return target;
  if (binary_op_wants_user_operator(opcode, target, value))
    return value_call_user_binary_operator(target, value, opcode, OP_NULL, mode);
  return value_assign_to(target, value);
}

// OP_ASSIGN_WITH
[[gnu::noinline]] static value_object *eval_op_assign_with (evaluator &e, int opcode, eval_mode mode,
                                                            type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  int binary = element_opcode(e.at(1));
  *position += 3;
  value_object *target = e.operand(mode);
  value_object *value = e.operand(mode, target->type);
  if (mode != EVAL_FULL)
    return target;
  if (binary_op_wants_user_operator(binary, target, value))
    return value_call_user_binary_operator(target, value, OP_ASSIGN_WITH, binary, mode);
  return value_assign_to(target, apply_binary(binary, target, value));
}

// OP_ARTIFICIAL_ARRAY
[[gnu::noinline]] static value_object *eval_op_artificial_array (evaluator &e, int opcode, eval_mode mode,
                                                                 type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 1;
  value_object *left = e.operand(mode);
  value_object *right = e.operand(mode);
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  if (type_resolve(right->type)->code != TYPE_CODE_INT)
    report_error("Non-integral right operand for \"@\" operator.");
  int count = narrow_int(value_to_integer(right));
  if (mode == EVAL_TYPE_ONLY)
    return value_new_array_of_count(left->type, count);
  return value_repeat_in_memory(left, count);
}

// OP_CAST_TO
[[gnu::noinline]] static value_object *eval_op_cast_to (evaluator &e, int opcode, eval_mode mode,
                                                        type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  type_node *type = element_type(e.at(1));
  *position += 3;
  value_object *value = e.operand(mode, type);
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  return value->type == type ? value : value_convert_to_type(type, value);
}

// OP_MEMORY_AS
[[gnu::noinline]] static value_object *eval_op_memory_as (evaluator &e, int opcode, eval_mode mode,
                                                          type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  type_node *type = element_type(e.at(1));
  *position += 3;
  value_object *address = e.operand(mode, expected);
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  if (mode == EVAL_TYPE_ONLY)
    return value_zero_of_type(type, LVAL_IN_MEMORY);
  return value_at_address_lazy(type, static_cast<uint32_t>(value_to_address(address)), nullptr);
}

// OP_NEGATE, OP_NOT, OP_BIT_NOT
[[gnu::noinline]] static value_object *eval_op_negate (evaluator &e, int opcode, eval_mode mode,
                                                       type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 1;
  value_object *value = e.operand(mode);
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  if (unary_op_wants_user_operator(opcode, value))
    return value_call_user_unary_operator(value, opcode, mode);
  if (opcode == OP_NEGATE)
    return value_negate(value);
  if (opcode == OP_BIT_NOT)
    return value_bit_complement(value);
  return value_new_integer(builtin_int, value_is_zero(value));
}

// OP_DEREFERENCE
[[gnu::noinline]] static value_object *eval_op_dereference (evaluator &e, int opcode, eval_mode mode,
                                                            type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 1;
  type_node *pointed = expected && type_resolve(expected)->code == TYPE_CODE_PTR
                         ? type_resolve(expected)->target_type : nullptr;
  value_object *value = e.operand(mode, pointed);
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  if (unary_op_wants_user_operator(opcode, value))
    return value_call_user_unary_operator(value, opcode, mode);
  if (mode == EVAL_TYPE_ONLY)
    {
      type_node *resolved = type_resolve(value->type);
      if (resolved->code == TYPE_CODE_PTR || resolved->code == TYPE_CODE_REF
          || resolved->code == TYPE_CODE_ARRAY)
        return value_zero_of_type(resolved->target_type, LVAL_IN_MEMORY);
      if (resolved->code == TYPE_CODE_INT)
        return value_zero_of_type(builtin_int, LVAL_IN_MEMORY);
      report_error("Attempt to take contents of a non-pointer value.");
    }
  return value_ind(value);
}

// OP_ADDRESS_OF
[[gnu::noinline]] static value_object *eval_op_address_of (evaluator &e, int opcode, eval_mode mode,
                                                           type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 1;
  if (mode == EVAL_WALK_ONLY)
    {
      if (element_opcode(e.at(0)) == OP_QUALIFIED_NAME)
        *position += 5 + (narrow_int(element_integer(e.at(2))) + 12) / 12;
      else
        e.operand(EVAL_WALK_ONLY, expected);
      return walk_dummy();
    }
  return eval_for_address(e, mode);
}

// OP_PRE_INCREMENT, OP_PRE_DECREMENT, OP_POST_INCREMENT, OP_POST_DECREMENT
[[gnu::noinline]] static value_object *eval_op_pre_increment (evaluator &e, int opcode, eval_mode mode,
                                                              type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 1;
  return eval_increment(e, opcode, mode, expected);
}

// OP_SIZE_OF
[[gnu::noinline]] static value_object *eval_op_size_of (evaluator &e, int opcode, eval_mode mode,
                                                        type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 1;
  if (mode == EVAL_WALK_ONLY)
    {
      e.operand(EVAL_WALK_ONLY);
      return walk_dummy();
    }
  return eval_for_size_of(e);
}

// OP_CALL
[[gnu::noinline]] static value_object *eval_op_call (evaluator &e, int opcode, eval_mode mode,
                                                     type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  int count = narrow_int(element_integer(e.at(1)));
  *position += 3;
  return eval_call(e, count, mode);
}

// OP_MEMBER, OP_MEMBER_VIA_POINTER
[[gnu::noinline]] static value_object *eval_op_member (evaluator &e, int opcode, eval_mode mode,
                                                       type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  return eval_member(e, opcode, mode);
}

// OP_SLICE, OP_SLICE_COUNT
[[gnu::noinline]] static value_object *eval_op_slice (evaluator &e, int opcode, eval_mode mode,
                                                      type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 1;
  value_object *array = e.operand(mode);
  value_object *lower = e.operand(mode);
  value_object *last = e.operand(mode);
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  int64_t low = value_to_integer(lower);
  int64_t count = opcode == OP_SLICE ? value_to_integer(last) - low + 1 : value_to_integer(last);
  return value_slice_of(array, low, count);
}

// OP_RANGE_COLON
[[gnu::noinline]] static value_object *eval_op_range_colon (evaluator &e, int opcode, eval_mode mode,
                                                            type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  report_error("':' operator used in invalid context");
}

// OP_MULTI_INDEX: the array, then each index in turn.  In type-only evaluation every
// index steps to the element type, so the result has the type after all the subscripts.
[[gnu::noinline]] static value_object *eval_op_multi_index (evaluator &e, int, eval_mode mode,
                                                            type_node *)
{
  int count = narrow_int(element_integer(e.at(1)));
  *e.position += 3;
  value_object *array = eval_with_array_coercion(e, mode);
  for (int i = 0; i < count; i++)
    {
      value_object *index = eval_with_array_coercion(e, mode);
      if (mode == EVAL_WALK_ONLY)
        continue;
      if (mode == EVAL_TYPE_ONLY)
        {
          type_node *resolved = type_resolve(array->type);
          if (!resolved->target_type)
            report_error("cannot subscript something of type `%s'",
                         resolved->name ? resolved->name : "");
          array = value_zero_of_type(resolved->target_type, array->lval);
          continue;
        }
      if (binary_op_wants_user_operator(OP_INDEX, array, index))
        array = value_call_user_binary_operator(array, index, OP_INDEX, OP_NULL, mode);
      else
        array = value_index(array, index);
    }
  return mode == EVAL_WALK_ONLY ? walk_dummy() : array;
}

// OP_COMPLEX_LITERAL: the two parts, walked ones included, as a double complex.
[[gnu::noinline]] static value_object *eval_op_complex_literal (evaluator &e, int, eval_mode mode,
                                                                type_node *)
{
  *e.position += 1;
  value_object *real = e.operand(mode);
  value_object *imaginary = e.operand(mode);
  return value_new_complex(real, imaginary, builtin_double_complex);
}

// OP_MEMBER_POINTER_OF_OBJECT, OP_MEMBER_POINTER_OF_POINTER: the object's address plus
// the member pointer, as a pointer to the member's type, dereferenced.
[[gnu::noinline]] static value_object *eval_op_member_pointer (evaluator &e, int opcode,
                                                               eval_mode mode, type_node *)
{
  *e.position += 1;
  if (mode == EVAL_WALK_ONLY)
    {
      e.operand(EVAL_WALK_ONLY);
      e.operand(EVAL_WALK_ONLY);
      return walk_dummy();
    }
  value_object *object = opcode == OP_MEMBER_POINTER_OF_OBJECT ? eval_for_address(e, mode)
                                                                : e.operand(mode);
  value_object *member = e.operand(mode);
  type_node *pointer = type_resolve(member->type);
  type_node *target = pointer->code == TYPE_CODE_PTR ? type_resolve(pointer->target_type) : nullptr;
  if (target && target->code == TYPE_CODE_METHOD)
    report_error("not implemented: pointer-to-method in pointer-to-member construct");
  if (!target || target->code != TYPE_CODE_MEMBER)
    report_error("non-pointer-to-member value used in pointer-to-member construct");
  value_object *base = value_convert_to_type(pointer_type_to(target->vptr_basetype), object);
  uint64_t address = static_cast<uint64_t>(value_to_integer(base))
                     + static_cast<uint64_t>(value_to_integer(member));
  return value_ind(value_new_integer(pointer_type_to(target->target_type),
                                     static_cast<int64_t>(address & 0xffffffffu)));
}

static value_object *eval_other (evaluator &e, int opcode, eval_mode mode, type_node *expected)
{
  switch (opcode)
    {
    case OP_MULTI_INDEX:
      return eval_op_multi_index(e, opcode, mode, expected);
    case OP_COMPLEX_LITERAL:
      return eval_op_complex_literal(e, opcode, mode, expected);
    case OP_MEMBER_POINTER_OF_OBJECT:
    case OP_MEMBER_POINTER_OF_POINTER:
      return eval_op_member_pointer(e, opcode, mode, expected);
    case OP_INTEGER_LITERAL:
      return eval_op_integer_literal(e, opcode, mode, expected);
    case OP_FLOAT_LITERAL:
      return eval_op_float_literal(e, opcode, mode, expected);
    case OP_BOOLEAN_LITERAL:
      return eval_op_boolean_literal(e, opcode, mode, expected);
    case OP_CONVENIENCE_VAR:
      return eval_op_convenience_var(e, opcode, mode, expected);
    case OP_HISTORY_REF:
      return eval_op_history_ref(e, opcode, mode, expected);
    case OP_REGISTER:
      return eval_op_register(e, opcode, mode, expected);
    case OP_VARIABLE:
      return eval_op_variable(e, opcode, mode, expected);
    case OP_TYPE_NAME:
      return eval_op_type_name(e, opcode, mode, expected);
    case OP_THIS_ARG:
      return eval_op_this_arg(e, opcode, mode, expected);
    case OP_STRING_LITERAL:
      return eval_op_string_literal(e, opcode, mode, expected);
    case OP_BITSTRING_LITERAL:
      return eval_op_bitstring_literal(e, opcode, mode, expected);
    case OP_ARRAY_LITERAL:
      return eval_op_array_literal(e, opcode, mode, expected);
    case OP_SEQUENCE:
      return eval_op_sequence(e, opcode, mode, expected);
    case OP_AND_THEN:
    case OP_OR_ELSE:
      return eval_op_and_then(e, opcode, mode, expected);
    case OP_CONDITIONAL:
      return eval_op_conditional(e, opcode, mode, expected);
    case OP_ASSIGN_TO:
      return eval_op_assign_to(e, opcode, mode, expected);
    case OP_ASSIGN_WITH:
      return eval_op_assign_with(e, opcode, mode, expected);
    case OP_ARTIFICIAL_ARRAY:
      return eval_op_artificial_array(e, opcode, mode, expected);
    case OP_CAST_TO:
      return eval_op_cast_to(e, opcode, mode, expected);
    case OP_MEMORY_AS:
      return eval_op_memory_as(e, opcode, mode, expected);
    case OP_NEGATE:
    case OP_NOT:
    case OP_BIT_NOT:
      return eval_op_negate(e, opcode, mode, expected);
    case OP_DEREFERENCE:
      return eval_op_dereference(e, opcode, mode, expected);
    case OP_ADDRESS_OF:
      return eval_op_address_of(e, opcode, mode, expected);
    case OP_PRE_INCREMENT:
    case OP_PRE_DECREMENT:
    case OP_POST_INCREMENT:
    case OP_POST_DECREMENT:
      return eval_op_pre_increment(e, opcode, mode, expected);
    case OP_SIZE_OF:
      return eval_op_size_of(e, opcode, mode, expected);
    case OP_CALL:
      return eval_op_call(e, opcode, mode, expected);
    case OP_MEMBER:
    case OP_MEMBER_VIA_POINTER:
      return eval_op_member(e, opcode, mode, expected);
    case OP_SLICE:
    case OP_SLICE_COUNT:
      return eval_op_slice(e, opcode, mode, expected);
    case OP_RANGE_COLON:
      return eval_op_range_colon(e, opcode, mode, expected);
    default:
      cannot_evaluate();
    }
}

value_object *eval_subexp_default (type_node *expected, parsed_expression *expression,
                                   int *position, eval_mode mode)
{
  evaluator e{ expression, position };
  if (expression->language->id != LANG_CPLUSPLUS && expression->language->id != LANG_CHILL)
    expected = nullptr;
  int opcode = element_opcode(e.at(0));
  if (opcode == OP_ADD || opcode == OP_SUBTRACT || is_binary_arith(opcode)
      || (opcode >= OP_EQUAL_TO && opcode <= OP_GREATER_OR_EQUAL) || opcode == OP_INDEX
      || opcode == OP_CONCATENATE || opcode == OP_IN_SET)
    {
      *position += 1;
      return eval_binary(e, opcode, mode);
    }
  return eval_other(e, opcode, mode, expected);
}

// ---- Entry points -------------------------------------------------------------------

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
    type = element_type(expression->elements[1]);
  std::free(expression);
  if (!type)
    report_error("Internal error in eval_type.");
  return type;
}
