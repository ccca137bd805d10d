// lang/addrprint.cpp: target addresses alone or as <symbol+offset>, one SH instruction
// through the disassembler, the commands "info symbol", "info address" and "disassemble",
// and the argument list of a frame for the frame lines.
//
// Divisions: the settings; addresses; instructions; "disassemble"; "info symbol"; "info
// address"; frame arguments; registration.
#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>

#include "core/annotate.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"
#include "disasm/disasm.h"
#include "infrun/frame.h"
#include "infrun/target.h"
#include "lang/parse.h"
#include "symtab/symtab.h"
#include "zib/zib.h"

// ---- The settings -------------------------------------------------------------------

// "set print max-symbolic-offset" (all ones: unlimited) and "set print symbol-filename".
static unsigned int max_symbolic_offset = UINT_MAX;
// When this is nonzero, print_address_with_symbol puts " at file:line" behind the offset, provided
// a source line is found for the address. address_print_module_init hands its address to the
// settings table, so it needs static storage.
static int print_symbol_filename = 0;

// ---- Addresses ----------------------------------------------------------------------

void print_address_hex (uint64_t address, int use_local, FILE *stream)
{
  print_integer_formatted(stream, 'x', use_local, static_cast<int64_t>(address));
}

// The demangle rule: with the flag, "set print demangle"; without it, both "set print
// demangle" and "set print asm-demangle".
static bool demangle_wanted (int demangle)
{
  return demangle ? print_demangle != 0 : print_demangle && print_asm_demangle;
}

// Falls back to the stored name when demangling is switched off or when the symbol has no
// demangled form, so the result is null only if the symbol's own name is.
static const char *shown_name (const symbol_common *s, int demangle)
{
  const char *demangled = symbol_demangled_name(s);
  return demangle_wanted(demangle) && demangled ? demangled : s->name;
}

static const char *shown_msymbol_name (const msymbol *m, int demangle)
{
  // The demangled_name field is consulted for these two languages alone; a minimal symbol of
  // another language is shown under its plain name even with demangling on.
  bool mangled_language = m->language == LANG_CPLUSPLUS || m->language == LANG_CHILL;
  return demangle_wanted(demangle) && mangled_language && m->demangled_name ? m->demangled_name
                                                                            : m->name;
}

void print_address_with_symbol (uint64_t address, FILE *stream, int demangle,
                                const char *lead_in)
{
  // Set when the caller's address lies where an overlay is loaded rather than where it runs. The
  // address is then replaced by its run address, since the lookups below go by run addresses, and
  // the name is printed between "<*" and "*>" to show the difference.
  bool unmapped = false;
  zib_section *section = nullptr;
  // With overlay debugging off, section stays null and the address is looked up exactly as it was
  // given.
  if (overlay_mode != OVERLAY_OFF)
    {
      section = overlay_section_at_pc(address);
      if (section && pc_in_overlay_load_range(address, section))
        {
          unmapped = true;
          address = overlay_load_to_run_address(address, section);
        }
    }
  // Two sources can name the address: the minimal symbols and the functions with full debugging
  // information. Both are asked, and the one that starts closer below the address wins.
  const msymbol *minimal = msymbol_at_pc_in_section(address, section);
  const symbol *function = function_at_pc_in_section(static_cast<target_address>(address),
                                                     section);
  const char *name = nullptr;
  uint64_t location = 0;
  // The function comes first, so that it wins a tie. Without a block there is no start address to
  // measure from, and the function is passed over.
  if (function && function->value.function_block)
    {
      location = function->value.function_block->start;
      name = shown_name(function, demangle);
    }
  // A minimal symbol replaces the function only if it starts strictly later. With a function at
  // 0x1000 and a minimal symbol at 0x1040, address 0x1044 is shown as the minimal symbol +4; with
  // both at 0x1000 the function's name stays. If no function was found, name is still null and the
  // minimal symbol is taken wherever it lies.
  if (minimal && minimal->name && (!name || minimal->address > location))
    {
      location = minimal->address;
      name = shown_msymbol_name(minimal, demangle);
    }
  // Nothing has been printed up to here, not even lead_in, so a caller that passes " " gets no
  // trailing blank when the address has no symbol.
  if (!name)
    return;
  // The largest address still shown with this symbol. For a location of 0x1000 and a maximum of 16
  // the limit is 0x1010: that address prints as +16, while 0x1011 prints nothing. The second half
  // of the test covers a sum that wraps past 64 bits; such a limit is below location and is
  // ignored, so the symbol is printed.
  uint64_t limit = location + max_symbolic_offset;
  if (limit < address && limit >= location)
    return;
  paged_fputs(lead_in, stream);
  paged_fputs(unmapped ? "<*" : "<", stream);
  paged_fputs(name, stream);
  // An address exactly at the start of the symbol is shown as the bare name, without "+0".
  if (address != location)
    paged_fprintf(stream, "+%u", static_cast<unsigned int>(address - location));
  if (print_symbol_filename)
    {
      // The lookup uses the run address and the overlay section found above. If no source file or
      // no line number comes back, the " at" part is left out and the symbol is still closed
      // properly.
      source_position where = source_line_at_pc_in_section(address, section, 0);
      if (where.symtab && where.line)
        paged_fprintf(stream, " at %s:%d", where.symtab->file_name, where.line);
    }
  paged_fputs(unmapped ? "*>" : ">", stream);
}

// Hands print_asm_demangle on as the demangle flag. By the rule in demangle_wanted, names then
// appear demangled only if both settings are on: a set flag still requires "set print demangle",
// and a clear one fails on the asm setting itself.
void print_address_full (uint64_t address, FILE *stream)
{
  print_address_hex(address, 1, stream);
  print_address_with_symbol(address, stream, print_asm_demangle, " ");
}

// Prints a pointer-like value. Zero becomes a plain "0" with no symbol lookup, so that nothing
// located at address 0 is named for a null pointer.
void print_address_or_zero (uint64_t address, FILE *stream, int demangle)
{
  if (address == 0)
    {
      paged_fputs("0", stream);
      return;
    }
  // With address printing off, the symbol stands alone and needs no leading blank. An address
  // without a symbol then produces no output at all.
  if (print_address)
    {
      print_address_hex(address, 1, stream);
      print_address_with_symbol(address, stream, demangle, " ");
    }
  else
    print_address_with_symbol(address, stream, demangle, "");
}

// ---- Instructions -------------------------------------------------------------------

int disassembly_printf (void *stream, const char *format, ...)
{
  // This is the output callback of the disassembler, which knows the stream only as an untyped
  // pointer. The stream stored in the context must therefore be a FILE, and the text goes through
  // the paged output like everything else here. The result is a constant 0, not a character count.
  va_list args;
  va_start(args, format);
  paged_vfprintf(static_cast<FILE *>(stream), format, args);
  va_end(args);
  return 0;
}

// Addresses inside instructions (branch targets, literal pools) in their symbolic form.
static void disassembly_print_address (uint32_t address, disassembly_context *context)
{
  print_address_full(address, static_cast<FILE *>(context->stream));
}

// The one context every instruction is printed with.
static disassembly_context shared_context;

// Fills the shared context once, from address_print_module_init, and has to run before the first
// call of print_one_instruction.
static void init_disassembly_context ()
{
  // The buffer is static because the context may keep a pointer to it after this function returns.
  // Its length is given as 0: instruction bytes are meant to come from the target through
  // read_memory.
  static const uint8_t nothing[1] = {0};
  // This assignment replaces the whole structure, so the three callbacks have to be set after it;
  // set earlier, they would be overwritten.
  shared_context = disasm_buffer_context(nothing, 0, 0, disassembly_printf, stdout);
  shared_context.read_memory = disassembler_read_memory;
  shared_context.memory_error = disassembler_memory_error;
  shared_context.print_address = disassembly_print_address;
}

// Returns the length in bytes of the instruction printed. cmd_disassemble adds it to its address,
// so a result of zero or less must not get back to the caller: it would stop the dump from
// advancing. It is reported as a memory error at that address instead.
int print_one_instruction (uint64_t address, FILE *stream)
{
  if (!instruction_printer)
    report_internal_error("print_one_instruction: no instruction printer is installed");
  // The stream, byte order and machine are refreshed on each call because the context is shared
  // and the target may have changed since the last instruction.
  shared_context.stream = stream;
  shared_context.byte_order = target_byte_order == BYTE_ORDER_BIG ? 0 : 1;
  // Without a known architecture the machine from the previous call, or from the initial context,
  // remains in force.
  if (target_architecture)
    shared_context.machine = target_architecture->machine;
  int length = instruction_printer(static_cast<target_address>(address), &shared_context);
  if (length <= 0)
    report_memory_error(5, static_cast<target_address>(address));
  return length;
}

// ---- "disassemble" ------------------------------------------------------------------

static void cmd_disassemble (const char *argument, int)
{
  // Stays null for an explicit range, and that is what selects the "from ... to ..." heading
  // below.
  const char *name = nullptr;
  target_address low = 0, high = 0;
  // The first blank divides the two addresses, so the first one has to be written without blanks
  // while the second may contain them: "0x100 0x100 + 32" dumps from 0x100 up to 0x120.
  const char *blank = argument ? std::strchr(argument, ' ') : nullptr;
  if (!argument || !*argument)
    {
      if (!selected_frame)
        report_error("No frame selected.\n");
      if (!pc_function_bounds(frame_pc_value(selected_frame), &name, &low, &high))
        report_error("No function contains program counter for selected frame.\n");
    }
  else if (!blank)
    {
      auto address = static_cast<target_address>(eval_string_to_address(argument));
      if (!pc_function_bounds(address, &name, &low, &high))
        report_error("No function contains specified address.\n");
      // The bounds found above are run addresses. If the user named an address in the load range
      // of an overlay, both ends are moved there, so that the dump covers the copy that was asked
      // about.
      if (overlay_mode != OVERLAY_OFF)
        {
          zib_section *section = overlay_section_at_pc(address);
          if (section && pc_in_overlay_load_range(address, section))
            {
              low = static_cast<target_address>(overlay_run_to_load_address(low, section));
              high = static_cast<target_address>(overlay_run_to_load_address(high, section));
            }
        }
    }
  else
    {
      std::string first(argument, blank);
      low = static_cast<target_address>(eval_string_to_address(first.c_str()));
      // The whole rest of the line is one expression; the address it yields is the end of the
      // range and is itself not included.
      high = static_cast<target_address>(eval_string_to_address(blank + 1));
      name = nullptr;
    }

  paged_printf("Dump of assembler code ");
  if (name)
    paged_printf("for function %s:\n", name);
  else
    {
      paged_printf("from ");
      print_address_hex(low, 1, stdout);
      paged_printf(" to ");
      print_address_hex(high, 1, stdout);
      paged_printf(":\n");
    }
  // The end is exclusive. The counter is 64 bits wide, so that an instruction at the very top of a
  // 32-bit address space carries it past high instead of wrapping to a small value and starting
  // over. The last instruction may reach beyond high if high falls in its middle.
  for (uint64_t pc = low; pc < high;)
    {
      // Gives the user a chance to stop a long dump between two instructions.
      poll_interrupt();
      print_address_full(pc, stdout);
      paged_puts(":\t");
      set_wrap_point("    ");
      pc += print_one_instruction(pc, stdout);
      paged_puts("\n");
    }
  paged_printf("End of assembler dump.\n");
  flush_stream(stdout);
}

// ---- "info symbol" ------------------------------------------------------------------

static void cmd_info_symbol (const char *argument, int)
{
  if (!argument || !*argument)
    report_missing_argument("address");
  uint64_t address = eval_string_to_address(argument);
  // Records whether some section produced a line; the search does not stop at the first hit.
  // Overlay sections can share run addresses, so one address may be described several times.
  bool matched = false;
  for (objfile *o = objfile_list; o; o = o->next)
    for (objfile_section *s = o->sections; s && s < o->sections_end; s++)
      {
        // Starts from the given address for each section, because the translation below holds for
        // one overlay section alone.
        uint64_t run_address = address;
        bool overlaid = s->section && section_overlaid(s->section);
        bool in_load_range = overlaid && pc_in_overlay_load_range(address, s->section);
        if (in_load_range)
          run_address = overlay_load_to_run_address(address, s->section);
        // The range is half open: the end address belongs to whatever follows. The comparison uses
        // the run address, as the section bounds do.
        if (run_address < s->address || run_address >= s->end_address)
          continue;
        const msymbol *m = msymbol_at_pc_in_section(run_address, s->section);
        if (!m || !m->name)
          continue;
        // Set only once there is a name to print. An address inside a section but without a named
        // minimal symbol still ends in "No symbol matches".
        matched = true;
        const char *name = print_demangle && m->demangled_name ? m->demangled_name : m->name;
        // With a symbol at 0x1000, address 0x1000 gives "name in section .text" and 0x1008 gives
        // "name + 8 in section .text". The overlay words, if there are any, go between "in" and
        // "section".
        if (run_address == m->address)
          paged_printf("%s in ", name);
        else
          paged_printf("%s + %u in ", name, static_cast<unsigned int>(run_address - m->address));
        if (in_load_range)
          paged_printf("load address range of ");
        if (overlaid)
          paged_printf("%s overlay ", overlay_section_mapped(s->section) ? "mapped" : "unmapped");
        paged_printf("section %s\n", s->section && s->section->name ? s->section->name : "");
      }
  if (!matched)
    paged_printf("No symbol matches %s.\n", argument);
}

// ---- "info address" -----------------------------------------------------------------

static void print_overlay_load_note (uint64_t address, zib_section *section)
{
  // Adds nothing for ordinary sections, so callers can use it unconditionally after printing a run
  // address. The text begins with a comma and has no full stop; the caller ends the sentence.
  if (!section || !section_overlaid(section))
    return;
  paged_printf(",\n -- loaded at ");
  print_address_hex(overlay_run_to_load_address(address, section), 1, stdout);
  paged_printf(" in overlay section %s", section->name ? section->name : "");
}

static const char *register_name_of (int64_t number)
{
  // The number comes from symbol data, so it is checked against the table before it is used as an
  // index. A register without a name also gives an empty text, which "%s" can print.
  if (number < 0 || number >= REGISTER_COUNT || !register_names[number])
    return "";
  return register_names[number];
}

static void cmd_info_address (const char *argument, int)
{
  if (!argument || !*argument)
    report_error("Argument required.");
  // The lookup sets this when the name is a member of the class of "this" and not a symbol of its
  // own. It is tested only after the lookup has returned no symbol.
  int is_field_of_this = 0;
  symbol *sym = find_symbol_by_name(argument, selected_frame_block(), NAMESPACE_VARIABLE,
                                    &is_field_of_this, nullptr);
  if (!sym)
    {
      if (is_field_of_this)
        {
          paged_printf("Symbol \"");
          paged_print_symbol_name(stdout, argument, current_language->id, 3);
          paged_printf("\" is a field of the local class variable `this'\n");
          return;
        }
      // Last resort: a name known to the linker but not to the debugging information. It has an
      // address but no storage class, so it gets its own sentence and never reaches the switch.
      msymbol *m = msymbol_by_name(argument, nullptr);
      if (!m)
        report_error("No symbol \"%s\" in current context.", argument);
      paged_printf("Symbol \"");
      paged_print_symbol_name(stdout, argument, current_language->id, 3);
      paged_printf("\" is at ");
      print_address_hex(m->address, 1, stdout);
      paged_printf(" in a file compiled without debugging");
      print_overlay_load_note(m->address, m->section);
      paged_printf(".\n");
      return;
    }

  paged_printf("Symbol \"");
  paged_print_symbol_name(stdout, sym->name, current_language->id, 3);
  paged_printf("\" is ");
  // The same field serves as address, register number or offset, depending on the storage class.
  // Reading it as signed makes an offset below the frame base print as, say, -8 instead of a huge
  // positive number.
  int64_t offset = static_cast<int64_t>(sym->value.address);
  // Used by the classes that have a fixed address; it adds the load address if the symbol lives in
  // an overlay section.
  auto address_with_note = [&] (const char *text, uint64_t address) {
    paged_printf("%s", text);
    print_address_hex(address, 1, stdout);
    print_overlay_load_note(address, sym->section);
  };
  switch (sym->address_class)
    {
    case LOC_CONSTANT_INT:
    case LOC_CONSTANT_BYTES:
      paged_printf("constant");
      break;
    case LOC_CODE_LABEL:
      address_with_note("a label at address ", sym->value.address);
      break;
    case LOC_REG:
      paged_printf("a variable in register %s", register_name_of(offset));
      break;
    case LOC_STATIC:
      address_with_note("static storage at address ", sym->value.address);
      break;
    case LOC_REGPARM:
      paged_printf("an argument in register %s", register_name_of(offset));
      break;
    case LOC_REGPARM_ADDR:
      paged_printf("address of an argument in register %s", register_name_of(offset));
      break;
    case LOC_ARG:
      paged_printf("an argument at offset %ld", static_cast<long>(offset));
      break;
    case LOC_SHUFFLED_ARG:
      paged_printf("an argument at frame offset %ld", static_cast<long>(offset));
      break;
    case LOC_LOCAL:
      paged_printf("a local variable at frame offset %ld", static_cast<long>(offset));
      break;
    case LOC_ARG_BY_REFERENCE:
      paged_printf("a reference argument at offset %ld", static_cast<long>(offset));
      break;
    case LOC_BASEREG:
      paged_printf("a variable at offset %ld from register %s", static_cast<long>(offset),
                   register_name_of(sym->base_register));
      break;
    case LOC_BASEREG_PARAM:
      paged_printf("an argument at offset %ld from register %s", static_cast<long>(offset),
                   register_name_of(sym->base_register));
      break;
    case LOC_TYPE:
      paged_printf("a typedef");
      break;
    case LOC_FUNCTION:
      // A function's address is the start of its block, not the address field. Without a block, 0
      // is shown.
      address_with_note("a function at address ",
                        sym->value.function_block ? sym->value.function_block->start : 0);
      break;
    case LOC_UNRESOLVED:
      // The debugging information does not say where the symbol is, so the address is taken from
      // the minimal symbol of the same name.
      if (msymbol *m = msymbol_by_name(sym->name, nullptr))
        address_with_note("static storage at address ", m->address);
      else
        paged_printf("unresolved");
      break;
    case LOC_OPTIMIZED_AWAY:
      paged_printf("optimized out");
      break;
    default:
      paged_printf("of unknown (botched) type");
      break;
    }
  paged_printf(".\n");
}

// ---- Frame arguments ----------------------------------------------------------------

void print_symbol_value_in_frame (symbol *sym, frame_record *frame, FILE *stream)
{
  value_object *value = symbol_value_in_frame(sym, frame);
  if (!value)
    report_error("Cannot find the value of \"%s\" in this frame.", sym->name);
  print_value_object(value, stream, 0, 2);
}

// Tells arguments from the other symbols of a function's block. print_frame_arguments skips
// whatever is not listed here, so a new argument class has to be added or it disappears from the
// frame lines.
static bool printed_argument_class (int address_class)
{
  return address_class == LOC_ARG || address_class == LOC_ARG_BY_REFERENCE
         || address_class == LOC_REGPARM || address_class == LOC_REGPARM_ADDR
         || address_class == LOC_SHUFFLED_ARG || address_class == LOC_BASEREG_PARAM;
}

void print_frame_arguments (symbol *function, frame_record *frame, int word_count, FILE *stream)
{
  // Without a function symbol there is no block. The first loop is then skipped, and the extra
  // words below are the only thing that can be printed.
  block *b = function && function->address_class == LOC_FUNCTION
             ? function->value.function_block : nullptr;
  // Counts what has been printed, named arguments and raw words together, to place the commas.
  // words_printed and highest_end follow only the arguments on the stack, for the raw words at the
  // end.
  int printed = 0;
  int words_printed = 0;
  int64_t highest_end = 0;
  for (int i = 0; b && i < b->symbol_count; i++)
    {
      poll_interrupt();
      symbol *sym = b->symbols[i];
      if (!printed_argument_class(sym->address_class))
        continue;
      if (sym->address_class == LOC_ARG || sym->address_class == LOC_ARG_BY_REFERENCE)
        {
          int length = sym->type ? type_resolve(sym->type)->length : 0;
          int64_t end = static_cast<int64_t>(sym->value.address) + length;
          // Rounds the end of the argument up to a multiple of four. An argument of 2 bytes at
          // offset 4 ends at 6, which becomes 8. The size in words is rounded up the same way
          // below, so 9 bytes count as 3 words.
          end = (end + 3) / 4 * 4;
          if (end > highest_end)
            highest_end = end;
          words_printed += (length + 3) / 4;
        }
      if (sym->name && *sym->name)
        {
          // A function may have a second symbol with the argument's name that says where the value
          // is kept later. The looked-up symbol is preferred, except when it is a register
          // variable; then the argument's own symbol is kept. The offsets above were taken before
          // this exchange.
          symbol *again = block_find_symbol(b, sym->name, NAMESPACE_VARIABLE);
          if (again && again->address_class != LOC_REG)
            sym = again;
        }
      if (printed++)
        paged_fputs(", ", stream);
      set_wrap_point("    ");
      // The annotation calls bracket the parts in a fixed order: beginning, end of the name,
      // value, end. They have to stay paired with the output between them.
      annot_arg_begin();
      paged_print_symbol_name(stream, sym->name, sym->language, 3);
      annot_arg_name_end();
      paged_fputs("=", stream);
      value_object *value = symbol_value_in_frame(sym, frame);
      annot_arg_value(value ? value->type : nullptr);
      if (value)
        print_value_contents(value->type, value_contents(value),
                             value->lval == LVAL_IN_MEMORY ? value->location.address : 0,
                             stream, 0, 0, 2, 0);
      else
        paged_fputs("???", stream);
      annot_arg_end();
    }
  // A count of -1 means that the number of argument words is not known. Without a frame address
  // there is nowhere to read them from.
  if (word_count == -1 || !frame || frame->frame_address == 0)
    return;
  // Words passed beyond the declared arguments are shown as plain numbers. With 5 words in the
  // frame and 3 already covered, two are read, at highest_end and highest_end + 4 from the frame
  // address. If the declared arguments cover them all, the loop does not run.
  for (int i = 0; i < word_count - words_printed; i++)
    {
      target_address at = static_cast<target_address>(frame->frame_address + highest_end + 4 * i);
      long word = static_cast<long>(read_target_signed(at, 4));
      if (printed++)
        paged_fputs(", ", stream);
      paged_fprintf(stream, "%ld", word);
    }
}

// ---- Registration -------------------------------------------------------------------

void address_print_module_init ()
{
  // Prepares the context before "disassemble" is registered, so the command cannot run with an
  // empty one.
  init_disassembly_context();
  // Each "set" command is created first and its result is used to derive the matching "show"
  // command, so one description serves both.
  derive_show_command(register_setting("max-symbolic-offset", class_none, kind_count_unlimited,
                                       &max_symbolic_offset,
                                       "Set the largest offset that will be printed in "
                                       "<symbol+1234> form.",
                                       &set_print_list),
                      &show_print_list);
  derive_show_command(register_setting("symbol-filename", class_none, kind_on_off,
                                       &print_symbol_filename,
                                       "Set printing of source filename and line number with "
                                       "<symbol>.",
                                       &set_print_list),
                      &show_print_list);
  register_info_command("symbol", cmd_info_symbol,
                        "Describe what symbol is at location ADDR.\n"
                        "Only for symbols with fixed locations (global or static scope).");
  register_info_command("address", cmd_info_address, "Describe where symbol SYM is stored.");
  register_top_command("disassemble", class_data, cmd_disassemble,
                       "Disassemble a specified section of memory.\n"
                       "Default is the function surrounding the pc of the selected frame.\n"
                       "With a single argument, the function surrounding that address is dumped.\n"
                       "Two arguments are taken as a range of memory to dump.");
}
