// infrun/breakpoint_table.cpp: "info breakpoints" (and "info watchpoints"), the table of
// the user breakpoints and watchpoints, and "maintenance info breakpoints", which lists
// every record of the chain.  The table is bracketed by annotation records so that front
// ends can read it field by field.
#include "infrun/breakpoint.h"

#include "core/annotate.h"
#include "core/cli.h"
#include "core/output.h"
#include "lang/lang.h"
#include "symtab/types.h"

// The types the table shows without the all-types flag.
static bool listed_type (int kind)
{
  return kind == bp_breakpoint || kind == bp_hardware_breakpoint
         || breakpoint_is_watchpoint_type(kind);
}

static char enable_letter (int state)
{
  return state == BP_ENABLED ? 'y' : 'n';
}

// The "What" column of a breakpoint that is no watchpoint: the function and source line,
// or the address in its symbolic form.
static void print_breakpoint_place (const breakpoint_record *b, int wrap_indent)
{
  if (b->source_file)
    {
      if (symbol *function = function_at_pc_in_section(b->address, b->code_section))
        {
          const char *demangled = symbol_demangled_name(function);
          paged_fputs("in ", stdout);
          paged_fputs(print_demangle && demangled ? demangled : function->name, stdout);
          set_wrap_point(blank_string(wrap_indent));
          paged_fputs(" at ", stdout);
        }
      paged_printf("%s:%d", b->source_file, b->line_number);
      return;
    }
  // Only the symbol and its offset: the address column (when shown) has the number.
  print_address_with_symbol(b->address, stdout, 1, " ");
}

static void print_breakpoint_row (breakpoint_record *b)
{
  int wrap_indent = print_address ? 38 : 27;
  annot_record();
  annot_field(0);
  paged_printf("%-3d ", b->number);
  annot_field(1);
  paged_printf("%-14s ", breakpoint_type_name(b->kind));
  annot_field(2);
  paged_printf("%-4s ", breakpoint_disposition_name(b->disposition));
  annot_field(3);
  paged_printf("%-3c ", enable_letter(b->enable_state));
  if (breakpoint_is_watchpoint_type(b->kind))
    {
      annot_field(5);
      if (b->watch_expression)
        print_parsed_expression(b->watch_expression, stdout);
      else if (b->expression_text)
        paged_fputs(b->expression_text, stdout);
    }
  else
    {
      if (print_address)
        {
          annot_field(4);
          paged_printf("%s ", language_hex_string_custom(static_cast<int64_t>(b->address), "08"));
        }
      annot_field(5);
      print_breakpoint_place(b, wrap_indent);
    }
  paged_fputs("\n", stdout);

  if (b->limit_frame)
    {
      annot_field(6);
      paged_fputs("\tstop only in stack frame at ", stdout);
      print_address_hex(b->limit_frame, 1, stdout);
      paged_fputs("\n", stdout);
    }
  if (b->condition_expression || b->condition_text)
    {
      annot_field(7);
      paged_fputs("\tstop only if ", stdout);
      if (b->condition_expression)
        print_parsed_expression(b->condition_expression, stdout);
      else if (b->condition_text)
        paged_fputs(b->condition_text, stdout);
      paged_fputs("\n", stdout);
    }
  if (b->thread_number != -1)
    paged_printf("\tstop only in thread %d\n", b->thread_number);
  if (b->hit_count)
    paged_printf("\tbreakpoint already hit %d time%s\n", b->hit_count,
                 b->hit_count == 1 ? "" : "s");
  if (b->ignore_count)
    {
      annot_field(8);
      paged_printf("\tignore next %d hits\n", b->ignore_count);
    }
  if (b->command_list)
    {
      annot_field(9);
      for (command_node *line = b->command_list; line; line = line->next_line)
        print_command_tree(line, 4);
    }
}

static void print_table_header ()
{
  annot_breakpoints_headers();
  annot_field(0);
  paged_fputs("Num ", stdout);
  annot_field(1);
  paged_fputs("Type           ", stdout);
  annot_field(2);
  paged_fputs("Disp ", stdout);
  annot_field(3);
  paged_fputs("Enb ", stdout);
  if (print_address)
    {
      annot_field(4);
      paged_fputs("Address    ", stdout);
    }
  annot_field(5);
  paged_fputs("What\n", stdout);
  annot_breakpoints_table();
}

// Lists the records numbered "number" (-1: all); internal types too with "all_types".
static void list_breakpoints (int number, int all_types)
{
  bool listed = false;
  bool have_address = false;
  target_address last_address = 0;
  ALL_BREAKPOINTS(b)
    {
      if (number != -1 && b->number != number)
        continue;
      if (!all_types && !listed_type(b->kind))
        continue;
      if (!listed)
        print_table_header();
      listed = true;
      print_breakpoint_row(b);
      if (!breakpoint_is_watchpoint_type(b->kind))
        {
          have_address = true;
          last_address = b->address;
        }
    }
  if (!listed)
    {
      if (number == -1)
        paged_fputs("No breakpoints or watchpoints.\n", stdout);
      else
        paged_printf("No breakpoint or watchpoint number %d.\n", number);
    }
  else if (have_address)
    set_examine_address(last_address);
  annot_breakpoints_table_end();
}

static int number_argument (const char *args)
{
  if (!args || !*args)
    return -1;
  return static_cast<int>(eval_string_to_address(args));
}

void cmd_info_breakpoints (const char *args, int)
{
  list_breakpoints(number_argument(args), 0);
}

void cmd_maintenance_info_breakpoints (const char *args, int)
{
  list_breakpoints(number_argument(args), 1);
}
