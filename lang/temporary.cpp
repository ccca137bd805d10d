// lang/temporary.cpp: stand-ins for the parts of the expression subsystem and of its
// neighbours that are not built yet.  Each division is replaced by its own module when
// that lands:
//   - the type lookups by name for the grammar, over the symbol lookup (until the symbol
//     tables offer their own);
//   - convenience variables and a small value history;
//   - the print settings the literal printers read, and "set input-radix"'s variable;
//   - plain value printers, and the commands "print", "output", "set"
//     and the "set print"/"show print" prefixes;
//   - displays, addresses, the Chill name rule, and the empty module initialisers.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lang/parse.h"
#include "support/memory.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"

// ---- Type lookups by name for the grammar -------------------------------------------

type_node *lang_builtin_type_by_name (const char *name)
{
  for (type_node **const *slot = current_language->builtin_types; slot && *slot; slot++)
    if (**slot && (**slot)->name && std::strcmp((**slot)->name, name) == 0)
      return **slot;
  return nullptr;
}

// The type of a typedef of that name seen from "context", else the current language's
// builtin type, else null.
static type_node *type_by_name_quiet (const std::string &name, const block *context)
{
  const symbol *sym = find_symbol_by_name(name.c_str(), context, NAMESPACE_VARIABLE, nullptr,
                                          nullptr);
  if (sym && sym->address_class == LOC_TYPE)
    return sym->type;
  return lang_builtin_type_by_name(name.c_str());
}

static type_node *type_by_name_or_error (const std::string &name)
{
  if (type_node *type = type_by_name_quiet(name, nullptr))
    return type;
  report_error("No type named %s.", name.c_str());
}

type_node *lang_unsigned_type_by_name (const char *name)
{
  return type_by_name_or_error(std::string("unsigned ") + name);
}

type_node *lang_signed_type_by_name (const char *name)
{
  if (type_node *type = type_by_name_quiet(std::string("signed ") + name, nullptr))
    return type;
  return type_by_name_or_error(name);
}

// The tag of that name in the struct namespace, with the messages for a missing tag and
// for a tag of another kind.
static type_node *tag_type (const char *name, const block *context, type_code code,
                            const char *missing, const char *other_kind)
{
  const symbol *sym = find_symbol_by_name(name, context, NAMESPACE_STRUCT, nullptr, nullptr);
  if (!sym)
    report_error(missing, name);
  if (type_resolve(sym->type)->code != code)
    report_error(other_kind, name);
  return sym->type;
}

type_node *lang_struct_type_by_name (const char *name, const block *context)
{
  return tag_type(name, context, TYPE_CODE_STRUCT, "No struct type named %s.",
                  "This context has class, union or enum %s, not a struct.");
}

type_node *lang_union_type_by_name (const char *name, const block *context)
{
  return tag_type(name, context, TYPE_CODE_UNION, "No union type named %s.",
                  "This context has class, struct or enum %s, not a union.");
}

type_node *lang_enum_type_by_name (const char *name, const block *context)
{
  return tag_type(name, context, TYPE_CODE_ENUM, "No enum type named %s.",
                  "This context has class, struct or union %s, not an enum.");
}

type_node *lang_template_type_by_name (const char *name, type_node *argument, const block *context)
{
  std::string full = std::string(name) + "<" + (argument && argument->name ? argument->name : "")
                     + " >";
  const symbol *sym = find_symbol_by_name(full.c_str(), context, NAMESPACE_VARIABLE, nullptr,
                                          nullptr);
  if (!sym)
    report_error("No template type named %s.", name);
  if (type_resolve(sym->type)->code != TYPE_CODE_STRUCT)
    report_error("This context has class, union or enum %s, not a struct.", name);
  return sym->type;
}

// ---- Convenience variables and a small value history --------------------------------

struct convenience_var {
  convenience_var *next;        // older variable
  char *name;                   // without the "$"
  value_object *value;          // owned, never on the chain
};

static convenience_var *convenience_list = nullptr;

// A copy of "value" that belongs to its taker (off the chain).
static value_object *value_owned_copy (value_object *value)
{
  value_contents(value);
  value_object *copy = value_duplicate(value);
  value_unlink_from_chain(copy);
  return copy;
}

convenience_var *convenience_var_lookup_or_create (const char *name)
{
  for (convenience_var *v = convenience_list; v; v = v->next)
    if (std::strcmp(v->name, name) == 0)
      return v;
  auto *v = static_cast<convenience_var *>(checked_alloc(sizeof(convenience_var)));
  v->name = copy_string(name);
  v->value = value_new_of_type(builtin_void);
  value_unlink_from_chain(v->value);
  v->next = convenience_list;
  convenience_list = v;
  return v;
}

value_object *convenience_var_value (convenience_var *variable)
{
  value_object *copy = value_duplicate(variable->value);
  copy->lval = LVAL_CONVENIENCE;
  copy->location.variable = variable;
  copy->modifiable = 1;
  return copy;
}

void convenience_var_assign (convenience_var *variable, value_object *value)
{
  value_object *copy = value_owned_copy(value);
  copy->modifiable = 1;
  std::free(variable->value);
  variable->value = copy;
}

void convenience_var_assign_component (convenience_var *variable, int offset, int bit_position,
                                       int bit_size, value_object *value)
{
  unsigned char *bytes = variable->value->contents + offset;
  if (bit_size)
    bitfield_store(bytes, value_to_integer(value), bit_position, bit_size);
  else
    std::memcpy(bytes, value_contents(value), value_length(value));
}

const char *convenience_var_name (const convenience_var *variable)
{
  return variable->name;
}

void convenience_vars_clear ()
{
  while (convenience_list)
    {
      convenience_var *v = convenience_list;
      convenience_list = v->next;
      std::free(v->name);
      std::free(v->value);
      std::free(v);
    }
}

// Made once and never destroyed, so the recorded values stay reachable until the end.
static std::vector<value_object *> &history_values ()
{
  static std::vector<value_object *> *values = new std::vector<value_object *>;
  return *values;
}

static int value_history_append (value_object *value)
{
  value_object *kept = value_owned_copy(value);
  kept->modifiable = 0;
  history_values().push_back(kept);
  return static_cast<int>(history_values().size());
}

value_object *value_history_fetch (int64_t n)
{
  int64_t count = static_cast<int64_t>(history_values().size());
  int64_t absolute = n <= 0 ? n + count : n;
  if (absolute <= 0)
    {
      if (n == 0)
        report_error("The history is empty.");
      report_error("History does not go back to $$%d.", static_cast<int>(-n));
    }
  if (absolute > count)
    report_error("History has not yet reached $%d.", static_cast<int>(absolute));
  return value_duplicate(history_values()[absolute - 1]);
}

void value_history_clear ()
{
  for (value_object *value : history_values())
    std::free(value);
  history_values().clear();
}

// ---- Print settings -----------------------------------------------------------------

unsigned int print_max_elements = 200;
unsigned int print_repeat_threshold = 10;
int print_inspect_mode = 0;
int input_radix = 10;

// ---- Plain type and value printers, and the print commands --------------------------

static std::string plain_type_name (const type_node *type)
{
  if (!type)
    return "<unknown type>";
  if (type->name)
    return type->name;
  switch (type->code)
    {
    case TYPE_CODE_PTR: return plain_type_name(type->target_type) + " *";
    case TYPE_CODE_REF: return plain_type_name(type->target_type) + " &";
    case TYPE_CODE_FUNC: return plain_type_name(type->target_type) + " (void)";
    case TYPE_CODE_ARRAY:
      {
        const type_node *range = type->fields ? type->fields[0].type : nullptr;
        int64_t count = range && range->fields ? range->fields[1].bitpos - range->fields[0].bitpos + 1 : 0;
        return plain_type_name(type->target_type) + " [" + std::to_string(count) + "]";
      }
    default:
      return type->tagname ? type->tagname : "<unnamed type>";
    }
}

int c_print_value_contents (type_node *type, const unsigned char *bytes, uint64_t, FILE *stream,
                            int, int, int, int)
{
  type_node *resolved = type_resolve(type);
  switch (resolved->code)
    {
    case TYPE_CODE_FLT:
      {
        long double number = bytes_to_double(resolved, bytes);
        paged_fprintf(stream, "%.*Lg", resolved->length <= 4 ? 9 : 17, number);
        return 0;
      }
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_RANGE:
      {
        int64_t number = unpack_long(resolved, bytes);
        if (resolved->flags & TYPE_FLAG_UNSIGNED)
          paged_fprintf(stream, "%llu", static_cast<unsigned long long>(number));
        else
          paged_fprintf(stream, "%lld", static_cast<long long>(number));
        if (resolved->length == 1)
          {
            paged_fputs(" ", stream);
            c_print_char_literal(static_cast<int>(number), stream);
          }
        return 0;
      }
    case TYPE_CODE_PTR:
      paged_fprintf(stream, "(%s) 0x%llx", plain_type_name(type).c_str(),
                    static_cast<unsigned long long>(unpack_long(resolved, bytes)));
      return 0;
    case TYPE_CODE_VOID:
      paged_fputs("void", stream);
      return 0;
    case TYPE_CODE_ARRAY:
      if (resolved->target_type && type_resolve(resolved->target_type)->length == 1)
        {
          current_language->print_string(stream, bytes, resolved->length, 0);
          return 0;
        }
      {
        int element = type_resolve(resolved->target_type)->length;
        paged_fputs("{", stream);
        for (int i = 0; element > 0 && i < resolved->length / element; i++)
          {
            if (i)
              paged_fputs(", ", stream);
            c_print_value_contents(resolved->target_type, bytes + i * element, 0, stream, 0, 0,
                                   0, 0);
          }
        paged_fputs("}", stream);
        return 0;
      }
    default:
      paged_fputs("<unprintable value>", stream);
      return 0;
    }
}

int c_print_value (value_object *value, FILE *stream, int format, int pretty)
{
  return c_print_value_contents(value->type, value_contents(value), 0, stream, format, 1, 0,
                                pretty);
}

static void print_command (const char *argument, int)
{
  if (!argument || !*argument)
    report_error("The history is empty.");
  value_object *value = eval_string_to_value(argument);
  int number = value_history_append(value);
  paged_printf("$%d = ", number);
  current_language->print_value(value, stdout, 0, 0);
  paged_printf("\n");
}

static void output_command (const char *argument, int)
{
  if (!argument)
    return;
  value_object *value = eval_string_to_value(argument);
  current_language->print_value(value, stdout, 0, 0);
  flush_stream(stdout);
}


static void set_print_command (const char *, int)
{
  raw_printf("\"set print\" must be followed by the name of a print subcommand.\n");
  print_command_list_help(set_print_list, "set print ", class_none, stdout);
}

static void show_print_command (const char *, int from_tty)
{
  show_settings_in_list(show_print_list, from_tty, "");
}

static void set_expression_command (const char *argument, int)
{
  if (!argument)
    report_missing_argument("expression to compute");
  value_chain_mark_t mark = value_chain_mark();
  eval_string_to_value(argument);
  value_chain_free_back_to(mark);
}

// ---- Displays, addresses, the Chill name rule, empty initialisers -------------------

void displays_clear_all () {}
void display_disable_current () {}

void print_address_hex (uint64_t address, int, FILE *stream)
{
  paged_fprintf(stream, "%llx", static_cast<unsigned long long>(address));
}

char *chill_demangle_name (const char *)
{
  return nullptr;
}

void value_module_init () {}
void value_ops_module_init () {}
void value_arith_module_init () {}

void value_print_module_init ()
{
  register_prefix_command("print", class_support, set_print_command,
                          "Generic command for setting how things print.", &set_print_list,
                          "set print ", 0, &set_subcommands);
  register_prefix_command("print", class_support, show_print_command,
                          "Generic command for showing print settings.", &show_print_list,
                          "show print ", 0, &show_subcommands);
}

void print_commands_module_init ()
{
  register_prefix_command("set", class_data, set_expression_command,
                          "Evaluate expression EXP and assign result to variable VAR, using "
                          "assignment\nsyntax appropriate for the current language (VAR = EXP "
                          "or VAR := EXP for\nexample).",
                          &set_subcommands, "set ", 1, &top_level_commands);
  register_top_command("print", class_data, print_command,
                       "Print value of expression EXP.");
  register_top_alias("p", "print", class_data, 1);
  register_top_command("output", class_data, output_command,
                       "Like \"print\" but don't put in value history and don't print newline.\n"
                       "This is useful in user-defined commands.");
}

void chill_language_module_init () {}
void fortran_language_module_init () {}
void modula2_language_module_init () {}
void scheme_language_module_init () {}
void cplus_value_print_module_init () {}
void fortran_value_print_module_init () {}
