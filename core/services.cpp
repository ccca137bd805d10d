// core/services.cpp: the records the subsystems above the interpreter register.
#include "core/services.h"

// Holds one pointer for each kind of service record, starting at a static record whose slots are
// all null, so the accessors can return a reference without a null check and callers test only the
// slot they want. Registering null puts the empty record back. Only the pointer is kept, not a
// copy, so a registered record must stay alive while it is in use.
static const core_expression_services no_expression_services = {};
static const core_target_services no_target_services = {};
static const core_console_services no_console_services = {};

static const core_expression_services *expression_services = &no_expression_services;
static const core_target_services *target_services = &no_target_services;
static const core_console_services *console_services = &no_console_services;
static core_symbol_completer symbol_completer = nullptr;
static const core_program_services no_program_services = {};
static const core_program_services *program_services = &no_program_services;

void core_register_expression_services (const core_expression_services *services)
{
  expression_services = services ? services : &no_expression_services;
}

void core_register_target_services (const core_target_services *services)
{
  target_services = services ? services : &no_target_services;
}

void core_register_console_services (const core_console_services *services)
{
  console_services = services ? services : &no_console_services;
}

void core_register_symbol_completer (core_symbol_completer completer)
{
  symbol_completer = completer;
}

char **core_complete_symbol_names (const char *text, const char *word)
{
  return symbol_completer ? symbol_completer(text, word) : nullptr;
}

void core_register_program_services (const core_program_services *services)
{
  program_services = services ? services : &no_program_services;
}

const core_expression_services &core_expressions () { return *expression_services; }
const core_target_services &core_targets () { return *target_services; }
void core_terminal_ours ()
{
  // Does nothing without a hook, so callers may use it before any target has registered.
  if (target_services->terminal_ours)
    target_services->terminal_ours();
}

const core_console_services &core_console () { return *console_services; }
const core_program_services &core_program () { return *program_services; }
