// lang/temporary.cpp: temporary bodies for the expression, value and language interfaces
// (see lang/lang.h).  Expressions are integers with the C operators, parentheses,
// character constants, convenience variables ($name) and assignment.  Replaced when the
// real subsystem lands.
#include "lang/lang.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "support/memory.h"
#include "support/strings.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"
#include "core/services.h"
#include "infrun/target.h"
#include "symtab/symtab.h"

// ---- Languages (temporary) ----------------------------------------------------------

static const language_vector language_c_record = { language_c, "c" };
const language_vector *current_language = &language_c_record;
const language_vector *announced_language = &language_c_record;
int language_auto_mode = 0;

int language_select_by_id (int id)
{
  int previous = current_language->language_id;
  if (id == language_c)
    current_language = &language_c_record;
  return previous;
}

void language_report_current (int flag)
{
  if (flag == 1 && announced_language == current_language)
    return;
  announced_language = current_language;
  raw_printf("Current language:  %s\n", current_language->name);
  if (flag == 0)
    {
      raw_printf("Type checking:     %s\n", "auto; currently off");
      raw_printf("Range checking:    %s\n", "auto; currently off");
    }
}

const language_vector *language_vector_of_id (int id)
{
  return id == language_c ? &language_c_record : nullptr;
}

const char *language_name_of_id (int id)
{
  return id == language_c ? "c" : "Unknown";
}

const char *language_hex_string (int64_t number)
{
  static char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(number));
  return text;
}

char *chill_demangle_name (const char *)
{
  return nullptr;
}

// ---- Values (temporary) -------------------------------------------------------------

struct value {
  value *older;                 // the value made before this one
  int64_t number;
};

static value *value_chain_head = nullptr;

value *value_new_integer (int64_t number)
{
  auto *v = static_cast<value *>(checked_alloc(sizeof(value)));
  v->older = value_chain_head;
  v->number = number;
  value_chain_head = v;
  return v;
}

int64_t value_to_integer (value *v) { return v->number; }
int value_is_true (value *v) { return v->number != 0; }
value_chain_mark_t value_chain_mark () { return value_chain_head; }

void value_chain_free_back_to (value_chain_mark_t mark)
{
  while (value_chain_head && value_chain_head != mark)
    {
      value *v = value_chain_head;
      value_chain_head = v->older;
      std::free(v);
    }
}

void value_chain_free_all () { value_chain_free_back_to(nullptr); }

static std::map<std::string, int64_t> &convenience_variables ()
{
  static std::map<std::string, int64_t> variables;
  return variables;
}

void value_history_clear () {}
void displays_clear_all () {}
void convenience_vars_clear () { convenience_variables().clear(); }
void display_disable_current () {}

void print_address_hex (uint64_t address, int, FILE *stream)
{
  paged_fprintf(stream, "%llx", static_cast<unsigned long long>(address));
}

// ---- Expressions (temporary) --------------------------------------------------------

struct parsed_expression {
  size_t length;
  char text[1];
};

namespace {
// A recursive-descent evaluator over the text; assignment needs the variable's name, so
// primaries report it.
struct evaluator {
  const char *p;
  std::string last_variable;    // the variable the last primary named, or empty
};
}

static void eval_skip (evaluator &e)
{
  while (*e.p == ' ' || *e.p == '\t')
    e.p++;
}

static int64_t eval_assignment (evaluator &e);

static int64_t eval_primary (evaluator &e)
{
  eval_skip(e);
  e.last_variable.clear();
  if (*e.p == '(')
    {
      e.p++;
      int64_t value = eval_assignment(e);
      eval_skip(e);
      if (*e.p != ')')
        report_error("A syntax error in expression, near `%s'.", e.p);
      e.p++;
      return value;
    }
  if (*e.p == '$')
    {
      const char *start = ++e.p;
      while (std::isalnum(static_cast<unsigned char>(*e.p)) || *e.p == '_')
        e.p++;
      e.last_variable.assign(start, e.p);
      auto found = convenience_variables().find(e.last_variable);
      return found == convenience_variables().end() ? 0 : found->second;
    }
  if (*e.p == '\'' && e.p[1] && e.p[2] == '\'')
    {
      int64_t value = static_cast<unsigned char>(e.p[1]);
      e.p += 3;
      return value;
    }
  if (std::isdigit(static_cast<unsigned char>(*e.p)))
    {
      char *end = nullptr;
      unsigned long long value = std::strtoull(e.p, &end, 0);
      e.p = end;
      return static_cast<int64_t>(value);
    }
  if (*e.p == '\0')
    report_error("A syntax error in expression, near `'.");
  if (std::isalpha(static_cast<unsigned char>(*e.p)) || *e.p == '_')
    {
      const char *start = e.p;
      while (std::isalnum(static_cast<unsigned char>(*e.p)) || *e.p == '_')
        e.p++;
      report_error("No symbol \"%.*s\" in current context.", static_cast<int>(e.p - start),
                   start);
    }
  report_error("A syntax error in expression, near `%s'.", e.p);
}

static int64_t eval_unary (evaluator &e)
{
  eval_skip(e);
  if (*e.p == '-' && e.p[1] != '-')
    {
      e.p++;
      return -eval_unary(e);
    }
  if (*e.p == '+')
    {
      e.p++;
      return eval_unary(e);
    }
  if (*e.p == '!' && e.p[1] != '=')
    {
      e.p++;
      return !eval_unary(e);
    }
  if (*e.p == '~')
    {
      e.p++;
      return ~eval_unary(e);
    }
  return eval_primary(e);
}

// Binary operators by precedence level, loosest first (ORDER LEVELS).
static const char *const eval_levels[][4] = {
  { "||", nullptr },
  { "&&", nullptr },
  { "|", nullptr },
  { "^", nullptr },
  { "&", nullptr },
  { "==", "!=", nullptr },
  { "<=", ">=", "<", ">" },
  { "<<", ">>", nullptr },
  { "+", "-", nullptr },
  { "*", "/", "%", nullptr },
};
static constexpr int eval_level_count = sizeof eval_levels / sizeof eval_levels[0];

static const char *eval_match_operator (evaluator &e, int level)
{
  eval_skip(e);
  for (const char *op : eval_levels[level])
    {
      if (!op)
        break;
      size_t length = std::strlen(op);
      if (std::strncmp(e.p, op, length) != 0)
        continue;
      // "|" is not the start of "||", "&" not of "&&", "<" not of "<<" or "<=", and so on.
      char next = e.p[length];
      if (length == 1 && (next == op[0] || next == '=') && op[0] != '*' && op[0] != '/'
          && op[0] != '%' && op[0] != '+' && op[0] != '-')
        continue;
      if (length == 1 && (op[0] == '+' || op[0] == '-') && next == op[0])
        continue;
      return op;
    }
  return nullptr;
}

static int64_t eval_apply (const char *op, int64_t a, int64_t b)
{
  std::string o(op);
  if (o == "||") return a || b;
  if (o == "&&") return a && b;
  if (o == "|") return a | b;
  if (o == "^") return a ^ b;
  if (o == "&") return a & b;
  if (o == "==") return a == b;
  if (o == "!=") return a != b;
  if (o == "<=") return a <= b;
  if (o == ">=") return a >= b;
  if (o == "<") return a < b;
  if (o == ">") return a > b;
  if (o == "<<") return static_cast<int64_t>(static_cast<uint64_t>(a) << (b & 63));
  if (o == ">>") return a >> (b & 63);
  if (o == "+") return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
  if (o == "-") return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
  if (o == "*") return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
  if (b == 0)
    report_error("Division by zero");
  if (b == -1)
    return o == "/" ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : 0;
  return o == "/" ? a / b : a % b;
}

static int64_t eval_binary (evaluator &e, int level)
{
  if (level == eval_level_count)
    return eval_unary(e);
  int64_t left = eval_binary(e, level + 1);
  while (const char *op = eval_match_operator(e, level))
    {
      e.p += std::strlen(op);
      int64_t right = eval_binary(e, level + 1);
      left = eval_apply(op, left, right);
      e.last_variable.clear();
    }
  return left;
}

static int64_t eval_assignment (evaluator &e)
{
  int64_t value = eval_binary(e, 0);
  eval_skip(e);
  if (*e.p == '=' && e.p[1] != '=')
    {
      if (e.last_variable.empty())
        report_error("Left operand of assignment is not an lvalue.");
      std::string name = e.last_variable;
      e.p++;
      value = eval_assignment(e);
      convenience_variables()[name] = value;
    }
  return value;
}

static int64_t eval_whole_text (const char *text)
{
  evaluator e{ text, std::string() };
  int64_t value = eval_assignment(e);
  eval_skip(e);
  if (*e.p)
    report_error("Junk after end of expression.");
  return value;
}

parsed_expression *parse_expression_string (const char *text)
{
  size_t length = std::strlen(text);
  auto *expression = static_cast<parsed_expression *>(
    checked_alloc(sizeof(parsed_expression) + length));
  expression->length = length;
  std::memcpy(expression->text, text, length + 1);
  return expression;
}

void free_parsed_expression (parsed_expression *expression)
{
  std::free(expression);
}

value *expression_evaluate (parsed_expression *expression)
{
  return value_new_integer(eval_whole_text(expression->text));
}

uint64_t eval_string_to_address (const char *text)
{
  return static_cast<uint64_t>(eval_whole_text(text));
}

uint64_t eval_cursor_to_address (const char **cursor)
{
  evaluator e{ *cursor, std::string() };
  int64_t value = eval_assignment(e);
  *cursor = e.p;
  return static_cast<uint64_t>(value);
}

value *eval_string_to_value (const char *text)
{
  return value_new_integer(eval_whole_text(text));
}

// ---- Module initialisers (temporary) ------------------------------------------------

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
}

// ---- What the interpreter calls (temporary) -----------------------------------------

static void *temporary_parse (const char *text) { return parse_expression_string(text); }

static void temporary_free (void *expression)
{
  free_parsed_expression(static_cast<parsed_expression *>(expression));
}

static bool temporary_is_true (void *expression)
{
  value_chain_mark_t mark = value_chain_mark();
  bool holds = value_is_true(expression_evaluate(static_cast<parsed_expression *>(expression)));
  value_chain_free_back_to(mark);
  return holds;
}

static int language_mismatch_warned = 0;

// The language reports that follow every command line: a changed language while it is
// set by hand, and once per change a frame whose language differs.
static void temporary_check_language ()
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
      if (frame_language != 0 && current_language
          && frame_language != current_language->language_id)
        {
          paged_printf("%s\n", "Warning: the current language does not match this frame.");
          language_mismatch_warned = 1;
        }
    }
}

static char *temporary_demangle (const char *name, int language_id, int options)
{
  if (language_id == language_cplus)
    return demangle_name(name, options);
  if (language_id == language_chill)
    return chill_demangle_name(name);
  return nullptr;
}

static void temporary_print_address (uint64_t address, FILE *stream)
{
  print_address_hex(address, 0, stream);
}

static const core_expression_services temporary_expression_services = {
  .parse_expression        = temporary_parse,
  .free_expression         = temporary_free,
  .expression_is_true      = temporary_is_true,
  .evaluate_to_address     = eval_string_to_address,
  .free_all_values         = value_chain_free_all,
  .check_language          = temporary_check_language,
  .demangle                = temporary_demangle,
  .print_address           = temporary_print_address,
  .type_points_to_object   = type_points_to_object,
  .disable_current_display = display_disable_current,
};

void parse_module_init ()
{
  core_register_expression_services(&temporary_expression_services);
}
void language_module_init () {}
void c_language_module_init () {}
void chill_language_module_init () {}
void fortran_language_module_init () {}
void modula2_language_module_init () {}
void scheme_language_module_init () {}
void type_print_module_init () {}
void cplus_value_print_module_init () {}
void fortran_value_print_module_init () {}
