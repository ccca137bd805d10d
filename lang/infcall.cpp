// lang/infcall.cpp: calling functions of the debugged program from expressions: the call
// itself (saving and restoring the program's state around it), the argument conversions,
// the return conventions shared with "finish" and "return", and the program's "malloc".
//
// Divisions: the stack; functions and their return types; arguments; return values;
// the call; finding functions and memory in the program.
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/output.h"
#include "infrun/frame.h"
#include "infrun/target.h"
#include "lang/parse.h"
#include "symtab/symtab.h"

// ---- The stack ----------------------------------------------------------------------

target_address push_word_on_target_stack (target_address sp, uint64_t word)
{
  unsigned char bytes[4];
  store_unsigned_integer(bytes, 4, word);
  // The stack grows downward, so the pointer moves first: from 0x1000 the word goes to 0xffc, and
  // that is the value returned. The sp register is not changed; the caller has to write it.
  sp -= 4;
  write_memory_or_error(sp, bytes, 4);
  return sp;
}

target_address push_bytes_on_target_stack (target_address sp, const unsigned char *bytes,
                                           int length)
{
  // No rounding is done: 5 bytes from 0x1000 leave 0xffb. A caller that needs an aligned stack
  // must pass a suitable length.
  sp -= static_cast<target_address>(length);
  write_memory_or_error(sp, bytes, length);
  return sp;
}

// ---- Functions and their return types -----------------------------------------------

uint32_t function_address_and_return_type (value_object *function, type_node **return_type)
{
  // Accepts a function, a pointer or an integer, and sets *return_type on every path that returns.
  // The type may still be a typedef, so the caller resolves it.
  type_node *type = type_resolve(function->type);
  switch (type->code)
    {
    case TYPE_CODE_FUNC:
    case TYPE_CODE_METHOD:
      *return_type = type->target_type;
      return function->location.address + function->offset;
    case TYPE_CODE_PTR:
      {
        // A pointer to something other than a function is called as if its target were a function
        // returning int.
        type_node *target = type_resolve(type->target_type);
        *return_type = target->code == TYPE_CODE_FUNC || target->code == TYPE_CODE_METHOD
                         ? target->target_type : builtin_int;
        return static_cast<uint32_t>(value_to_address(function));
      }
    case TYPE_CODE_INT:
      *return_type = builtin_int;
      // A one-byte int is what a minimal symbol of unknown kind looks like: its address
      // is the code's.
      if (type->length == 1)
        return static_cast<uint32_t>(value_to_address(value_address_of(function)));
      // A wider integer is itself the address to call.
      return static_cast<uint32_t>(value_to_integer(function));
    default:
      report_error("Invalid data type for function to be called.");
    }
}

// Only the type decides. An aggregate of more than one byte is returned through memory, so a
// 1-byte struct comes back in registers and a 2-byte one does not.
int return_needs_struct_convention (value_object *, uint32_t, type_node *type, int)
{
  type_node *resolved = type_resolve(type);
  if (resolved->code == TYPE_CODE_ERROR)
    report_error("Function return type unknown.");
  return (resolved->code == TYPE_CODE_STRUCT || resolved->code == TYPE_CODE_UNION
          || resolved->code == TYPE_CODE_ARRAY)
         && resolved->length > 1;
}

// ---- Arguments ----------------------------------------------------------------------

value_object *call_argument_coerce (value_object *argument, type_node *parameter, int prototyped)
{
  // The parameter's type decides when there is one; an argument beyond the declared parameters is
  // promoted according to its own type.
  type_node *type = type_resolve(parameter ? parameter : argument->type);
  type_node *chosen = parameter ? parameter : type;
  switch (type->code)
    {
    case TYPE_CODE_ARRAY:
      if (current_language->arrays_decay)
        chosen = pointer_type_to(type->target_type);
      break;
    case TYPE_CODE_FUNC:
      chosen = pointer_type_to(type);
      break;
    case TYPE_CODE_ENUM: case TYPE_CODE_INT: case TYPE_CODE_CHAR: case TYPE_CODE_BOOL:
      // Narrow integers are widened to int even when the parameter is declared narrower, so a
      // short parameter still receives an int.
      if (type->length < type_resolve(builtin_int)->length)
        chosen = builtin_int;
      break;
    case TYPE_CODE_FLT:
      // Without a prototype the C promotions apply: float becomes double, and anything longer than
      // double becomes long double. With one, the declared type is kept.
      if (!prototyped)
        {
          if (type->length < type_resolve(builtin_double)->length)
            chosen = builtin_double;
          else if (type->length > type_resolve(builtin_double)->length)
            chosen = builtin_long_double;
        }
      break;
    case TYPE_CODE_REF:
      // A reference parameter needs the argument's address. That value is relabelled with the
      // parameter's type and returned at once, skipping the conversion below. An argument that is
      // already a reference takes the normal path.
      if (type_resolve(argument->type)->code != TYPE_CODE_REF)
        {
          value_object *address = value_address_of(argument);
          address->type = parameter;
          return address;
        }
      break;
    default:
      break;
    }
  return value_convert_to_type(chosen, argument);
}

// ---- Return values ------------------------------------------------------------------

value_object *value_from_return_buffer (type_node *type, const uint8_t *registers,
                                        int struct_return)
{
  // With the struct convention the first register word holds the address of the result, not the
  // result. An address of 0 means there is nothing to read.
  if (struct_return)
    {
      uint32_t address = static_cast<uint32_t>(extract_unsigned_integer(registers, 4));
      if (address == 0)
        report_error("Function return value unknown");
      return value_at_address(type, address, nullptr);
    }
  value_object *value = value_new_of_type(type);
  sh_copy_return_value(type, registers, value->contents);
  return value;
}

// The bytes go where a caller finds a returned value (the last bytes of r0, or of r0 and
// r1 together), so a value shorter than a register fills r0 as the integer it is.
void value_store_as_return (value_object *value)
{
  type_node *type = type_resolve(value->type);
  if (type->code == TYPE_CODE_ERROR)
    report_error("Function return type unknown.");
  // These are refused because no buffer address from the caller is known here.
  if (type->code == TYPE_CODE_STRUCT || type->code == TYPE_CODE_UNION)
    report_error("VORN does not support specifying a struct or union return value.");
  int length = value_length(value);
  const unsigned char *bytes = value_contents(value);
  // Going through the integer value fills the whole register, including the high bytes. Floating
  // values are excluded because their bit pattern has to be kept.
  if (length < REGISTER_SIZE && type->code != TYPE_CODE_FLT)
    {
      write_register_value(0, static_cast<uint32_t>(value_to_integer(value)));
      return;
    }
  if (length > 2 * REGISTER_SIZE)
    report_error("bad size for return value");
  unsigned char registers[2 * REGISTER_SIZE] = {};
  // With 4-byte registers, a 6-byte value uses both: end is 8, the copy starts at byte 2, and the
  // two bytes before it stay zero.
  int end = length <= REGISTER_SIZE ? REGISTER_SIZE : 2 * REGISTER_SIZE;
  std::memcpy(registers + end - length, bytes, length);
  write_register_byte_range(0, registers, end);
}

// ---- The call -----------------------------------------------------------------------

// How messages name the function at "address".
static std::string called_function_name (uint32_t address)
{
  // The full symbol is preferred, then the minimal one, and the bare address is the last resort.
  if (symbol *function = function_at_pc(address))
    {
      const char *demangled = symbol_demangled_name(function);
      return print_demangle && demangled ? demangled : function->name;
    }
  if (msymbol *minimal = msymbol_at_pc(address))
    {
      // The demangled name is consulted just for C++ and Chill symbols; others use the plain name.
      const char *demangled = minimal->language == LANG_CPLUSPLUS || minimal->language == LANG_CHILL
                                ? minimal->demangled_name : nullptr;
      return print_demangle && demangled ? demangled : minimal->name;
    }
  return std::string("at ") + language_hex_string(address);
}

// Calls in progress: a call that stops can run another call (a breakpoint condition or a
// display that calls the function it stops in), so the nesting is bounded before the
// debugger's own stack runs out.
static int calls_in_progress = 0;
// The limit is tested before counting, so 32 calls can be in progress and the 33rd is refused.
static const int CALL_NESTING_LIMIT = 32;

// Registered as a cleanup so that the count also drops when an error ends the call.
static void leave_call_cleanup (void *)
{
  calls_in_progress--;
}

// Saves the program's state, places the arguments, runs the function and restores the state. The
// steps depend on their order, because the cleanups pushed here undo whatever has been changed
// when a later step raises an error.
value_object *call_function_in_program (value_object *function, int count,
                                        value_object **arguments)
{
  if (!active_target.has_execution)
    report_error("You can't do that without a process to debug");
  if (calls_in_progress >= CALL_NESTING_LIMIT)
    report_error("Calls of functions in the program nest more than %d deep; "
                 "this call is not made.", CALL_NESTING_LIMIT);
  calls_in_progress++;
  // Two marks are kept: call_mark covers the counter and the saved state, "mark" the saved state
  // alone. The difference matters when the program stops inside the function.
  cleanup_mark call_mark = push_cleanup(leave_call_cleanup, nullptr);
  saved_program_status *saved = capture_program_status(1);
  // Must be in place before the dummy frame is pushed, since that is the first change to the
  // program's state.
  cleanup_mark mark = push_cleanup(restore_program_status, saved);
  push_call_dummy_frame();

  target_address sp = read_sp_register() - 4;
  type_node *return_type = nullptr;
  uint32_t address = function_address_and_return_type(function, &return_type);
  return_type = type_resolve(return_type);
  const block *code_block = block_at_pc(address);
  int compiled_by = code_block ? code_block->compiled_by_marker : 2;
  int struct_return = return_needs_struct_convention(function, address, return_type, compiled_by);

  type_node *type = type_resolve(function->type);
  // The parameters belong to the function type, so a pointer is followed first. A function given
  // as an integer has no parameter list, and any number of arguments passes.
  if (type->code == TYPE_CODE_PTR)
    type = type_resolve(type->target_type);
  int parameters = type->code == TYPE_CODE_FUNC || type->code == TYPE_CODE_METHOD ? type->nfields : 0;
  // Too few arguments are an error, while extra ones are allowed. With two parameters and three
  // arguments, the third is promoted without a parameter type.
  if (count < parameters)
    report_error("too few arguments in function call");
  int prototyped = (type->flags & TYPE_FLAG_HAS_PROTOTYPE) != 0;
  std::vector<value_object *> converted(count);
  for (int i = count - 1; i >= 0; i--)
    converted[i] = i < parameters ? call_argument_coerce(arguments[i], type->fields[i].type, prototyped)
                                  : call_argument_coerce(arguments[i], nullptr, 0);

  target_address struct_address = 0;
  if (struct_return)
    {
      // The result buffer is reserved before the arguments are placed, so it lies above them: 12
      // bytes from 0x1000 start at 0xff4.
      sp -= static_cast<target_address>(return_type->length);
      struct_address = sp;
    }
  sp = sh_place_call_arguments(count, converted.data(), sp, struct_return, struct_address);
  sp = sh_point_return_to_dummy(address, sp);
  // The called function expects the address of its result buffer in r2.
  if (struct_return)
    write_register_value(2, static_cast<uint32_t>(struct_address));
  // The register is written after all the space has been taken, so sp lies below everything placed
  // for the call.
  write_sp_register(sp);

  std::string name = called_function_name(address);
  uint8_t registers[REGISTER_BYTES];
  // A nonzero result means the program stopped before the function returned.
  if (run_call_dummy(address, registers))
    {
      // The program stays stopped inside the function: the saved state is forgotten.
      drop_cleanups_to(mark);
      discard_program_status(saved);
      report_error("The program being debugged stopped while in a function called from VORN.\n"
                   "When the function (%s) is done executing, VORN will silently\n"
                   "stop (instead of continuing to evaluate the expression containing\n"
                   "the function call).", name.c_str());
    }
  // Restores the state and lowers the count. The return registers were copied into the local
  // buffer during the run, so restoring the real ones does not lose the result.
  run_cleanups_to(call_mark);
  return value_from_return_buffer(return_type, registers, struct_return);
}

// ---- Finding functions and memory in the program ------------------------------------

value_object *find_function_in_program (const char *name)
{
  // Full symbols take precedence. If one has this name but is not a function, that is an error and
  // the minimal symbols are not tried.
  if (symbol *sym = find_symbol_by_name(name, nullptr, NAMESPACE_VARIABLE, nullptr, nullptr))
    {
      if (sym->address_class != LOC_FUNCTION)
        report_error("\"%s\" exists in this program but is not a function.", name);
      return value_of_symbol_in_block(sym, nullptr);
    }
  if (msymbol *minimal = msymbol_by_name(name, nullptr))
    {
      // A minimal symbol carries no type, so the function is taken to return char *. The value
      // built is a pointer to such a function, which the call handles through its pointer case.
      type_node *type = pointer_type_to(function_type_returning(pointer_type_to(builtin_char)));
      return value_new_integer(type, static_cast<int64_t>(minimal->address));
    }
  report_error("evaluation of this expression requires the program to have a function \"%s\".",
               name);
}

// Runs the program's own malloc, so it needs a live process and can fail in all the ways a call
// can. The block belongs to the program, and nothing here frees it.
value_object *allocate_in_program_memory (int size)
{
  value_object *malloc_function = find_function_in_program("malloc");
  value_object *argument = value_new_integer(builtin_int, size);
  value_object *result = call_function_in_program(malloc_function, 1, &argument);
  // A null result from malloc becomes an error, so callers do not have to test for it.
  if (value_is_zero(result))
    report_error("No memory available to program.");
  return result;
}

uint32_t allocate_in_program_memory_address (int size)
{
  return static_cast<uint32_t>(value_to_integer(allocate_in_program_memory(size)));
}

// ---- The value "finish" reports -----------------------------------------------------

void print_finished_function_value (const symbol *function, const uint8_t *registers)
{
  type_node *return_type = type_resolve(function->type)->target_type;
  if (!return_type)
    report_fatal("internal: finish_command: function has no target type");
  // A void function prints nothing and takes no number in the value history.
  if (type_resolve(return_type)->code == TYPE_CODE_VOID)
    return;
  uint32_t address = function->value.function_block
                       ? static_cast<uint32_t>(function->value.function_block->start) : 0;
  const block *code_block = function->value.function_block;
  // The function value can be null because the convention is chosen from the type alone.
  int struct_return = return_needs_struct_convention(nullptr, address, return_type,
                                                     code_block ? code_block->compiled_by_marker : 2);
  value_object *value = value_from_return_buffer(return_type, registers, struct_return);
  // Added to the history before printing, since the number is part of the message.
  int number = value_history_append(value);
  paged_printf("Value returned is $%d = ", number);
  print_value_with_format(value, 0, 0);
  paged_printf("\n");
}
