// lang/typeprint.cpp: the type printing commands "whatis", "ptype" and "maintenance print
// type", the language-independent entry point, the printer of one scalar of a type, and
// the typedef line of "info types".
#include "lang/lang.h"

#include <cstdlib>
#include <cstring>

#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "lang/parse.h"
#include "symtab/symtab.h"

// Prints types for the "whatis" and "ptype" commands and for type maintenance. A command parses
// its argument, leaves the parsed expression on the cleanup chain, and takes the type from a bare
// type name or from an evaluation that finds only the type. The type then goes to the current
// language's printer between "type = " and a newline, while the maintenance form dumps the type
// tree instead. Two further printers share the current language setting: one writes a single
// scalar value by its type code, the other writes a typedef line in that language's syntax.
void print_type_via_language (type_node *type, const char *variable, FILE *stream, int show)
{
  current_language->print_type(type, variable, stream, show, 0);
}

// The opcode sits in the first element and the type pointer in the second, so both must exist
// before either is read. Null means "not a bare type name", and callers then evaluate the
// expression instead.
type_node *expression_bare_type (parsed_expression *expression)
{
  if (!expression || expression->count < 2
      || element_opcode(expression->elements[0]) != OP_TYPE_NAME)
    return nullptr;
  return static_cast<type_node *>(element_pointer(expression->elements[1]));
}

// Adapter with the void pointer signature that push_cleanup takes.
static void free_expression_cleanup (void *expression)
{
  free_parsed_expression(static_cast<parsed_expression *>(expression));
}

void print_expression_type (const char *text, int show)
{
  // The do-nothing entry gives a mark even when no expression is parsed, so the one
  // run_cleanups_to at the end serves both branches.
  cleanup_mark mark = push_cleanup(cleanup_do_nothing, nullptr);
  type_node *type;
  if (text && *text)
    {
      parsed_expression *expression = parse_expression_string(text);
      push_cleanup(free_expression_cleanup, expression);
      // A bare type name is an error here ("whatis int"), as in any expression: only
      // "ptype" takes one, before it comes here.
      type = expression_evaluate_type_only(expression)->type;
    }
  else
    type = value_history_fetch(0)->type;
  paged_printf("type = ");
  print_type_via_language(type, "", stdout, show);
  paged_printf("\n");
  run_cleanups_to(mark);
}

void handle_whatis_command (const char *argument, int)
{
  print_expression_type(argument, -1);
}

void handle_ptype_command (const char *argument, int)
{
  if (argument && *argument)
    {
      parsed_expression *expression = parse_expression_string(argument);
      cleanup_mark mark = push_cleanup(free_expression_cleanup, expression);
      if (type_node *type = expression_bare_type(expression))
        {
          paged_printf("type = ");
          print_type_via_language(type, "", stdout, 1);
          paged_printf("\n");
          run_cleanups_to(mark);
          return;
        }
      // The first parse is released here because print_expression_type parses the same text again
      // for itself.
      run_cleanups_to(mark);
    }
  print_expression_type(argument, 1);
}

void handle_maint_print_type (const char *argument, int)
{
  // Without an argument nothing is printed; there is no fallback to the value history as in
  // print_expression_type.
  if (!argument || !*argument)
    return;
  parsed_expression *expression = parse_expression_string(argument);
  cleanup_mark mark = push_cleanup(free_expression_cleanup, expression);
  type_node *type = expression_bare_type(expression);
  if (!type)
    type = expression_evaluate_type_only(expression)->type;
  type_dump_tree(type, 0);
  run_cleanups_to(mark);
}

// A number in decimal, as the "d" and "u" formats print it without the language's notation.
static void print_scalar_number (int64_t number, char letter, FILE *stream)
{
  if (letter == 'u')
    paged_fprintf(stream, "%llu", static_cast<unsigned long long>(number));
  else
    paged_fprintf(stream, "%lld", static_cast<long long>(number));
}

// Resolves typedefs first, so the switch sees the underlying code. The number is printed as
// passed, not narrowed to the length of the type.
void print_type_scalar (type_node *type, int64_t number, FILE *stream)
{
  type = type_resolve(type);
  switch (type->code)
    {
    case TYPE_CODE_ENUM:
      {
        // An enumerator's value is kept in its field's bitpos. With enumerators 0 and 4, the
        // number 4 prints the second name and 5 prints as plain "5". If two share a value, the
        // first listed wins.
        int i = 0;
        while (i < type->nfields && static_cast<int64_t>(type->fields[i].bitpos) != number)
          i++;
        if (i < type->nfields)
          paged_fputs(type->fields[i].name ? type->fields[i].name : "", stream);
        else
          print_scalar_number(number, 'd', stream);
        break;
      }
    case TYPE_CODE_INT:
      print_scalar_number(number, type->flags & TYPE_FLAG_UNSIGNED ? 'u' : 'd', stream);
      break;
    case TYPE_CODE_CHAR:
      // Only the low eight bits reach the language's printer, so -1 arrives as 255.
      current_language->print_char(static_cast<int>(number & 0xff), stream);
      break;
    case TYPE_CODE_BOOL:
      paged_fputs(number ? "TRUE" : "FALSE", stream);
      break;
    case TYPE_CODE_RANGE:
      // A range prints as its base type does, so a range over an enumeration still shows
      // enumerator names.
      print_type_scalar(type->target_type, number, stream);
      break;
    case TYPE_CODE_BIT_ARRAY:
    case TYPE_CODE_COMPLEX_FLT:
    case TYPE_CODE_TYPEDEF:
      report_error("Invalid type code in symbol table.");
    default:
      report_error("internal error: unhandled type in print_type_scalar");
    }
  flush_stream(stream);
}

// The symbol's name as the typedef line prints it.
static const char *typedef_symbol_name (const symbol *s)
{
  const char *demangled = symbol_demangled_name(s);
  return print_demangle && demangled ? demangled : s->name;
}

// The typedef is written from its resolved type. When the type already bears the typedef's own
// name, the name is not repeated: C ends after the type, and the other two languages print
// "<builtin>" in its place.
void print_typedef_line (type_node *type, symbol *typedef_symbol, FILE *stream)
{
  type_node *resolved = type_resolve(type);
  bool same_name = type->name && typedef_symbol->name
                   && std::strcmp(type->name, typedef_symbol->name) == 0;
  switch (current_language->id)
    {
    case LANG_C:
    case LANG_CPLUSPLUS:
      paged_fputs("typedef ", stream);
      print_type_via_language(resolved, "", stream, 0);
      if (!same_name)
        paged_fprintf(stream, " %s", typedef_symbol_name(typedef_symbol));
      paged_fputs(";\n", stream);
      break;
    case LANG_CHILL:
    case LANG_MODULA2:
      // Here the name precedes the type, giving a line such as "TYPE t = ...;", whereas C puts it
      // last.
      paged_fputs(current_language->id == LANG_CHILL ? "SYNMODE " : "TYPE ", stream);
      if (same_name)
        paged_fputs("<builtin> = ", stream);
      else
        paged_fprintf(stream, "%s = ", typedef_symbol_name(typedef_symbol));
      print_type_via_language(resolved, "", stream, 0);
      paged_fputs(";\n", stream);
      break;
    default:
      report_error("Language not supported.");
    }
}

void type_print_module_init ()
{
  register_top_command("whatis", class_data, handle_whatis_command,
                       "Print data type of expression EXP.");
  register_top_command("ptype", class_data, handle_ptype_command,
                       "Print definition of type TYPE.\n"
                       "Argument may be a type name defined by typedef, or \"struct STRUCT-TAG\"\n"
                       "or \"class CLASS-NAME\" or \"union UNION-TAG\" or \"enum ENUM-TAG\".\n"
                       "The selected stack frame's lexical context is used to look up the name.");
}
