// lang/chill_print.cpp: the Chill type and value printers: modes in Chill syntax (REF,
// ARRAY (...), POWERSET, CHARS (n), BOOLS (n), PROC (...) RETURNS (...), STRUCT with CASE
// variants, SET (...), ranges) and values in Chill form (tuples with index labels, fields as
// ".name: value", powersets as member lists with runs, bit strings as B'...', LOC(address),
// NULL, TRUE and FALSE).  What Chill does not print its own way goes to the C printers.
//
// A type that contains itself (from a damaged file) is printed no deeper than
// CHILL_PRINT_MAX_DEPTH levels.
//
// Divisions: types; values.
#include <climits>
#include <cstring>

#include "lang/parse.h"

#include "symtab/symtab.h"
#include "core/annotate.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"

// ---- Types --------------------------------------------------------------------------

namespace {

// Counts the chill_type_print_base calls now in progress. It has file scope because the recursion
// also passes through print_struct_mode and chill_print_type_decl.
int type_depth = 0;

// Counts one level of nesting for as long as it lives, and raises an error once
// CHILL_PRINT_MAX_DEPTH is passed.
struct depth_guard {
  explicit depth_guard (int &depth) : counter(depth)
  {
    if (++counter > CHILL_PRINT_MAX_DEPTH)
      {
        // The destructor of this guard will not run, as its constructor does not finish. Clearing
        // the counter before the error lets the next print start from zero.
        counter = 0;
        report_error("Type or value nested too deeply to print.");
      }
  }
  // The test for a positive count keeps the outer guards from driving the counter below zero if
  // they are destroyed after the reset above.
  ~depth_guard () { if (counter > 0) counter--; }
  // A copied guard would lower the counter twice for a single increase, so copying is ruled out.
  depth_guard (const depth_guard &) = delete;
  depth_guard &operator= (const depth_guard &) = delete;
  int &counter;
};

// Gives the type in which a range's bounds are printed. A missing range or target falls back to
// LONG, so callers need no null test.
type_node *range_target (type_node *range)
{
  return range && range->target_type ? range->target_type : builtin_long;
}

// Bound 0 is the lower and bound 1 the upper. A missing range or field reads as 0.
int64_t range_bound (type_node *range, int k)
{
  return range && range->nfields > k ? range->fields[k].bitpos : 0;
}

}  // namespace

// Chill puts the name before the mode, so a field x of mode LONG prints as "x LONG". A null or
// empty name leaves the mode alone.
void chill_print_type_decl (type_node *type, const char *variable, FILE *stream, int show,
                            int indentation)
{
  if (variable && *variable)
    {
      paged_fputs(variable, stream);
      paged_fputs(" ", stream);
    }
  chill_type_print_base(type, stream, show, indentation);
}

static void print_struct_mode (type_node *type, FILE *stream, int show, int indentation)
{
  // A varying string is stored as a structure of length and text, but is shown as its string mode
  // followed by VARYING.
  if (type_is_varying_string(type))
    {
      chill_type_print_base(type->fields[1].type, stream, 0, indentation);
      paged_fputs(" VARYING", stream);
      return;
    }
  paged_fputs("STRUCT ", stream);
  paged_fputs("(\n", stream);
  // Base classes occupy the first fields, so the listing starts after them. Without cplus_stuff
  // both counts are zero.
  int first = type->type_specific.cplus_stuff ? type->type_specific.cplus_stuff->n_baseclasses : 0;
  int methods = type->type_specific.cplus_stuff ? type->type_specific.cplus_stuff->nfn_fields : 0;
  // The note in place of fields appears only if there are no methods either. The stub flag
  // separates a type whose definition is not known from one that is really empty.
  if (type->nfields <= first && methods == 0)
    {
      paged_spaces(indentation + 4, stream);
      paged_fputs((type->flags & TYPE_FLAG_STUB) ? "<incomplete type>\n" : "<no data fields>\n",
                  stream);
    }
  for (int i = first; i < type->nfields; i++)
    {
      poll_interrupt();
      paged_spaces(indentation + 4, stream);
      type_field &field = type->fields[i];
      type_node *field_type = field.type ? type_resolve(field.type) : nullptr;
      // A union inside a structure stands for the variant part of the record and is written as
      // CASE OF ... ESAC, with one group of fields for each union member.
      if (field_type && field_type->code == TYPE_CODE_UNION)
        {
          paged_fputs("CASE OF\n", stream);
          for (int v = 0; v < field_type->nfields; v++)
            {
              type_field &variant = field_type->fields[v];
              paged_spaces(indentation + 4, stream);
              // Only a variant named "else" gets a word of its own; the others are introduced by a
              // bare colon, without their label values.
              paged_fputs(variant.name && std::strcmp(variant.name, "else") == 0 ? "ELSE\n" : ":\n",
                          stream);
              type_node *variant_type = variant.type ? type_resolve(variant.type) : nullptr;
              // Each variant must itself be a structure, because its fields are read directly
              // below.
              if (!variant_type || variant_type->code != TYPE_CODE_STRUCT)
                report_error("variant record confusion");
              for (int j = 0; j < variant_type->nfields; j++)
                {
                  paged_spaces(indentation + 8, stream);
                  chill_print_type_decl(variant_type->fields[j].type,
                                        variant_type->fields[j].name, stream, show - 1,
                                        indentation + 8);
                  // Commas separate the fields within a variant, and none follows the last one.
                  if (j < variant_type->nfields - 1)
                    paged_fputs(",", stream);
                  paged_fputs("\n", stream);
                }
            }
          paged_spaces(indentation + 4, stream);
          paged_fputs("ESAC", stream);
        }
      else
        chill_print_type_decl(field.type, field.name, stream, show - 1, indentation + 4);
      // The comma belongs to the outer field list, so it also follows ESAC when more fields come
      // after the variant part.
      if (i < type->nfields - 1)
        paged_fputs(",", stream);
      paged_fputs("\n", stream);
    }
  paged_spaces(indentation, stream);
  paged_fputs(")", stream);
}

// Prints a mode by calling itself on its parts. The argument show controls the detail: at 0 or
// below a named type is printed by name only, and a positive value spells out its structure, with
// nested parts given a lower value.
void chill_type_print_base (type_node *type, FILE *stream, int show, int indentation)
{
  poll_interrupt();
  if (on_busy_tick)
    on_busy_tick();
  set_wrap_point("    ");
  if (!type)
    {
      paged_fputs("<type unknown>", stream);
      return;
    }
  if (show <= 0 && type->name)
    {
      paged_fputs(type->name, stream);
      return;
    }
  // Taken after the early returns, so a type printed just by name costs no depth. A self-referring
  // type normally stops at its name; the guard catches those without one.
  depth_guard guard(type_depth);
  // A typedef is left unresolved so that its own case below can print the name of the type behind
  // it. Other types are resolved to their full definition first.
  if (type->code != TYPE_CODE_TYPEDEF)
    type = type_resolve(type);
  if (type->code > TYPE_CODE_TYPEDEF)
    {
      if (!type->name)
        report_error("Unrecognized type code (%d) in symbol table.", type->code);
      paged_fputs(type->name, stream);
      return;
    }
  switch (type->code)
    {
    case TYPE_CODE_PTR:
      // An untyped pointer has no mode to refer to, so it prints as PTR or by its own name instead
      // of REF.
      if (type->target_type && type_resolve(type->target_type)->code == TYPE_CODE_VOID)
        paged_fputs(type->name ? type->name : "PTR", stream);
      else
        {
          paged_fputs("REF ", stream);
          chill_type_print_base(type->target_type, stream, 0, indentation);
        }
      return;
    case TYPE_CODE_BOOL:
      paged_fputs(type->name ? type->name : "BOOL", stream);
      return;
    case TYPE_CODE_ARRAY:
      {
        paged_fputs("ARRAY (", stream);
        type_node *index = type->nfields > 0 ? type->fields[0].type : nullptr;
        // A range index is written as its two bounds, giving for example ARRAY (1:10) LONG.
        // Another index type is written as a mode.
        if (index && type_resolve(index)->code == TYPE_CODE_RANGE)
          {
            type_node *range = type_resolve(index);
            print_type_scalar(range_target(range), range_bound(range, 0), stream);
            paged_fputs(":", stream);
            print_type_scalar(range_target(range), range_bound(range, 1), stream);
          }
        else
          chill_print_type_decl(index, "", stream, 0, indentation);
        paged_fputs(") ", stream);
        chill_print_type_decl(type->target_type, "", stream, 0, indentation);
        return;
      }
    case TYPE_CODE_BIT_ARRAY:
      {
        type_node *index = type->nfields > 0 ? type_resolve(type->fields[0].type) : nullptr;
        // BOOLS takes a number of bits rather than an upper bound, so an index range of 0:7 prints
        // as BOOLS (8).
        paged_fprintf(stream, "BOOLS (%d)", static_cast<int>(range_bound(index, 1) + 1));
        return;
      }
    case TYPE_CODE_SET:
      paged_fputs("POWERSET ", stream);
      chill_print_type_decl(type->nfields > 0 ? type->fields[0].type : nullptr, "", stream,
                            show - 1, indentation);
      return;
    case TYPE_CODE_STRING:
      {
        type_node *index = type->nfields > 0 ? type_resolve(type->fields[0].type) : nullptr;
        paged_fputs("CHARS (", stream);
        // As with BOOLS, the upper bound plus one is the length: an index range of 0:9 prints as
        // CHARS (10).
        print_type_scalar(range_target(index), range_bound(index, 1) + 1, stream);
        paged_fputs(")", stream);
        return;
      }
    case TYPE_CODE_MEMBER:
      paged_fputs("MEMBER ", stream);
      chill_type_print_base(type->target_type, stream, 0, indentation);
      return;
    case TYPE_CODE_TYPEDEF:
      // Passing 0 for show stops at the next name, so one level of typedef is unfolded at a time.
      chill_type_print_base(type->target_type, stream, 0, indentation);
      return;
    case TYPE_CODE_REF:
      paged_fputs("/*LOC*/ ", stream);
      chill_type_print_base(type->target_type, stream, show, indentation);
      return;
    case TYPE_CODE_FUNC:
      {
        paged_fputs("PROC (", stream);
        // A function without a parameter list prints as PROC (). The list ends at a null entry or
        // at builtin_void.
        if (type_node **parameters = type->type_specific.arg_types)
          for (int k = 0; parameters[k] && parameters[k] != builtin_void; k++)
            {
              if (k > 0)
                {
                  paged_fputs(", ", stream);
                  set_wrap_point("    ");
                }
              type_node *parameter = parameters[k];
              // A parameter passed by reference is written in Chill's own form, its mode followed
              // by LOC, in place of the comment form used for references elsewhere.
              if (parameter->code == TYPE_CODE_REF)
                {
                  chill_type_print_base(parameter->target_type, stream, 0, indentation);
                  paged_fputs(" LOC", stream);
                }
              else
                chill_type_print_base(parameter, stream, show, indentation);
            }
        paged_fputs(")", stream);
        type_node *result = type->target_type;
        // A procedure with a void or missing result has no RETURNS part.
        if (result && type_resolve(result)->code != TYPE_CODE_VOID)
          {
            paged_fputs(" RETURNS (", stream);
            chill_type_print_base(result, stream, 0, indentation);
            paged_fputs(")", stream);
          }
        return;
      }
    case TYPE_CODE_STRUCT:
      print_struct_mode(type, stream, show, indentation);
      return;
    case TYPE_CODE_RANGE:
      {
        type_node *target = type->target_type;
        // The range is headed by the name of its target, as in INT (1:10), with the word RANGE
        // used if the target has no name.
        paged_fputs(target && target->name ? target->name : "RANGE", stream);
        paged_fputs(" (", stream);
        print_type_scalar(range_target(type), range_bound(type, 0), stream);
        paged_fputs(":", stream);
        print_type_scalar(range_target(type), range_bound(type, 1), stream);
        paged_fputs(")", stream);
        return;
      }
    case TYPE_CODE_ENUM:
      {
        paged_fputs("SET (", stream);
        // The value the next enumerator has if none is written. For values 0, 1, 5, 6 only the
        // third gets " = 5": expected is 2 there, is set to 5 and then raised to 6, which matches
        // the fourth.
        int64_t expected = 0;
        for (int k = 0; k < type->nfields; k++)
          {
            poll_interrupt();
            if (k > 0)
              {
                paged_fputs(", ", stream);
                set_wrap_point("    ");
              }
            paged_fputs(type->fields[k].name ? type->fields[k].name : "", stream);
            if (type->fields[k].bitpos != expected)
              {
                paged_fprintf(stream, " = %d", type->fields[k].bitpos);
                expected = type->fields[k].bitpos;
              }
            expected++;
          }
        paged_fputs(")", stream);
        return;
      }
    case TYPE_CODE_UNDEF:
    case TYPE_CODE_UNION:
    case TYPE_CODE_VOID:
    case TYPE_CODE_ERROR:
    case TYPE_CODE_METHOD:
      // The kinds grouped here have no Chill spelling, so they end in an error even if the type
      // has a name.
      report_error("missing language support in chill_type_print_base");
    default:
      // The simple modes, such as integers and characters, are known only by their name, so a type
      // without one cannot be printed.
      if (!type->name)
        report_error("Unrecognized type code (%d) in symbol table.", type->code);
      paged_fputs(type->name, stream);
      return;
    }
}

// ---- Values -------------------------------------------------------------------------

static int value_depth = 0;

// Prints a number as a value of the given type. A range is peeled down to its target first, so a
// member of a range over an enumeration is printed as that enumeration prints it.
void chill_print_scalar_of_type (type_node *type, int64_t number, FILE *stream)
{
  type_node *resolved = type ? type_resolve(type) : nullptr;
  if (resolved && resolved->code == TYPE_CODE_RANGE && resolved->target_type)
    {
      // A range whose target leads back to itself would recurse without end; the guard turns that
      // into an error.
      depth_guard guard(value_depth);
      chill_print_scalar_of_type(resolved->target_type, number, stream);
      return;
    }
  print_type_scalar(type, number, stream);
}

// Prints the elements with their index labels and merges equal neighbours. With index 1:5 and
// values 7, 7, 7, 2, 2 the labels are (1:3) and (4:5). The caller must have checked that the
// element type exists and has a positive length, because the length is used as a divisor.
void chill_print_array_tuple (type_node *type, const unsigned char *bytes, uint64_t address,
                              FILE *stream, int format, int deref_ref, int recurse, int pretty)
{
  (void) address;
  type_node *index = type->nfields > 0 ? type_resolve(type->fields[0].type) : nullptr;
  type_node *index_base = index ? index->target_type : nullptr;
  int64_t low = range_bound(index, 0);
  type_node *element_type = type_resolve(type->target_type);
  unsigned int element_length = static_cast<unsigned int>(element_type->length);
  unsigned int count = static_cast<unsigned int>(type->length) / element_length;
  annot_array_section_begin(0, element_type);
  unsigned int groups = 0, i = 0;
  // The limit applies to printed groups, not to elements, so a long run of equal elements uses up
  // one place.
  for (; i < count && groups < print_max_elements; groups++)
    {
      print_array_separator(stream, i != 0, recurse);
      const unsigned char *element = bytes + static_cast<size_t>(i) * element_length;
      unsigned int run = 1;
      // Elements are compared byte by byte, so two that would print alike but differ in their
      // bytes stay in separate groups.
      while (i + run < count
             && std::memcmp(element, element + static_cast<size_t>(run) * element_length,
                            element_length) == 0)
        run++;
      paged_fputs("(", stream);
      chill_print_scalar_of_type(index_base, low + i, stream);
      if (run > 1)
        {
          paged_fputs(":", stream);
          // The label of the last element in the run. In the example above, low 1, i 3 and run 2
          // give 1 + 3 + 2 - 1 = 5.
          chill_print_scalar_of_type(index_base, low + i + run - 1, stream);
        }
      paged_fputs("): ", stream);
      print_value_contents(element_type, element, 0, stream, format, deref_ref, recurse + 1,
                           pretty);
      // The single-element annotation is sent only for a group of one.
      if (run == 1)
        annot_elt();
      i += run;
    }
  annot_array_section_end();
  // Elements remain only when the group limit ended the loop.
  if (i < count)
    paged_fputs("...", stream);
}

void chill_print_struct_fields (type_node *type, const unsigned char *bytes, FILE *stream,
                                int format, int recurse, int pretty)
{
  paged_fputs("[", stream);
  if (type->nfields == 0)
    paged_fputs("<No data fields>", stream);
  // The value 2 for pretty means "use the print_pretty setting"; 0 and 1 decide directly. The
  // original value is passed on, so nested structures settle it in the same way.
  bool pretty_mode = pretty == 2 ? print_pretty : pretty;
  for (int i = 0; i < type->nfields; i++)
    {
      if (i > 0)
        paged_fputs(", ", stream);
      if (pretty_mode)
        {
          paged_fputs("\n", stream);
          paged_spaces(2 + 2 * recurse, stream);
        }
      else
        set_wrap_point(blank_string(2 + 2 * recurse));
      paged_fputs(".", stream);
      paged_print_symbol_name(stream, type->fields[i].name ? type->fields[i].name : "",
                              LANG_CHILL, 0);
      paged_fputs(": ", stream);
      const type_field &field = type->fields[i];
      // A bit field need not begin on a byte boundary, so its bits are first extracted into a full
      // value of the field's type, and the bytes of that value are printed.
      if (field.bitsize)
        {
          value_object *v = value_new_integer(field.type, bitfield_extract(type, bytes, i));
          chill_val_print(field.type, value_contents(v), 0, stream, format, 0, recurse + 1,
                          pretty);
        }
      else
        chill_val_print(field.type, bytes + field.bitpos / 8, 0, stream, format, 0, recurse + 1,
                        pretty);
    }
  if (pretty_mode)
    {
      paged_fputs("\n", stream);
      paged_spaces(2 * recurse, stream);
    }
  paged_fputs("]", stream);
}

// Turns a number of printed characters into the printer's result. With a limit of 200, a count of
// 5 gives 6 while a count of 200 stays 200; with a limit of 0 the count is unchanged.
static int counted_result (int count)
{
  return count + ((print_max_elements != 0 && static_cast<unsigned int>(count) != print_max_elements) ? 1 : 0);
}

static int print_pointer_value (type_node *type, const unsigned char *bytes, FILE *stream,
                                int format)
{
  // The 's' format goes on to the string handling below; other formats print the pointer as a
  // plain scalar.
  if (format && format != 's')
    {
      print_scalar_with_format(bytes, type, format, 0, stream);
      return 0;
    }
  // Keeps the low 32 bits, so a pointer that was sign-extended while unpacking, such as
  // 0xffffffff80001000, becomes 0x80001000.
  uint64_t address = static_cast<uint64_t>(unpack_long(type, bytes)) & 0xffffffffu;
  // Tested before anything is read through the pointer, so a null pointer to characters prints
  // NULL and no string is fetched.
  if (address == 0)
    {
      paged_fputs("NULL", stream);
      return 0;
    }
  type_node *target = type->target_type ? type_resolve(type->target_type) : nullptr;
  if (target && target->code == TYPE_CODE_FUNC)
    {
      print_address_or_zero(address, stream, print_demangle);
      return 0;
    }
  if (print_address && format != 's')
    print_address_hex(address, 1, stream);
  // A pointer to one-byte characters also shows the text it points to. An unlimited
  // print_max_elements turns this off, since nothing would then bound the read.
  if (target && target->length == 1 && target->code == TYPE_CODE_CHAR
      && print_max_elements != UINT_MAX)
    {
      if (print_address)
        paged_fputs(" ", stream);
      return counted_result(print_target_string(address, 0, stream));
    }
  return 0;
}

// Bit strings and powersets share their storage and this loop. A bit string prints a digit for
// each position, as in B'0110', while a powerset lists only the members present.
static int print_bits_or_set (type_node *type, const unsigned char *bytes, FILE *stream)
{
  bool bits = type->code == TYPE_CODE_BIT_ARRAY;
  type_node *member = type->nfields > 0 && type->fields[0].type ? type_resolve(type->fields[0].type)
                                                                : nullptr;
  if (!member || (member->flags & TYPE_FLAG_STUB))
    {
      paged_fputs("<incomplete type>", stream);
      return 0;
    }
  const char *closing = bits ? "'" : "]";
  paged_fputs(bits ? "B'" : "[", stream);
  int64_t low = 0, high = 0;
  if (discrete_type_bounds(member, &low, &high) < 0)
    {
      paged_fputs("<error value>", stream);
      // The opening mark has already been written, so the closing one is still printed after the
      // error text.
      paged_fputs(closing, stream);
      return 0;
    }
  // Only the set's own bytes hold members: a range beyond them (a damaged file, or a
  // member range of 2^32) is walked no further.
  int64_t capacity = static_cast<int64_t>(type->length) * 8;
  if (high - low >= capacity)
    high = low + capacity - 1;
  bool first = true;
  for (int64_t k = low; k <= high; k++)
    {
      if (((k - low) & 0xffff) == 0)
        poll_interrupt();
      int bit = set_bit_test(type, bytes, static_cast<int32_t>(k));
      // A negative answer means that the bit could not be tested. The loop ends there, but the
      // closing mark still follows.
      if (bit < 0)
        {
          paged_fputs("<error value>", stream);
          break;
        }
      if (bits)
        {
          paged_fprintf(stream, "%d", bit);
          continue;
        }
      if (!bit)
        continue;
      if (!first)
        paged_fputs(", ", stream);
      first = false;
      chill_print_scalar_of_type(member, k, stream);
      // Neighbouring members are joined into a run. Members 1, 2, 3 and 7 print as [1:3, 7]: at k
      // = 1 the inner loop moves last to 3, k is set to 3, and the outer loop resumes at 4.
      if (k + 1 <= high && set_bit_test(type, bytes, static_cast<int32_t>(k + 1)) > 0)
        {
          int64_t last = k + 1;
          while (last + 1 <= high && set_bit_test(type, bytes, static_cast<int32_t>(last + 1)) > 0)
            last++;
          paged_fputs(":", stream);
          chill_print_scalar_of_type(member, last, stream);
          k = last;
        }
    }
  paged_fputs(closing, stream);
  return 0;
}

// Prints a value from its raw bytes according to its type. String cases return a character count,
// most others return 0, and a range passes on the result of its target.
int chill_val_print (type_node *type, const unsigned char *bytes, uint64_t address, FILE *stream,
                     int format, int deref_ref, int recurse, int pretty)
{
  type = type_resolve(type);
  // Type codes beyond BOOL have no Chill form and go to the C printer at once, before a depth
  // level is taken.
  if (type->code > TYPE_CODE_BOOL)
    return c_val_print(type, bytes, address, stream, format, deref_ref, recurse, pretty);
  depth_guard guard(value_depth);
  switch (type->code)
    {
    case TYPE_CODE_UNDEF:
      paged_fputs("<incomplete type>", stream);
      return 0;
    case TYPE_CODE_PTR:
      return print_pointer_value(type, bytes, stream, format);
    case TYPE_CODE_ARRAY:
      {
        type_node *element = type->target_type ? type_resolve(type->target_type) : nullptr;
        // Both lengths must be positive. chill_print_array_tuple divides by the element length, so
        // a zero must not get past this test.
        if (type->length > 0 && element && element->length > 0)
          {
            if (print_array)
              paged_spaces(2 + 2 * recurse, stream);
            paged_fputs("[", stream);
            chill_print_array_tuple(type, bytes, address, stream, format, deref_ref, recurse,
                                    pretty);
            paged_fputs("]", stream);
          }
        else
          paged_fputs("unimplemented in chill_val_print; unspecified array length", stream);
        return 0;
      }
    case TYPE_CODE_STRUCT:
      if (type_is_varying_string(type) && type_resolve(type->fields[1].type)->code == TYPE_CODE_STRING)
        {
          type_node *string_type = type_resolve(type->fields[1].type);
          int64_t length = unpack_long(type->fields[0].type, bytes + type->fields[0].bitpos / 8);
          // Comparing as unsigned rejects negative lengths too. A type of 12 bytes leaves a limit
          // of 10, so 10 is accepted, while 11 and -1 are reported as invalid and no text is read.
          if (static_cast<uint64_t>(length) > static_cast<uint64_t>(static_cast<int64_t>(type->length) - 2))
            {
              paged_fprintf(stream, "<dynamic length %ld > static length %d> *invalid*",
                            static_cast<long>(length), type->length);
              return 0;
            }
          (void) string_type;
          // Prints only the current length, not the whole storage. The call goes through
          // current_language, so the quoting follows the language in use, which need not be Chill.
          current_language->print_string(stream, bytes + type->fields[1].bitpos / 8,
                                         static_cast<unsigned int>(length), 0);
          return static_cast<int>(length);
        }
      chill_print_struct_fields(type, bytes, stream, format, recurse, pretty);
      return 0;
    case TYPE_CODE_INT:
      // A format given with the request takes precedence over the general output_format setting;
      // only when both are zero is the number printed in its usual form.
      if (format || output_format)
        print_scalar_with_format(bytes, type, format ? format : output_format, 0, stream);
      else
        print_integer_of_type(type, bytes, stream);
      return 0;
    case TYPE_CODE_FLT:
      if (format)
        print_scalar_with_format(bytes, type, format, 0, stream);
      else
        print_float_value(bytes, type, stream);
      return 0;
    case TYPE_CODE_SET:
    case TYPE_CODE_BIT_ARRAY:
      return print_bits_or_set(type, bytes, stream);
    case TYPE_CODE_RANGE:
      // A range is stored like its target, so the same bytes are printed as a value of that type.
      if (type->target_type)
        return chill_val_print(type->target_type, bytes, address, stream, format, deref_ref,
                               recurse, pretty);
      return 0;
    case TYPE_CODE_STRING:
      // A fixed string has no stored length, so all its bytes are printed, subject to the limits
      // of the string printer.
      current_language->print_string(stream, bytes, static_cast<unsigned int>(type->length), 0);
      return counted_result(type->length);
    case TYPE_CODE_REF:
      {
        // The bytes of a reference hold the address of the object it refers to, not the object
        // itself.
        uint64_t target_address = static_cast<uint64_t>(extract_unsigned_integer(bytes, 4));
        if (print_address)
          {
            paged_fputs("LOC(", stream);
            print_address_hex(target_address, 1, stream);
            paged_fputs(")", stream);
            // The colon is needed only when both the address and the object's value are printed.
            if (deref_ref)
              paged_fputs(": ", stream);
          }
        if (deref_ref)
          {
            type_node *target = type->target_type ? type_resolve(type->target_type) : nullptr;
            // Without a known target type there is no size to read, so question marks are printed
            // and the target is left alone.
            if (!target || target->code == TYPE_CODE_UNDEF)
              paged_fputs("???", stream);
            else
              {
                // Reads the referred object from its address and prints it one nesting level
                // deeper.
                value_object *referred = value_at_address(type->target_type,
                                                          static_cast<uint32_t>(target_address),
                                                          nullptr);
                print_value_contents(referred->type, value_contents(referred), target_address,
                                     stream, format, deref_ref, recurse + 1, pretty);
              }
          }
        return 0;
      }
    case TYPE_CODE_CHAR:
      if (format || output_format)
        print_scalar_with_format(bytes, type, format ? format : output_format, 0, stream);
      else
        current_language->print_char(static_cast<int>(unpack_long(type, bytes)), stream);
      return 0;
    case TYPE_CODE_BOOL:
      if (format || output_format)
        print_scalar_with_format(bytes, type, format ? format : output_format, 0, stream);
      else
        paged_fputs(unpack_long(builtin_chill_bool, bytes) ? "TRUE" : "FALSE", stream);
      return 0;
    default:
      return c_val_print(type, bytes, address, stream, format, deref_ref, recurse, pretty);
    }
}

// Top-level entry for a whole value. Non-null pointers and all references are preceded by their
// type, so an unnamed one prints as (REF LONG)(...); the rest go straight to the value printer.
int chill_print_value_object (value_object *value, FILE *stream, int format, int pretty)
{
  type_node *type = type_resolve(value->type);
  uint64_t address = value->location.address + static_cast<uint64_t>(value->offset);
  if (type->code == TYPE_CODE_PTR || type->code == TYPE_CODE_REF)
    {
      const unsigned char *bytes = value_contents(value);
      // A null pointer skips the prefix and prints through the call at the end, as plain NULL. A
      // reference gets the prefix without a test of its contents.
      if (type->code == TYPE_CODE_REF || unpack_long(type, bytes) != 0)
        {
          type_node *target = type->target_type ? type_resolve(type->target_type) : nullptr;
          // The name is taken from the unresolved type, so the name of a typedef is shown rather
          // than that of the type behind it.
          if (value->type->name)
            paged_fputs(value->type->name, stream);
          else if (type->code == TYPE_CODE_PTR && target && target->code == TYPE_CODE_VOID)
            paged_fputs("PTR", stream);
          else
            {
              paged_fputs("(", stream);
              // A show of -1 keeps the prefix short, because named types within it are printed by
              // name and not spelled out.
              print_type_via_language(value->type, "", stream, -1);
              paged_fputs(")", stream);
            }
          paged_fputs("(", stream);
          int result = print_value_contents(value->type, bytes, address, stream, format, 1, 0,
                                            pretty);
          paged_fputs(")", stream);
          return result;
        }
    }
  return print_value_contents(value->type, value_contents(value), address, stream, format, 1, 0,
                              pretty);
}
