// lang/c_valprint.cpp: the C value printer, the print slots of c, c++ and asm (and of
// Modula-2's contents slot): integers with their character, characters with their code,
// booleans, enumerations by name, floats, pointers with the string or function they point
// to, references, arrays in braces or as strings, functions, structs and unions.
#include <cstring>
#include <vector>

#include "lang/parse.h"
#include "symtab/symtab.h"
#include "core/errors.h"
#include "core/output.h"

[[noreturn]] static void invalid_type_code (int code)
{
  report_error("Invalid C/C++ type code %d in symbol table.", code);
}

// A pointer's target printed from "address": a function by its symbol, the address, and
// the string there for a pointer to 1-byte integers.  Returns the count of string bytes.
static int print_pointer_target (type_node *target, uint64_t address, FILE *stream, int format)
{
  type_node *resolved_target = type_resolve(target);
  if (resolved_target->code == TYPE_CODE_FUNC)
    {
      print_address_or_zero(address, stream, print_demangle);
      return 0;
    }
  if (print_address && format != 's')
    print_address_hex(address, 1, stream);
  if (resolved_target->length == 1 && resolved_target->code == TYPE_CODE_INT
      && (format == 0 || format == 's') && address != 0)
    return print_target_string(address, 0, stream);
  return 0;
}

static void print_array_value (type_node *type, type_node *resolved, const unsigned char *bytes,
                         uint64_t address, FILE *stream, int format, int deref_ref,
                         int recurse, int pretty)
{
  type_node *element = type_resolve(resolved->target_type);
  int element_length = element->length;
  unsigned int count = static_cast<unsigned int>(resolved->length / element_length);
  if (print_array)
    paged_spaces(2 + 2 * recurse, stream);
  bool char_like = element->length == 1
                   && (element->code == TYPE_CODE_INT
                       || (current_language->id == LANG_MODULA2
                           && element->code == TYPE_CODE_CHAR));
  if (char_like && (format == 0 || format == 's'))
    {
      if (print_null_stop)
        {
          unsigned int scan = count < print_max_elements ? count : print_max_elements;
          unsigned int before = 0;
          while (before < scan && bytes[before] != 0)
            before++;
          count = before;
        }
      current_language->print_string(stream, bytes, count, 0);
      return;
    }
  paged_fputs("{", stream);
  print_array_elements(type, bytes, address, stream, format, deref_ref, recurse, pretty, 0);
  paged_fputs("}", stream);
}

int c_val_print (type_node *type, const unsigned char *bytes, uint64_t address, FILE *stream,
                 int format, int deref_ref, int recurse, int pretty)
{
  type_node *resolved = type_resolve(type);
  if (resolved->code > TYPE_CODE_BOOL)
    invalid_type_code(resolved->code);
  switch (resolved->code)
    {
    case TYPE_CODE_ARRAY:
      if (resolved->length > 0 && resolved->target_type
          && type_resolve(resolved->target_type)->length > 0)
        {
          print_array_value(type, resolved, bytes, address, stream, format, deref_ref, recurse,
                      pretty);
          break;
        }
      // An array of no length prints as a pointer to its first element.
      {
        int count = resolved->target_type ? print_pointer_target(resolved->target_type, address,
                                                                 stream, format)
                                          : 0;
        flush_stream(stream);
        return count;
      }
    case TYPE_CODE_PTR:
      {
        if (format && format != 's')
          {
            print_scalar_with_format(bytes, resolved, format, 0, stream);
            break;
          }
        type_node *target = type_resolve(resolved->target_type);
        if (target->code == TYPE_CODE_METHOD || target->code == TYPE_CODE_MEMBER)
          {
            // Pointers to members print with the C++ value printer; the plain number here.
            print_integer_formatted(stream, 'x', 1, unpack_long(resolved, bytes));
            break;
          }
        uint64_t pointer = static_cast<uint64_t>(unpack_long(resolved, bytes)) & 0xffffffffu;
        if (target->code == TYPE_CODE_FUNC)
          {
            print_address_or_zero(pointer, stream, print_demangle);
            return 0;
          }
        int count = print_pointer_target(target, pointer, stream, format);
        flush_stream(stream);
        return count;
      }
    case TYPE_CODE_MEMBER:
      report_error("not implemented: member type in c_val_print");
    case TYPE_CODE_REF:
      {
        uint64_t target_address = extract_unsigned_integer(bytes, 4);
        if (print_address)
          {
            paged_fputs("@", stream);
            print_address_hex(target_address, 1, stream);
            if (deref_ref)
              paged_fputs(": ", stream);
          }
        if (deref_ref)
          {
            type_node *target = type_resolve(resolved->target_type);
            if (target->code == TYPE_CODE_UNDEF)
              paged_fputs("???", stream);
            else
              {
                std::vector<unsigned char> referred(target->length > 0 ? target->length : 0);
                if (!referred.empty())
                  value_memory_reader(static_cast<uint32_t>(target_address), referred.data(),
                                      target->length, nullptr);
                print_value_contents(resolved->target_type, referred.data(), target_address,
                                     stream, format, deref_ref, recurse + 1, pretty);
              }
          }
        break;
      }
    case TYPE_CODE_UNION:
      if (recurse && !print_union)
        {
          paged_fputs("{...}", stream);
          break;
        }
      [[fallthrough]];
    case TYPE_CODE_STRUCT:
      cplus_print_struct_fields(type, bytes, address, stream, format, recurse, pretty, 0);
      break;
    case TYPE_CODE_ENUM:
      {
        if (format)
          {
            print_scalar_with_format(bytes, resolved, format, 0, stream);
            break;
          }
        int64_t number = unpack_long(resolved, bytes);
        int i = 0;
        for (; i < resolved->nfields; i++)
          {
            poll_interrupt();
            if (number == static_cast<int64_t>(resolved->fields[i].bitpos))
              break;
          }
        if (i < resolved->nfields)
          paged_fputs(resolved->fields[i].name ? resolved->fields[i].name : "", stream);
        else
          print_integer_formatted(stream, 'd', 0, number);
        break;
      }
    case TYPE_CODE_FUNC:
      if (format)
        {
          print_scalar_with_format(bytes, resolved, format, 0, stream);
          break;
        }
      paged_fputs("{", stream);
      current_language->print_type(type, "", stream, -1, 0);
      paged_fputs("} ", stream);
      print_address_or_zero(address, stream, print_demangle);
      break;
    case TYPE_CODE_INT:
    case TYPE_CODE_RANGE:
      {
        int letter = format ? format : output_format;
        if (letter)
          {
            print_scalar_with_format(bytes, resolved, letter, 0, stream);
            break;
          }
        print_integer_of_type(resolved, bytes, stream);
        if (resolved->length == 1)
          {
            paged_fputs(" ", stream);
            current_language->print_char(static_cast<int>(unpack_long(resolved, bytes) & 0xff),
                                         stream);
          }
        break;
      }
    case TYPE_CODE_CHAR:
      {
        int letter = format ? format : output_format;
        if (letter)
          {
            print_scalar_with_format(bytes, resolved, letter, 0, stream);
            break;
          }
        int64_t number = unpack_long(resolved, bytes);
        if (resolved->flags & TYPE_FLAG_UNSIGNED)
          paged_fprintf(stream, "%u", static_cast<unsigned int>(number));
        else
          paged_fprintf(stream, "%d", static_cast<int>(number));
        paged_fputs(" ", stream);
        current_language->print_char(static_cast<int>(number & 0xff), stream);
        break;
      }
    case TYPE_CODE_BOOL:
      {
        int letter = format ? format : output_format;
        if (letter)
          {
            print_scalar_with_format(bytes, resolved, letter, 0, stream);
            break;
          }
        int64_t number = unpack_long(resolved, bytes);
        if (number == 0)
          paged_fputs("false", stream);
        else if (number == 1)
          paged_fputs("true", stream);
        else
          print_integer_formatted(stream, 'd', 0, number);
        break;
      }
    case TYPE_CODE_FLT:
      if (format)
        print_scalar_with_format(bytes, resolved, format, 0, stream);
      else
        print_float_value(bytes, resolved, stream);
      break;
    case TYPE_CODE_VOID:
      paged_fputs("void", stream);
      break;
    case TYPE_CODE_ERROR:
      paged_fputs("<error type>", stream);
      break;
    case TYPE_CODE_UNDEF:
      paged_fputs("<incomplete type>", stream);
      break;
    default:
      invalid_type_code(resolved->code);
    }
  flush_stream(stream);
  return 0;
}

int m2_print_value_contents (type_node *type, const unsigned char *bytes, uint64_t address,
                             FILE *stream, int format, int deref_ref, int recurse, int pretty)
{
  return c_val_print(type, bytes, address, stream, format, deref_ref, recurse, pretty);
}

int c_print_value_object (value_object *value, FILE *stream, int format, int pretty)
{
  type_node *type = value->type;
  bool cast_prefix = false;
  if (type->code == TYPE_CODE_PTR)
    {
      const type_node *target = type->target_type;
      cast_prefix = type->name || !target || !target->name || std::strcmp(target->name, "char") != 0;
    }
  else if (type->code == TYPE_CODE_REF)
    cast_prefix = true;
  if (cast_prefix)
    {
      paged_fputs("(", stream);
      current_language->print_type(type, "", stream, -1, 0);
      paged_fputs(") ", stream);
    }
  uint64_t address = value->lval == LVAL_IN_MEMORY
                     ? static_cast<uint64_t>(value->location.address + value->offset) : 0;
  return print_value_contents(type, value_contents(value), address, stream, format, 1, 0, pretty);
}
