// symtab/maintenance.cpp: the "maintenance" command tree (alias "mt") for those who work
// on the debugger itself, "maintenance demangle", the demangler called directly, and
// "maintenance print msymbols", the dump of the minimal symbols.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/input_backend.h"
#include "core/output.h"
#include "support/strings.h"
#include "symtab/demangle.h"
#include "symtab/symtab.h"
#include "zib/zib.h"

command_record *maintenance_commands;
static command_record *maintenance_print_commands = nullptr;

// "maintenance" alone: says a sub-command is needed and lists them all.
static void cmd_maintenance (const char *, int)
{
  raw_printf("\"maintenance\" must be followed by the name of a maintenance command.\n");
  print_command_list_help(maintenance_commands, "maintenance ", class_none, stdout);
}

// "maintenance demangle NAME": the name demangled with parameters and qualifiers, or the
// notice that it does not demangle; straight to stdout.
static void cmd_maint_demangle (const char *argument, int)
{
  if (!argument || !*argument)
    {
      raw_printf("\"maintenance demangle\" takes an argument to demangle.\n");
      return;
    }
  char *demangled = demangle_name(argument, DEMANGLE_OPT_PARAMS | DEMANGLE_OPT_QUALIFIERS);
  if (demangled)
    raw_printf("%s\n", demangled);
  else
    raw_printf("Can't demangle \"%s\"\n", argument);
  std::free(demangled);
}

// The minimal-symbol dump of "maintenance print msymbols".
static char msymbol_kind_letter (msymbol_kind kind)
{
  switch (kind)
    {
    case MSYM_UNKNOWN:    return 'u';
    case MSYM_TEXT:       return 'T';
    case MSYM_DATA:       return 'D';
    case MSYM_BSS:        return 'B';
    case MSYM_ABS:        return 'A';
    case MSYM_TRAMPOLINE: return 'S';
    case MSYM_FILE_TEXT:  return 't';
    case MSYM_FILE_DATA:  return 'd';
    case MSYM_FILE_BSS:   return 'b';
    }
  return '?';
}

static void dump_msymbols (objfile *o, FILE *out)
{
  paged_fprintf(out, "\nObject file %s:\n\n", o->name ? o->name : "");
  if (o->msymbol_count == 0 || !o->msymbols)
    {
      paged_fputs("No minimal symbols found.\n", out);
      return;
    }
  int listed = 0;
  for (msymbol *m = o->msymbols; m->name; m++, listed++)
    {
      paged_fprintf(out, "[%2d] %c ", listed, msymbol_kind_letter(m->kind));
      print_address_hex(m->address, 1, out);
      paged_fprintf(out, " %s", m->name);
      if (m->section)
        paged_fprintf(out, " section %s", m->section->name ? m->section->name : "");
      if ((m->language == language_cplus || m->language == language_chill) && m->demangled_name)
        paged_fprintf(out, "  %s", m->demangled_name);
      paged_fputs("\n", out);
    }
  if (listed != o->msymbol_count)
    report_warning("internal error:  minimal symbol count %d != %d", o->msymbol_count, listed);
  paged_fputs("\n", out);
}

static void close_stream_cleanup (void *argument)
{
  std::fclose(static_cast<FILE *>(argument));
}

static void free_words_cleanup (void *argument)
{
  free_arg_vector(static_cast<char **>(argument));
}

static void cmd_maint_print_msymbols (const char *arguments, int)
{
  suppress_command_repeat();
  if (!arguments)
    report_error("print-msymbols takes an output file name and optional symbol file name");
  char **words = split_arg_string(arguments);
  if (!words)
    report_out_of_memory(0);
  cleanup_mark mark = push_cleanup(free_words_cleanup, words);
  std::string file_name = words[0] ? input_expand_tildes(words[0]) : std::string("/dev/tty");
  const char *only = words[0] && words[1] ? words[1] : nullptr;
  FILE *out = std::fopen(file_name.c_str(), "w");
  if (!out)
    report_system_error(file_name.c_str());
  push_cleanup(close_stream_cleanup, out);
  quit_immediately++;
  for (objfile *o = objfile_list; o; o = o->next)
    if (!only || (o->name && std::strcmp(only, o->name) == 0))
      dump_msymbols(o, out);
  quit_immediately--;
  paged_fputs("\n\n", out);
  run_cleanups_to(mark);
}

static void cmd_maintenance_print (const char *, int)
{
  raw_puts("\"maintenance print\" must be followed by the name of a print command.\n");
  print_command_list_help(maintenance_print_commands, "maintenance print ", class_none, debugger_stdout);
}

void maintenance_module_init ()
{
  register_abbrev_prefix_command(
      "maintenance", class_internals, cmd_maintenance,
      "Commands for use by VORN maintainers.\n"
      "Includes commands to dump specific internal VORN structures in\n"
      "a human readable form, to cause VORN to deliberately dump core,\n"
      "to test internal functions such as the C++ demangler, etc.",
      &maintenance_commands, "maintenance ", 0, &top_level_commands);
  register_top_alias("mt", "maintenance", class_internals, 1);
  register_command("demangle", class_internals, cmd_maint_demangle,
                   "Demangle a C++ mangled name.\n"
                   "Call internal VORN demangler routine to demangle a C++ link name\n"
                   "and prints the result.",
                   &maintenance_commands);
  register_prefix_command("print", class_internals, cmd_maintenance_print,
                          "Maintenance command for printing VORN internal state.",
                          &maintenance_print_commands, "maintenance print ", 0,
                          &maintenance_commands);
  register_command("msymbols", class_internals, cmd_maint_print_msymbols,
                   "Print dump of current minimal symbol definitions.\n"
                   "Entries in the minimal symbol table are dumped to file OUTFILE.\n"
                   "If a SOURCE file is specified, dump only that file's minimal symbols.",
                   &maintenance_print_commands);
}
