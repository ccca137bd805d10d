// readers/dwarf2_symbols.cpp: the expansion of one DWARF 2 compilation unit into a full
// symtab: the unit die, functions and lexical blocks through the symtab builder, symbols
// with their classes and locations, constants, common blocks, and the evaluator of the
// location expressions the reader understands.
// Divisions: complaints; locations; symbols; dies; expansion.
#include "readers/dwarf2.h"

#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "lang/lang.h"

// Turns the die tree of one unit into symbols, blocks and a symtab when its partial symtab is
// expanded. dwarf2_expand_unit loads the reader state, abbreviations and dies, then
// dwarf2_handle_die walks the tree, going down through handle_children and passing type dies to
// their builders. Symbols land on the pending list that the scope in dwarf2_state points at, and
// function and block dies close those lists into blocks. dwarf2_eval_location answers partly
// through flags in the same shared state, so a caller has to read them before another expression
// is evaluated.
static complaint stack_op_complaint = { "unsupported stack op: '%s'", 0, nullptr };
static complaint frame_base_missing_complaint = { "DW_AT_frame_base missing for DW_OP_fbreg", 0, nullptr };
static complaint frame_base_complaint = { "unsupported DW_AT_frame_base for function '%s'", 0, nullptr };
static complaint unsupported_tag_complaint = { "unsupported tag: '%s'", 0, nullptr };
static complaint const_length_complaint = {
  "const value length mismatch for '%s', got %d, expected %d", 0, nullptr
};
static complaint const_form_complaint = { "unsupported const value attribute form: '%s'", 0, nullptr };

// ---- Locations ------------------------------------------------------------------------------

uint64_t dwarf2_eval_location (dwarf2_block *block, objfile *)
{
  // The return value is the top of the stack, and the flags left in the state say how to read it:
  // a register number under is_register, an offset from base_register under is_base_register,
  // otherwise an address or a plain offset.
  dwarf2_reader_state &st = dwarf2_state;
  // Entry 0 holds 0 and is never popped: "top" counts the entries above it.
  uint64_t stack[DWARF2_LOCATION_STACK];
  int top = 0;
  stack[0] = 0;
  st.is_register = st.is_base_register = st.frame_base_missing = false;
  // This holds only until the first operation is read, so it stays true just for a missing or
  // empty block.
  st.optimized_out = true;
  if (!block || block->size == 0)
    return 0;
  dwarf2_cursor c = dwarf2_cursor_at(block->data, block->data + block->size);
  auto push = [&] (uint64_t v) {
    // The highest usable index is DWARF2_LOCATION_STACK - 1; a push beyond it fails, which ends
    // the evaluation with a complaint.
    if (top + 1 >= DWARF2_LOCATION_STACK)
      return false;
    stack[++top] = v;
    return true;
  };
  while (c.position < c.end)
    {
      unsigned op = dwarf2_fetch_u8(&c);
      st.optimized_out = false;
      bool ok = true;
      uint64_t operand = 0;
      if (op >= DW_OP_reg0 && op <= DW_OP_reg31)
        {
          st.is_register = true;
          ok = push(op - DW_OP_reg0);
        }
      else if (op >= DW_OP_breg0 && op <= DW_OP_breg31)
        {
          st.is_base_register = true;
          st.base_register = static_cast<int>(op - DW_OP_breg0);
          // The signed operand is widened to 64 bits before it becomes unsigned, so -8 is kept as
          // 2^64 - 8 and later additions wrap to the right result.
          operand = static_cast<uint64_t>(static_cast<int64_t>(dwarf2_fetch_sleb128(&c)));
          ok = push(operand);
        }
      else
        switch (op)
          {
          case DW_OP_addr:
            ok = push(dwarf2_fetch_address(&c));
            break;
          case DW_OP_const1u:
            ok = push(dwarf2_fetch_u8(&c));
            break;
          case DW_OP_const1s:
            ok = push(static_cast<uint64_t>(static_cast<int64_t>(dwarf2_fetch_s8(&c))));
            break;
          case DW_OP_const2u:
            ok = push(dwarf2_fetch_u16(&c));
            break;
          case DW_OP_const2s:
            ok = push(static_cast<uint64_t>(static_cast<int64_t>(dwarf2_fetch_s16(&c))));
            break;
          case DW_OP_const4u:
            ok = push(dwarf2_fetch_u32(&c));
            break;
          case DW_OP_const4s:
            ok = push(static_cast<uint64_t>(static_cast<int64_t>(dwarf2_fetch_s32(&c))));
            break;
          case DW_OP_constu:
            ok = push(dwarf2_fetch_uleb128(&c));
            break;
          case DW_OP_consts:
            ok = push(static_cast<uint64_t>(static_cast<int64_t>(dwarf2_fetch_sleb128(&c))));
            break;
          case DW_OP_plus:
            // Two pushed entries are needed, since entry 0 is not an operand. With 5 and 3 pushed,
            // top goes from 2 to 1 and leaves 8.
            if (top < 2)
              ok = false;
            else
              {
                stack[top - 1] += stack[top];
                top--;
              }
            break;
          case DW_OP_minus:
            if (top < 2)
              ok = false;
            else
              {
                stack[top - 1] -= stack[top];
                top--;
              }
            break;
          case DW_OP_plus_uconst:
            // No pushed entry is required here: on an empty stack the operand is added to entry 0,
            // so DW_OP_plus_uconst 8 alone gives 8. Member offsets written that way depend on it.
            stack[top] += dwarf2_fetch_uleb128(&c);
            break;
          case DW_OP_regx:
            st.is_register = true;
            ok = push(dwarf2_fetch_uleb128(&c));
            break;
          case DW_OP_fbreg:
            ok = push(static_cast<uint64_t>(static_cast<int64_t>(dwarf2_fetch_sleb128(&c))));
            if (!ok)
              break;
            // The frame base was stored by handle_function_die. With a base of register 5 plus 8,
            // an operand of -20 gives base_register 5 and the value -12.
            if (st.frame_base_register >= 0)
              {
                st.is_base_register = true;
                st.base_register = st.frame_base_register;
                stack[top] += static_cast<uint64_t>(st.frame_base_offset);
              }
            else
              {
                report_complaint(&frame_base_missing_complaint);
                // The bare offset stays on the stack, and the flag lets dwarf2_make_symbol class
                // the variable as LOC_LOCAL instead of taking the offset for an address.
                st.frame_base_missing = true;
              }
            break;
          default:
            ok = false;
            break;
          }
      // An operand running past the expression ends it like an operation it cannot do.
      if (!ok || c.overrun)
        {
          // No error is raised: the caller gets the top entry reached so far, together with the
          // flags set up to this point.
          report_complaint(&stack_op_complaint, dwarf2_op_text(op));
          return stack[top];
        }
    }
  return stack[top];
}

// ---- Symbols --------------------------------------------------------------------------------

// The constant of DW_AT_const_value into the symbol.
static void constant_into_symbol (symbol *s, dwarf2_attribute *a, objfile *o)
{
  int address_size = dwarf2_state.address_size;
  switch (a->form)
    {
    case DW_FORM_addr:
      {
        // A length mismatch is only reported; the constant is still stored at its own size. A
        // symbol without a type skips the comparison.
        if (s->type && s->type->length != address_size)
          report_complaint(&const_length_complaint, s->name, address_size, s->type->length);
        auto *bytes = static_cast<unsigned char *>(arena_alloc(&o->symbol_arena, address_size));
        for (int i = 0; i < address_size; i++)
          {
            // Bytes are laid out in target order. For a 4-byte address 0x1234 the shifts run 24,
            // 16, 8, 0 on a big-endian target, storing 00 00 12 34, and 0, 8, 16, 24 on a
            // little-endian one, storing 34 12 00 00.
            int shift = dwarf2_state.big_endian ? 8 * (address_size - 1 - i) : 8 * i;
            bytes[i] = static_cast<unsigned char>(shift < 64 ? a->value >> shift : 0);
          }
        s->value.bytes = bytes;
        s->address_class = LOC_CONSTANT_BYTES;
        break;
      }
    case DW_FORM_block1:
    case DW_FORM_block2:
    case DW_FORM_block4:
    case DW_FORM_block:
      {
        uint32_t size = a->block ? a->block->size : 0;
        if (s->type && static_cast<uint32_t>(s->type->length) != size)
          report_complaint(&const_length_complaint, s->name, static_cast<int>(size), s->type->length);
        // The bytes are copied into the symbol arena because the symbol outlives the die. An empty
        // block still asks for one byte, so the allocation is never of size zero.
        auto *bytes = static_cast<unsigned char *>(arena_alloc(&o->symbol_arena, size ? size : 1));
        if (size)
          std::memcpy(bytes, a->block->data, size);
        s->value.bytes = bytes;
        s->address_class = LOC_CONSTANT_BYTES;
        break;
      }
    case DW_FORM_data1:
    case DW_FORM_data2:
    case DW_FORM_data4:
    case DW_FORM_data8:
    case DW_FORM_udata:
      s->value.integer = static_cast<int64_t>(a->value);
      s->address_class = LOC_CONSTANT_INT;
      break;
    case DW_FORM_sdata:
      s->value.integer = static_cast<int64_t>(a->value);
      s->address_class = LOC_CONSTANT_INT;
      break;
    default:
      report_complaint(&const_form_complaint, dwarf2_form_text(a->form));
      // After the complaint the symbol becomes the integer constant 0, so its caller can still add
      // it under its name.
      s->value.address = 0;
      s->address_class = LOC_CONSTANT_INT;
      break;
    }
}

static void add_to_scope (symbol *s)
{
  pending_symbol_add(s, dwarf2_state.scope ? dwarf2_state.scope : &file_pending);
}

symbol *dwarf2_make_symbol (dwarf2_die *die, type_node *type, objfile *o)
{
  const char *name = dwarf2_die_symbol_name(die);
  if (!name)
    return nullptr;
  dwarf2_reader_state &st = dwarf2_state;
  auto *s = static_cast<symbol *>(arena_alloc(&o->symbol_arena, sizeof(symbol)));
  // The record is cleared first, so fields that the tag switch does not set, such as
  // base_register, read as zero.
  std::memset(s, 0, sizeof *s);
  o->stats.symbols++;
  s->name = arena_copy_string(&o->symbol_arena, name);
  s->name_space = NAMESPACE_VARIABLE;
  s->address_class = LOC_STATIC;
  s->type = type ? type : dwarf2_type_from_attribute(die, o);
  s->line = static_cast<uint16_t>(dwarf2_die_number(die, DW_AT_decl_line, 0));
  s->language = st.language;
  if (st.language == LANG_CPLUSPLUS)
    {
      // The demangled text is a separate heap string; the arena copy lives with the symbol, and
      // the original is freed at once.
      if (char *d = demangle_name(name, 0x3))
        {
          s->demangled_name = arena_copy_string(&o->symbol_arena, d);
          std::free(d);
        }
    }
  else if (st.language == LANG_CHILL && symtab_hooks.chill_demangle_name)
    {
      if (char *d = symtab_hooks.chill_demangle_name(name))
        {
          s->demangled_name = arena_copy_string(&o->symbol_arena, d);
          std::free(d);
        }
    }

  uint64_t base = st.base_address;
  switch (die->tag)
    {
    case DW_TAG_class_type:
    case DW_TAG_enumeration_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
      s->address_class = LOC_TYPE;
      s->name_space = NAMESPACE_STRUCT;
      add_to_scope(s);
      if (st.language == LANG_CPLUSPLUS)
        {
          // A C++ tag also works as a plain type name, so a second symbol goes into the variable
          // namespace and both "struct foo" and "foo" can be found. The copy is taken after the
          // class and type are set, so it differs in its namespace alone.
          auto *copy = static_cast<symbol *>(arena_alloc(&o->symbol_arena, sizeof(symbol)));
          *copy = *s;
          copy->name_space = NAMESPACE_VARIABLE;
          if (s->type && !s->type->name)
            s->type->name = arena_copy_string(&o->type_arena, s->name);
          add_to_scope(copy);
        }
      break;
    case DW_TAG_typedef:
    case DW_TAG_base_type:
      s->address_class = LOC_TYPE;
      add_to_scope(s);
      break;
    case DW_TAG_formal_parameter:
      if (dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_location))
        {
          // The evaluation has to come first, because it sets the flags tested next.
          s->value.address = dwarf2_eval_location(a->block, o);
          if (st.is_register)
            s->address_class = LOC_REGPARM;
          else if (st.is_base_register)
            {
              s->address_class = LOC_BASEREG_PARAM;
              s->base_register = static_cast<int16_t>(st.base_register);
            }
          else
            s->address_class = LOC_ARG;
        }
      // A constant is applied last, so it overrides the class and value taken from a location when
      // a die has both.
      if (dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_const_value))
        constant_into_symbol(s, a, o);
      add_to_scope(s);
      break;
    case DW_TAG_enumerator:
      if (dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_const_value))
        constant_into_symbol(s, a, o);
      add_to_scope(s);
      break;
    case DW_TAG_subprogram:
      s->address_class = LOC_FUNCTION;
      // handle_function_die makes this symbol before it switches the scope to the function's
      // locals, so a function that is not external goes into the scope around it.
      if (dwarf2_die_flag(die, DW_AT_external))
        pending_symbol_add(s, &global_pending);
      else
        add_to_scope(s);
      break;
    case DW_TAG_variable:
      {
        // A variable without DW_AT_type arrives here with the void type, which has no size to
        // read, so it is shown as a 4-byte integer under a telling name.
        if (s->type && s->type->code == TYPE_CODE_VOID)
          s->type = type_create(TYPE_CODE_INT, 4, 0, "<variable, no debug info>", o);
        bool external = dwarf2_die_flag(die, DW_AT_external);
        dwarf2_attribute *location = dwarf2_die_attribute(die, DW_AT_location);
        if (dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_const_value))
          {
            constant_into_symbol(s, a, o);
            pending_symbol_add(s, external ? &global_pending : (st.scope ? st.scope : &file_pending));
          }
        else if (location && external)
          {
            uint64_t value = dwarf2_eval_location(location->block, o);
            // A zero result on an external variable is taken to mean that its address is not known
            // here, so the symbol is left unresolved; any other value gets the base address added.
            if (value != 0)
              {
                s->address_class = LOC_STATIC;
                s->value.address = base + value;
              }
            else
              s->address_class = LOC_UNRESOLVED;
            pending_symbol_add(s, &global_pending);
          }
        else if (location)
          {
            uint64_t value = dwarf2_eval_location(location->block, o);
            s->value.address = value;
            // The order of these tests matters. An empty expression sets no other flag, and a
            // missing frame base must be caught before the last branch, which would add the base
            // address to a bare frame offset.
            if (st.optimized_out)
              s->address_class = LOC_OPTIMIZED_AWAY;
            else if (st.is_register)
              s->address_class = LOC_REG;
            else if (st.is_base_register)
              {
                s->address_class = LOC_BASEREG;
                s->base_register = static_cast<int16_t>(st.base_register);
              }
            else if (st.frame_base_missing)
              s->address_class = LOC_LOCAL;
            else
              {
                s->address_class = LOC_STATIC;
                s->value.address = base + value;
              }
            add_to_scope(s);
          }
        else if (external && dwarf2_die_attribute(die, DW_AT_type))
          {
            // A variable without a location is kept only if it is external and has a type. One
            // that fits none of these branches is returned to the caller but put on no list.
            s->address_class = LOC_UNRESOLVED;
            pending_symbol_add(s, &global_pending);
          }
        break;
      }
    case DW_TAG_label:
      // Labels go into the scope like every other local name, so that they can be found.
      s->address_class = LOC_CODE_LABEL;
      s->value.address = base + dwarf2_die_number(die, DW_AT_low_pc, 0);
      add_to_scope(s);
      break;
    case DW_TAG_unspecified_parameters:
      break;
    default:
      report_complaint(&unsupported_tag_complaint, dwarf2_tag_text(die->tag));
      break;
    }
  return s;
}

// ---- Dies -----------------------------------------------------------------------------------

static void handle_children (dwarf2_die *die, objfile *o)
{
  if (!die->has_children)
    return;
  // Dies are linked in reading order, so the first child directly follows its parent, and a die
  // with tag 0 ends the list of siblings.
  dwarf2_die *child = die->next;
  while (child && child->tag != 0)
    {
      dwarf2_handle_die(child, o);
      child = dwarf2_next_sibling(child);
    }
}

static void build_common_block (dwarf2_die *die, objfile *o)
{
  uint64_t base = 0;
  if (dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_location))
    base = dwarf2_eval_location(a->block, o);
  if (!die->has_children)
    return;
  for (dwarf2_die *child = die->next; child && child->tag != 0; child = dwarf2_next_sibling(child))
    {
      symbol *s = dwarf2_make_symbol(child, nullptr, o);
      if (!s)
        continue;
      // The offset is evaluated by itself and then added to the start of the block: a block at
      // 0x2000 and a member with DW_OP_plus_uconst 8 give 0x2008.
      if (dwarf2_attribute *a = dwarf2_die_attribute(child, DW_AT_data_member_location))
        {
          s->value.address = base + dwarf2_eval_location(a->block, o);
          pending_symbol_add(s, &global_pending);
        }
    }
}

// The lowest low and highest high over the subprogram children that have a pc range.
static bool children_pc_range (dwarf2_die *die, uint64_t *low, uint64_t *high, objfile *o)
{
  // The starting values are the reverse of a real range, so the first function found replaces
  // both. Children at 0x100-0x140 and 0x80-0xc0 give 0x80-0x140; with none, both ends become 0.
  bool found = false;
  *low = ~uint64_t { 0 };
  *high = 0;
  if (die->has_children)
    for (dwarf2_die *c = die->next; c && c->tag != 0; c = dwarf2_next_sibling(c))
      {
        uint64_t l, h;
        if (c->tag == DW_TAG_subprogram && dwarf2_die_pc_range(c, &l, &h, o))
          {
            found = true;
            if (l < *low)
              *low = l;
            if (h > *high)
              *high = h;
          }
      }
  if (!found)
    *low = *high = 0;
  return found;
}

static void handle_unit_die (dwarf2_die *die, objfile *o)
{
  dwarf2_reader_state &st = dwarf2_state;
  uint64_t low, high;
  // A unit without a pc range of its own borrows one from its functions. With neither, low equals
  // high and the entry point test below cannot succeed.
  if (!dwarf2_die_pc_range(die, &low, &high, o))
    children_pc_range(die, &low, &high, o);
  low += st.base_address;
  high += st.base_address;

  dwarf2_attribute *name_attribute = dwarf2_die_attribute(die, DW_AT_name);
  const char *name = name_attribute && name_attribute->string ? name_attribute->string : "<unknown>";
  dwarf2_attribute *dir_attribute = dwarf2_die_attribute(die, DW_AT_comp_dir);
  const char *directory = dir_attribute ? dir_attribute->string : nullptr;
  if (directory)
    {
      // A "host:" prefix before the path is dropped.
      const char *colon = std::strchr(directory, ':');
      // The prefix is dropped only in the form ".:/", so "tools.:/src" becomes "/src" while
      // "tools:/src" stays whole. Testing colon against directory keeps colon[-1] inside the
      // string.
      if (colon && colon != directory && colon[-1] == '.' && colon[1] == '/')
        directory = colon + 1;
    }
  if (o->entry_point >= low && o->entry_point < high)
    {
      o->entry_file_start = low;
      o->entry_file_end = high;
    }
  // The language has to be settled before the children are read, because demangling, array bounds
  // and fundamental types depend on it.
  st.language = dwarf2_choose_unit_language(static_cast<unsigned>(dwarf2_die_number(die, DW_AT_language, 0)));
  st.language_record = language_vector_of_id(st.language);
  compiler_marker = 2;
  // The slots were filled for the language and objfile of the previous unit, so they are emptied
  // before this unit asks for a type.
  std::memset(st.fundamental_types, 0, sizeof st.fundamental_types);
  symtab_build_begin(name, directory, low);
  symtab_set_debug_format("DWARF 2");
  if (dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_stmt_list))
    dwarf2_run_line_program(static_cast<uint32_t>(a->value), directory, o);
  handle_children(die, o);
}

static void handle_function_die (dwarf2_die *die, objfile *o)
{
  dwarf2_reader_state &st = dwarf2_state;
  const char *name = dwarf2_die_symbol_name(die);
  uint64_t low, high;
  // A function without a name or a code range, such as a plain declaration, gets no symbol, and
  // its children are not visited.
  if (!name || !dwarf2_die_pc_range(die, &low, &high, o))
    return;
  low += st.base_address;
  high += st.base_address;
  if (o->entry_point >= low && o->entry_point < high)
    {
      o->entry_function_start = low;
      o->entry_function_end = high;
    }
  if (std::strcmp(name, "main") == 0)
    {
      o->main_function_start = low;
      o->main_function_end = high;
    }
  // The base is cleared before DW_AT_frame_base is evaluated, so neither an earlier function's
  // register nor a DW_OP_fbreg inside that expression can supply one.
  st.frame_base_register = -1;
  st.frame_base_offset = 0;
  if (dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_frame_base))
    {
      uint64_t value = dwarf2_eval_location(a->block, o);
      // A bare register is used with offset 0, while DW_OP_breg5 with operand 8 stores register 5
      // and offset 8. Other forms leave the register at -1, and each later DW_OP_fbreg then
      // reports a missing base.
      if (st.is_register)
        st.frame_base_register = static_cast<int>(value);
      else if (st.is_base_register)
        {
          st.frame_base_register = st.base_register;
          st.frame_base_offset = static_cast<int64_t>(value);
        }
      else
        report_complaint(&frame_base_complaint, name);
    }
  builder_context *c = context_stack_push(0, low);
  c->function = dwarf2_make_symbol(die, die->type, o);
  pending_list **outer_scope = st.scope;
  st.scope = &local_pending;
  handle_children(die, o);
  builder_context *popped = context_stack_pop();
  // The popped entry belongs to the shared context stack, so it is copied before later builder
  // calls can reuse it.
  builder_context saved = *popped;
  make_block_from_pending(saved.function, &local_pending, saved.saved_blocks, low, high, o);
  // The enclosing locals come back only after this function's own list has been turned into a
  // block.
  local_pending = saved.saved_locals;
  st.scope = outer_scope == &local_pending ? &local_pending : &file_pending;
  st.frame_base_register = -1;
  st.frame_base_offset = 0;
}

static void handle_block_die (dwarf2_die *die, objfile *o)
{
  uint64_t low, high;
  if (!dwarf2_die_pc_range(die, &low, &high, o))
    return;
  uint64_t base = dwarf2_state.base_address;
  context_stack_push(0, base + low);
  handle_children(die, o);
  builder_context saved = *context_stack_pop();
  // A lexical block that declared no names gets no block of its own; blocks nested in it were
  // already made while its children were handled.
  if (local_pending)
    make_block_from_pending(nullptr, &local_pending, saved.saved_blocks, saved.start, base + high, o);
  local_pending = saved.saved_locals;
}

void dwarf2_handle_die (dwarf2_die *die, objfile *o)
{
  switch (die->tag)
    {
    case DW_TAG_compile_unit:
      // Only the unit's own root begins a symtab; one nested inside it (damaged input)
      // would drop the symbols pending so far.
      if (die != dwarf2_state.first_die)
        report_complaint(&unsupported_tag_complaint, dwarf2_tag_text(die->tag));
      else
        handle_unit_die(die, o);
      break;
    case DW_TAG_subprogram:
      // The type comes first, because handle_function_die passes die->type to the symbol.
      dwarf2_build_function_type(die, o);
      handle_function_die(die, o);
      break;
    case DW_TAG_lexical_block:
      handle_block_die(die, o);
      break;
    case DW_TAG_array_type:
      dwarf2_build_array_type(die, o);
      break;
    case DW_TAG_class_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
      dwarf2_build_aggregate_type(die, o);
      break;
    case DW_TAG_enumeration_type:
      dwarf2_build_enum_type(die, o);
      break;
    case DW_TAG_pointer_type:
      dwarf2_build_pointer_type(die, o);
      break;
    case DW_TAG_reference_type:
      dwarf2_build_reference_type(die, o);
      break;
    case DW_TAG_ptr_to_member_type:
      dwarf2_build_member_pointer_type(die, o);
      break;
    case DW_TAG_string_type:
      dwarf2_build_string_type(die, o);
      break;
    case DW_TAG_subroutine_type:
      dwarf2_build_function_type(die, o);
      break;
    case DW_TAG_common_block:
      build_common_block(die, o);
      break;
    case DW_TAG_base_type:
      dwarf2_build_base_type(die, o);
      if (dwarf2_die_attribute(die, DW_AT_name))
        dwarf2_make_symbol(die, die->type, o);
      break;
    case DW_TAG_padding:
    case DW_TAG_common_inclusion:
    case DW_TAG_inlined_subroutine:
      break;
    default:
      dwarf2_make_symbol(die, dwarf2_type_from_attribute(die, o), o);
      break;
    }
}

// ---- Expansion ------------------------------------------------------------------------------

static void free_pending_chain (pending_list **list)
{
  while (*list)
    {
      // The link is read before its node is freed, and the caller's list head ends as null.
      pending_list *next = (*list)->next;
      std::free(*list);
      *list = next;
    }
}

// Cleanup of an expansion abandoned with contexts open: their saved lists go back.
static void release_contexts (void *)
{
  // Each open context holds a list that local_pending no longer reaches, so freeing the current
  // pending lists would not cover it. After a complete expansion the depth is 0 and the loop does
  // nothing.
  for (int i = 0; i < context_depth; i++)
    free_pending_chain(&builder_contexts[i].saved_locals);
  context_depth = 0;
}

static void reset_scope (void *)
{
  // An error inside a function would otherwise leave the scope pointing at the local list and the
  // frame register set for whatever is read next.
  dwarf2_state.scope = &file_pending;
  dwarf2_state.frame_base_register = -1;
}

void dwarf2_expand_unit (psymtab *p)
{
  dwarf2_reader_state &st = dwarf2_state;
  objfile *o = p->objfile;
  auto *priv = static_cast<dwarf2_unit_private *>(p->reader_data);
  st.current_objfile = o;
  st.info = priv->info;
  st.info_size = priv->info_size;
  st.abbrev = priv->abbrev;
  st.abbrev_size = priv->abbrev_size;
  st.line = priv->line;
  st.line_size = priv->line_size;
  st.big_endian = priv->big_endian;
  st.format_address_size = priv->format_address_size;
  st.has_relocations = priv->has_relocations;
  st.unit_offset = priv->unit_offset;
  st.base_address = p->offsets ? p->offsets->offsets[0] : 0;
  st.scope = &file_pending;
  st.frame_base_register = -1;
  st.frame_base_offset = 0;

  dwarf2_scratch_begin();
  cleanup_mark mark = push_cleanup(dwarf2_scratch_free, nullptr);
  builder_free_pendings();
  builder_state_reset();
  push_cleanup(builder_free_pendings, nullptr);
  push_cleanup(release_contexts, nullptr);
  push_cleanup(reset_scope, nullptr);

  uint32_t abbrev_offset;
  // The steps depend on each other: the header gives the abbreviation offset, and the
  // abbreviations are needed to decode the dies. Each cleanup is registered once its step has
  // something to release.
  dwarf2_read_unit_header(priv->unit_offset, &abbrev_offset);
  dwarf2_load_abbrevs(abbrev_offset);
  push_cleanup(dwarf2_clear_abbrevs, nullptr);
  dwarf2_read_unit_dies(priv->unit_offset + DWARF2_UNIT_HEADER_SIZE, o);
  push_cleanup(dwarf2_free_dies, nullptr);

  // Only a compilation-unit die begins a symtab; a unit rooted in anything else gives none.
  dwarf2_die *unit = st.first_die;
  if (unit && unit->tag == DW_TAG_compile_unit)
    {
      dwarf2_handle_die(unit, o);
      uint64_t low, high;
      // The range is worked out again because handle_unit_die keeps its own in local variables.
      // Here high is still without the base address, which is added in the call below.
      if (!dwarf2_die_pc_range(unit, &low, &high, o))
        children_pc_range(unit, &low, &high, o);
      symtab *s = end_symtab(st.base_address + high, o, 0);
      if (s)
        {
          if (st.language != LANG_C)
            s->language = st.language;
          p->symtab = s;
          symtab_sort_large_blocks(s);
        }
    }
  // This is set even when no symtab came out, so a unit without a compilation-unit root also
  // counts as read.
  p->is_read_in = 1;
  run_cleanups_to(mark);
}
