// lang/c_valprint.cpp: the C value printer, the print slots of c, c++ and asm (and of
// Modula-2's contents slot): integers with their character, characters with their code,
// booleans, enumerations by name, floats, pointers with the string or function they point
// to, references, arrays in braces or as strings, functions, structs and unions, pointers
// to members and methods (through the C++ value printer) and virtual tables.
#include <cstring>
#include <vector>

#include "lang/parse.h"
#include "symtab/symtab.h"
#include "core/errors.h"
#include "core/output.h"

// Being noreturn, this lets a switch case end with the call and no break; report_error does not
// come back.
[[noreturn]] static void invalid_type_code (int code)
{
  report_error("Invalid C/C++ type code %d in symbol table.", code);
}

// A pointer to 1-byte integers at a non-zero address prints the string there.
static bool points_to_string (type_node *resolved_target, uint64_t address, int format)
{
  // The target must already be resolved, because a typedef would hide its length and code. Any
  // format other than none or 's' asks for the pointer itself, not the text.
  return resolved_target->length == 1 && resolved_target->code == TYPE_CODE_INT
         && (format == 0 || format == 's') && address != 0;
}

// A pointer's target printed from "address": a function by its symbol, the address, and
// the string there for a pointer to 1-byte integers.  Returns the count of string bytes.
static int print_pointer_target (type_node *target, uint64_t address, FILE *stream, int format)
{
  type_node *resolved_target = type_resolve(target);
  // Functions are handled first and regardless of print_address, so that setting does not suppress
  // a function's address.
  if (resolved_target->code == TYPE_CODE_FUNC)
    {
      print_address_or_zero(address, stream, print_demangle);
      return 0;
    }
  // The 's' format shows the text alone. With print_address off and a target that is not a string,
  // nothing is printed.
  if (print_address && format != 's')
    print_address_hex(address, 1, stream);
  if (points_to_string(resolved_target, address, format))
    return print_target_string(address, 0, stream);
  return 0;
}

// A member whose type is a method: what &Class::method and Class::method give for a
// virtual method (its table slot); it prints as a method pointer, not at a data offset.
static bool member_is_method (type_node *resolved)
{
  // The outer code is tested before the target is followed, and a null target gives false instead
  // of being resolved.
  return resolved->code == TYPE_CODE_MEMBER && resolved->target_type
         && type_resolve(resolved->target_type)->code == TYPE_CODE_METHOD;
}

// After a virtual-table pointer's address: " <" the table's symbol ">" when one starts
// there, and with "set print vtbl" the table itself.
static void print_virtual_table (type_node *type, uint64_t address, FILE *stream, int format,
                                 int deref_ref, int recurse, int pretty)
{
  msymbol *table_symbol = msymbol_at_pc(address);
  // The lookup by address may yield a symbol that starts earlier, so an exact match is required.
  // Otherwise the pointer is cleared, which also keeps the code below from taking the table's type
  // from an unrelated symbol.
  if (table_symbol && table_symbol->address == address && table_symbol->name)
    {
      paged_fputs(" <", stream);
      bool demangled = print_demangle && table_symbol->demangled_name
                       && (table_symbol->language == LANG_CPLUSPLUS
                           || table_symbol->language == LANG_CHILL);
      paged_fputs(demangled ? table_symbol->demangled_name : table_symbol->name, stream);
      paged_fputs(">", stream);
    }
  else
    table_symbol = nullptr;
  if (address == 0 || !print_vtbl)
    return;
  // The pointer's declared target is the fallback. A full symbol for the table gives its own type
  // instead, which can describe the real number of entries.
  type_node *table_type = type->target_type;
  if (table_symbol)
    if (symbol *sym = find_symbol_by_name(table_symbol->name, nullptr, NAMESPACE_VARIABLE,
                                          nullptr, nullptr))
      table_type = sym->type;
  // The table value is put on the value chain only for this print. The mark is taken before it is
  // created and released after its contents are printed, so table must not be used beyond that
  // point.
  value_chain_mark_t mark = value_chain_mark();
  value_object *table = value_at_address(table_type, static_cast<uint32_t>(address), nullptr);
  print_value_contents(table->type, value_contents(table), address, stream, format, deref_ref,
                       recurse + 1, pretty);
  value_chain_free_back_to(mark);
  if (pretty)
    {
      paged_fputs("\n", stream);
      paged_spaces(2 + 2 * recurse, stream);
    }
}

static void print_array_value (type_node *type, type_node *resolved, const unsigned char *bytes,
                         uint64_t address, FILE *stream, int format, int deref_ref,
                         int recurse, int pretty)
{
  type_node *element = type_resolve(resolved->target_type);
  int element_length = element->length;
  // The caller has checked that both the array and the element have a positive length, so the
  // division is defined. An array of 12 bytes with 4-byte elements has 3.
  unsigned int count = static_cast<unsigned int>(resolved->length / element_length);
  if (print_array)
    paged_spaces(2 + 2 * recurse, stream);
  // A 1-byte integer counts as a character here; TYPE_CODE_CHAR elements do so only while the
  // current language is Modula-2. Other arrays, and these under a numeric format, go to the braces
  // below.
  bool char_like = element->length == 1
                   && (element->code == TYPE_CODE_INT
                       || (current_language->id == LANG_MODULA2
                           && element->code == TYPE_CODE_CHAR));
  if (char_like && (format == 0 || format == 's'))
    {
      // The scan stops at the first zero byte or at print_max_elements. For the five bytes 'a',
      // 'b', 0, 'c', 'd' the count drops from 5 to 2. Without a zero it becomes the smaller of the
      // array's length and the limit, and never reads past the array.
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
  unsigned int first = 0;
  if (cplus_is_vtbl_pointer_type(resolved->target_type))
    {
      // A virtual table: entry 0 holds the count, the functions follow.
      paged_fprintf(stream, "%d vtable entries", static_cast<int>(count) - 1);
      // Entry 0 is not a function, so the element printer starts at 1 and the announced number is
      // one less than the array's count: 4 elements give "3 vtable entries".
      first = 1;
    }
  print_array_elements(type, bytes, address, stream, format, deref_ref, recurse, pretty, first);
  paged_fputs("}", stream);
}

// The result is the number of string bytes printed through a pointer or a zero-length array, and 0
// for the other kinds of value. Work is chosen by the resolved type, but the original type is
// still handed on where its name or its virtual-table role matters.
int c_val_print (type_node *type, const unsigned char *bytes, uint64_t address, FILE *stream,
                 int format, int deref_ref, int recurse, int pretty)
{
  type_node *resolved = type_resolve(type);
  if (resolved->code > TYPE_CODE_BOOL)
    invalid_type_code(resolved->code);
  switch (resolved->code)
    {
    case TYPE_CODE_ARRAY:
      // These checks guard the divisions in print_array_value. Its result is not a string count,
      // so this path returns 0 even when the array printed as text.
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
        // An explicit format other than 's' wins over the special pointer kinds below, so methods,
        // members and table entries print as plain scalars under it.
        if (format && format != 's')
          {
            print_scalar_with_format(bytes, resolved, format, 0, stream);
            break;
          }
        if (print_vtbl && cplus_is_vtbl_pointer_type(type))
          {
            // An entry of a virtual table made of plain function pointers.
            print_address_or_zero(static_cast<uint64_t>(unpack_long(resolved, bytes))
                                    & 0xffffffffu,
                                  stream, print_demangle);
            break;
          }
        // Method pointers are tested before members because a member whose target is a method also
        // has the member code; in the other order it would be printed as a data offset.
        type_node *target = type_resolve(resolved->target_type);
        if (target->code == TYPE_CODE_METHOD || member_is_method(target))
          {
            cplus_print_method_pointer(bytes, resolved, stream);
            break;
          }
        if (target->code == TYPE_CODE_MEMBER)
          {
            cplus_print_member_pointer(bytes, resolved->target_type->vptr_basetype, stream,
                                       "&");
            break;
          }
        // Only the low 32 bits are kept, since addresses in the program are 32 bits wide here
        // while unpack_long returns a wider number.
        uint64_t pointer = static_cast<uint64_t>(unpack_long(resolved, bytes)) & 0xffffffffu;
        if (target->code == TYPE_CODE_FUNC)
          {
            print_address_or_zero(pointer, stream, print_demangle);
            return 0;
          }
        int count = print_pointer_target(target, pointer, stream, format);
        // A string already printed for this pointer excludes the table. Otherwise the table's
        // symbol, and possibly its entries, follow the address.
        if (!points_to_string(target, pointer, format) && cplus_is_vtbl_member(type))
          print_virtual_table(type, pointer, stream, format, deref_ref, recurse, pretty);
        flush_stream(stream);
        return count;
      }
    case TYPE_CODE_MEMBER:
      report_error("not implemented: member type in c_val_print");
    case TYPE_CODE_REF:
      {
        // The method test again comes before the member test. The empty prefix passed for a member
        // replaces the "&" used in the pointer case.
        type_node *referred_type = type_resolve(resolved->target_type);
        if (member_is_method(referred_type))
          {
            cplus_print_method_pointer(bytes, resolved, stream);
            break;
          }
        if (referred_type->code == TYPE_CODE_MEMBER)
          {
            cplus_print_member_pointer(bytes, referred_type->vptr_basetype, stream, "");
            break;
          }
        // A reference is stored as a 4-byte address. The colon follows it only when the referred
        // value will be printed as well.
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
                // The buffer is sized by the resolved target, so a typedef's own length is not
                // relied on. A length of zero or less leaves it empty and skips the memory read.
                // The contents are printed with the address they were read from, one level deeper.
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
      // The setting affects only unions inside another value; at recurse 0 a union is printed in
      // full.
      if (recurse && !print_union)
        {
          paged_fputs("{...}", stream);
          break;
        }
      [[fallthrough]];
    case TYPE_CODE_STRUCT:
      if (print_vtbl && cplus_is_vtbl_pointer_type(type))
        {
          // A virtual-table entry {delta, index, function}: the function.
          if (resolved->nfields > 2)
            {
              // bitpos counts bits, so dividing by 8 gives the byte offset. A function field at
              // bit 32 with length 4 occupies bytes 4 to 7 and needs an entry of at least 8 bytes.
              // If the field does not fit, or is wider than 8 bytes, nothing is printed rather
              // than reading outside the entry.
              const type_field &function = resolved->fields[2];
              int length = type_resolve(function.type)->length;
              if (function.bitpos >= 0 && length > 0 && length <= 8
                  && function.bitpos / 8 + length <= resolved->length)
                print_address_or_zero(extract_unsigned_integer(bytes + function.bitpos / 8,
                                                               length),
                                      stream, print_demangle);
            }
          break;
        }
      cplus_print_struct_fields(type, bytes, address, stream, format, recurse, pretty, nullptr,
                                0);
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
        // The value of an enumerator is kept in bitpos. The first match ends the search, so of two
        // names with the same value the earlier one is shown, and a value without a name is
        // printed in decimal.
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
      // The type is printed with show -1 between braces, so a function appears as its signature
      // followed by its address. The bytes are used only under an explicit format.
      current_language->print_type(type, "", stream, -1, 0);
      paged_fputs("} ", stream);
      print_address_or_zero(address, stream, print_demangle);
      break;
    case TYPE_CODE_INT:
    case TYPE_CODE_RANGE:
      {
        // The format given with the command takes precedence over the general output_format.
        // Enumerations, functions and floats consult only the former.
        int letter = format ? format : output_format;
        if (letter)
          {
            print_scalar_with_format(bytes, resolved, letter, 0, stream);
            break;
          }
        print_integer_of_type(resolved, bytes, stream);
        // A 1-byte integer is shown both ways: the byte 65 prints as 65 followed by the character
        // form of 'A'. The mask hands print_char a code from 0 to 255 even if the number is
        // negative.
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
        // The flag decides how the code is read, not which character appears: a number of -1
        // prints as "-1" for a signed type, and its character is looked up as 255.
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
        // Only 0 and 1 have words. Another stored value, such as 2, is shown as a number, which
        // keeps it from passing for an ordinary true.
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
      // Codes that pass the range check above but have no case are refused here, so an unknown
      // kind of type stops with an error instead of printing nothing.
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
      // A plain, unnamed pointer to a type named "char" goes without the cast, so a string prints
      // just as its address and text. A typedef name on the pointer, or a missing or unnamed
      // target, brings the cast back, as for int *, which prints "(int *) " first.
      cast_prefix = type->name || !target || !target->name || std::strcmp(target->name, "char") != 0;
    }
  else if (type->code == TYPE_CODE_REF)
    cast_prefix = true;
  if (cast_prefix)
    {
      paged_fputs("(", stream);
      // The language's own type printer is used, with show -1 so that a pointer to a struct names
      // it without its body.
      current_language->print_type(type, "", stream, -1, 0);
      paged_fputs(") ", stream);
    }
  // Only a value in memory has an address to pass on; a register or computed value gets 0. The
  // offset places a component inside its enclosing object.
  uint64_t address = value->lval == LVAL_IN_MEMORY
                     ? static_cast<uint64_t>(value->location.address + value->offset) : 0;
  // The 1 asks for references to be followed, and the 0 marks the outermost level, from which
  // nested printers count their indentation.
  return print_value_contents(type, value_contents(value), address, stream, format, 1, 0, pretty);
}
