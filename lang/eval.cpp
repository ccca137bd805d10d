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
  // The helper is marked noreturn because evaluator::at and the default case of eval_other end in
  // it without returning a value; report_error must leave by unwinding.
  report_error("VORN does not (yet) know how to evaluate that kind of expression");
}

static value_object *walk_dummy ()
{
  // A skipped operand still yields a non-null value with a type. eval_op_assign_to reads
  // target->type, and eval_binary reads left->type for a comparison, before they test the mode, so
  // a null here would crash a walk.
  return value_new_integer(builtin_long, 1);
}

static value_object *boolean_value (int holds)
{
  // A nonzero flag becomes exactly 1, so comparison and logical results can be used as numbers.
  // The type depends on the language, unlike OP_NOT, which gives a plain builtin_int.
  return value_new_integer(language_boolean_type(), holds ? 1 : 0);
}

namespace {
// One evaluation's view of the expression: operands go through the language's slot.
struct evaluator {
  // Borrowed from the caller; the evaluator neither copies nor frees it.
  parsed_expression *expression;
  // The caller's own cursor, shared by all levels of the recursion. A handler must leave it just
  // past its whole subexpression, skipped operands included, or the next operand is read from the
  // wrong element.
  int *position;

  // Offsets count from the current position, so the elements of an operator have to be read before
  // the cursor is moved past it. An index outside the expression ends in an error instead of a
  // stray read.
  const expression_element &at (int offset) const
  {
    int index = *position + offset;
    if (index < 0 || index >= expression->count)
      cannot_evaluate();
    return expression->elements[index];
  }
  // Evaluates the subexpression at the cursor and moves the cursor past it. Going through the
  // slot, rather than calling eval_subexp_default, gives nested operands the same treatment as the
  // root that expression_evaluate starts with.
  value_object *operand (eval_mode mode, type_node *expected = nullptr)
  {
    return expression->language->evaluate(expected, expression, position, mode);
  }
};
}

static type_node *element_type (const expression_element &element)
{
  // The element carries no tag of its own, so the caller must know from the opcode that this slot
  // holds a type.
  return static_cast<type_node *>(element_pointer(element));
}

static int narrow_int (int64_t number)
{
  // Both limits are accepted: 2147483647 passes and 2147483648 is reported. Lengths, counts and
  // register numbers come through here, so a large literal fails with a message instead of being
  // cut to a different number.
  if (number < INT32_MIN || number > INT32_MAX)
    report_error("Value out of range.");
  return static_cast<int>(number);
}

// ---- Special operand forms ----------------------------------------------------------

static value_object *symbol_zero_value (const symbol *sym)
{
  // The zero value carries the storage kind the symbol's class implies, so checks on lval in
  // type-only evaluation can refuse a constant or a register without reading the program. Classes
  // not listed below count as memory.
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
  // This test peeks without moving the cursor, so when the special form does not apply, the plain
  // operand call at the end starts from the same opcode. The language tested is the global
  // current_language.
  if (element_opcode(e.at(0)) == OP_VARIABLE
      && (current_language->id == LANG_C || current_language->id == LANG_CPLUSPLUS))
    {
      auto *b = static_cast<const block *>(element_pointer(e.at(1)));
      auto *sym = static_cast<const symbol *>(element_pointer(e.at(2)));
      // The type is resolved first, so a typedef of an array is coerced too. A null symbol falls
      // through to the ordinary evaluation.
      if (sym && type_resolve(sym->type)->code == TYPE_CODE_ARRAY)
        {
          *e.position += 4;
          // The four elements of the variable are already passed here, so a walk has nothing left
          // to do.
          if (mode == EVAL_WALK_ONLY)
            return walk_dummy();
          // The pointer is to the element, not to the array: for int arr[10] the result is an int
          // *, so arr + 1 moves by one int.
          type_node *element = type_resolve(sym->type)->target_type;
          if (mode == EVAL_TYPE_ONLY)
            return value_zero_of_type(pointer_type_to(element), LVAL_NONE);
          // The variable in its block's frame (f::arr in a frame called by f), as its
          // value would be.
          return value_array_to_pointer(value_of_symbol_in_block(sym, b));
        }
    }
  return e.operand(mode);
}

static value_object *eval_for_address (evaluator &e, eval_mode mode)
{
  // Called with the cursor on the operand of the address operator. Three operand forms are
  // recognised before evaluation because their address can be found without fetching the object;
  // the others are evaluated and their location is taken.
  int opcode = element_opcode(e.at(0));
  if (opcode == OP_VARIABLE)
    {
      auto *b = static_cast<const block *>(element_pointer(e.at(1)));
      auto *sym = static_cast<const symbol *>(element_pointer(e.at(2)));
      // A variable of reference type is left to the general path below, since its own storage is
      // not what the expression refers to.
      if (sym && type_resolve(sym->type)->code != TYPE_CODE_REF)
        {
          *e.position += 4;
          if (mode == EVAL_WALK_ONLY)
            return walk_dummy();
          if (mode == EVAL_TYPE_ONLY)
            {
              // Type-only evaluation does not ask the frame module for the address, so the classes
              // without one are refused here by hand. Otherwise the type of &reg would be shown
              // although its full evaluation fails.
              if (sym->address_class == LOC_CONSTANT_INT || sym->address_class == LOC_REG
                  || sym->address_class == LOC_REGPARM
                  || sym->address_class == LOC_CONSTANT_BYTES)
                report_error("Attempt to take address of register or constant.");
              return value_zero_of_type(pointer_type_to(sym->type), LVAL_NONE);
            }
          // The address in the frame of the variable's block (&f::y), with the frame
          // module's texts for a register or a constant.
          return symbol_address_value(const_cast<symbol *>(sym), frame_of_symbol_in_block(sym, b));
        }
    }
  // The address of "type at address" is the address operand itself, converted to a pointer to that
  // type. No memory is read at it.
  if (opcode == OP_MEMORY_AS)
    {
      type_node *type = element_type(e.at(1));
      *e.position += 3;
      value_object *address = e.operand(mode);
      if (mode == EVAL_WALK_ONLY)
        return walk_dummy();
      // The conversion also runs in type-only mode, where it supplies the pointer type of the
      // result.
      return value_convert_to_type(pointer_type_to(type), address);
    }
  // The two operators cancel: &*p returns the value of p unchanged, so it works even when p points
  // to memory that can't be read.
  if (opcode == OP_DEREFERENCE)
    {
      *e.position += 1;
      return e.operand(mode);
    }
  // The opcode was saved before this call because the cursor now stands after the operand, and the
  // test below still needs to know what the operand was.
  value_object *value = e.operand(mode);
  // Class::member is the same lookup in every mode, and its address (a pointer to the
  // member) reads nothing: type-only evaluation gives what full evaluation gives.
  if (mode == EVAL_TYPE_ONLY && opcode == OP_QUALIFIED_NAME)
    return value_address_of(value);
  if (mode == EVAL_TYPE_ONLY)
    {
      // In type-only mode the lval kind of the zero value stands in for a real location. That is
      // why the handlers for members, dereferences and subscripts take care to mark their zero
      // results as memory.
      if (value->lval != LVAL_IN_MEMORY)
        report_error("Attempt to take address of non-lval");
      return value_zero_of_type(pointer_type_to(value->type), LVAL_NONE);
    }
  return value_address_of(value);
}

static value_object *eval_for_size_of (evaluator &e)
{
  // The operand is inspected for its type and is not run: neither a call nor an increment inside
  // it takes effect. Each branch must still move the cursor past the whole operand.
  int opcode = element_opcode(e.at(0));
  type_node *type;
  if (opcode == OP_VARIABLE)
    {
      // The declared type is used directly, without the array coercion, so the size of an array
      // variable is that of the whole array and not that of a pointer.
      auto *sym = static_cast<const symbol *>(element_pointer(e.at(2)));
      *e.position += 4;
      type = sym->type;
    }
  else if (opcode == OP_MEMORY_AS)
    {
      type = element_type(e.at(1));
      *e.position += 3;
      // The type is already known from the element, so the address expression is walked just to
      // move the cursor beyond it.
      e.operand(EVAL_WALK_ONLY);
    }
  else if (opcode == OP_DEREFERENCE)
    {
      *e.position += 1;
      // For *p the pointer is evaluated for its type and the target type is taken from it. With p
      // a char *, the answer is 1, and p itself is not read.
      value_object *pointer = e.operand(EVAL_TYPE_ONLY);
      type_node *resolved = type_resolve(pointer->type);
      if (resolved->code != TYPE_CODE_PTR && resolved->code != TYPE_CODE_REF
          && resolved->code != TYPE_CODE_ARRAY)
        report_error("Attempt to take contents of a non-pointer value.");
      type = resolved->target_type;
    }
  else
    type = e.operand(EVAL_TYPE_ONLY)->type;
  // The length is taken after typedefs are resolved; the result has type int whatever the
  // language.
  return value_new_integer(builtin_int, type_resolve(type)->length);
}

// The register as the selected frame sees it: live in the register file, saved in
// memory, or a snapshot that is no lvalue.
[[gnu::noinline]] static value_object *value_of_register (int regno)
{
  // The number comes straight from the expression, so it is checked before it is used for the
  // lookup and for the offset into the register file.
  if (regno < 0 || regno >= REGISTER_COUNT)
    report_error("Invalid register #%d, expecting 0 <= # < %d", regno, REGISTER_COUNT);
  unsigned char bytes[REGISTER_SIZE];
  int optimized_out = 0;
  target_address address = 0;
  register_lval where = REGISTER_LVAL_NONE;
  // The call fills in the bytes and also says where they live in the selected frame. The value
  // built below needs both: bytes to show, and a location so that an assignment goes to the right
  // place.
  locate_saved_register(bytes, &optimized_out, &address, selected_frame, regno, &where);
  // The type is chosen by the register's kind. REGISTER_SIZE bytes are copied into the contents
  // next, so both builtin types must be at least that long.
  value_object *value = value_new_of_type(register_is_float(regno) ? builtin_float : builtin_int);
  std::memcpy(value->contents, bytes, REGISTER_SIZE);
  value->register_number = static_cast<int16_t>(regno);
  value->optimized_out = static_cast<uint8_t>(optimized_out);
  if (where == REGISTER_LVAL_MEMORY)
    {
      // The caller's copy of this register was saved on the stack, so the value is an ordinary
      // memory lvalue at the save address, and storing to it changes what the selected frame will
      // get back.
      value->lval = LVAL_IN_MEMORY;
      value->location.address = static_cast<uint32_t>(address);
    }
  else if (where == REGISTER_LVAL_REGISTER)
    {
      value->lval = LVAL_IN_REGISTER;
      // For a live register the location is a byte offset in the register file, not a register
      // number: number 3 is at three times REGISTER_SIZE.
      value->location.address = static_cast<uint32_t>(REGISTER_SIZE * regno);
    }
  return value;
}

// ---- The evaluator ------------------------------------------------------------------

static bool is_binary_arith (int opcode)
{
  // The range test depends on the order of the opcode enumeration: a new opcode placed between
  // OP_MULTIPLY and OP_SHIFT_RIGHT becomes a binary operator here. The three bit operators lie
  // outside that range and are named one by one.
  return (opcode >= OP_MULTIPLY && opcode <= OP_SHIFT_RIGHT) || opcode == OP_BIT_AND
         || opcode == OP_BIT_OR || opcode == OP_BIT_XOR;
}

static value_object *apply_binary (int opcode, value_object *left, value_object *right)
{
  // Addition and subtraction have functions of their own because an operand may be a pointer;
  // eval_f77_subscripts uses value_sum in that way. Compound assignment comes through here too, so
  // both forms compute alike.
  switch (opcode)
    {
    case OP_ADD: return value_sum(left, right);
    case OP_SUBTRACT: return value_difference(left, right);
    default: return value_arith_binary(left, right, opcode);
    }
}

static value_object *compare (int opcode, value_object *left, value_object *right)
{
  // Six comparisons are built from two primitives, equality and less-than, with the operands
  // swapped for the greater forms.
  switch (opcode)
    {
    case OP_EQUAL_TO: return boolean_value(value_compare_equal(left, right));
    case OP_NOT_EQUAL_TO: return boolean_value(!value_compare_equal(left, right));
    case OP_LESS_THAN: return boolean_value(value_compare_less(left, right));
    case OP_GREATER_THAN: return boolean_value(value_compare_less(right, left));
    case OP_LESS_OR_EQUAL:
      // Less-or-equal is made from two tests, not from the negation of greater-than. For operands
      // that are neither less, equal nor greater, as with a floating NaN, the two tests give 0
      // where the negation would give 1.
      return boolean_value(value_compare_less(left, right) || value_compare_equal(left, right));
    default:
      // What reaches the default is OP_GREATER_OR_EQUAL, because eval_binary sends just the
      // comparison range here.
      return boolean_value(value_compare_less(right, left) || value_compare_equal(left, right));
    }
}

// A one of the type of "value" (integer or floating); any other value as it is, for the
// arithmetic to reject.
static value_object *one_of_type (value_object *value)
{
  // Called from eval_binary to replace a divisor. The one keeps the original type, typedef
  // included, so the usual promotions still decide the type of the quotient.
  switch (type_resolve(value->type)->code)
    {
    case TYPE_CODE_FLT:
      return value_new_float(value->type, extended_from_host(1.0L));
    case TYPE_CODE_INT: case TYPE_CODE_CHAR: case TYPE_CODE_BOOL: case TYPE_CODE_ENUM:
      return value_new_integer(value->type, 1);
    default:
      return value;
    }
}

// Binary operators whose two operands are evaluated the same way.
static value_object *eval_binary (evaluator &e, int opcode, eval_mode mode)
{
  // For these operators an array operand has to act as a pointer, as in arr + 1. The remaining
  // operators evaluate their operands plainly.
  bool coerced = opcode == OP_ADD || opcode == OP_SUBTRACT || opcode == OP_INDEX
                 || opcode == OP_CONCATENATE || opcode == OP_IN_SET;
  // Another range test that depends on the enumeration order, the same one eval_subexp_default
  // uses to send comparisons here.
  bool comparison = opcode >= OP_EQUAL_TO && opcode <= OP_GREATER_OR_EQUAL;
  // The cursor is already past the operator, which is why the opcode arrives as an argument. The
  // left operand has to be evaluated first, since it comes first in the prefix order.
  value_object *left = coerced ? eval_with_array_coercion(e, mode) : e.operand(mode);
  // A comparison hands the left operand's type to the right one, so an operand whose meaning
  // depends on an expected type, such as a tuple, can take the shape of what it is compared with.
  value_object *right = coerced ? eval_with_array_coercion(e, mode)
                                : e.operand(mode, comparison ? left->type : nullptr);
  // This return has to come before the operator tests, because after a walk both operands are
  // dummies whose types say nothing about the expression.
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  // A user-defined operator takes precedence over the builtin meaning. The mode is passed on so
  // that the callee knows whether a result or just its type is wanted.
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
        // A reference to an array or pointer is replaced by the object it refers to, so the type
        // test below sees the array or pointer code and not the reference.
        left = value_coerce_reference(left);
        type_node *resolved = type_resolve(left->type);
        if (resolved->code != TYPE_CODE_PTR && resolved->code != TYPE_CODE_ARRAY)
          {
            // An unnamed type gets a message without a name, as a null string can't be printed.
            if (resolved->name)
              report_error("cannot subscript something of type `%s'", resolved->name);
            report_error("cannot subscript requested type");
          }
        // An element through a pointer is in memory, as full evaluation finds it, so
        // "whatis &a[0]" agrees with "print".
        if (mode == EVAL_TYPE_ONLY)
          return value_zero_of_type(resolved->target_type,
                                    resolved->code == TYPE_CODE_PTR ? LVAL_IN_MEMORY : left->lval);
        // The range and type rules for the subscript itself belong to value_index; in type-only
        // mode the subscript has been evaluated but is not used.
        return value_index(left, right);
      }
    case OP_CONCATENATE: return value_concatenate(left, right);
    case OP_IN_SET: return value_in_set(left, right);
    default: break;
    }
  // Nothing is divided in type-only evaluation, but the result has the type that full
  // evaluation gives: the zero left operand is divided by a one of the right's type.
  if (mode == EVAL_TYPE_ONLY && (opcode == OP_DIVIDE || opcode == OP_REMAINDER || opcode == OP_MODULO))
    right = one_of_type(right);
  return apply_binary(opcode, left, right);
}

static value_object *eval_logical (evaluator &e, int opcode, eval_mode mode)
{
  // The left operand is evaluated once, before it is known whether the operator is a user-defined
  // one or the builtin short-circuit form.
  value_object *left = e.operand(mode);
  if (mode == EVAL_WALK_ONLY)
    {
      e.operand(EVAL_WALK_ONLY);
      return walk_dummy();
    }
  // The choice of a user-defined operator needs the right operand's type before the operand may be
  // run. The cursor is saved, the operand is evaluated for its type alone, and the cursor is put
  // back so that the operand can be read again.
  int start = *e.position;
  value_object *right_type = e.operand(EVAL_TYPE_ONLY);
  *e.position = start;
  // A user-defined operator does not short-circuit: it receives both operands, so the right one is
  // evaluated even when the left would settle the builtin form.
  if (binary_op_wants_user_operator(opcode, left, right_type))
    {
      value_object *right = e.operand(mode);
      return value_call_user_binary_operator(left, right, opcode, OP_NULL, mode);
    }
  bool left_true = !value_is_zero(left);
  // A false left side settles "and", a true one settles "or". In both cases the result equals the
  // truth of the left side, which is why the same flag is returned below.
  bool decided = opcode == OP_AND_THEN ? !left_true : left_true;
  if (decided)
    {
      // The unused right operand is walked, so nothing in it takes effect, yet the cursor ends
      // after it as it would have otherwise.
      e.operand(EVAL_WALK_ONLY);
      return boolean_value(left_true);
    }
  // The result is reduced to 0 or 1: with a true left side and a right side of 5, "and" gives 1.
  return boolean_value(!value_is_zero(e.operand(mode)));
}

// A pointer to the object a method is called on: its location + offset.
static value_object *object_address (value_object *object)
{
  // A method needs an address for its object, so an object held in a register or computed as a
  // temporary is refused.
  if (object->lval != LVAL_IN_MEMORY)
    report_error("Attempt to take address of value not located in memory.");
  // The offset is the object's place inside a larger value. For a location of 0x1000 and an offset
  // of 8, the method is called on 0x1008.
  return value_new_integer(pointer_type_to(object->type),
                           static_cast<int64_t>(object->location.address + object->offset));
}

// A method called through a member access: the object first, then the arguments, then the
// method is chosen by the argument types.  "arguments" gets (object address, arguments...).
static value_object *eval_method_of_member (evaluator &e, int count, eval_mode mode,
                                            std::vector<value_object *> &arguments)
{
  // The member operator and its name stand in front of the object in prefix order. All three facts
  // are copied out of the elements before the cursor is moved.
  int head = element_opcode(e.at(0));
  int length = narrow_int(element_integer(e.at(1)));
  std::string name(reinterpret_cast<const char *>(e.at(2).raw), length);
  *e.position += 4 + (length + 12) / 12;
  value_object *object = e.operand(mode);
  // The object holds slot 0 while the method is being chosen. After the choice, the slot is either
  // dropped or overwritten with the object's address.
  arguments.push_back(object);
  for (int i = 0; i < count; i++)
    arguments.push_back(eval_with_array_coercion(e, mode));
  // The arguments have been walked by now, so the cursor is right. The null function is harmless
  // because eval_call tests for a walk before it uses the result.
  if (mode == EVAL_WALK_ONLY)
    return nullptr;
  // The lookup is given a plain array without a length, so a null entry marks its end; it is
  // removed again below so that it is not counted as an argument.
  arguments.push_back(nullptr);
  int is_static = 0;
  // The object is passed by address because the lookup may replace it, for instance with the base
  // part that holds the method. For this reason its address is computed after this call and not
  // before.
  value_object *function = value_struct_elt(&object, arguments.data(), name.c_str(), &is_static,
                                            head == OP_MEMBER ? "structure" : "structure pointer");
  arguments.pop_back();
  // A static method has no object: for a call with two arguments the list shrinks from three
  // entries to two. Otherwise slot 0 changes from the object to a pointer to it.
  if (is_static)
    arguments.erase(arguments.begin());
  else
    arguments[0] = object_address(object);
  return function;
}

// A method called through a pointer to member: a virtual one (the top bit set) is found
// by its table index in the object's class.
static value_object *eval_method_of_member_pointer (evaluator &e, int count, eval_mode mode,
                                                    std::vector<value_object *> &arguments)
{
  // The member-pointer operator is a single element, followed by the object and then by the member
  // pointer.
  int head = element_opcode(e.at(0));
  *e.position += 1;
  // The object form needs the address taken; the pointer form already evaluates to one. From here
  // on both forms hold a pointer.
  value_object *object = head == OP_MEMBER_POINTER_OF_OBJECT ? eval_for_address(e, mode)
                                                             : e.operand(mode);
  value_object *member = e.operand(mode);
  value_object *function = member;
  if (mode != EVAL_WALK_ONLY)
    {
      type_node *pointer = type_resolve(member->type);
      type_node *method = pointer->code == TYPE_CODE_PTR ? type_resolve(pointer->target_type) : pointer;
      // The pointer to member is treated as a 32-bit target word. The mask removes the upper half
      // that sign extension fills when the top bit is set, so the bit tests and the index see the
      // word alone.
      uint64_t word = static_cast<uint64_t>(value_to_integer(member)) & 0xffffffffu;
      // The table lookup reads the object's memory, so it is limited to full evaluation. Type-only
      // evaluation takes the other branch even for a virtual method, which is enough to find the
      // return type.
      if ((word & 0x80000000u) && method->vptr_basetype && mode == EVAL_FULL)
        {
          // The rest of the word is the table index: 0x80000003 selects entry 3.
          int index = static_cast<int>(word & 0x7fffffffu);
          type_node *owner = type_resolve(method->vptr_basetype);
          // The pointer is first converted to the class that owns the table, so that the object
          // read has its table pointer where that class expects it.
          value_object *target = value_ind(value_convert_to_type(pointer_type_to(owner), object));
          // The object is passed by address and may be adjusted to the class that implements the
          // method. The pointer handed to the method is therefore taken again from the adjusted
          // object below.
          function = find_virtual_method_by_index(&target, owner, index);
          if (!function)
            report_error("virtual function at index %d not found", index);
          object = object_address(target);
        }
      else
        {
          // The type is changed on a copy, because the member value may still be held elsewhere,
          // such as in the value history. The result is a pointer to the method, which the call
          // code can strip like any function pointer.
          function = value_duplicate(member);
          function->type = pointer_type_to(pointer->code == TYPE_CODE_PTR ? pointer->target_type
                                                                          : pointer);
        }
    }
  // The object pointer goes first, ahead of the written arguments, as the method's hidden first
  // argument.
  arguments.push_back(object);
  for (int i = 0; i < count; i++)
    arguments.push_back(eval_with_array_coercion(e, mode));
  return mode == EVAL_WALK_ONLY ? nullptr : function;
}

[[gnu::noinline]] static value_object *eval_call (evaluator &e, int count, eval_mode mode)
{
  // The cursor stands on the called expression, as eval_op_call has passed the call's own
  // elements. The kind of that expression decides how the function is found and whether an object
  // goes in front of the arguments.
  int head = element_opcode(e.at(0));
  std::vector<value_object *> arguments;
  value_object *function;
  if (head == OP_MEMBER || head == OP_MEMBER_VIA_POINTER)
    function = eval_method_of_member(e, count, mode, arguments);
  else if (head == OP_MEMBER_POINTER_OF_OBJECT || head == OP_MEMBER_POINTER_OF_POINTER)
    function = eval_method_of_member_pointer(e, count, mode, arguments);
  else
    {
      // An ordinary function or function pointer is evaluated before its arguments, because its
      // parameter types are used while they are evaluated.
      function = eval_with_array_coercion(e, mode);
      type_node *type = mode == EVAL_WALK_ONLY ? nullptr : type_resolve(function->type);
      if (type && type->code == TYPE_CODE_PTR)
        type = type_resolve(type->target_type);
      // Parameter types are known just for a function type; otherwise the number is 0 and the
      // arguments are evaluated without an expected type.
      int parameters = type && type->code == TYPE_CODE_FUNC ? type->nfields : 0;
      // An argument with a declared parameter gets that type as its expected type. Those past the
      // declared ones, as in a variable argument list, decay from array to pointer instead.
      for (int i = 0; i < count; i++)
        arguments.push_back(i < parameters ? e.operand(mode, type->fields[i].type)
                                           : eval_with_array_coercion(e, mode));
    }
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  // A direct function and a pointer to one are treated alike: one level of pointer is removed
  // before the type is examined.
  type_node *type = type_resolve(function->type);
  if (type->code == TYPE_CODE_PTR)
    type = type_resolve(type->target_type);
  // The program is not run for its type. A placeholder of the return type is enough, and a type
  // without a known return type is refused.
  if (mode == EVAL_TYPE_ONLY)
    {
      if ((type->code != TYPE_CODE_FUNC && type->code != TYPE_CODE_METHOD) || !type->target_type)
        report_error("Expression of type other than \"Function returning ...\" used as function");
      return value_new_of_type(type->target_type);
    }
  // The size of the list is used, not the written count. For obj.f(1, 2) the count is 2, but three
  // arguments are passed, since the object's address leads the list.
  return call_function_in_program(function, static_cast<int>(arguments.size()), arguments.data());
}

// ---- Tuples -------------------------------------------------------------------------

// Stores "element" at index k of the array value's contents.
static void store_tuple_element (value_object *array, value_object *element, int64_t k,
                                 int64_t low, int length)
{
  // The index is turned into a byte offset from the lower bound: with low 1, k 3 and elements of 4
  // bytes, the copy starts at byte 8. The element must already have the element type, as exactly
  // that many bytes are taken.
  std::memcpy(array->contents + (k - low) * length, value_contents(element), length);
}

// The element at the index part at "position" (one index, a range, or a sequence of
// them); the last index stored.
static int64_t eval_array_tuple_element (evaluator &e, value_object *array, value_object *element,
                                         eval_mode mode, int64_t low, int64_t high, int length)
{
  // The value to store was evaluated beforehand. This function reads the index part and may store
  // the same value in several places.
  int opcode = element_opcode(e.at(0));
  if (opcode == OP_SEQUENCE)
    {
      *e.position += 1;
      // Both halves of a sequence receive the same element, and the second half's last index is
      // returned, so the elements that follow continue from there.
      eval_array_tuple_element(e, array, element, mode, low, high, length);
      return eval_array_tuple_element(e, array, element, mode, low, high, length);
    }
  if (opcode == OP_RANGE_COLON)
    {
      *e.position += 1;
      // A range stores the element at both ends and between them: 2:4 fills indices 2, 3 and 4 and
      // returns 4. The ends are compared with the bounds before anything is stored.
      int64_t first = value_to_integer(e.operand(mode));
      int64_t last = value_to_integer(e.operand(mode));
      if (first < low || last > high)
        report_error("tuple range index out of range");
      for (int64_t k = first; k <= last; k++)
        store_tuple_element(array, element, k, low, length);
      return last;
    }
  int64_t index = value_to_integer(e.operand(mode));
  if (index < low || index > high)
    report_error("tuple index out of range");
  store_tuple_element(array, element, index, low, length);
  return index;
}

static value_object *eval_array_tuple (evaluator &e, type_node *expected, int64_t count,
                                       eval_mode mode)
{
  // The array starts out as zeros, so elements the tuple doesn't mention stay zero.
  value_object *array = value_zero_of_type(expected, LVAL_NONE);
  type_node *type = type_resolve(expected);
  type_node *element_type = type->target_type;
  int length = type_resolve(element_type)->length;
  int64_t low = 0, high = -1;
  // Without usable index bounds the array is taken to start at 0 and its size is derived from the
  // lengths: 40 bytes of 4-byte elements give a high bound of 9. The test on length avoids a
  // division by zero.
  if (type->nfields < 1 || discrete_type_bounds(type->fields[0].type, &low, &high) < 0)
    {
      low = 0;
      high = length > 0 ? type->length / length - 1 : -1;
    }
  // The index for the next unlabelled element. In a tuple that labels its first value with 3 and
  // leaves the second bare, the first goes to 3 and the second to 4.
  int64_t index = low;
  for (int64_t i = 0; i < count; i++)
    {
      // The index part precedes its value in the elements but can't be stored before the value
      // exists. Its position is remembered, the part is walked over, and the code comes back to it
      // later; -1 means that there is none.
      int index_part = -1;
      if (element_opcode(e.at(0)) == OP_RANGE_COLON)
        {
          *e.position += 1;
          index_part = *e.position;
          e.operand(EVAL_WALK_ONLY);
        }
      // The element type is passed down so that a nested tuple can build itself as an element of
      // the array.
      value_object *element = e.operand(mode, element_type);
      // Types are compared by identity. A value that already has this very type is stored as it
      // is; others are converted so that their size matches the slot.
      if (element->type != element_type)
        element = value_convert_to_type(element_type, element);
      if (index_part >= 0)
        {
          // The cursor is moved back to the index part for the store and then returned to the
          // position after the value, where the next element of the tuple begins.
          int after = *e.position;
          *e.position = index_part;
          index = eval_array_tuple_element(e, array, element, mode, low, high, length);
          *e.position = after;
        }
      else
        {
          // Just the unlabelled path needs this test, because eval_array_tuple_element checks the
          // indices it is given.
          if (index > high)
            report_error("Too many array elements");
          store_tuple_element(array, element, index, low, length);
        }
      index++;
    }
  return array;
}

// The type with typedefs and one level of range type taken away.
static type_node *set_member_base (type_node *type)
{
  // Range types such as a subrange of int are compared by what they are a range of, so a set over
  // 1 to 10 accepts plain integers.
  type = type_resolve(type);
  if (type->code == TYPE_CODE_RANGE && type->target_type)
    type = type_resolve(type->target_type);
  return type;
}

static bool same_set_member_kind (type_node *a, type_node *b)
{
  // Two enumerations share a type code though their members are unrelated, so they have to be the
  // same type. For other kinds an equal code is enough.
  return a->code == b->code && (a->code != TYPE_CODE_ENUM || a == b);
}

static value_object *eval_set_tuple (evaluator &e, type_node *expected, int64_t count,
                                     eval_mode mode)
{
  // A set is a string of bits, one for each possible member. It starts empty and the loop below
  // turns bits on.
  value_object *set = value_zero_of_type(expected, LVAL_NONE);
  type_node *type = type_resolve(expected);
  type_node *member_type = type->nfields > 0 ? type->fields[0].type : nullptr;
  int64_t low = 0, high = -1;
  // The bounds are needed because bit positions count from the lowest member, and because the
  // members given are checked against them.
  if (!member_type || discrete_type_bounds(member_type, &low, &high) < 0)
    report_error("(power)set type with unknown size");
  type_node *member_base = set_member_base(member_type);
  for (int64_t i = 0; i < count; i++)
    {
      value_object *first, *last;
      if (element_opcode(e.at(0)) == OP_RANGE_COLON)
        {
          *e.position += 1;
          first = e.operand(mode, member_type);
          last = e.operand(mode, member_type);
        }
      else
        first = last = e.operand(mode, member_type);
      // A single member takes part as a range with equal ends, so the checks and the loop serve
      // both forms.
      type_node *first_base = set_member_base(first->type), *last_base = set_member_base(last->type);
      if (!same_set_member_kind(first_base, last_base))
        report_error("POWERSET tuple elements of different mode");
      if (!same_set_member_kind(first_base, member_base))
        report_error("incompatible POWERSET tuple elements");
      int64_t from = value_to_integer(first), to = value_to_integer(last);
      // An empty range adds nothing and is passed over with a warning. This comes before the
      // bounds test, so its ends are not also reported as out of range.
      if (from > to)
        {
          report_warning("empty POWERSET tuple range");
          continue;
        }
      if (from < low || to > high)
        report_error("POWERSET tuple element out of range");
      for (int64_t m = from; m <= to; m++)
        {
          // For member 10 with low 0 the bit is 10: byte 1, shift 2 on a little-endian target,
          // giving 0x04, and shift 5 on a big-endian one, giving 0x20. The bits are set by or, so
          // naming a member twice does no harm.
          int64_t bit = m - low;
          int shift = target_byte_order == BYTE_ORDER_BIG ? 7 - static_cast<int>(bit % 8)
                                                          : static_cast<int>(bit % 8);
          set->contents[bit / 8] |= static_cast<unsigned char>(1u << shift);
        }
    }
  return set;
}

// The field of a label: by name among the fields, then inside the structure variants of
// anonymous union fields ("*variant" gets that union field's index, else -1).
static int find_labeled_field (type_node *type, const char *name, int *variant, int *inner)
{
  *variant = -1;
  // Direct fields are searched first, so a field of the structure itself wins over one of the same
  // name inside a variant.
  for (int i = 0; i < type->nfields; i++)
    if (type->fields[i].name && std::strcmp(type->fields[i].name, name) == 0)
      return i;
  for (int i = 0; i < type->nfields; i++)
    {
      const type_field &field = type->fields[i];
      type_node *u = type_resolve(field.type);
      // A named union has to be reached through its own name, so its contents are not searched. An
      // empty name counts as no name.
      if ((field.name && *field.name) || u->code != TYPE_CODE_UNION)
        continue;
      for (int v = 0; v < u->nfields; v++)
        {
          type_node *option = type_resolve(u->fields[v].type);
          if (option->code != TYPE_CODE_STRUCT)
            continue;
          for (int k = 0; k < option->nfields; k++)
            if (option->fields[k].name && std::strcmp(option->fields[k].name, name) == 0)
              {
                *variant = i;
                *inner = v;
                // The returned index counts inside the variant, not in the outer structure; the
                // caller needs the union field and the variant number with it to find the field.
                return k;
              }
        }
    }
  // Both searches failed. report_error doesn't come back, so there is no return value after it.
  report_error("there is no field named %s", name);
}

static void store_struct_field (value_object *structure, const type_field &field, int bit_offset,
                                value_object *element)
{
  // Positions are kept in bits. The extra offset places a variant's field: a union at bit 32 with
  // a field at bit 8 gives bit 40, which is byte 5.
  int bit = field.bitpos + bit_offset;
  // A bit field is merged into the bytes it shares with its neighbours: at bit 37 it starts in
  // byte 4 at bit 5. An ordinary field is copied whole from a byte boundary, and the element must
  // already have its type.
  if (field.bitsize > 0)
    bitfield_store(structure->contents + bit / 8, value_to_integer(element), bit % 8, field.bitsize);
  else
    std::memcpy(structure->contents + bit / 8, value_contents(element),
                type_resolve(field.type)->length);
}

static value_object *eval_struct_tuple (evaluator &e, type_node *expected, int64_t count,
                                        eval_mode mode)
{
  // Fields that the tuple leaves out keep the zeros they start with.
  value_object *structure = value_zero_of_type(expected, LVAL_NONE);
  type_node *type = type_resolve(expected);
  // Two cursors track where an unlabelled value goes: this one in the structure, and the pair
  // below in a variant. While a variant is set, its cursor takes precedence.
  int next = 0;                 // the structure's next field
  type_node *variant = nullptr; // the variant being filled, with its next field
  int variant_next = 0, variant_offset = 0;
  for (int64_t i = 0; i < count; i++)
    {
      // Several labels may precede one value, and they are gathered first so that the value is
      // evaluated once and stored in all the fields named.
      std::vector<std::string> labels;
      while (element_opcode(e.at(0)) == OP_LABELED_FIELD)
        {
          int length = narrow_int(element_integer(e.at(1)));
          labels.emplace_back(reinterpret_cast<const char *>(e.at(2).raw), length);
          *e.position += 4 + (length + 12) / 12;
        }
      // Each target pairs a field with the bit offset of the variant that holds it, or 0 for a
      // field of the structure itself.
      std::vector<std::pair<const type_field *, int>> targets;
      if (labels.empty())
        {
          // When the variant's fields are used up, unlabelled values go on with the structure's
          // field after the union, because next was set past it when the variant was entered.
          if (variant && variant_next >= variant->nfields)
            variant = nullptr;
          if (variant)
            targets.emplace_back(&variant->fields[variant_next++], variant_offset);
          else
            {
              if (next >= type->nfields)
                report_error("too many initializers");
              const type_field &field = type->fields[next++];
              if (type_resolve(field.type)->code == TYPE_CODE_UNION && field.name
                  && field.name[0] == '0')
                report_error("don't know which variant you want to set");
              targets.emplace_back(&field, 0);
            }
        }
      for (const std::string &label : labels)
        {
          int union_field = -1, option = 0;
          int k = find_labeled_field(type, label.c_str(), &union_field, &option);
          if (union_field < 0)
            {
              targets.emplace_back(&type->fields[k], 0);
              // A label also moves the cursor: after a label for field 2, an unlabelled value goes
              // to field 3. Leaving the variant here makes that value go to the outer structure.
              next = k + 1;
              variant = nullptr;
            }
          else
            {
              type_node *u = type_resolve(type->fields[union_field].type);
              // Naming a field inside an anonymous union selects its variant, and the following
              // unlabelled values fill the rest of that variant.
              variant = type_resolve(u->fields[option].type);
              variant_offset = type->fields[union_field].bitpos + u->fields[option].bitpos;
              variant_next = k + 1;
              targets.emplace_back(&variant->fields[k], variant_offset);
              next = union_field + 1;
            }
        }
      // The first target's type guides the evaluation, and there is at least one target, since an
      // unlabelled value either gets one or has raised an error. Other targets of different type
      // get a converted copy below.
      type_node *field_type = targets.front().first->type;
      value_object *element = e.operand(mode, field_type);
      for (const auto &target : targets)
        {
          value_object *stored = element->type == target.first->type
                                   ? element : value_convert_to_type(target.first->type, element);
          store_struct_field(structure, *target.first, target.second, stored);
        }
    }
  return structure;
}

[[gnu::noinline]] static value_object *eval_array_literal (evaluator &e, int64_t lower, int64_t upper,
                                         eval_mode mode, type_node *expected)
{
  // Both bounds are included: 0 and 2 mean three elements.
  int64_t count = upper - lower + 1;
  // The expected type decides what the literal is: a structure, an array or a set. It is null for
  // languages other than C++ and Chill, where eval_subexp_default drops it, and the literal is
  // then a plain array.
  if (expected && mode != EVAL_WALK_ONLY)
    {
      type_node *type = type_resolve(expected);
      if (type->code == TYPE_CODE_STRUCT)
        return eval_struct_tuple(e, expected, count, mode);
      if (type->code == TYPE_CODE_ARRAY)
        return eval_array_tuple(e, expected, count, mode);
      if (type->code == TYPE_CODE_SET)
        return eval_set_tuple(e, expected, count, mode);
    }
  std::vector<value_object *> elements;
  for (int64_t i = 0; i < count; i++)
    elements.push_back(eval_with_array_coercion(e, mode));
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  // Tested after the walk has returned. Bounds of 0 and -1 give a count of 0, for which there is
  // no first element to take the type from.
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
  // The step is one unit of the target: on a pointer, adding 1 moves by one element and not by one
  // byte.
  value_object *one = value_new_integer(builtin_char, 1);
  value_object *changed = up ? value_sum(target, one) : value_difference(target, one);
  // A postfix operator returns the earlier value, so it is copied before the assignment. The
  // contents are fetched at once because a value still waiting to be read would later show the new
  // contents.
  value_object *before = value_duplicate(target);
  value_contents(before);
  value_object *after = value_assign_to(target, changed);
  return opcode == OP_PRE_INCREMENT || opcode == OP_PRE_DECREMENT ? after : before;
}

[[gnu::noinline]] static value_object *eval_string_literal (evaluator &e, eval_mode mode)
{
  // The text starts at the third element and runs over as many 12-byte elements as it needs with
  // one spare byte. A length of 5 takes (5 + 12) / 12 = 1 element, a length of 12 takes 2; four
  // more elements surround the text.
  int length = narrow_int(element_integer(e.at(1)));
  // The length is given explicitly, so zero bytes inside the literal are kept.
  std::string bytes(reinterpret_cast<const char *>(e.at(2).raw), length);
  *e.position += 4 + (length + 12) / 12;
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  return value_new_string_literal(reinterpret_cast<const unsigned char *>(bytes.data()), length);
}

[[gnu::noinline]] static value_object *eval_bitstring_literal (evaluator &e, eval_mode mode)
{
  // The stored length counts bits, not bytes: 10 bits occupy (10 + 7) / 8 = 2 bytes. Unlike text,
  // the bytes have no spare one after them, so the element count rounds up with 11 and not 12.
  int bits = narrow_int(element_integer(e.at(1)));
  int bytes = (bits + 7) / 8;
  // At least one byte is allocated so that an empty literal still passes a valid pointer on.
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
  // The name is copied first, because the object's expression comes after it and evaluating that
  // moves the cursor.
  int length = narrow_int(element_integer(e.at(1)));
  std::string name(reinterpret_cast<const char *>(e.at(2).raw), length);
  *e.position += 4 + (length + 12) / 12;
  value_object *object = e.operand(mode);
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  int is_static = 0;
  // The word is used in error messages of the lookup, so they say how the member was reached.
  const char *kind = opcode == OP_MEMBER ? "structure" : "structure pointer";
  // The member is looked up by type alone, so a null or unreadable object pointer is no obstacle.
  // The result is marked as memory, which lets the address of a member be typed as well.
  if (mode == EVAL_TYPE_ONLY)
    {
      // Members of anonymous unions are found by the member lookup over the zero object.
      type_node *type = struct_member_type(object->type, name.c_str(), 1);
      // The type lookup reports a failure by returning null here instead of raising an error,
      // which leaves room for the second attempt; that one raises the error if the member doesn't
      // exist.
      if (!type)
        type = value_struct_elt(&object, nullptr, name.c_str(), &is_static, kind)->type;
      return value_zero_of_type(type, LVAL_IN_MEMORY);
    }
  return value_struct_elt(&object, nullptr, name.c_str(), &is_static, kind);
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
  // A literal gives its real number in type-only mode too. The "@" operator depends on this, since
  // the count decides the type of its array.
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
  // The number stays in the extended format of the element, so it is not rounded through a host
  // double on its way to the value.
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
  // The element holds a pointer to the variable and not its value, so evaluating the same
  // expression again shows what the variable holds at that time.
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
  // The mode makes no difference here: a register's value and type are found in the same way for
  // type-only evaluation.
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
  // The order of modes matters: a walk touches nothing, a type query uses the symbol's class and
  // type, and just a full evaluation looks for the frame of block b and reads the variable.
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
  // Type names are taken directly from the elements by the operators that accept them, such as a
  // cast, so reaching one as an operand is an error in all three modes.
  report_error("Attempt to use a type name as an expression");
}

// OP_THIS_ARG
[[gnu::noinline]] static value_object *eval_op_this_arg (evaluator &e, int opcode, eval_mode mode,
                                                         type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 2;
  return value_of_this_argument(1);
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
  // Both bounds have to be read before the cursor moves, as the elements follow right after them
  // and eval_array_literal starts on the first.
  int64_t lower = element_integer(e.at(1)), upper = element_integer(e.at(2));
  *position += 4;
  return eval_array_literal(e, lower, upper, mode, expected);
}

// OP_SEQUENCE
[[gnu::noinline]] static value_object *eval_op_sequence (evaluator &e, int opcode, eval_mode mode,
                                                         type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  *position += 1;
  // The first value is dropped, but its evaluation still counts: in a full evaluation, an
  // assignment on the left has been made before the right side runs.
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
  // The prefix order is condition, first branch, second branch. All three have to be passed
  // whatever the condition says.
  value_object *condition = e.operand(mode);
  if (mode == EVAL_WALK_ONLY)
    {
      e.operand(EVAL_WALK_ONLY);
      e.operand(EVAL_WALK_ONLY);
      return walk_dummy();
    }
  if (!value_is_zero(condition))
    {
      // The result is kept while the other branch is walked. Returning at once would leave the
      // cursor at the second branch, and the enclosing operator would read that as its next
      // operand.
      value_object *result = e.operand(mode);
      e.operand(EVAL_WALK_ONLY);
      return result;
    }
  // Here the branch not taken comes first, so it is walked before the chosen one is evaluated.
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
  // The target's type is the expected type of the right side, which lets a tuple take the shape of
  // the variable it is assigned to.
  value_object *value = e.operand(mode, target->type);
  // Without a full evaluation nothing is stored, and the target serves as the result because an
  // assignment has the type of its left side.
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
  // The arithmetic operator is stored inside the compound one: "x += 2" carries OP_ADD here, and
  // the target and value follow.
  int binary = element_opcode(e.at(1));
  *position += 3;
  value_object *target = e.operand(mode);
  value_object *value = e.operand(mode, target->type);
  if (mode != EVAL_FULL)
    return target;
  // The search is made with the arithmetic operator, but the call names OP_ASSIGN_WITH as well, so
  // that a user's += can be told from a user's +.
  if (binary_op_wants_user_operator(binary, target, value))
    return value_call_user_binary_operator(target, value, OP_ASSIGN_WITH, binary, mode);
  // The target is evaluated once and used for both reading and storing, so a side effect in it, as
  // in *p++ += 2, happens once.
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
  // The count has to be of integer type after typedefs are resolved; a character, enumeration or
  // floating count is refused.
  if (type_resolve(right->type)->code != TYPE_CODE_INT)
    report_error("Non-integral right operand for \"@\" operator.");
  int count = narrow_int(value_to_integer(right));
  // The array type is built from the element type and the count without reading memory. The same
  // count check runs first, so a bad count is not given a type.
  if (mode == EVAL_TYPE_ONLY)
    {
      value_check_repeat_count(left, count);
      return value_new_array_of_count(left->type, count);
    }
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
  // The cast's type is passed down as the expected type, so a tuple under a cast is built directly
  // as that type.
  value_object *value = e.operand(mode, type);
  if (mode == EVAL_WALK_ONLY)
    return walk_dummy();
  // A value that already has this very type, such as a tuple just built for it, is returned
  // without a conversion.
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
  // The value is made without reading memory yet, so the address of it or a member of it can be
  // used without fetching the whole object. The address is cut to the 32 bits of the target.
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
  // A user-defined operator is tried first, also in type-only mode, where the mode passed on tells
  // the callee what is wanted.
  if (unary_op_wants_user_operator(opcode, value))
    return value_call_user_unary_operator(value, opcode, mode);
  // The arithmetic runs on zero placeholders in type-only mode. It has no effect on the program
  // and gives the promoted type a full evaluation would.
  if (opcode == OP_NEGATE)
    return value_negate(value);
  if (opcode == OP_BIT_NOT)
    return value_bit_complement(value);
  // Logical not is 1 for a zero value and 0 otherwise.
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
      // The type is derived from the pointer without following it, so a null pointer or a program
      // that isn't running causes no error here.
      type_node *resolved = type_resolve(value->type);
      if (resolved->code == TYPE_CODE_PTR || resolved->code == TYPE_CODE_REF
          || resolved->code == TYPE_CODE_ARRAY)
        return value_zero_of_type(resolved->target_type, LVAL_IN_MEMORY);
      // A plain integer is accepted as an address, and what lies there is taken to be an int.
      if (resolved->code == TYPE_CODE_INT)
        return value_zero_of_type(builtin_int, LVAL_IN_MEMORY);
      // A function stands for a pointer to itself: *f is f, as in full evaluation.
      if (resolved->code == TYPE_CODE_FUNC)
        return value;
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
      // eval_op_qualified_name looks the member up whatever the mode, so an unknown name would
      // raise an error even in a branch that is not taken. The elements are stepped over here
      // instead; a name of 3 characters takes 5 + 1 = 6.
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
  // The cursor is past the operator, where eval_increment expects its operand; the opcode tells it
  // the direction and which value to return.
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
  // The mode is not passed on: the operand is examined for its type in a full evaluation as well.
  return eval_for_size_of(e);
}

// OP_CALL
[[gnu::noinline]] static value_object *eval_op_call (evaluator &e, int opcode, eval_mode mode,
                                                     type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  // The count covers the written arguments. The called expression comes next and the arguments
  // after it, which is the order eval_call reads them in.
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
  // The third operand is either the last index or a count. With a lower bound of 3, a last index
  // of 5 gives 5 - 3 + 1 = 3 elements, while a count of 5 is used as it is.
  int64_t count = opcode == OP_SLICE ? value_to_integer(last) - low + 1 : value_to_integer(last);
  return value_slice_of(array, low, count);
}

// OP_RANGE_COLON
[[gnu::noinline]] static value_object *eval_op_range_colon (evaluator &e, int opcode, eval_mode mode,
                                                            type_node *expected)
{
  int *position = e.position;
  (void) position, (void) opcode, (void) mode, (void) expected;
  // Walking is allowed because eval_array_tuple walks over an index part, which may be a range.
  // The tuple code reads ranges itself, so one met here in another mode stands where no range
  // belongs.
  if (mode == EVAL_WALK_ONLY)
    {
      *position += 1;
      e.operand(EVAL_WALK_ONLY);
      e.operand(EVAL_WALK_ONLY);
      return walk_dummy();
    }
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
  // Each pass replaces the array by the result of one subscript, so a[1, 2] is worked out as a[1]
  // and then [2] of that.
  for (int i = 0; i < count; i++)
    {
      value_object *index = eval_with_array_coercion(e, mode);
      // The loop goes on during a walk, since the remaining subscripts still have to be passed.
      if (mode == EVAL_WALK_ONLY)
        continue;
      if (mode == EVAL_TYPE_ONLY)
        {
          type_node *resolved = type_resolve(array->type);
          if (!resolved->target_type)
            report_error("cannot subscript something of type `%s'",
                         resolved->name ? resolved->name : "");
          // The storage kind is carried from the array to its element, so an element of an array
          // in memory still has an address.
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

// OP_COMPLEX_LITERAL: the two parts, walked ones included, as a Fortran complex*16.
[[gnu::noinline]] static value_object *eval_op_complex_literal (evaluator &e, int, eval_mode mode,
                                                                type_node *)
{
  *e.position += 1;
  value_object *real = e.operand(mode);
  value_object *imaginary = e.operand(mode);
  // The result type is fixed by its Fortran name, whatever the types of the two parts.
  return value_new_complex(real, imaginary, f77_builtin_type("complex*16"));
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
  // As in a method call through a member pointer, the object form has its address taken and the
  // pointer form is used directly.
  value_object *object = opcode == OP_MEMBER_POINTER_OF_OBJECT ? eval_for_address(e, mode)
                                                                : e.operand(mode);
  value_object *member = e.operand(mode);
  type_node *pointer = type_resolve(member->type);
  type_node *target = pointer->code == TYPE_CODE_PTR ? type_resolve(pointer->target_type) : nullptr;
  // A pointer to a method has meaning just as the function of a call, where
  // eval_method_of_member_pointer handles it before this code is reached.
  if (target && target->code == TYPE_CODE_METHOD)
    report_error("not implemented: pointer-to-method in pointer-to-member construct");
  if (!target || target->code != TYPE_CODE_MEMBER)
    report_error("non-pointer-to-member value used in pointer-to-member construct");
  // The member's offset counts from the start of the class that declares it. The object pointer is
  // converted to that class first, so that an object of a derived class has the right base part
  // addressed.
  value_object *base = value_convert_to_type(pointer_type_to(target->vptr_basetype), object);
  // An object at 0x2000 with a member offset of 12 gives 0x200c. The sum is masked to 32 bits, the
  // width of a target address.
  uint64_t address = static_cast<uint64_t>(value_to_integer(base))
                     + static_cast<uint64_t>(value_to_integer(member));
  return value_ind(value_new_integer(pointer_type_to(target->target_type),
                                     static_cast<int64_t>(address & 0xffffffffu)));
}

// ---- Fortran calls and subscripts -----------------------------------------------------

int fortran_array_dimensions (type_node *type)
{
  type = type_resolve(type);
  if (type->code != TYPE_CODE_ARRAY)
    report_error("Can't get dimensions for a non-array type");
  int count = 1;
  // A Fortran array of several dimensions is an array of arrays, so the dimensions are counted by
  // following the element types: a(10,20) has two levels. The test for null ends the loop at a
  // level without an element type.
  for (type_node *t = type_resolve(type->target_type); t && t->code == TYPE_CODE_ARRAY;
       t = type_resolve(t->target_type))
    count++;
  return count;
}

// A subscript names an element as "ptype" shows the array: the first subscript goes
// with the innermost array level (the dimension that varies fastest in storage), the
// last with the outermost.
static value_object *eval_f77_subscripts (evaluator &e, value_object *array, int count,
                                          eval_mode mode)
{
  // The limit matches the size of the levels table below, which would overflow without it.
  if (count > 7)
    report_error("Too many subscripts for F77 (%d Max)", 7);
  // The match guarantees that the loop below finds an array at each level, and that there is at
  // least one, so levels[count - 1] exists.
  if (count != fortran_array_dimensions(array->type))
    report_error("Wrong number of subscripts");
  type_node *levels[7] = {};
  type_node *level = type_resolve(array->type);
  for (int i = 0; i < count; i++)
    {
      levels[i] = level;
      level = type_resolve(level->target_type);
    }
  // For a(10,20) with lower bounds of 1, a(3,2) is worked out so: the first subscript adds (3 - 1)
  // * 1 = 2 and makes the stride 10; the second adds (2 - 1) * 10 = 10. The offset is 12 elements.
  int64_t offset = 0, stride = 1;
  for (int i = 0; i < count; i++)
    {
      int64_t subscript = value_to_integer(e.operand(mode));
      // The table runs from the outermost level to the innermost, so it is read from its end for
      // the first subscript.
      type_node *paired = levels[count - 1 - i];
      int upper = 0, lower = 0;
      // The bounds may depend on the running program. Without them neither the size nor the start
      // of the dimension is known, so no offset can be formed.
      if (f77_array_upper_bound(paired, &upper) == F77_BOUND_UNKNOWN)
        report_error("Cannot obtain dynamic upper bound");
      if (f77_array_lower_bound(paired, &lower) == F77_BOUND_UNKNOWN)
        report_error("Cannot obtain dynamic lower bound");
      int64_t size = static_cast<int64_t>(upper) - lower + 1;
      int64_t term;
      // The stride is multiplied after the term has used it, because a subscript moves by the
      // sizes of the dimensions before it and not by its own. Overflow in any of these steps is
      // reported instead of wrapping to some other element.
      if (__builtin_mul_overflow(subscript - lower, stride, &term)
          || __builtin_add_overflow(offset, term, &offset)
          || __builtin_mul_overflow(stride, size, &stride))
        report_error("Subscript out of range.");
    }
  // The copy is given the innermost array type, so its decayed pointer steps by single elements
  // and the flat offset applies directly. The original value keeps its own type.
  value_object *retyped = value_duplicate(array);
  retyped->type = levels[count - 1];
  value_object *pointer = value_array_to_pointer(retyped);
  return value_ind(value_sum(pointer, value_new_integer(builtin_int, offset)));
}

// OP_F77_CALL_OR_INDEX: a call, an array element or a character of a string.
[[gnu::noinline]] static value_object *eval_op_f77_call_or_index (evaluator &e, int, eval_mode mode,
                                                                  type_node *)
{
  int count = narrow_int(element_integer(e.at(1)));
  *e.position += 3;
  // The parser can't tell a call from a subscript, as both are written with parentheses, so the
  // type of the first operand decides. An array must not decay to a pointer here, or it would be
  // taken for a function.
  value_object *first = e.operand(mode);
  if (mode == EVAL_WALK_ONLY)
    {
      for (int i = 0; i < count; i++)
        e.operand(EVAL_WALK_ONLY);
      return walk_dummy();
    }
  type_node *type = type_resolve(first->type);
  switch (type->code)
    {
    case TYPE_CODE_ARRAY:
      return eval_f77_subscripts(e, first, count, mode);
    case TYPE_CODE_PTR:
    case TYPE_CODE_FUNC:
      {
        // The arguments are evaluated before the mode is tested, so that the cursor is past them
        // in type-only evaluation too.
        std::vector<value_object *> arguments;
        for (int i = 0; i < count; i++)
          arguments.push_back(eval_with_array_coercion(e, mode));
        type_node *function = type->code == TYPE_CODE_PTR ? type_resolve(type->target_type) : type;
        if (mode == EVAL_TYPE_ONLY)
          {
            // A pointer that doesn't lead to a function is refused here, as is a function whose
            // return type is unknown.
            if ((function->code != TYPE_CODE_FUNC && function->code != TYPE_CODE_METHOD)
                || !function->target_type)
              report_error("Expression of type other than \"Function returning ...\" used as function");
            return value_new_of_type(function->target_type);
          }
        return call_function_in_program(first, count, arguments.data());
      }
    case TYPE_CODE_STRING:
      {
        // One operand selects a character and two select a substring. Further operands are walked
        // to keep the cursor right.
        value_object *from = count > 0 ? e.operand(mode) : nullptr;
        value_object *to = count > 1 ? e.operand(mode) : nullptr;
        for (int i = 2; i < count; i++)
          e.operand(EVAL_WALK_ONLY);
        if (!from)
          report_error("Cannot perform substring on this type");
        if (!to)
          return value_index(first, from);
        int64_t low = value_to_integer(from);
        // Both ends are included: s(3:5) starts at 3 and has 5 - 3 + 1 = 3 characters.
        return value_slice_of(first, low, value_to_integer(to) - low + 1);
      }
    default:
      report_error("Cannot perform substring on this type");
    }
}

// OP_QUALIFIED_NAME: Class::member as a pointer to member (or a static member's value).
[[gnu::noinline]] static value_object *eval_op_qualified_name (evaluator &e, int, eval_mode,
                                                               type_node *expected)
{
  // The class takes the first slot after the opcode, so the length and the text lie one element
  // further on than in a member access, and the total is one larger.
  type_node *type = element_type(e.at(1));
  int length = narrow_int(element_integer(e.at(2)));
  std::string name(reinterpret_cast<const char *>(e.at(3).raw), length);
  *e.position += 5 + (length + 12) / 12;
  // The lookup works on the class alone, without an object, which is why the mode is not used. The
  // expected type is passed on to it.
  value_object *member = value_struct_elt_for_reference(type, 0, type, name.c_str(), expected);
  if (!member)
    report_error("There is no field named %s", name.c_str());
  return member;
}

static value_object *eval_other (evaluator &e, int opcode, eval_mode mode, type_node *expected)
{
  // The cursor still stands on the operator. The handlers read their own elements and move past
  // them, in contrast to eval_binary, which is entered with the cursor already moved.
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
    case OP_F77_CALL_OR_INDEX:
      return eval_op_f77_call_or_index(e, opcode, mode, expected);
    case OP_QUALIFIED_NAME:
      return eval_op_qualified_name(e, opcode, mode, expected);
    default:
      // An opcode without a case ends here, for example a field label that stands outside a
      // structure tuple.
      cannot_evaluate();
    }
}

value_object *eval_subexp_default (type_node *expected, parsed_expression *expression,
                                   int *position, eval_mode mode)
{
  // The evaluator holds the caller's position pointer, so the progress made by nested evaluations
  // is visible to the caller when this returns.
  evaluator e{ expression, position };
  // Expected types are honoured for C++ and Chill alone. Dropping them here keeps the handlers
  // free of language tests; they just see a null.
  if (expression->language->id != LANG_CPLUSPLUS && expression->language->id != LANG_CHILL)
    expected = nullptr;
  int opcode = element_opcode(e.at(0));
  // Binary operators have no data beyond the opcode, so the cursor is moved by one here and a
  // single function serves them all. Whatever this test lets through must be handled by
  // eval_binary.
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
  // Evaluation starts at element 0, where the prefix order has the outermost operator. The root
  // has no expected type.
  int position = 0;
  return expression->language->evaluate(nullptr, expression, &position, EVAL_FULL);
}

value_object *expression_evaluate_type_only (parsed_expression *expression)
{
  int position = 0;
  // Assignments, increments and calls inside the expression are not carried out in this mode; the
  // value returned is useful for its type.
  return expression->language->evaluate(nullptr, expression, &position, EVAL_TYPE_ONLY);
}

static void free_expression_cleanup (void *expression)
{
  // The expression must come from the C allocator, since it is released with free.
  std::free(expression);
}

value_object *eval_string_to_value (const char *text)
{
  parsed_expression *expression = parse_expression_string(text);
  // The cleanup is registered before evaluation, because an error raised there leaves this
  // function without reaching the end. On success the same cleanup is run explicitly below, so the
  // expression is freed once in either case.
  cleanup_mark mark = push_cleanup(free_expression_cleanup, expression);
  value_object *value = expression_evaluate(expression);
  run_cleanups_to(mark);
  return value;
}

uint64_t eval_string_to_address (const char *text)
{
  // The mark is taken before evaluation, so that the values made on the way can be released
  // together. The address is a plain number by then and survives the release.
  value_chain_mark_t values = value_chain_mark();
  uint64_t address = static_cast<uint64_t>(value_to_address(eval_string_to_value(text)));
  value_chain_free_back_to(values);
  return address;
}

static value_object *eval_at_cursor (const char **cursor, int stop_at_comma)
{
  // The parser receives the cursor by address and leaves it where the expression ended, so the
  // caller can go on reading its command from there.
  parsed_expression *expression = parse_expression_at(cursor, nullptr, stop_at_comma);
  cleanup_mark mark = push_cleanup(free_expression_cleanup, expression);
  value_object *value = expression_evaluate(expression);
  run_cleanups_to(mark);
  return value;
}

uint64_t eval_cursor_to_address (const char **cursor)
{
  // With 0 a comma is part of the expression, so the text is read as one address.
  return static_cast<uint64_t>(value_to_address(eval_at_cursor(cursor, 0)));
}

value_object *eval_cursor_to_value (const char **cursor)
{
  // With 1 the parser stops at a comma, so a caller can read a list of expressions by calling this
  // again after each one.
  return eval_at_cursor(cursor, 1);
}

type_node *eval_type (const char *text, int length)
{
  // The parser takes expressions, not bare types, so the type is written as a cast of zero: "char
  // *" becomes "(char *)0". The text is cut by its length and needs no terminator.
  std::string wrapped = "(" + std::string(text, length) + ")0";
  parsed_expression *expression = parse_expression_string(wrapped.c_str());
  type_node *type = nullptr;
  // If the text was a type, the outermost operator is the cast, with the type in the next element.
  // Nothing is evaluated.
  if (element_opcode(expression->elements[0]) == OP_CAST_TO)
    type = element_type(expression->elements[1]);
  // Freed before the error is raised, as no cleanup is registered here. The type is held by
  // pointer and is not part of the expression's memory.
  std::free(expression);
  if (!type)
    report_error("Internal error in eval_type.");
  return type;
}
