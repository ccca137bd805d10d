// readers/dwarfread_symbols.cpp: the DWARF version 1 reader's back half: the walker that
// turns the entries of one compilation unit into its symtab, blocks, symbols and types.
// Divisions: state and complaints; user types and fundamental types; modified types and
// subscripts; location expressions; symbols; aggregates and enumerations; the other type
// entries; scopes; the walker.
//
// Types are found by reference through the unit's user-type vector: a type used before its
// entry is read gets a placeholder node (code TYPE_CODE_UNDEF) that the entry fills later.
// A node is only ever filled in place when it is this objfile's and still a placeholder
// (or already of the kind being built), so a damaged unit can never rewrite a fundamental
// or shared type.
#include "readers/dwarf1.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "infrun/target.h"
#include "lang/lang.h"
#include "support/memory.h"
#include "zib/zib.h"

// ---- State and complaints -----------------------------------------------------------------

static complaint duplicate_allocation_complaint = {
  "DIE @ 0x%x \"%s\", internal error: duplicate user type allocation", 0, nullptr
};
static complaint duplicate_definition_complaint = {
  "DIE @ 0x%x \"%s\", internal error: duplicate user type definition", 0, nullptr
};
static complaint missing_tag_complaint = {
  "DIE @ 0x%x \"%s\", missing class, structure, or union tag", 0, nullptr
};
static complaint bad_element_type_complaint = {
  "DIE @ 0x%x \"%s\", bad array element type attribute 0x%x", 0, nullptr
};
static complaint bad_subscripts_complaint = {
  "DIE @ 0x%x \"%s\", can't decode subscript data items", 0, nullptr
};
static complaint subscript_format_complaint = {
  "DIE @ 0x%x \"%s\", array subscript format 0x%x not handled yet", 0, nullptr
};
static complaint unknown_subscript_format_complaint = {
  "DIE @ 0x%x \"%s\", unknown array subscript format %x", 0, nullptr
};
static complaint not_row_major_complaint = {
  "DIE @ 0x%x \"%s\", array not row major; not handled correctly", 0, nullptr
};
// This format takes just the entry's reference, because it is reported when there is no name to
// print.
static complaint name_missing_complaint = { "DIE @ 0x%x, AT_name tag missing", 0, nullptr };
static complaint deref2_complaint = {
  "DIE @ 0x%x \"%s\", OP_DEREF2 address 0x%x not handled", 0, nullptr
};
static complaint deref4_complaint = {
  "DIE @ 0x%x \"%s\", OP_DEREF4 address 0x%x not handled", 0, nullptr
};
static complaint botched_modified_complaint = {
  "DIE @ 0x%x \"%s\", botched modified type decoding (mtype 0x%x)", 0, nullptr
};
static complaint const_ignored_complaint = {
  "DIE @ 0x%x \"%s\", type modifier 'const' ignored", 0, nullptr
};
static complaint volatile_ignored_complaint = {
  "DIE @ 0x%x \"%s\", type modifier 'volatile' ignored", 0, nullptr
};
static complaint unknown_modifier_complaint = {
  "DIE @ 0x%x \"%s\", unknown type modifier %u", 0, nullptr
};
static complaint unexpected_fund_type_complaint = {
  "DIE @ 0x%x \"%s\", unexpected fundamental type 0x%x", 0, nullptr
};
static complaint nesting_complaint = {
  "DIE @ 0x%x \"%s\", entries nested too deeply; skipped", 0, nullptr
};

// Every complaint names the entry most recently started.
#define DIE_NAMED dwarf1_state.current_die_ref, dwarf1_state.current_die_name

// Walks nested inside one another (types inside aggregates, scopes inside functions); a
// damaged unit cannot make the recursion deeper than this.
constexpr int MAX_WALK_DEPTH = 400;
// Raised and lowered by dwarf1_process_range. Nested entries of an aggregate go through that
// function too, so they count against the same limit.
static int walk_depth = 0;

// Modifier bytes as they stand in a modified type block. Just the two pointer-like ones change the
// type; const and volatile are reported and dropped.
enum : uint8_t {
  MOD_pointer_to = 0x01, MOD_reference_to = 0x02, MOD_const = 0x03, MOD_volatile = 0x04,
};
// The operators from DW1_OP_REG to DW1_OP_CONST are followed by a 4-byte operand.
// dwarf1_location_value tests for them as one range, so those four values must stay contiguous.
enum : uint8_t {
  DW1_OP_REG = 0x01, DW1_OP_BASEREG = 0x02, DW1_OP_ADDR = 0x03, DW1_OP_CONST = 0x04, DW1_OP_DEREF2 = 0x05,
  DW1_OP_DEREF4 = 0x06, DW1_OP_ADD = 0x07,
};
// Formats 0 and 8 are decoded. FMT_UT_X_X serves as the upper bound of the formats that are
// recognised but not decoded, which separates "not handled yet" from "unknown" in the complaints.
enum : uint8_t { FMT_FT_C_C = 0x0, FMT_UT_X_X = 0x7, FMT_ET = 0x8 };
// Entry 0 of the stack is a fixed zero, so an expression has room for 63 further values.
constexpr int LOCATION_STACK_SIZE = 64;

// Called directly when a unit starts and also registered as a cleanup. Clearing the pointer makes
// a second call harmless, since free accepts null, and the zero count makes user_type_slot refuse
// references until the next unit allocates its vector.
void dwarf1_user_types_free (void *)
{
  std::free(dwarf1_state.user_types);
  dwarf1_state.user_types = nullptr;
  dwarf1_state.user_type_count = 0;
}

// ---- User types and fundamental types -----------------------------------------------------

static type_node *dwarf1_fundamental_type (objfile *o, int id)
{
  // The slots are a cache for one unit: dwarf1_handle_unit_die zeroes them, because the next unit
  // may be in another language that builds different types for the same ids.
  dwarf1_reader_state &st = dwarf1_state;
  if (id < 0 || id >= FUND_TYPE_COUNT)
    report_error("internal error - invalid fundamental type id %d", id);
  type_node *&slot = st.fundamental_types[id];
  if (!slot)
    {
      // A unit of a language without types of its own (unknown, Ada, Cobol, Pascal) gets
      // C's: the unknown language's operation is an internal error.
      const language_vector *lang = st.language;
      if (!lang || lang->id == LANG_UNKNOWN || lang->id == LANG_AUTO)
        lang = language_vector_of_id(LANG_C);
      slot = lang ? lang->make_fundamental_type(o, id) : fundamental_type_for_objfile(o, id);
    }
  return slot;
}

// The int type that the decoders fall back on when a reference or an encoding cannot be used, so
// that reading goes on with some type after the complaint.
static type_node *fund_int (objfile *o)
{
  return dwarf1_fundamental_type(o, FUND_INT);
}

// Maps a 2-byte FT code to a type. Each code names one fundamental type, except 0x0d, which is
// built here as a pointer to void.
static type_node *dwarf1_decode_fund_type (uint16_t value, objfile *o)
{
  switch (value)
    {
    case 0x01: return dwarf1_fundamental_type(o, FUND_CHAR);
    case 0x02: return dwarf1_fundamental_type(o, FUND_SIGNED_CHAR);
    case 0x03: return dwarf1_fundamental_type(o, FUND_UNSIGNED_CHAR);
    case 0x04: return dwarf1_fundamental_type(o, FUND_SHORT);
    case 0x05: return dwarf1_fundamental_type(o, FUND_SIGNED_SHORT);
    case 0x06: return dwarf1_fundamental_type(o, FUND_UNSIGNED_SHORT);
    case 0x07: return dwarf1_fundamental_type(o, FUND_INT);
    case 0x08: return dwarf1_fundamental_type(o, FUND_SIGNED_INT);
    case 0x09: return dwarf1_fundamental_type(o, FUND_UNSIGNED_INT);
    case 0x0a: return dwarf1_fundamental_type(o, FUND_LONG);
    case 0x0b: return dwarf1_fundamental_type(o, FUND_SIGNED_LONG);
    case 0x0c: return dwarf1_fundamental_type(o, FUND_UNSIGNED_LONG);
    case 0x0d: return pointer_type_to(dwarf1_fundamental_type(o, FUND_VOID));
    case 0x0e: return dwarf1_fundamental_type(o, FUND_FLOAT);
    case 0x0f: return dwarf1_fundamental_type(o, FUND_DOUBLE);
    case 0x10: return dwarf1_fundamental_type(o, FUND_LONG_DOUBLE);
    case 0x11: return dwarf1_fundamental_type(o, FUND_COMPLEX);
    case 0x12: return dwarf1_fundamental_type(o, FUND_DOUBLE_COMPLEX);
    case 0x14: return dwarf1_fundamental_type(o, FUND_VOID);
    case 0x15: return dwarf1_fundamental_type(o, FUND_BOOLEAN);
    case 0x16: return dwarf1_fundamental_type(o, FUND_LONG_DOUBLE_COMPLEX);
    case 0x8008: return dwarf1_fundamental_type(o, FUND_LONG_LONG);
    case 0x8108: return dwarf1_fundamental_type(o, FUND_SIGNED_LONG_LONG);
    case 0x8208: return dwarf1_fundamental_type(o, FUND_UNSIGNED_LONG_LONG);
    // An unlisted code yields int. Below 0x8000 it is also reported, so 0x13 gives a complaint and
    // int, while 0x9000 gives int silently.
    default:
      if (value < 0x8000)
        report_complaint(&unexpected_fund_type_complaint, DIE_NAMED, value);
      return fund_int(o);
    }
}

// The slot of reference "ref", or null (with the complaint) outside the unit.
static type_node **user_type_slot (uint32_t ref)
{
  dwarf1_reader_state &st = dwarf1_state;
  // The vector has one slot for every four bytes of the unit: with unit_offset 0x100, reference
  // 0x118 is slot 6. The subtraction is unsigned and wraps for a reference below the unit, which
  // is why the next test compares the reference itself as well as the index.
  uint32_t index = (ref - st.unit_offset) / 4;
  if (ref < st.unit_offset || index >= st.user_type_count)
    {
      report_complaint(&dwarf1_outside_unit_complaint, DIE_NAMED, ref);
      return nullptr;
    }
  return &st.user_types[index];
}

// Stores "type" in the slot of "ref", or a new placeholder when "type" is null. A slot already in
// use keeps its type, and the caller gets that one back with a complaint.
static type_node *dwarf1_alloc_user_type (uint32_t ref, type_node *type, objfile *o)
{
  type_node **slot = user_type_slot(ref);
  if (!slot)
    return fund_int(o);
  if (*slot)
    {
      report_complaint(&duplicate_allocation_complaint, DIE_NAMED);
      return *slot;
    }
  *slot = type ? type : new_type_record(o);
  return *slot;
}

// The type of reference "ref": the one made for it, or a new placeholder there.
static type_node *user_type_or_placeholder (uint32_t ref, objfile *o)
{
  // The node's address is handed out before its definition may have been read. Pointers, fields
  // and symbols keep that address, so a later definition has to fill this node and not replace it
  // in the slot.
  type_node **slot = user_type_slot(ref);
  if (!slot)
    return fund_int(o);
  if (!*slot)
    *slot = new_type_record(o);
  return *slot;
}

// True when "node" may be filled in place as a type of code "code".
static bool fillable (const type_node *node, type_code code, objfile *o)
{
  // The objfile test comes first because writing into a node owned elsewhere would change a type
  // that others share. Accepting the same code as well as a placeholder lets an entry read twice
  // refill its own node.
  return node->objfile == o && (node->code == TYPE_CODE_UNDEF || node->code == code);
}

// The node an entry defining a type of code "code" fills: its slot's placeholder, a new
// placeholder stored there, or (a slot holding something else, or a reference outside the
// unit) a fresh node of its own.
static type_node *node_for_definition (uint32_t ref, type_code code, objfile *o, bool complain)
{
  dwarf1_reader_state &st = dwarf1_state;
  uint32_t index = (ref - st.unit_offset) / 4;
  // The same bounds test as in user_type_slot but without a complaint: a definition outside the
  // unit still gets a usable node, just one that no reference can find.
  if (ref < st.unit_offset || index >= st.user_type_count)
    return new_type_record(o);
  type_node *&slot = st.user_types[index];
  if (!slot)
    slot = new_type_record(o);
  else if (!fillable(slot, code, o))
    {
      // Null tells the caller that the slot's type must be left alone. The aggregate and
      // enumeration builders then make a node outside the vector, so earlier references keep the
      // old type; the string builder gives up and asks for the complaint here.
      if (complain)
        report_complaint(&duplicate_definition_complaint, DIE_NAMED);
      return nullptr;
    }
  return slot;
}

// ---- Modified types and subscripts --------------------------------------------------------

// Applies the modifiers (the first is the outermost) to "type".
static type_node *dwarf1_apply_modifiers (const unsigned char *modifiers, int count, type_node *type)
{
  // The last byte is the one nearest the base type, so the loop runs backwards. For the bytes 02
  // 01 on char, the pointer is applied first and the reference second, giving a reference to a
  // pointer to char.
  for (int i = count - 1; i >= 0; i--)
    {
      uint8_t m = modifiers[i];
      switch (m)
        {
        case MOD_pointer_to: type = pointer_type_to(type); break;
        case MOD_reference_to: type = reference_type_to(type); break;
        case MOD_const: report_complaint(&const_ignored_complaint, DIE_NAMED); break;
        case MOD_volatile: report_complaint(&volatile_ignored_complaint, DIE_NAMED); break;
        default:
          // Bytes from 0x80 up are skipped without a complaint; lower unknown ones are reported.
          // Either way the type passes through unchanged.
          if (m < 0x80)
            report_complaint(&unknown_modifier_complaint, DIE_NAMED, static_cast<unsigned>(m));
          break;
        }
    }
  return type;
}

// A modified type block at "block" (its 2-byte length first), ending no later than
// "limit": the modifiers, then a 2-byte FT value (fundamental form) or a 4-byte reference
// (user form).
static type_node *modified_type (const unsigned char *block, const unsigned char *limit,
                                 bool user_form, objfile *o)
{
  int base_size = user_form ? 4 : 2;
  uint16_t attribute = user_form ? AT_mod_u_d_type : AT_mod_fund_type;
  if (limit - block < 2)
    {
      report_complaint(&botched_modified_complaint, DIE_NAMED, attribute);
      return fund_int(o);
    }
  uint32_t length = dwarf1_fetch_value(block, 2, o);
  // The lower bound keeps the modifier count from going negative, and the upper bound keeps the
  // base type inside the block. In the fundamental form a length of 4 means two modifiers and a
  // 2-byte code; in the user form a length of 5 means one modifier and a 4-byte reference.
  if (length < static_cast<uint32_t>(base_size) || length > static_cast<uint64_t>(limit - block - 2))
    {
      report_complaint(&botched_modified_complaint, DIE_NAMED, attribute);
      return fund_int(o);
    }
  const unsigned char *modifiers = block + 2;
  int count = static_cast<int>(length) - base_size;
  const unsigned char *base = modifiers + count;
  // In the user form the base may still be a placeholder. Pointers built on it here stay valid,
  // because the definition later fills that same node.
  type_node *type = user_form ? user_type_or_placeholder(dwarf1_fetch_value(base, 4, o), o)
                              : dwarf1_decode_fund_type(static_cast<uint16_t>(dwarf1_fetch_value(base, 2, o)), o);
  return dwarf1_apply_modifiers(modifiers, count, type);
}

// The end of a block attribute (2-byte length) at "block": the decoder checked it lies
// inside its entry.
static const unsigned char *block2_end (const unsigned char *block, objfile *o)
{
  return block + 2 + dwarf1_fetch_value(block, 2, o);
}

// The type an entry names through its type attributes. The first one present in this order wins,
// and an entry with none is void, which is how a function without a return type attribute comes
// out.
static type_node *dwarf1_die_type (const dwarf1_die *die, objfile *o)
{
  if (die->has_fund_type)
    return dwarf1_decode_fund_type(die->fund_type, o);
  if (die->has_mod_fund_type)
    return modified_type(die->mod_fund_type, block2_end(die->mod_fund_type, o), false, o);
  if (die->has_user_def_type)
    return user_type_or_placeholder(die->user_def_type, o);
  if (die->has_mod_u_d_type)
    return modified_type(die->mod_u_d_type, block2_end(die->mod_u_d_type, o), true, o);
  return dwarf1_fundamental_type(o, FUND_VOID);
}

// The element type of an FMT_ET item: an attribute code and its value, inside the block.
static type_node *dwarf1_array_element_type (const unsigned char *p, const unsigned char *end,
                                             objfile *o)
{
  if (end - p < 2)
    {
      report_complaint(&bad_subscripts_complaint, DIE_NAMED);
      return fund_int(o);
    }
  uint16_t attribute = static_cast<uint16_t>(dwarf1_fetch_value(p, 2, o));
  int size = dwarf1_attribute_size(attribute);
  const unsigned char *value = p + 2;
  // A negative size marks an attribute whose value cannot be measured, and it is rejected like one
  // that does not fit. The two modified forms carry their own length, which modified_type checks
  // against "end" again.
  if (size >= 0 && end - value >= size)
    switch (attribute)
      {
      case AT_fund_type:
        return dwarf1_decode_fund_type(static_cast<uint16_t>(dwarf1_fetch_value(value, 2, o)), o);
      case AT_mod_fund_type: return modified_type(value, end, false, o);
      case AT_user_def_type: return user_type_or_placeholder(dwarf1_fetch_value(value, 4, o), o);
      case AT_mod_u_d_type: return modified_type(value, end, true, o);
      default: break;
      }
  report_complaint(&bad_element_type_complaint, DIE_NAMED, attribute);
  return fund_int(o);
}

// The array type of the subscript items from "p" to "end": each FMT_FT_C_C item is one
// dimension (the first outermost), the FMT_ET item the element type.  Items that do not
// fit in the block end the list with the undecodable-subscripts complaint.
static type_node *dwarf1_decode_subscripts (const unsigned char *p, const unsigned char *end,
                                            objfile *o)
{
  // Dimensions arrive outermost first, but an array type can be built only around a finished
  // element type. They are therefore held here until the element item turns up.
  struct dimension { type_node *index; int32_t low, high; };
  std::vector<dimension> dimensions;
  type_node *element = nullptr;
  while (!element)
    {
      if (p >= end)
        {
          report_complaint(&bad_subscripts_complaint, DIE_NAMED);
          element = fund_int(o);
          break;
        }
      uint8_t format = *p;
      if (format == FMT_FT_C_C)
        {
          // A dimension item takes 11 bytes: one for the format, two for the index type, and four
          // each for the low and high bounds.
          if (end - p < 11)
            {
              report_complaint(&bad_subscripts_complaint, DIE_NAMED);
              element = fund_int(o);
              break;
            }
          type_node *index = dwarf1_decode_fund_type(static_cast<uint16_t>(dwarf1_fetch_value(p + 1, 2, o)), o);
          // The bounds are signed, so an array may start below zero.
          int32_t low = static_cast<int32_t>(dwarf1_fetch_value(p + 3, 4, o));
          int32_t high = static_cast<int32_t>(dwarf1_fetch_value(p + 7, 4, o));
          dimensions.push_back({ index, low, high });
          p += 11;
        }
      else if (format == FMT_ET)
        element = dwarf1_array_element_type(p + 1, end, o);
      else
        {
          if (format <= FMT_UT_X_X)
            report_complaint(&subscript_format_complaint, DIE_NAMED, format);
          else
            report_complaint(&unknown_subscript_format_complaint, DIE_NAMED, format);
          // The size of an undecoded item is not known, so nothing after it can be read. Setting
          // the element to a one-entry int array (bounds 0 to 0) ends the loop, and the dimensions
          // gathered so far are still wrapped around it.
          type_node *i = fund_int(o);
          element = type_new_array(nullptr, i, type_new_range(nullptr, i, 0, 0));
        }
    }
  type_node *type = element;
  // For int a[2][3] the list holds (0,1) then (0,2). Walking it backwards first makes an array
  // 0..2 of int, then an array 0..1 of that, so the outermost dimension ends up as the outermost
  // type.
  for (auto d = dimensions.rbegin(); d != dimensions.rend(); ++d)
    type = type_new_array(nullptr, type, type_new_range(nullptr, d->index, d->low, d->high));
  return type;
}

// True when following target types from "type" through arrays, ranges and typedefs comes
// back to "node" (filling "node" with "type" would make a type containing itself).
static bool reaches (const type_node *type, const type_node *node)
{
  // The hop limit stops a chain that loops without passing through "node". Such a chain leaves
  // "type" non-null after the loop and counts as reaching, so the caller refuses to fill the
  // placeholder.
  for (int hops = 0; type && hops < 1000; hops++)
    {
      if (type == node)
        return true;
      // Other kinds of type end the search. A pointer, for instance, may lead back to the array
      // that contains it without the array containing itself.
      if (type->code != TYPE_CODE_ARRAY && type->code != TYPE_CODE_RANGE
          && type->code != TYPE_CODE_TYPEDEF && type->code != TYPE_CODE_STRING)
        return false;
      if (type->code == TYPE_CODE_ARRAY && type->nfields > 0 && type->fields[0].type == node)
        return true;
      type = type->target_type;
    }
  return type != nullptr;
}

// ---- Location expressions -----------------------------------------------------------------

static int32_t dwarf1_location_value (dwarf1_die *die, objfile *o)
{
  // The flags are results of this call, and callers read them straight afterwards to choose the
  // address class. They are cleared first so that nothing from an earlier evaluation survives.
  die->is_register = die->is_offset_from_register = 0;
  die->optimized_out = 0;
  if (!die->location)
    return 0;
  // Set until the first operator byte is read, so a location that is present but empty means the
  // object was optimized away. An entry with no location attribute has already returned 0 above
  // with the flag clear.
  die->optimized_out = 1;
  int32_t stack[LOCATION_STACK_SIZE];
  int depth = 1;
  // The zero at the bottom gives the final read something to return when no operator pushed a
  // value.
  stack[0] = 0;
  const unsigned char *p = die->location + 2;
  const unsigned char *end = block2_end(die->location, o);
  while (p < end)
    {
      die->optimized_out = 0;
      uint8_t atom = *p++;
      if (atom == 0)
        break;
      bool operand = atom >= DW1_OP_REG && atom <= DW1_OP_CONST;
      // An operand cut off by the end of the block stops the evaluation, and the value on top of
      // the stack so far is the result.
      if (operand && end - p < 4)
        break;
      int32_t word = operand ? static_cast<int32_t>(dwarf1_fetch_value(p, 4, o)) : 0;
      if (operand)
        p += 4;
      // The stack never grows past its size nor pops its first entry: such an atom ends
      // the expression.
      if ((operand && depth == LOCATION_STACK_SIZE) || (atom == DW1_OP_ADD && depth < 2))
        break;
      switch (atom)
        {
        case DW1_OP_REG:
          stack[depth++] = word;
          die->is_register = 1;
          break;
        case DW1_OP_BASEREG:
          // The register goes into the entry and a zero is pushed in its place, so the expression
          // evaluates to the offset alone. For register 5, constant -8 and an add, the stack holds
          // 0 and -8 above its base, and the result is -8 with base_register 5.
          die->is_offset_from_register = 1;
          die->base_register = static_cast<uint16_t>(word);
          stack[depth++] = 0;
          break;
        case DW1_OP_ADDR:
        case DW1_OP_CONST:
          stack[depth++] = word;
          break;
        case DW1_OP_DEREF2:
          // Memory is not read here. The address stays on top of the stack, as if the operator
          // were absent.
          report_complaint(&deref2_complaint, DIE_NAMED, static_cast<unsigned>(stack[depth - 1]));
          break;
        case DW1_OP_DEREF4:
          report_complaint(&deref4_complaint, DIE_NAMED, static_cast<unsigned>(stack[depth - 1]));
          break;
        case DW1_OP_ADD:
          depth--;
          // The addition is done unsigned so that overflow wraps, since signed overflow is
          // undefined in C++.
          stack[depth - 1] = static_cast<int32_t>(static_cast<uint32_t>(stack[depth - 1])
                                                  + static_cast<uint32_t>(stack[depth]));
          break;
        default:
          break;
        }
    }
  return stack[depth - 1];
}

// ---- Symbols ------------------------------------------------------------------------------

static char *dwarf1_copy_name (const char *text, arena *a)
{
  return arena_copy_string(a, text);
}

static symbol *new_zeroed_symbol (objfile *o)
{
  auto *s = static_cast<symbol *>(arena_alloc(&o->symbol_arena, sizeof(symbol)));
  // Later code relies on the zeroes: dwarf1_new_symbol tests demangled_name for null to learn
  // whether a demangler has already succeeded.
  std::memset(static_cast<void *>(s), 0, sizeof *s);
  o->stats.symbols++;
  return s;
}

// Makes the symbol for an entry and files it in the scope its tag calls for. The tag decides
// address class, name space and list; the type comes from the entry's attributes, and the
// aggregate and enumeration handlers replace it with the node they built. Returns null for an
// entry without a name, which callers must test for.
static symbol *dwarf1_new_symbol (dwarf1_die *die, objfile *o)
{
  dwarf1_reader_state &st = dwarf1_state;
  if (!die->name)
    return nullptr;
  symbol *s = new_zeroed_symbol(o);
  s->name = dwarf1_copy_name(die->name, &o->symbol_arena);
  s->name_space = NAMESPACE_VARIABLE;
  s->address_class = LOC_STATIC;
  s->type = dwarf1_die_type(die, o);
  s->language = st.language_id;
  // A successful demangling settles the language. In a unit of automatic language the C++
  // demangler is tried first, then the Chill one, and a name neither accepts ends up with
  // language_unknown.
  if (s->language == language_cplus || s->language == language_auto)
    {
      char *demangled = demangle_name(s->name, DEMANGLE_OPT_PARAMS | DEMANGLE_OPT_QUALIFIERS);
      if (demangled)
        {
          s->language = language_cplus;
          s->demangled_name = arena_copy_string(&o->symbol_arena, demangled);
          std::free(demangled);
        }
    }
  if (!s->demangled_name && (s->language == language_chill || s->language == language_auto))
    {
      char *demangled = chill_demangle_name(s->name);
      if (demangled)
        {
          s->language = language_chill;
          s->demangled_name = arena_copy_string(&o->symbol_arena, demangled);
          std::free(demangled);
        }
    }
  if (s->language == language_auto)
    s->language = language_unknown;

  // Left null for tags and cases whose symbol is returned to the caller without being entered in a
  // scope.
  pending_list **list = nullptr;
  switch (die->tag)
    {
    case TAG_class_type:
    case TAG_enumeration_type:
    case TAG_structure_type:
    case TAG_union_type:
      s->address_class = LOC_TYPE;
      // The separate name space lets a tag and a variable of the same name exist side by side.
      s->name_space = NAMESPACE_STRUCT;
      list = st.symbols_in_scope;
      break;
    case TAG_typedef:
      s->address_class = LOC_TYPE;
      list = st.symbols_in_scope;
      break;
    case TAG_formal_parameter:
      // Sign-extended because a parameter's value is often a frame offset: -4 must become
      // 0xfffffffffffffffc and not 0xfffffffc.
      s->value.address = static_cast<uint64_t>(static_cast<int64_t>(dwarf1_location_value(die, o)));
      if (die->is_register)
        s->address_class = LOC_REGPARM;
      else if (die->is_offset_from_register)
        {
          s->address_class = LOC_BASEREG_PARAM;
          s->base_register = static_cast<int16_t>(die->base_register);
        }
      else
        s->address_class = LOC_ARG;
      list = st.symbols_in_scope;
      break;
    case TAG_global_subroutine:
    case TAG_subroutine:
      s->address_class = LOC_FUNCTION;
      s->value.address = die->low_pc;
      // Until here s->type is the type the entry's attributes name, which for a function is its
      // return type.
      s->type = function_type_returning(s->type);
      if (die->prototyped)
        s->type->flags |= TYPE_FLAG_HAS_PROTOTYPE;
      list = die->tag == TAG_global_subroutine ? &global_pending : st.symbols_in_scope;
      break;
    case TAG_global_variable:
      // Without a location this is a declaration that gives no address, so the symbol is not
      // entered in the global list.
      if (die->location)
        {
          int32_t v = dwarf1_location_value(die, o);
          // An address is zero-extended, unlike the offsets above: 0x80001000 stays 0x80001000
          // before the base address is added, where sign extension would have turned it into
          // 0xffffffff80001000.
          s->value.address = static_cast<uint32_t>(v) + st.base_address;
          list = &global_pending;
        }
      break;
    case TAG_local_variable:
      if (die->location)
        {
          int32_t v = dwarf1_location_value(die, o);
          s->value.address = static_cast<uint64_t>(static_cast<int64_t>(v));
          // The order matters: an empty location is tested before the register flags, and an
          // expression that sets none of them is a plain address. In that last case the
          // sign-extended value stored above is overwritten with the relocated, zero-extended one.
          if (die->optimized_out)
            s->address_class = LOC_OPTIMIZED_AWAY;
          else if (die->is_register)
            s->address_class = LOC_REG;
          else if (die->is_offset_from_register)
            {
              s->address_class = LOC_BASEREG;
              s->base_register = static_cast<int16_t>(die->base_register);
            }
          else
            {
              s->address_class = LOC_STATIC;
              s->value.address = static_cast<uint32_t>(v) + st.base_address;
            }
          list = st.symbols_in_scope;
        }
      break;
    case TAG_label:
      s->address_class = LOC_CODE_LABEL;
      s->value.address = die->low_pc;
      break;
    default:
      s->value.address = 0;
      break;
    }
  if (list)
    pending_symbol_add(s, list);
  return s;
}

// In a C++ unit a class or enumeration name is also a type name.
static void dwarf1_add_class_typedef (const dwarf1_die *die, type_node *type, objfile *o)
{
  if (!die->name)
    return;
  symbol *s = new_zeroed_symbol(o);
  s->name = dwarf1_copy_name(die->name, &o->symbol_arena);
  s->language = dwarf1_state.language_id;
  s->type = type;
  s->address_class = LOC_TYPE;
  // dwarf1_new_symbol has already entered the same name in NAMESPACE_STRUCT. This second symbol
  // shares the type node and lets the name be found without a tag keyword.
  s->name_space = NAMESPACE_VARIABLE;
  pending_symbol_add(s, dwarf1_state.symbols_in_scope);
}

// ---- Aggregates and enumerations ----------------------------------------------------------

static void dwarf1_process_range (const unsigned char *start, const unsigned char *end, objfile *o);

static const char *tag_name_copy (const char *name, objfile *o)
{
  // Names that start with '~' or '.' give the type no tag name. The entry's symbol is made from
  // the entry's own name and is not affected.
  if (!name || name[0] == '~' || name[0] == '.')
    return nullptr;
  return arena_copy_string(&o->type_arena, name);
}

static type_node *dwarf1_build_aggregate_type (dwarf1_die *die, const unsigned char *end, objfile *o)
{
  type_code code = TYPE_CODE_UNDEF;
  if (die->tag == TAG_class_type || die->tag == TAG_structure_type)
    code = TYPE_CODE_STRUCT;
  else if (die->tag == TAG_union_type)
    code = TYPE_CODE_UNION;
  // The node sits in its slot before the members are read, so a member that points back to this
  // aggregate finds this same node and not a second placeholder.
  type_node *node = node_for_definition(die->die_ref, code, o, false);
  if (!node)
    node = new_type_record(o);
  node->type_specific.cplus_stuff = &shared_empty_cplus_part;
  node->code = code;
  if (code == TYPE_CODE_UNDEF)
    report_complaint(&missing_tag_complaint, DIE_NAMED);
  if (const char *tag = tag_name_copy(die->name, o))
    node->tagname = tag;
  node->length = static_cast<int32_t>(die->byte_size);

  // Gathered outside the node because their number is known only at the end of the list, while
  // nested entries may already refer to the node.
  std::vector<type_field> fields;
  const unsigned char *data_end = dwarf1_state.debug_data + dwarf1_state.debug_size;
  // The children start right after the entry's own bytes and run up to "end", the position of the
  // entry that follows the whole aggregate.
  const unsigned char *p = die->position + die->length;
  while (p < end)
    {
      dwarf1_die member;
      dwarf1_read_die_header(&member, p, o);
      // An entry this short has no room for attributes and closes the list of children.
      if (member.length <= 4)
        break;
      dwarf1_read_die_attributes(&member, o);
      const unsigned char *next = dwarf1_next_entry(&member, data_end);
      if (member.tag == TAG_member)
        {
          type_field f = {};
          f.name = member.name ? arena_copy_string(&o->type_arena, member.name) : nullptr;
          f.type = dwarf1_die_type(&member, o);
          // The location gives a byte offset, while bitpos counts bits. The sum is kept in 64 bits
          // so that the multiplication cannot overflow before the final narrowing.
          int64_t bitpos = static_cast<int64_t>(dwarf1_location_value(&member, o)) * 8;
          f.bitsize = static_cast<int32_t>(member.bit_size);
          // 4321 is big-endian order, where bit_offset, counted from the most significant bit of
          // the storage unit, can be added directly. On a little-endian target the position is
          // counted from the other end: in a 4-byte unit, bit_offset 24 with bit_size 3 gives 32 -
          // 24 - 3 = 5.
          if (target_byte_order == 4321)
            bitpos += member.bit_offset;
          else if (member.bit_size != 0)
            {
              // The member's own byte size, when given, is the size of the storage unit; otherwise
              // the length of its type is used.
              int64_t storage = (member.flags & DIE_HAS_BYTE_SIZE)
                                  ? static_cast<int64_t>(member.byte_size)
                                  : (f.type ? f.type->length : 0);
              bitpos += storage * 8 - member.bit_offset - member.bit_size;
            }
          f.bitpos = static_cast<int32_t>(bitpos);
          fields.push_back(f);
        }
      else
        dwarf1_process_range(p, next, o);
      p = next;
    }
  // An aggregate without members is treated as a mere declaration. The stub flag also tells
  // dwarf1_handle_aggregate_die to enter no symbol for it.
  if (fields.empty())
    {
      node->flags |= TYPE_FLAG_STUB;
      return node;
    }
  // An earlier memberless entry for the same node may have left the flag set.
  node->flags &= ~TYPE_FLAG_STUB;
  // nfields is 16 bits wide and signed, so members past the first 32767 are dropped.
  node->nfields = static_cast<int16_t>(fields.size() > 32767 ? 32767 : fields.size());
  node->fields = static_cast<type_field *>(type_alloc(node, node->nfields * sizeof(type_field)));
  std::memcpy(node->fields, fields.data(), node->nfields * sizeof(type_field));
  return node;
}

static void dwarf1_handle_aggregate_die (dwarf1_die *die, const unsigned char *end, objfile *o)
{
  type_node *type = dwarf1_build_aggregate_type(die, end, o);
  if (type->flags & TYPE_FLAG_STUB)
    return;
  symbol *s = dwarf1_new_symbol(die, o);
  if (!s)
    return;
  // The symbol was given the type from the entry's attributes, which is void when it has none; the
  // aggregate itself goes in here.
  s->type = type;
  if (dwarf1_state.language_id == language_cplus)
    dwarf1_add_class_typedef(die, type, o);
}

static type_node *dwarf1_build_enum_type (dwarf1_die *die, objfile *o)
{
  dwarf1_reader_state &st = dwarf1_state;
  type_node *node = node_for_definition(die->die_ref, TYPE_CODE_ENUM, o, false);
  if (!node)
    node = new_type_record(o);
  node->code = TYPE_CODE_ENUM;
  if (const char *tag = tag_name_copy(die->name, o))
    node->tagname = tag;
  if (die->byte_size != 0)
    node->length = static_cast<int32_t>(die->byte_size);
  std::vector<type_field> fields;
  bool negative = false;
  {
    const unsigned char *list = die->element_list;
    // Without a list the node is still an enumeration, just one with no enumerators.
    if (!list)
      return node;
    // The list starts with its length in bytes, held in two or four bytes depending on the form.
    // Each item after that is a 4-byte value and a name ended by a zero byte.
    int field = (die->flags & DIE_SHORT_ELEMENT_LIST) ? 2 : 4;
    const unsigned char *p = list + field;
    const unsigned char *end = p + dwarf1_fetch_value(list, field, o);
    // Five bytes is the smallest possible item: the value and the zero of an empty name. The
    // search for that zero is bounded by the list's end, so an unfinished last name ends the loop.
    while (end - p >= 5)
      {
        int32_t value = static_cast<int32_t>(dwarf1_fetch_value(p, 4, o));
        const char *name = reinterpret_cast<const char *>(p + 4);
        const void *nul = std::memchr(name, 0, static_cast<size_t>(end - (p + 4)));
        if (!nul)
          break;
        type_field f = {};
        // For an enumeration type, bitpos holds the enumerator's value.
        f.bitpos = value;
        f.name = arena_copy_string(&o->type_arena, name);
        fields.push_back(f);
        if (value < 0)
          negative = true;
        // Each enumerator is also a constant in the current scope, so that expressions can use it
        // by name. Its type is the enumeration's node, whose fields are filled in only after the
        // loop.
        symbol *s = new_zeroed_symbol(o);
        s->name = dwarf1_copy_name(name, &o->symbol_arena);
        s->language = st.language_id;
        s->name_space = NAMESPACE_VARIABLE;
        s->address_class = LOC_CONSTANT_INT;
        s->type = node;
        s->value.integer = value;
        pending_symbol_add(s, st.symbols_in_scope);
        p = static_cast<const unsigned char *>(nul) + 1;
      }
  }
  if (!fields.empty())
    {
      // With no negative value the type is marked unsigned.
      if (!negative)
        node->flags |= TYPE_FLAG_UNSIGNED;
      node->nfields = static_cast<int16_t>(fields.size() > 32767 ? 32767 : fields.size());
      node->fields = static_cast<type_field *>(type_alloc(node, node->nfields * sizeof(type_field)));
      // The fields run in the reverse of the list's order.
      for (int i = 0; i < node->nfields; i++)
        node->fields[i] = fields[fields.size() - 1 - i];
    }
  return node;
}

// Unlike an aggregate, a named enumeration gets its symbol even when it has no enumerators.
static void dwarf1_handle_enum_die (dwarf1_die *die, objfile *o)
{
  type_node *type = dwarf1_build_enum_type(die, o);
  symbol *s = dwarf1_new_symbol(die, o);
  if (!s)
    return;
  s->type = type;
  if (dwarf1_state.language_id == language_cplus)
    dwarf1_add_class_typedef(die, type, o);
}

// ---- The other type entries ---------------------------------------------------------------

static void dwarf1_build_array_type (dwarf1_die *die, objfile *o)
{
  if (die->ordering != 0)
    report_complaint(&not_row_major_complaint, DIE_NAMED);
  if (!die->subscr_data)
    return;
  // Decoded before the slot is looked at, because an element that refers to this very entry puts a
  // placeholder in the slot during decoding.
  type_node *type = dwarf1_decode_subscripts(die->subscr_data + 2, block2_end(die->subscr_data, o), o);
  type_node **slot = user_type_slot(die->die_ref);
  if (!slot)
    return;
  // An empty slot takes the new type itself. A placeholder has already been handed out, so the
  // array's contents are copied into it, unless the array was built on that placeholder and would
  // then contain itself. In the remaining cases the slot keeps what it has.
  if (!*slot)
    dwarf1_alloc_user_type(die->die_ref, type, o);
  else if ((*slot)->code == TYPE_CODE_UNDEF && (*slot)->objfile == o && !reaches(type, *slot))
    **slot = *type;
  else
    report_complaint(&duplicate_definition_complaint, DIE_NAMED);
}

static void dwarf1_build_pointer_type (dwarf1_die *die, objfile *o)
{
  type_node *target = dwarf1_die_type(die, o);
  // Looked up after the target is resolved, since a pointer entry that refers to itself creates
  // its own placeholder in doing so.
  type_node **slot = user_type_slot(die->die_ref);
  if (!slot)
    return;
  // Nothing has referred to this entry yet, so it can share whatever pointer type pointer_type_to
  // supplies. Otherwise the node that was handed out is turned into the pointer below.
  if (!*slot)
    {
      *slot = pointer_type_to(target);
      return;
    }
  type_node *node = *slot;
  if (!fillable(node, TYPE_CODE_PTR, o))
    {
      report_complaint(&duplicate_definition_complaint, DIE_NAMED);
      return;
    }
  node->target_type = target;
  node->length = 4;
  node->code = TYPE_CODE_PTR;
  node->flags |= TYPE_FLAG_UNSIGNED;
  // Only a type of this objfile caches a pointer into it.
  if (target->objfile == o)
    target->pointer_type = node;
}

static void dwarf1_build_string_type (dwarf1_die *die, objfile *o)
{
  type_node *i = fund_int(o);
  // The high bound is inclusive: a byte size of 10 gives the range 0 to 9. Without a size the
  // range is 0 to 1.
  type_node *range = (die->flags & DIE_HAS_BYTE_SIZE)
                       ? type_new_range(nullptr, i, 0, static_cast<int64_t>(die->byte_size) - 1)
                       : type_new_range(nullptr, i, 0, 1);
  type_node *node = node_for_definition(die->die_ref, TYPE_CODE_STRING, o, true);
  if (node)
    type_new_string(node, range);
}

static void dwarf1_build_function_type (dwarf1_die *die, objfile *o)
{
  type_node *returns = dwarf1_die_type(die, o);
  type_node **slot = user_type_slot(die->die_ref);
  if (!slot)
    return;
  if (!*slot)
    {
      *slot = function_type_returning(returns);
      return;
    }
  type_node *node = *slot;
  // The second test refuses a function type that would return itself, which happens when the
  // entry's return type refers to the entry.
  if (!fillable(node, TYPE_CODE_FUNC, o) || node == returns)
    {
      report_complaint(&duplicate_definition_complaint, DIE_NAMED);
      return;
    }
  node->target_type = returns;
  node->length = 1;
  node->code = TYPE_CODE_FUNC;
}

// ---- Scopes -------------------------------------------------------------------------------

static void dwarf1_handle_unit_die (dwarf1_die *die, const unsigned char *end, objfile *o)
{
  dwarf1_reader_state &st = dwarf1_state;
  // The high address is exclusive, as in the function test further down. The entry point thus
  // falls in the first of two adjoining units only if it lies below that unit's end.
  if (o->entry_point >= die->low_pc && o->entry_point < die->high_pc)
    {
      o->entry_file_start = die->low_pc;
      o->entry_file_end = die->high_pc;
    }
  // Must come before the children are walked, because both the fundamental types and the symbols
  // take their language from this state.
  dwarf1_set_unit_language(die);
  if (die->producer)
    dwarf1_note_producer(die->producer);
  dwarf1_user_types_free();
  // One slot for every four bytes from the unit's entry to its end, so a unit of 0x400 bytes has
  // 256 slots. The zero fill below is what marks a slot as having no type yet.
  st.user_type_count = static_cast<uint32_t>(end - die->position) / 4;
  st.user_types = static_cast<type_node **>(checked_alloc(st.user_type_count * sizeof(type_node *)));
  if (st.user_types)
    std::memset(st.user_types, 0, st.user_type_count * sizeof(type_node *));
  // If an error leaves the unit early, this cleanup is what releases the vector; on the normal
  // path run_cleanups_to does it at the end.
  cleanup_mark mark = push_cleanup(dwarf1_user_types_free, nullptr);
  std::memset(st.fundamental_types, 0, sizeof st.fundamental_types);

  // The symtab must be open before lines, symbols and blocks are added to it, and end_symtab
  // closes it after the walk has delivered them.
  symtab_build_begin(die->name ? die->name : "<unknown>", die->comp_dir, die->low_pc);
  symtab_set_debug_format("DWARF 1");
  dwarf1_decode_lines(st.line_data, st.line_size);
  dwarf1_process_range(die->position + die->length, end, o);
  symtab *s = end_symtab(die->high_pc, o, 0);
  if (s)
    {
      s->language = st.language_id;
      dwarf1_unit_symtab = s;
    }
  run_cleanups_to(mark);
}

static void dwarf1_handle_function_die (dwarf1_die *die, const unsigned char *end, objfile *o)
{
  dwarf1_reader_state &st = dwarf1_state;
  // The walker goes on after the whole function, so the parameters, locals and nested blocks of a
  // nameless one are skipped with it.
  if (!die->name)
    {
      report_complaint(&name_missing_complaint, die->die_ref);
      return;
    }
  if (o->entry_point >= die->low_pc && o->entry_point < die->high_pc)
    {
      o->entry_function_start = die->low_pc;
      o->entry_function_end = die->high_pc;
    }
  if (std::strcmp(die->name, "main") == 0)
    {
      o->main_function_start = die->low_pc;
      o->main_function_end = die->high_pc;
    }
  // Saves the enclosing scope's pending locals, which are put back once this function's block is
  // made.
  context_stack_push(0, die->low_pc);
  int index = context_depth - 1;
  // Made before the scope is switched, so the function's name belongs to the scope around it while
  // its parameters and locals go to local_pending.
  builder_contexts[index].function = dwarf1_new_symbol(die, o);
  pending_list **outer_scope = st.symbols_in_scope;
  st.symbols_in_scope = &local_pending;
  dwarf1_process_range(die->position + die->length, end, o);
  builder_context *c = context_stack_pop();
  // Turns the symbols gathered since the push into the function's block. It has to run before
  // local_pending is overwritten with the saved list, or the function's own symbols would be lost.
  make_block_from_pending(c->function, &local_pending, c->saved_blocks, c->start, die->high_pc, o);
  // A function inside a function gives the enclosing one its locals back.
  local_pending = c->saved_locals;
  st.symbols_in_scope = outer_scope;
}

static void dwarf1_handle_block_die (dwarf1_die *die, const unsigned char *end, objfile *o)
{
  context_stack_push(0, die->low_pc);
  dwarf1_process_range(die->position + die->length, end, o);
  builder_context *c = context_stack_pop();
  // A lexical block that declares nothing gets no block of its own. The enclosing scope's locals
  // are restored in either case.
  if (local_pending)
    make_block_from_pending(nullptr, &local_pending, c->saved_blocks, c->start, die->high_pc, o);
  local_pending = c->saved_locals;
}

// ---- The walker ---------------------------------------------------------------------------

static void dwarf1_process_range (const unsigned char *start, const unsigned char *end, objfile *o)
{
  // The range is passed over as a whole; the caller carries on with the entry after it.
  if (walk_depth >= MAX_WALK_DEPTH)
    {
      report_complaint(&nesting_complaint, DIE_NAMED);
      return;
    }
  walk_depth++;
  const unsigned char *data_end = dwarf1_state.debug_data + dwarf1_state.debug_size;
  const unsigned char *p = start;
  while (p < end)
    {
      dwarf1_die die;
      dwarf1_read_die_header(&die, p, o);
      // Too short to hold a tag, so nothing further in this range is read.
      if (die.length <= 3)
        break;
      if (die.tag == TAG_padding)
        {
          // Padding has no attributes to read, and its own length is the distance to the next
          // entry.
          p += die.length;
          continue;
        }
      dwarf1_read_die_attributes(&die, o);
      // This is where the walk resumes. Children lying before it are seen only if the handler for
      // this tag walks them.
      const unsigned char *next = dwarf1_next_entry(&die, data_end);
      switch (die.tag)
        {
        case TAG_array_type: dwarf1_build_array_type(&die, o); break;
        case TAG_class_type:
        case TAG_structure_type:
        case TAG_union_type: dwarf1_handle_aggregate_die(&die, next, o); break;
        case TAG_enumeration_type: dwarf1_handle_enum_die(&die, o); break;
        case TAG_global_subroutine:
        case TAG_subroutine:
          // Without a low address there is no code to describe, so the entry is a declaration: no
          // symbol or block is made and its children are skipped.
          if (die.flags & DIE_HAS_LOW_PC)
            dwarf1_handle_function_die(&die, next, o);
          break;
        case TAG_lexical_block: dwarf1_handle_block_die(&die, next, o); break;
        case TAG_pointer_type: dwarf1_build_pointer_type(&die, o); break;
        case TAG_compile_unit:
          if (!current_source_file)
            dwarf1_handle_unit_die(&die, next, o);
          else
            // A unit inside a unit: its children are read as the enclosing unit's.
            next = p + die.length;
          break;
        case TAG_string_type: dwarf1_build_string_type(&die, o); break;
        case TAG_subroutine_type: dwarf1_build_function_type(&die, o); break;
        // Variables, parameters, typedefs and the like need nothing beyond a symbol. The result
        // can be ignored because dwarf1_new_symbol has already filed it.
        default: dwarf1_new_symbol(&die, o); break;
        }
      p = next;
    }
  walk_depth--;
}

void dwarf1_process_dies (const unsigned char *start, const unsigned char *end, objfile *o)
{
  // A walk abandoned through an error does not reach the decrement at its end. Starting from zero
  // keeps those leftover levels from using up the nesting limit of later walks.
  walk_depth = 0;
  dwarf1_process_range(start, end, o);
}
