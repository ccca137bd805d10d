// lang/interpreter.cpp: what the command interpreter calls of lang/: parsing and
// evaluating conditions, integer settings, freeing the values of a command, the language
// report after each command, demangling by language, addresses, and the display being
// printed when an error ends it.  Registered with core/ at start-up.
#include <cstdlib>

#include "core/output.h"
#include "core/services.h"
#include "infrun/target.h"
#include "lang/parse.h"
#include "symtab/symtab.h"

static void *core_parse (const char *text) { return parse_expression_string(text); }
static void core_free (void *expression) { std::free(expression); }

static bool core_is_true (void *expression)
{
  value_chain_mark_t mark = value_chain_mark();
  bool holds = value_is_true(expression_evaluate(static_cast<parsed_expression *>(expression)));
  value_chain_free_back_to(mark);
  return holds;
}

static int language_mismatch_warned = 0;

// The language reports that follow every command line: a changed language while it
// follows the frame, and once per change a frame whose language differs.
static void core_check_language ()
{
  if (current_language != announced_language)
    {
      if (language_auto_mode == 0)
        language_report_current(1);
      language_mismatch_warned = 0;
    }
  if (active_target.has_stack && !language_mismatch_warned)
    {
      int frame_language = selected_frame_language();
      if (frame_language != LANG_UNKNOWN && frame_language != current_language->id)
        {
          paged_printf("%s\n", "Warning: the current language does not match this frame.");
          language_mismatch_warned = 1;
        }
    }
}

static char *core_demangle (const char *name, int language_id, int options)
{
  if (language_id == LANG_CPLUSPLUS)
    return demangle_name(name, options);
  if (language_id == LANG_CHILL)
    return chill_demangle_name(name);
  return nullptr;
}

static void core_print_address (uint64_t address, FILE *stream)
{
  print_address_hex(address, 0, stream);
}

static const core_expression_services lang_core_services = {
  .parse_expression        = core_parse,
  .free_expression         = core_free,
  .expression_is_true      = core_is_true,
  .evaluate_to_address     = eval_string_to_address,
  .free_all_values         = value_chain_free_all,
  .check_language          = core_check_language,
  .demangle                = core_demangle,
  .print_address           = core_print_address,
  .type_points_to_object   = type_points_to_object,
  .disable_current_display = display_disable_current,
};

void lang_register_interpreter_services ()
{
  core_register_expression_services(&lang_core_services);
}
