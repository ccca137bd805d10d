// symtab/maintenance.cpp: the "maintenance" command tree (alias "mt") for those who work
// on the debugger itself, and "maintenance demangle", the demangler called directly.  The
// dumps, the checks and the other subcommands are in maint_dump.cpp.
#include <cstdlib>

#include "core/commands.h"
#include "core/output.h"
#include "symtab/demangle.h"
#include "symtab/symtab.h"

command_record *maintenance_commands;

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
  register_maintenance_prefixes();
  register_command("demangle", class_internals, cmd_maint_demangle,
                   "Demangle a C++ mangled name.\n"
                   "Call internal VORN demangler routine to demangle a C++ link name\n"
                   "and prints the result.",
                   &maintenance_commands);
  register_maintenance_dumps();
}
