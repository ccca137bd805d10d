// symtab/demangle_style.cpp: the setting "demangle-style", the style selection the readers
// use, and the demangler's module initialiser.
#include "symtab/demangle.h"

#include <cstdlib>
#include <cstring>

#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"
#include "support/strings.h"
#include "symtab/symtab.h"

// The value of the setting: after every change the name of a known style.
static char *demangle_style_name;

struct demangling_style_entry {
  const char *name;
  int value;
  const char *description;
};

static const demangling_style_entry demangling_styles[] = {
  { "auto", DEMANGLE_STYLE_AUTO, "Automatic selection based on executable" },
  { "kivu", DEMANGLE_STYLE_KIVU, "Kivu (wox++) style demangling" },
  { "lucid", DEMANGLE_STYLE_LUCID, "Lucid (lcc) style demangling" },
  { "arm", DEMANGLE_STYLE_ARM, "ARM style demangling" },
};

static void replace_style_name (const char *name)
{
  char *copy = copy_string(name);
  std::free(demangle_style_name);
  demangle_style_name = copy;
}

// Looks the setting's text up (exactly, case-sensitive).  An unknown or empty text lists
// the styles, straight to stdout, and makes the setting name the style in force again.
void demangle_style_apply ()
{
  const char *name = demangle_style_name ? demangle_style_name : "";
  for (const demangling_style_entry &style : demangling_styles)
    if (std::strcmp(style.name, name) == 0)
      {
        current_demangling_style = style.value;
        return;
      }
  if (*name)
    raw_printf("Unknown demangling style `%s'.\n", name);
  raw_printf("The currently understood settings are:\n\n");
  for (const demangling_style_entry &style : demangling_styles)
    {
      raw_printf("%-10s %s\n", style.name, style.description);
      if (style.value == current_demangling_style)
        replace_style_name(style.name);
    }
  if (current_demangling_style == 0)
    {
      current_demangling_style = demangling_styles[0].value;
      replace_style_name(demangling_styles[0].name);
      report_warning("`%s' style demangling chosen as the default.\n", demangle_style_name);
    }
}

void demangle_style_select (const char *name)
{
  replace_style_name(name ? name : "");
  demangle_style_apply();
}

static void demangle_style_changed (const char *, int, command_record *)
{
  demangle_style_apply();
}

void demangle_module_init ()
{
  command_record *c = register_setting(
      "demangle-style", class_support, kind_text_verbatim, &demangle_style_name,
      "Set the current C++ demangling style.\n"
      "Use `set demangle-style' without arguments for a list of demangling styles.",
      &set_subcommands);
  c->after_change = demangle_style_changed;
  derive_show_command(c, &show_subcommands);
  demangle_style_select("auto");
  demangler_set_marker_char('$');
}
