// vorntk/commands.cpp: the Tcl commands of the bridge.
//
// Each handler runs inside the bridge's command wrapper (bridge.cpp): it answers by
// appending list elements to the result sink or by printing through the debugger's
// output routines, whose text the wrapper collects into the same result.  Failures are
// debugger errors; the wrapper turns them into TCL_ERROR with the message as the result.
//
// Divisions: argument checks; running commands and locations; files and functions;
// registers; disassembly; expressions; breakpoints; the command table.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/cli.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "disasm/disasm.h"
#include "infrun/frame.h"
#include "infrun/target.h"
#include "lang/lang.h"
#include "platform/paths.h"
#include "support/floatformat.h"
#include "symtab/symtab.h"
#include "symtab/types.h"
#include "vorntk/vorntk_internal.h"
#include "zib/zib.h"

// ---- Argument checks ----------------------------------------------------------------

static void require_argument_count (int argc, int low, int high)
{
  if (argc < low || argc > high)
    report_error("wrong # args");
}

// ---- Running commands and locations -------------------------------------------------

// "vorn_cmd LINE": runs one command line as if typed, then the command lists of the
// breakpoints of the last stop.  Ignored while a running command is under way.
static int vorn_cmd (ClientData, Tcl_Interp *, int argc, const char *argv[])
{
  require_argument_count(argc, 2, 2);
  if (vorntk_busy)
    return TCL_OK;
  execute_command_line(argv[1], 1);
  stop_status_run_commands(&last_stop_status);
  return TCL_OK;
}

static void free_position_items (void *list)
{
  std::free(static_cast<source_position_list *>(list)->items);
}

// "vorn_loc [LOCATION]": file name, function, full file name, line, pc and the pc of the
// last stop, for the selected frame (or the last stop) or for a location text.
static int vorn_loc (ClientData, Tcl_Interp *, int argc, const char *argv[])
{
  require_argument_count(argc, 1, 2);
  target_address pc;
  source_position where{};
  if (argc == 1)
    {
      pc = selected_frame ? frame_pc_value(selected_frame) : last_stop_pc();
      where = source_line_at_pc(pc, 0);
    }
  else
    {
      source_position_list list = parse_location_spec_string(argv[1], 1);
      push_cleanup(free_position_items, &list);
      if (list.count > 1)
        report_error("Ambiguous line spec");
      if (list.count == 1)
        where = list.items[0];
      // A FILE:LINE position comes without its pc; the line's first address is it.
      if (!where.pc && where.symtab && where.line)
        where.pc = pc_of_source_line(where.symtab, where.line);
      pc = where.pc;
    }
  const char *function = nullptr;
  pc_function_bounds(pc, &function, nullptr, nullptr);
  const char *full_name = where.symtab ? symtab_source_full_name(where.symtab) : nullptr;
  vorntk_append_element(where.symtab ? where.symtab->file_name : "");
  vorntk_append_element(function ? function : "");
  vorntk_append_element(full_name ? full_name : "");
  vorntk_append_elementf("%d", where.line);
  vorntk_append_elementf("0x%s", format_hex_value(static_cast<unsigned long>(pc)));
  vorntk_append_elementf("0x%s", format_hex_value(static_cast<unsigned long>(last_stop_pc())));
  return TCL_OK;
}

// "vorn_path_conv PATH": the full Windows form of the path with "/" separators.
static int vorn_path_conv (ClientData, Tcl_Interp *, int argc, const char *argv[])
{
  require_argument_count(argc, 2, 2);
  std::string converted(std::strlen(argv[1]) * 2 + 4096, '\0');
  if (tarsk32_conv_to_full_win32_path(argv[1], converted.data(), converted.size()) != 0)
    report_error("Path too long: %s", argv[1]);
  converted.resize(std::strlen(converted.c_str()));
  std::replace(converted.begin(), converted.end(), '\\', '/');
  vorntk_append_text(converted.c_str());
  return TCL_OK;
}

// "vorn_stop": asks the target to stop the program.
static int vorn_stop (ClientData, Tcl_Interp *, int, const char *[])
{
  if (active_target.target_stop)
    active_target.target_stop();
  else
    quit_requested = 1;
  return TCL_OK;
}

// ---- Files and functions ------------------------------------------------------------

static symtab *symtab_or_error (const char *name)
{
  symtab *s = symtab_for_filename(name);
  if (!s)
    report_error("No such file");
  return s;
}

// "vorn_sourcelines FILE": the line numbers that have code, one per address.
static int vorn_sourcelines (ClientData, Tcl_Interp *, int argc, const char *argv[])
{
  require_argument_count(argc, 2, 2);
  symtab *s = symtab_or_error(argv[1]);
  const line_table *lines = s->lines;
  if (!lines || lines->entry_count == 0)
    {
      vorntk_append_element("");
      return TCL_OK;
    }
  for (int i = 0; i < lines->entry_count; i++)
    if (i == lines->entry_count - 1 || lines->entries[i].pc != lines->entries[i + 1].pc)
      vorntk_append_elementf("%d", lines->entries[i].line);
  return TCL_OK;
}

// "vorn_listfiles": the file names of every partial symtab, then of every full one.
static int vorn_listfiles (ClientData, Tcl_Interp *, int, const char *[])
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      vorntk_append_element(p->file_name);
  for (objfile *o = objfile_list; o; o = o->next)
    for (symtab *s = o->symtabs; s; s = s->next)
      vorntk_append_element(s->file_name);
  return TCL_OK;
}

// "vorn_listfuncs FILE": the functions of the file's global and static blocks, each
// block sorted by name first.
static int vorn_listfuncs (ClientData, Tcl_Interp *, int argc, const char *argv[])
{
  require_argument_count(argc, 2, 2);
  symtab *s = symtab_or_error(argv[1]);
  if (!s->blocks)
    return TCL_OK;
  for (int index : { GLOBAL_BLOCK, STATIC_BLOCK })
    {
      if (index >= s->blocks->block_count)
        break;
      block *b = s->blocks->blocks[index];
      if (b->symbol_count < BLOCK_SORT_THRESHOLD || b->function)
        block_sort_symbols(b);
      for (int i = 0; i < b->symbol_count; i++)
        if (b->symbols[i]->address_class == LOC_FUNCTION)
          vorntk_append_element(b->symbols[i]->name);
    }
  return TCL_OK;
}

// ---- Registers ----------------------------------------------------------------------

static bool register_has_name (int regno)
{
  return register_names[regno] && register_names[regno][0];
}

// The register numbers named from argv[first] on, or, without any, every register up
// to the first one without a name.  A number outside 0-58 or naming no register of
// this machine is "bad register number".
static std::vector<int> register_list (int argc, const char *argv[], int first)
{
  std::vector<int> numbers;
  if (argc <= first)
    {
      for (int regno = 0; regno < REGISTER_COUNT && register_has_name(regno); regno++)
        numbers.push_back(regno);
      return numbers;
    }
  for (int i = first; i < argc; i++)
    {
      char *end = nullptr;
      errno = 0;
      long regno = std::strtol(argv[i], &end, 10);
      if (end == argv[i] || *end || errno || regno < 0 || regno >= REGISTER_COUNT
          || !register_has_name(static_cast<int>(regno)))
        report_error("bad register number");
      numbers.push_back(static_cast<int>(regno));
    }
  return numbers;
}

// "vorn_regnames [N...]": the register names.
static int vorn_regnames (ClientData, Tcl_Interp *, int argc, const char *argv[])
{
  for (int regno : register_list(argc, argv, 1))
    vorntk_append_element(register_names[regno]);
  return TCL_OK;
}

// "vorn_fetch_registers FORMAT [N...]": each register's value in the selected frame
// followed by a blank; format "r" is the raw word in hex, most significant byte first.
static int vorn_fetch_registers (ClientData, Tcl_Interp *, int argc, const char *argv[])
{
  require_argument_count(argc, 2, INT32_MAX);
  int format = static_cast<unsigned char>(argv[1][0]);
  // An unknown letter would reach the value printer, which takes it for an internal
  // fault; it is the user's mistake.
  if (format != 'r' && format != 0 && !print_format_letter_known(format))
    report_error("Undefined output format \"%c\".", format);
  for (int regno : register_list(argc, argv, 2))
    {
      uint8_t raw[REGISTER_SIZE];
      if (read_frame_register_raw(regno, raw))
        vorntk_append_element("Optimized out");
      else if (format == 'r')
        {
          bool big = target_byte_order == BYTE_ORDER_BIG;
          raw_printf("0x");
          for (int i = 0; i < REGISTER_SIZE; i++)
            raw_printf("%02x", raw[big ? i : REGISTER_SIZE - 1 - i]);
        }
      else
        print_value_contents(register_is_float(regno) ? builtin_float : builtin_int, raw, 0,
                             stdout, format, 1, 0, 2);
      vorntk_append_text(" ");
    }
  return TCL_OK;
}

// The raw value of each register when "vorn_changed_register_list" last looked.
static uint8_t saved_registers[REGISTER_COUNT][REGISTER_SIZE];

// "vorn_changed_register_list [N...]": the registers whose value changed since the
// last call (the first call: those that are not 0).
static int vorn_changed_register_list (ClientData, Tcl_Interp *, int argc, const char *argv[])
{
  for (int regno : register_list(argc, argv, 1))
    {
      uint8_t raw[REGISTER_SIZE];
      if (read_frame_register_raw(regno, raw))
        continue;
      if (std::memcmp(raw, saved_registers[regno], REGISTER_SIZE) == 0)
        continue;
      std::memcpy(saved_registers[regno], raw, REGISTER_SIZE);
      vorntk_append_elementf("%d", regno);
    }
  return TCL_OK;
}

// ---- Disassembly --------------------------------------------------------------------

// Code read from the executable file: 0 for the whole request, else the C library's
// error code (5 when it has none).
static int read_code_from_exec_file (uint32_t address, uint8_t *buffer, uint32_t length,
                                     disassembly_context *)
{
  int done = read_exec_file_memory(address, buffer, static_cast<int>(length));
  if (done == static_cast<int>(length))
    return 0;
  return errno ? errno : TARGET_EIO;
}

static disassembly_context bridge_context;
static bool bridge_context_ready = false;

static disassembly_context *prepare_disassembly_context ()
{
  if (!bridge_context_ready)
    {
      static const uint8_t nothing[1] = {0};
      bridge_context = disasm_buffer_context(nothing, 0, 0, disassembly_printf, stdout);
      bridge_context.memory_error = disassembler_memory_error;
      bridge_context.print_address = disassembler_print_address;
      bridge_context_ready = true;
    }
  bridge_context.machine = target_architecture ? target_architecture->machine : 0;
  bridge_context.byte_order = target_byte_order == BYTE_ORDER_BIG ? 0 : 1;
  if (vorntk_disassemble_from_exec == -1)
    {
      const char *name = active_target.short_name ? active_target.short_name : "";
      bool live = std::strcmp(name, "child") == 0 || std::strcmp(name, "procfs") == 0
                  || std::strcmp(name, "vxprocess") == 0;
      vorntk_disassemble_from_exec = live ? 0 : 1;
    }
  bridge_context.read_memory = vorntk_disassemble_from_exec ? read_code_from_exec_file
                                                            : disassembler_read_memory;
  return &bridge_context;
}

// The instructions in [low, high), one per line.  Everything goes through the paged
// routines, as the symbolic addresses do, so the two never come out of order.
static void print_instruction_range (target_address low, target_address high,
                                     disassembly_context *context)
{
  for (target_address pc = low; pc < high;)
    {
      if (quit_requested)
        report_quit();
      if (on_busy_tick)
        on_busy_tick();
      paged_puts("    ");
      print_address_full(pc, stdout);
      paged_puts(":\t    ");
      int length = instruction_printer(pc, context);
      paged_puts("\n");
      if (length <= 0)
        break;
      pc += static_cast<target_address>(length);
    }
}

// One source line's code in a mixed listing.
struct line_range_item {
  int line;
  target_address start;
  target_address end;
};

// The items of the line table entries from "low" to "high"; "unordered" is set when an
// entry's successor has a smaller line number.
static std::vector<line_range_item> collect_line_items (const line_table *lines,
                                                        target_address low,
                                                        target_address high,
                                                        bool *unordered)
{
  std::vector<line_range_item> items;
  const line_table_entry *entries = lines->entries;
  int count = lines->entry_count;
  int i = 0;
  while (i < count && entries[i].pc < low)
    i++;
  *unordered = false;
  for (; i < count - 1 && entries[i].pc < high; i++)
    {
      if (entries[i + 1].line < entries[i].line)
        *unordered = true;
      if (entries[i + 1].line == entries[i].line && entries[i + 1].pc == entries[i].pc)
        continue;
      items.push_back({ entries[i].line, entries[i].pc, entries[i + 1].pc });
    }
  if (i == count - 1 && entries[i].pc < high)
    {
      source_position where = source_line_at_pc(entries[i].pc, 0);
      items.push_back({ entries[i].line, entries[i].pc, where.end ? where.end : high });
    }
  return items;
}

static void print_mixed_listing (symtab *s, target_address low, target_address high,
                                 disassembly_context *context)
{
  bool unordered = false;
  std::vector<line_range_item> items = collect_line_items(s->lines, low, high, &unordered);
  if (unordered)
    std::sort(items.begin(), items.end(), [] (const line_range_item &a, const line_range_item &b) {
      return a.line != b.line ? a.line < b.line : a.start < b.start;
    });
  int next_line = 0;
  for (const line_range_item &item : items)
    {
      if (item.line >= next_line)
        {
          print_source_line_range(s, next_line ? next_line : item.line, item.line + 1, 0);
          next_line = item.line + 1;
        }
      print_instruction_range(item.start, item.end, context);
    }
}

// "vorn_disassemble source|nosource LOW [HIGH]": the instructions from LOW to HIGH (or
// of the function holding LOW), with their source lines in mode "source".
static int vorn_disassemble (ClientData, Tcl_Interp *, int argc, const char *argv[])
{
  require_argument_count(argc, 3, 4);
  disassembly_context *context = prepare_disassembly_context();
  bool with_source = std::strcmp(argv[1], "source") == 0;
  if (!with_source && std::strcmp(argv[1], "nosource") != 0)
    report_error("First arg must be 'source' or 'nosource'");
  auto low = static_cast<target_address>(eval_string_to_address(argv[2]));
  target_address high = 0;
  if (argc == 4)
    high = static_cast<target_address>(eval_string_to_address(argv[3]));
  else if (!pc_function_bounds(low, nullptr, &low, &high))
    report_error("No function contains specified address");

  symtab *s = with_source ? symtab_at_pc(low) : nullptr;
  if (s && s->lines)
    print_mixed_listing(s, low, high, context);
  else
    print_instruction_range(low, high, context);
  flush_stream(stdout);
  return TCL_OK;
}

// ---- Expressions --------------------------------------------------------------------

static void free_expression_cleanup (void *expression)
{
  free_parsed_expression(static_cast<parsed_expression *>(expression));
}

// "vorn_eval EXPRESSION": the value as the current language prints it.
static int vorn_eval (ClientData, Tcl_Interp *, int argc, const char *argv[])
{
  require_argument_count(argc, 2, 2);
  parsed_expression *expression = parse_expression_string(argv[1]);
  push_cleanup(free_expression_cleanup, expression);
  value_object *value = expression_evaluate(expression);
  const unsigned char *bytes = value_contents(value);
  uint64_t address = value->lval == LVAL_IN_MEMORY
                     ? static_cast<uint64_t>(value->location.address + value->offset) : 0;
  print_value_contents(value->type, bytes, address, stdout, 0, 0, 0, 0);
  return TCL_OK;
}

// ---- Breakpoints --------------------------------------------------------------------

// Indexed by breakpoint type (ORDER BPTYPE).
static const char *const breakpoint_type_names[] = {
  "breakpoint", "hardware breakpoint", "until", "finish", "watchpoint",
  "hardware watchpoint", "read watchpoint", "access watchpoint", "longjmp",
  "longjmp resume", "step resume", "through sigtramp", "watchpoint scope", "call dummy",
};
static_assert(std::size(breakpoint_type_names) == 14);

// Indexed by disposition.
static const char *const disposition_names[] = { "delete", "delstop", "disable", "donttouch" };
static_assert(std::size(disposition_names) == 4);

static void append_ordinary_number (const breakpoint_view &view, void *)
{
  if (view.kind == 0)
    vorntk_append_elementf("%d", view.number);
}

// "vorn_get_breakpoint_list": the numbers of the ordinary breakpoints.
static int vorn_get_breakpoint_list (ClientData, Tcl_Interp *, int argc, const char *[])
{
  require_argument_count(argc, 1, 1);
  visit_breakpoints(append_ordinary_number, nullptr);
  return TCL_OK;
}

// "vorn_get_breakpoint_info N": file, line, address, type, enabled, disposition, silent,
// ignore count, command lines, condition, thread and hit count of breakpoint N.
static int vorn_get_breakpoint_info (ClientData, Tcl_Interp *, int argc, const char *argv[])
{
  require_argument_count(argc, 2, 2);
  int number = std::atoi(argv[1]);
  breakpoint_view view;
  if (!view_breakpoint_by_number(number, &view) || view.kind != 0)
    report_error("Breakpoint #%d does not exist", number);
  source_position where = source_line_at_pc(view.address, 0);
  const char *file = where.symtab ? symtab_source_full_name(where.symtab) : nullptr;
  vorntk_append_element(file ? file : "");
  vorntk_append_elementf("%d", where.line);
  vorntk_append_elementf("0x%lx", static_cast<unsigned long>(view.address));
  vorntk_append_element(breakpoint_type_names[view.kind]);
  vorntk_append_element(view.enable_state == 1 ? "1" : "0");
  vorntk_append_element(view.disposition >= 0 && view.disposition < 4
                        ? disposition_names[view.disposition] : "");
  vorntk_append_elementf("%d", view.silent);
  vorntk_append_elementf("%d", view.ignore_count);
  vorntk_start_sublist();
  for (const command_node *node = view.commands; node; node = node->next_line)
    vorntk_append_element(node->line ? node->line : "");
  vorntk_end_sublist();
  vorntk_append_element(view.condition_text ? view.condition_text : "");
  vorntk_append_elementf("%d", view.thread_number);
  vorntk_append_elementf("%d", view.hit_count);
  return TCL_OK;
}

// ---- The command table --------------------------------------------------------------

const vorntk_command_entry vorntk_commands[] = {
  { "vorn_cmd",                   vorn_cmd },
  { "vorn_loc",                   vorn_loc },
  { "vorn_path_conv",             vorn_path_conv },
  { "vorn_sourcelines",           vorn_sourcelines },
  { "vorn_listfiles",             vorn_listfiles },
  { "vorn_listfuncs",             vorn_listfuncs },
  { "vorn_stop",                  vorn_stop },
  { "vorn_regnames",              vorn_regnames },
  { "vorn_fetch_registers",       vorn_fetch_registers },
  { "vorn_changed_register_list", vorn_changed_register_list },
  { "vorn_disassemble",           vorn_disassemble },
  { "vorn_eval",                  vorn_eval },
  { "vorn_get_breakpoint_list",   vorn_get_breakpoint_list },
  { "vorn_get_breakpoint_info",   vorn_get_breakpoint_info },
  { nullptr,                      nullptr },
};
static_assert(std::size(vorntk_commands) == 15);
