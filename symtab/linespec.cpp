// symtab/linespec.cpp: locations as the user writes them ("break", "list", "info line"):
// LINE, +OFFSET, -OFFSET, FILE:LINE, FUNCTION, FILE:FUNCTION, *ADDRESS, $VARIABLE and
// CLASS::METHOD (with a numbered menu when the method is overloaded), parsed into source
// positions.  The text understood is consumed; the rest is left at the cursor.
//
// Divisions: results; class methods; the overload menu; parsing.
#include "symtab/symtab.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "infrun/frame.h"
#include "support/memory.h"
#include "support/strings.h"

// ---- Results --------------------------------------------------------------------------------

static source_position_list single_position (source_position position)
{
  // The item array is on the heap and belongs to the caller, who releases it with free.
  source_position_list list;
  list.items = static_cast<source_position *>(checked_alloc(sizeof(source_position)));
  list.items[0] = position;
  list.count = 1;
  return list;
}

static source_position_list no_positions ()
{
  // Empty means a count of 0, not a null array: one unused slot is allocated, so the caller frees
  // this list like any other.
  return { static_cast<source_position *>(checked_alloc(sizeof(source_position))), 0 };
}

// Builds a one-entry array naming the first position as "file:function", or "file:line" without a
// function name, such as "main.c:42". When the position has no source file, *canonical is left as
// it was, so the caller must have cleared it beforehand.
void canonical_name_for (source_position_list *list, const char *function_name, char ***canonical)
{
  if (!canonical || list->count < 1 || !list->items[0].symtab || !list->items[0].symtab->file_name)
    return;
  char **names = static_cast<char **>(checked_alloc(sizeof(char *)));
  const char *file = list->items[0].symtab->file_name;
  names[0] = nullptr;
  if (function_name)
    format_to_new_string(&names[0], "%s:%s", file, function_name);
  else
    format_to_new_string(&names[0], "%s:%d", file, list->items[0].line);
  *canonical = names;
}

void print_quote_hint (const char *text)
{
  // The hint supplies its own opening quote, so quotes the user already typed are dropped first.
  while (*text == '\'')
    text++;
  raw_fprintf(debugger_stderr, "Hint: try '%s<TAB> or '%s<ESC-?>\n", text, text);
  raw_fputs("(Note leading single quote.)\n", debugger_stderr);
}

// Abandons the command after the class messages were printed: an error that prints
// nothing more.
[[noreturn]] static void abandon_silently ()
{
  unwind_to_top_level(UNWIND_ERROR);
}

static const char *shown_symbol_name (const symbol *s)
{
  // The readable form is used only when print_demangle is on and the symbol has one; otherwise the
  // raw name is shown.
  const char *demangled = symbol_demangled_name(s);
  return print_demangle && demangled ? demangled : s->name;
}

// ---- Class methods ----------------------------------------------------------------------------

static bool is_destructor_signature (const char *physname)
{
  // Matches an underscore, a marker character and another underscore, as in "_$_3Foo" where '$' is
  // the marker. Testing physname[1] for zero first keeps the read of physname[2] inside the
  // string.
  return physname && physname[0] == '_' && physname[1] && cplus_marker_test(physname[1])
         && physname[2] == '_';
}

// The name a method list answers to: operator lists by their readable form.
static bool method_list_name_is (const char *list_name, const char *wanted)
{
  if (!list_name)
    return false;
  // These prefixes only suggest an operator. The first option value that yields a readable name
  // decides the answer; if neither does, as may happen for an ordinary method like "open", the
  // plain comparison below applies.
  if (std::strncmp(list_name, "__", 2) == 0 || std::strncmp(list_name, "op", 2) == 0
      || std::strncmp(list_name, "type", 4) == 0)
    for (int options : { 2, 0 })
      if (char *readable = demangle_operator_name(list_name, options))
        {
          bool equal = std::strcmp(readable, wanted) == 0;
          std::free(readable);
          return equal;
        }
  return std::strcmp(list_name, wanted) == 0;
}

// Upper bound on what class_method_symbols can store for this class: each overload counts once
// whatever its name, and base classes are added recursively. Callers size the output array from
// it, so it must never count fewer methods than the search can visit.
int class_method_count (type_node *class_type)
{
  type_node *t = type_resolve(class_type);
  if (!t || !t->type_specific.cplus_stuff)
    return 0;
  const cplus_part *c = t->type_specific.cplus_stuff;
  int count = 0;
  for (int j = 0; j < c->nfn_fields; j++)
    count += c->fn_fieldlists[j].length;
  for (int i = 0; i < c->n_baseclasses && i < t->nfields; i++)
    count += class_method_count(t->fields[i].type);
  return count;
}

// Stores the symbols of the methods called "name" in "output" and returns how many there are. The
// array is not bounds-checked here; it needs room for class_method_count entries.
int class_method_symbols (type_node *class_type, const char *name, symbol **output)
{
  type_node *t = type_resolve(class_type);
  if (!t)
    return 0;
  // The result is dropped: the lookup is made only for what it does on the way, before the method
  // lists are read.
  if (const char *class_name = type_display_name(t))
    find_symbol_by_name(class_name, nullptr, NAMESPACE_STRUCT, nullptr, nullptr);
  int count = 0;
  cplus_part *c = t->type_specific.cplus_stuff;
  if ((t->code == TYPE_CODE_STRUCT || t->code == TYPE_CODE_UNION) && c)
    for (int j = c->nfn_fields - 1; j >= 0; j--)
      {
        method_field_list &list = c->fn_fieldlists[j];
        if (!method_list_name_is(list.name, name))
          continue;
        // Lists and overloads are both walked from last to first, and the overload menu numbers
        // its entries in the order stored here.
        for (int k = list.length - 1; k >= 0; k--)
          {
            // A stub is completed before its physname is read, since the lookup below depends on
            // that name.
            if (list.overloads[k].bits & METHOD_IS_STUB)
              method_stub_complete(t, j, k);
            const char *physname = list.overloads[k].physname;
            // Destructors are left out here; parse_class_method finds them by a separate route.
            if (!physname || is_destructor_signature(physname))
              continue;
            if (symbol *s = find_symbol_by_name(physname, nullptr, NAMESPACE_VARIABLE, nullptr, nullptr))
              output[count++] = s;
          }
      }
  // Bases are searched only when the class itself gave no symbol, so a method found in the class
  // hides inherited ones of the same name. Each base appends after the results of the one before
  // it.
  if (count == 0 && c)
    for (int i = 0; i < c->n_baseclasses && i < t->nfields; i++)
      count += class_method_symbols(t->fields[i].type, name, output + count);
  return count;
}

// Returns 0 for a name without '~' and 1 for a match; a '~' name that does not match raises an
// error instead of returning. An installed language hook replaces the whole check.
static int destructor_name_check (const char *name, type_node *class_type)
{
  if (symtab_hooks.is_destructor_name_of_class)
    return symtab_hooks.is_destructor_name_of_class(name, class_type);
  if (name[0] != '~')
    return 0;
  const char *class_name = type_display_name(class_type);
  // Template arguments are not part of a destructor's name: for "vector<int>" the length is 6, so
  // "~vector" matches.
  size_t length = class_name ? std::strcspn(class_name, "<") : 0;
  if (class_name && std::strlen(name + 1) == length && std::strncmp(name + 1, class_name, length) == 0)
    return 1;
  report_error("name of destructor must equal name of class");
}

// ---- The overload menu -------------------------------------------------------------------------

struct menu_state {
  // Holds what the menu will hand back, so that an error or a cancel during the dialogue can
  // release it. Once the results go to the caller these pointers are cleared.
  source_position_list result;
  char **canonical;
  // The number of slots in "canonical", not the number of choices made.
  int count;
};

static void free_menu_state (void *argument)
{
  auto *state = static_cast<menu_state *>(argument);
  std::free(state->result.items);
  state->result.items = nullptr;
  // Slots not yet filled are null, which free accepts, so this works after any number of choices.
  if (state->canonical)
    for (int i = 0; i < state->count; i++)
      std::free(state->canonical[i]);
  std::free(state->canonical);
  state->canonical = nullptr;
}

// Lists the candidates, reads a line of choice numbers and returns the chosen positions in the
// order they were picked. The names put in *canonical are the symbols' own names, not the
// "file:function" form. An empty answer, a 0 or a non-number ends in an error and returns nothing.
source_position_list overload_menu (symbol **symbols, int count, int skip_prologue, char ***canonical)
{
  menu_state state = { no_positions(), nullptr, count };
  cleanup_mark mark = push_cleanup(free_menu_state, &state);
  std::free(state.result.items);
  state.result.items = static_cast<source_position *>(checked_alloc(count * sizeof(source_position)));
  if (canonical)
    {
      state.canonical = static_cast<char **>(checked_alloc(count * sizeof(char *)));
      // The cleanup frees every slot, so all must be null before anything below can raise an
      // error.
      for (int i = 0; i < count; i++)
        state.canonical[i] = nullptr;
    }
  // Indexed by symbol, while result.items is indexed by order of choice.
  source_position *positions = static_cast<source_position *>(checked_alloc(count * sizeof(source_position)));
  push_cleanup(free_through_pointer, &positions);

  raw_printf("[0] cancel\n[1] all\n");
  for (int i = 0; i < count; i++)
    {
      symbol *s = symbols[i];
      if (s && s->address_class == LOC_FUNCTION)
        {
          positions[i] = function_start_position(s, skip_prologue);
          const char *file = positions[i].symtab && positions[i].symtab->file_name
                             ? positions[i].symtab->file_name : "";
          // Numbers 0 and 1 are taken by cancel and all, so symbol i is shown as i + 2. Entries
          // that are not functions still use up their number, which keeps the list and the answers
          // in step.
          raw_printf("[%d] %s at %s:%d\n", i + 2, shown_symbol_name(s), file, positions[i].line);
        }
      else
        {
          positions[i] = {};
          raw_printf("?HERE\n");
        }
    }

  const char *ps2 = std::getenv("PS2");
  char *prompt = join_strings(ps2 ? ps2 : ">", " ", nullptr);
  push_cleanup(free_through_pointer, &prompt);
  flush_stream(debugger_stdout);
  const char *line = read_command_input(prompt, false, "overload-choice");
  if (!line || !*line)
    report_missing_argument("one or more choice numbers");

  // Each symbol can be taken once. This is also what keeps "chosen" from passing "count", the size
  // of the result arrays, however many numbers are typed.
  bool *taken = static_cast<bool *>(checked_alloc(count * sizeof(bool) + 1));
  push_cleanup(free_through_pointer, &taken);
  for (int i = 0; i < count; i++)
    taken[i] = false;
  int chosen = 0;
  for (const char *p = line; *p;)
    {
      while (*p == ' ' || *p == '\t')
        p++;
      if (!*p)
        break;
      const char *start = p;
      while (*p && *p != ' ' && *p != '\t')
        {
          // Every character must be a digit, so "3x", "2-4" and "-1" are all refused and the
          // number can't be negative.
          if (!std::isdigit(static_cast<unsigned char>(*p)))
            report_error("Arguments must be choice numbers.");
          p++;
        }
      long number = std::strtol(start, nullptr, 10);
      // A 0 cancels even after valid choices, because the error discards everything gathered so
      // far.
      if (number == 0)
        report_error("cancelled");
      // Adds whatever is not yet taken and ignores the rest of the line. With three functions, "3
      // 1" gives symbol 1 first, then 0 and 2.
      if (number == 1)
        {
          for (int i = 0; i < count; i++)
            {
              if (taken[i] || !symbols[i] || symbols[i]->address_class != LOC_FUNCTION)
                continue;
              state.result.items[chosen] = positions[i];
              if (state.canonical && !state.canonical[chosen])
                state.canonical[chosen] = copy_string(symbols[i]->name);
              taken[i] = true;
              chosen++;
            }
          break;
        }
      // With three symbols the valid choices are 2 to 4; a 5 is reported and skipped, and the
      // other numbers on the line still count.
      if (number >= count + 2)
        {
          raw_printf("No choice number %ld.\n", number);
          continue;
        }
      int i = static_cast<int>(number - 2);
      if (taken[i])
        {
          raw_printf("duplicate request for %ld ignored.\n", number);
          continue;
        }
      if (!symbols[i] || symbols[i]->address_class != LOC_FUNCTION)
        continue;                              // "?HERE" cannot be chosen
      state.result.items[chosen] = positions[i];
      if (state.canonical)
        state.canonical[chosen] = copy_string(symbols[i]->name);
      taken[i] = true;
      chosen++;
    }
  // Ownership moves to the caller here. The state's pointers must be cleared before the cleanups
  // run, or the returned arrays would be freed. The count may be 0 when no number on the line
  // could be used.
  source_position_list result = state.result;
  result.count = chosen;
  if (canonical)
    *canonical = state.canonical;
  state.result.items = nullptr;
  state.canonical = nullptr;
  run_cleanups_to(mark);
  return result;
}

// ---- Parsing ------------------------------------------------------------------------------------

static block *scope_block (symtab *s, int which)
{
  // The index is checked against the block count, so a symtab without that block gives null rather
  // than a read past the table.
  if (!s || !s->blocks || s->blocks->block_count <= which)
    return nullptr;
  return s->blocks->blocks[which];
}

// The prefix scan steps over blanks before a separator, so "main.c :12" reaches here as "main.c "
// and has to lose its tail.
static char *copy_trimmed (const char *start, const char *end)
{
  while (end > start && (end[-1] == ' ' || end[-1] == '\t'))
    end--;
  return copy_bytes_as_string(start, end - start);
}

static const char *skip_blanks (const char *p)
{
  while (*p == ' ' || *p == '\t')
    p++;
  return p;
}

[[noreturn]] static void no_symbols_or (const char *format, const char *name)
{
  // With no symbols loaded at all, every name would fail, so the user is told that instead of
  // being told that this one name is unknown.
  if (!any_symtabs_loaded() && !any_psymtabs_loaded())
    report_error("No symbol table is loaded.  Use the \"file\" command.");
  report_error(format, name);
}

// CLASS::METHOD (or CLASS.METHOD): "p" is past the separator.
static source_position_list parse_class_method (const char *whole, const char *class_name,
                                                const char **cursor, int skip_prologue,
                                                char ***canonical)
{
  // On return the cursor is past the method name and any blanks after it. "whole" is the location
  // as typed and is used only for the hint in error messages.
  const char *p = *cursor;
  symbol *class_symbol = find_symbol_by_name(class_name, nullptr, NAMESPACE_STRUCT, nullptr, nullptr);
  type_node *t = class_symbol ? type_resolve(class_symbol->type) : nullptr;
  if (!t || (t->code != TYPE_CODE_STRUCT && t->code != TYPE_CODE_UNION))
    {
      prepare_error_output();
      raw_fprintf(debugger_stderr, "can't find class, struct, or union named \"%s\"\n", class_name);
      print_quote_hint(whole);
      abandon_silently();
    }

  const char *end;
  if (*p == '\'')
    {
      end = end_of_quoted_token(p);
      p++;
    }
  else
    {
      end = p;
      while (*end && *end != ' ' && *end != '\t' && *end != ',' && *end != ':')
        end++;
    }
  // Drops a closing quote, whether it opened at the method or before the class. For "'Foo::bar'"
  // the opening quote was removed with the class name, leaving "bar'" here.
  const char *name_end = end;
  if (name_end > p && name_end[-1] == '\'')
    name_end--;
  char *method = copy_bytes_as_string(p, name_end > p ? name_end - p : 0);
  cleanup_mark mark = push_cleanup(free_through_pointer, &method);
  *cursor = skip_blanks(end);

  // The extra slot keeps the array from being empty and leaves room for a destructor.
  int room = class_method_count(t) + 1;
  symbol **found = static_cast<symbol **>(checked_alloc(room * sizeof(symbol *)));
  push_cleanup(free_through_pointer, &found);
  int count = 0;
  if (method[0] == '~')
    {
      // The return value is not needed: a name that does not match the class raises an error and
      // never gets past this call.
      destructor_name_check(method, t);
      int j, k;
      if (type_find_destructor(t, &j, &k))
        if (const char *physname = t->type_specific.cplus_stuff->fn_fieldlists[j].overloads[k].physname)
          if (symbol *s = find_symbol_by_name(physname, nullptr, NAMESPACE_VARIABLE, nullptr, nullptr))
            found[count++] = s;
    }
  else
    count = class_method_symbols(t, method, found);

  source_position_list result;
  if (count == 1)
    {
      // A lone match that is not a function gives an empty list rather than an error.
      if (found[0]->address_class == LOC_FUNCTION)
        result = single_position(function_start_position(found[0], skip_prologue));
      else
        result = no_positions();
    }
  else if (count > 1)
    result = overload_menu(found, count, skip_prologue, canonical);
  else
    {
      prepare_error_output();
      const char *shown = method;
      char *operator_text = nullptr;
      // Shows an encoded operator in readable form: "op", a marker and "plus" is printed as
      // "operator plus".
      if (std::strncmp(method, "op", 2) == 0 && method[2] && cplus_marker_test(method[2]))
        {
          operator_text = join_strings("operator ", method + 3, nullptr);
          shown = operator_text;
        }
      const char *demangled = symbol_demangled_name(class_symbol);
      const char *class_shown = print_demangle && demangled ? demangled : class_symbol->name;
      if (method[0] == '~')
        raw_fprintf(debugger_stderr, "the class `%s' does not have destructor defined\n", class_shown);
      else
        raw_fprintf(debugger_stderr, "the class %s does not have any method named %s\n", class_shown, shown);
      // Freed by hand because it has no cleanup and abandon_silently does not return.
      std::free(operator_text);
      print_quote_hint(whole);
      abandon_silently();
    }
  run_cleanups_to(mark);
  return result;
}

// Tries the forms in a fixed order: address, class or file prefix, line number, convenience
// variable, full symbol, then minimal symbol. The first form that fits decides, and a location
// that fits none ends in an error. The caller owns the returned items and, when asked for, the
// names in *canonical, which stays null for forms that set none.
source_position_list parse_location_spec (const char **cursor, int skip_prologue,
                                          symtab *default_symtab, int default_line,
                                          char ***canonical)
{
  if (canonical)
    *canonical = nullptr;
  // File and line are replaced as a pair, so a default_line passed without a symtab is ignored.
  if (!default_symtab)
    {
      default_symtab = default_source_symtab;
      default_line = default_source_line;
    }
  const char *whole = *cursor;
  const char *p = *cursor;

  if (*p == '*')
    {
      p++;
      uint64_t pc = eval_cursor_to_address(&p);
      *cursor = p;
      source_position position = source_line_at_pc(pc, 0);
      // The position must keep the exact address asked for, whatever pc the line lookup filled in.
      position.pc = pc;
      position.section = overlay_section_at_pc(pc);
      return single_position(position);
    }

  bool quoted = *p == '\'';
  const char *open = std::strchr(p, '(');
  // A '(' with a later ')' turns off the prefix split below, so the "::" inside "f(A::B)" is not
  // taken for a class separator.
  bool has_parens = open && std::strchr(open, ')');

  // The prefix scan: a file name or class name before ':' or '.'.
  const char *q = p;
  for (; *q; q++)
    {
      if (*q == '<')
        {
          int depth = 1;
          const char *r = q + 1;
          // Skips a template argument list as a unit. In "A<B<C::D>>::f" the depth goes 1, 2, 1,
          // 0, so the inner "::" is passed over. Afterwards q sits on the last '>' and the outer
          // loop steps past it.
          for (; *r && depth > 0; r++)
            depth += *r == '<' ? 1 : *r == '>' ? -1 : 0;
          if (depth > 0)
            report_error("non-matching '<' and '>' in command");
          q = r - 1;
          continue;
        }
      // A '.' does not stop the scan, so "main.c:12" runs on to its colon.
      if (*q == ':' || *q == '\t')
        break;
      if (*q == ' ')
        {
          q++;
          break;
        }
    }
  q = skip_blanks(q);

  symtab *file_symtab = nullptr;
  if ((*q == ':' || *q == '.') && !has_parens)
    {
      const char *prefix_start = quoted ? p + 1 : p;
      // Two colons or a '.' mean a class; a single colon means a file.
      if (*q == '.' || q[1] == ':')
        {
          char *class_name = copy_trimmed(prefix_start, q);
          cleanup_mark mark = push_cleanup(free_through_pointer, &class_name);
          const char *rest = skip_blanks(q + (*q == ':' ? 2 : 1));
          source_position_list result = parse_class_method(whole, class_name, &rest, skip_prologue, canonical);
          *cursor = rest;
          run_cleanups_to(mark);
          return result;
        }
      char *file_name = copy_trimmed(prefix_start, q);
      cleanup_mark mark = push_cleanup(free_through_pointer, &file_name);
      size_t length = std::strlen(file_name);
      // For "'main.c':12" the copy began after the opening quote and still ends with the closing
      // one.
      if (quoted && length > 0 && file_name[length - 1] == '\'')
        file_name[length - 1] = 0;
      file_symtab = symtab_for_filename(file_name);
      if (!file_symtab)
        no_symbols_or("No source file named %s.", file_name);
      run_cleanups_to(mark);
      // Parsing goes on after the colon, and the part there may have quotes of its own, so
      // "quoted" is worked out again.
      p = skip_blanks(q + 1);
      quoted = *p == '\'';
    }

  // A line number, possibly relative.
  {
    const char *d = p;
    char sign = 0;
    if (*d == '+' || *d == '-')
      sign = *d++;
    const char *digits = d;
    while (std::isdigit(static_cast<unsigned char>(*d)))
      d++;
    bool has_digits = d > digits;
    // A number must end at a blank, a comma or the end of the text; "12abc" falls through and is
    // tried as a symbol. A sign alone is enough.
    if ((has_digits || sign) && (*d == 0 || *d == ' ' || *d == '\t' || *d == ','))
      {
        // A plain line number needs a file to belong to, so a source file is selected when none
        // has been set yet.
        if (!file_symtab && !default_symtab)
          {
            select_source_symtab(nullptr);
            default_symtab = default_source_symtab;
            default_line = default_source_line;
          }
        long long parsed = has_digits ? std::strtoll(digits, nullptr, 10) : 0;
        // Huge numbers are capped at half of INT_MAX, so adding a default line up to that same
        // size can't overflow.
        int number = parsed > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(parsed);
        int line;
        if (sign == '+')
          line = (has_digits ? number : 5) + (file_symtab ? 0 : default_line);
        else if (sign == '-')
          line = file_symtab ? 1 : default_line - (has_digits ? number : 15);
        else
          line = number;
        *cursor = skip_blanks(d);
        source_position_list result = single_position({ file_symtab ? file_symtab : default_symtab,
                                                        nullptr, line, 0, 0 });
        if (!file_symtab)
          canonical_name_for(&result, nullptr, canonical);
        return result;
      }
  }

  // A symbol token.
  const char *end;
  if (*p == '$')
    end = end_of_quoted_token(p + 1);
  else if (quoted)
    {
      end = end_of_quoted_token(p);
      // A quote with nothing after it, or a token that does not end in a quote, is unterminated.
      if (end == p + 1 || end[-1] != '\'')
        report_error("Unmatched single quote.");
    }
  else if (has_parens)
    end = std::strchr(std::strchr(p, '('), ')') + 1;
  else
    end = end_of_quoted_token(p);
  char *token = copy_bytes_as_string(p, end - p);
  cleanup_mark mark = push_cleanup(free_through_pointer, &token);
  size_t length = std::strlen(token);
  // Matching outer quotes are removed in place. The ranges overlap, hence memmove: for "'foo'"
  // three characters move down and the terminator goes to index 3.
  if (length >= 2 && (token[0] == '\'' || token[0] == '"') && token[length - 1] == token[0])
    {
      std::memmove(token, token + 1, length - 2);
      token[length - 2] = 0;
    }
  // The cursor is moved only once the token has been resolved, so it still points at the start if
  // an error is raised first.
  const char *after = skip_blanks(end);

  if (token[0] == '$')
    {
      value_object *v = convenience_var_value(convenience_var_lookup_or_create(token + 1));
      type_node *t = v ? type_resolve(v->type) : nullptr;
      if (!t || t->code != TYPE_CODE_INT)
        report_error("Convenience variables used in line specs must have integer values.");
      // The value is used as an absolute line number, never as an offset from the default line.
      int64_t number = value_to_integer(v);
      *cursor = after;
      source_position_list result = single_position({ file_symtab ? file_symtab : default_symtab,
                                                      nullptr, static_cast<int>(number), 0, 0 });
      if (!file_symtab)
        canonical_name_for(&result, nullptr, canonical);
      run_cleanups_to(mark);
      return result;
    }

  // After a file prefix the lookup starts from that file's static block; otherwise it starts from
  // the selected frame's block.
  const block *scope = file_symtab ? scope_block(file_symtab, STATIC_BLOCK) : selected_frame_block();
  symtab *found_in = nullptr;
  if (symbol *s = find_symbol_by_name(token, scope, NAMESPACE_VARIABLE, nullptr, &found_in))
    {
      source_position_list result;
      if (s->address_class == LOC_FUNCTION)
        {
          result = single_position(function_start_position(s, skip_prologue));
          // A static function is re-found later through its file.
          if (!file_symtab && found_in && last_lookup_block == scope_block(found_in, STATIC_BLOCK))
            canonical_name_for(&result, token, canonical);
        }
      else
        {
          // Callers that ask to skip the prologue want a place in code, so a variable is refused.
          // Without that request its declaration line is returned.
          if (skip_prologue)
            report_error("\"%s\" is not a function", token);
          if (s->line == 0)
            report_error("Line number not known for symbol \"%s\"", token);
          result = single_position({ found_in, nullptr, s->line, 0, 0 });
        }
      *cursor = after;
      run_cleanups_to(mark);
      return result;
    }

  if (msymbol *m = msymbol_by_name(token, nullptr))
    {
      uint64_t pc = skip_prologue ? sh_scan_past_prologue(m->address) : m->address;
      *cursor = after;
      run_cleanups_to(mark);
      return single_position({ nullptr, m->section, 0, pc, 0 });
    }
  // Minimal symbols are included in this test because they alone could have satisfied the lookup
  // just above.
  if (!any_symtabs_loaded() && !any_psymtabs_loaded() && !any_msymbols_loaded())
    report_error("No symbol table is loaded.  Use the \"file\" command.");
  report_error("Function \"%s\" not defined.", token);
}

// For callers whose text must be one whole location: anything left over is an error, so "10 20" is
// refused with "20" as the junk. No canonical names are requested.
source_position_list parse_location_spec_string (const char *text, int skip_prologue)
{
  if (!text)
    report_error("Empty line specification.");
  const char *cursor = text;
  source_position_list result = parse_location_spec(&cursor, skip_prologue, default_source_symtab,
                                                    default_source_line, nullptr);
  if (*cursor)
    {
      // Freed first because report_error does not return and no cleanup covers these items.
      std::free(result.items);
      report_error("Junk at end of line specification: %s", cursor);
    }
  return result;
}
