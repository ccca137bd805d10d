// symtab/symquery.cpp: the symbol queries "info variables", "info functions", "info types"
// (every objfile's partial symbols, expanded when they may match, symtabs and minimal
// symbols, listed by file, with an optional regular expression), "info sources", "rbreak",
// and the default completer of symbol names.
//
// Divisions: operator names; matching; listing; "info sources"; completion; the
// initialiser.
#include "symtab/symtab.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "core/services.h"
#include "infrun/frame.h"
#include "support/memory.h"
#include "support/regexp.h"
#include "support/strings.h"

// Stays null until symtab_module_init creates it, so code that uses it has to run after that call.
type_node *builtin_unknown_type = nullptr;

// The values index search_class_names and the rows of search_msymbol_kinds, so the enum and both
// tables must change together.
enum search_kind : int {
  SEARCH_VARIABLES = 0,
  SEARCH_FUNCTIONS = 1,
  SEARCH_TYPES = 2,
};

// The listing headings add an "s" to these, so "variable" comes out as "All defined variables:".
static const char *const search_class_names[] = { "variable", "function", "type" };   // ORDER SEARCH
// Each row must fill all four places, so shorter sets repeat a kind. msymbol_of_kind only asks
// whether some entry is equal, so repeats change nothing, whereas an empty place would be
// zero-filled and match whichever kind has value 0.
static const msymbol_kind search_msymbol_kinds[][4] = {                               // ORDER SEARCH
  { MSYM_DATA, MSYM_BSS, MSYM_FILE_DATA, MSYM_FILE_BSS },
  { MSYM_TEXT, MSYM_FILE_TEXT, MSYM_TRAMPOLINE, MSYM_TEXT },
  { MSYM_ABS, MSYM_ABS, MSYM_ABS, MSYM_ABS },
};

// ---- Operator names -------------------------------------------------------------------------

static bool is_name_char (int c)
{
  // The cast keeps std::isalnum defined for bytes above 127, which are negative where char is
  // signed.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// Returns a pointer into text at the operator itself, with *end just past it, or "" with *end
// equal to text when text does not start with an operator name. For "operator +=" the result
// points at "+=" and *end is two characters further on. The result is not cut off at *end:
// whatever follows the operator is still attached.
const char *parse_operator_name (const char *text, const char **end)
{
  *end = text;
  // A name character after the eight letters means a longer identifier such as "operators", and a
  // bare "operator" has nothing to parse. Both give "" rather than an error, so they can still be
  // used as ordinary search text.
  if (std::strncmp(text, "operator", 8) != 0 || is_name_char(text[8]) || !text[8])
    return "";
  const char *p = text + 8;
  while (*p == ' ' || *p == '\t')
    p++;
  const char *start = p;
  // A word here is a conversion operator, as in "operator int", and just the first run of name
  // characters counts as parsed.
  if (std::isalpha(static_cast<unsigned char>(*p)) || *p == '_' || *p == '$')
    {
      while (is_name_char(*p))
        p++;
      *end = p;
      return start;
    }
  switch (*p)
    {
    case '!': case '%': case '*': case '/': case '=': case '^':
      *end = p + (p[1] == '=' ? 2 : 1);
      break;
    case ',': case '~':
      *end = p + 1;
      break;
    // These may be doubled or followed by "=": "<<" and "<=" take two characters, "<" alone takes
    // one.
    case '&': case '+': case '-': case '<': case '>': case '|':
      *end = p + (p[1] == '=' || p[1] == p[0] ? 2 : 1);
      break;
    case '(':
      if (p[1] != ')')
        report_error("`operator ()' must be specified without whitespace in `()'");
      *end = p + 2;
      break;
    case '?':
      if (p[1] != ':')
        report_error("`operator ?:' must be specified without whitespace in `?:'");
      *end = p + 2;
      break;
    case '[':
      if (p[1] != ']')
        report_error("`operator []' must be specified without whitespace in `[]'");
      *end = p + 2;
      break;
    // Text that ends after the blanks also lands here, because the terminating null matches no
    // case.
    default:
      report_error("`operator %s' not supported", p);
    }
  return start;
}

// The expression with the blanks after "operator" normalised: one before a conversion
// name, none before a symbolic operator.  Empty when it needs no change.
static std::string normalised_operator_expression (const char *expression)
{
  // Only the first "operator" in the expression is examined. In "my_operator_x" the following
  // underscore makes parse_operator_name return "", so the expression stays as typed.
  const char *at = std::strstr(expression, "operator");
  if (!at)
    return std::string();
  const char *end;
  const char *op = parse_operator_name(at, &end);
  if (!*op)
    return std::string();
  bool conversion = std::isalpha(static_cast<unsigned char>(*op)) || *op == '_' || *op == '$';
  long blanks = op - (at + 8);
  // A conversion needs exactly one blank and it must be a space, so a single tab is still
  // rewritten. "operator   int" has three blanks and becomes "operator int"; "operator ==" has one
  // and becomes "operator==".
  if (conversion ? blanks == 1 && at[8] == ' ' : blanks == 0)
    return std::string();
  // op runs to the end of the expression, so the rest of the pattern is kept after the operator.
  return std::string("operator") + (conversion ? " " : "") + op;
}

// ---- Matching -------------------------------------------------------------------------------

static bool name_matches (const char *expression, const symbol_common *s)
{
  // The expression is used here just to tell whether there is a pattern. The match itself runs
  // against the current pattern installed by regexp_set_current, so that call must come first
  // whenever expression is not null.
  if (!expression)
    return true;
  if (s->name && regexp_match_current(s->name))
    return true;
  // The demangled form is tried as well, so a pattern can be written against either spelling of a
  // name.
  const char *demangled = symbol_demangled_name(s);
  return demangled && regexp_match_current(demangled);
}

// Decides by storage class whether a symbol belongs to the search. Variables are whatever is
// neither a type nor a function. Integer constants are dropped for full symbols but accepted for
// partial ones, so a constant can cause an expansion without being listed itself.
static bool class_fits (search_kind kind, symbol_class c, bool full_symbol)
{
  if (kind == SEARCH_FUNCTIONS)
    return c == LOC_FUNCTION;
  if (kind == SEARCH_TYPES)
    return c == LOC_TYPE;
  return c != LOC_TYPE && c != LOC_FUNCTION && (!full_symbol || c != LOC_CONSTANT_INT);
}

static bool msymbol_of_kind (const msymbol *m, search_kind kind)
{
  for (msymbol_kind k : search_msymbol_kinds[kind])
    if (m->kind == k)
      return true;
  return false;
}

// Other languages give null, and callers then fall back to the plain name.
static const char *msymbol_demangled (const msymbol *m)
{
  return (m->language == language_cplus || m->language == language_chill) ? m->demangled_name : nullptr;
}

static bool msymbol_name_matches (const char *expression, const msymbol *m)
{
  if (!expression)
    return true;
  if (regexp_match_current(m->name))
    return true;
  const char *demangled = msymbol_demangled(m);
  return demangled && regexp_match_current(demangled);
}

// True when some symtab's global block covers "address".
static bool address_in_symtab (uint64_t address)
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (symtab *s = o->symtabs; s; s = s->next)
      if (s->blocks && s->blocks->block_count > GLOBAL_BLOCK)
        {
          // The range is half open: a block from 0x1000 to 0x1100 covers 0x10ff but not 0x1100.
          block *b = s->blocks->blocks[GLOBAL_BLOCK];
          if (b->start <= address && address < b->end)
            return true;
        }
  return false;
}

static bool has_variable_symbol (const msymbol *m)
{
  return find_symbol_by_name(m->name, nullptr, NAMESPACE_VARIABLE, nullptr, nullptr) != nullptr;
}

// A minimal symbol the search lists among the non-debugging symbols.
static bool is_non_debugging (const char *expression, const msymbol *m, search_kind kind)
{
  if (!msymbol_of_kind(m, kind) || !msymbol_name_matches(expression, m))
    return false;
  // A function whose address lies inside a symtab already has debugging information, even when no
  // symbol carries this exact name. Only symtabs already read in are consulted, which is one
  // reason the matching partial symtabs are expanded beforehand.
  if (kind == SEARCH_FUNCTIONS && address_in_symtab(m->address))
    return false;
  // The lookup by name comes last, so it runs just for minimal symbols that passed the other
  // tests.
  return !has_variable_symbol(m);
}

// Called once per symbol in the long loops, so that an interrupt is noticed during a search and
// the optional busy hook gets its turn.
static void poll ()
{
  poll_interrupt();
  if (on_busy_tick)
    on_busy_tick();
}

// Expands every partial symtab holding a partial symbol that may be listed.
static void expand_matching_psymtabs (const char *expression, search_kind kind)
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      {
        // Its symbols are already in a full symtab, where the listing will find them.
        if (p->is_read_in)
          continue;
        struct run { psymbol_array *array; int first, count; };
        // Each run is a slice of the objfile's shared array: first = 40 and count = 3 means
        // entries 40, 41 and 42.
        const run runs[] = { { &o->global_psymbol_array, p->globals_first, p->globals_count },
                             { &o->static_psymbol_array, p->statics_first, p->statics_count } };
        bool expanded = false;
        // One match is enough, since expansion reads the whole file. Once expanded is set, the
        // inner condition ends this run and keeps the second one from starting.
        for (const run &r : runs)
          for (int i = 0; !expanded && r.array->base && i < r.count; i++)
            {
              poll();
              const psymbol *ps = r.array->base[r.first + i];
              if (name_matches(expression, ps) && class_fits(kind, ps->address_class, false))
                {
                  expand_psymtab(p);
                  expanded = true;
                }
            }
      }
}

// ---- Listing --------------------------------------------------------------------------------

// The "break" texts recorded while no breakpoint command is registered.
static std::vector<std::string> recorded_break_requests;

// Returns null for an index out of range. The string belongs to the vector, so the pointer must
// not be kept across another recorded request or a clear.
const char *rbreak_recorded_request (int index)
{
  if (index < 0 || index >= static_cast<int>(recorded_break_requests.size()))
    return nullptr;
  return recorded_break_requests[index].c_str();
}

void rbreak_recorded_requests_clear ()
{
  recorded_break_requests.clear();
}

// The text is passed to the hook as a borrowed pointer but copied when recorded, so callers may
// build it in a temporary string.
static void run_break_command (const char *text, int from_tty)
{
  if (symtab_hooks.break_command)
    symtab_hooks.break_command(text, from_tty);
  else
    recorded_break_requests.push_back(text);
}

static void print_type_declaration (type_node *type, const char *name)
{
  if (symtab_hooks.print_type)
    symtab_hooks.print_type(type, name, debugger_stdout, 0);
  else
    {
      // Without a type printer the line is just the type's name and the symbol's: "int" and
      // "counter" give "int counter". An empty name also drops the space between them.
      const char *type_name = type ? type_display_name(type) : nullptr;
      paged_printf("%s%s%s", type_name ? type_name : "<unnamed type>", *name ? " " : "", name);
    }
}

static void print_symbol_declaration (symbol *s, search_kind kind)
{
  // In a type search, a type symbol outside the struct namespace is shown as a typedef, for
  // example "typedef int count_t;". Those in the struct namespace fall through to the plain
  // declaration below.
  if (kind == SEARCH_TYPES && s->name_space != NAMESPACE_STRUCT)
    {
      if (symtab_hooks.print_typedef_line)
        symtab_hooks.print_typedef_line(s->type, s, debugger_stdout);
      else
        {
          paged_puts("typedef ");
          print_type_declaration(s->type, "");
          paged_printf(" %s;\n", s->name);
        }
      return;
    }
  const char *demangled = symbol_demangled_name(s);
  // A type symbol passes an empty name, so only the type itself is printed before the semicolon.
  const char *name = s->address_class == LOC_TYPE ? ""
                     : print_demangle && demangled ? demangled : s->name;
  print_type_declaration(s->type, name);
  paged_puts(";\n");
}

static void list_symtab_symbols (const char *expression, search_kind kind, int breakpoints, int from_tty)
{
  // Symtabs can share one block vector, and comparing with the last one seen keeps its symbols
  // from being listed again under the next file name. This catches sharing only between neighbours
  // in the walk.
  const block_vector *previous = nullptr;
  for (objfile *o = objfile_list; o; o = o->next)
    for (symtab *st = o->symtabs; st; st = st->next)
      {
        if (!st->blocks || st->blocks == previous)
          continue;
        previous = st->blocks;
        bool heading = false;
        for (int which : { GLOBAL_BLOCK, STATIC_BLOCK })
          {
            if (st->blocks->block_count <= which)
              continue;
            block *b = st->blocks->blocks[which];
            // Sorting happens here, just before display, for small blocks and those that belong to
            // a function. Other blocks are listed in the order in which they stand.
            if (b->symbol_count < BLOCK_SORT_THRESHOLD || b->function)
              block_sort_symbols(b);
            for (int i = 0; i < b->symbol_count; i++)
              {
                poll();
                symbol *s = b->symbols[i];
                // This repeats the test made on partial symbols, because expanding a file brings
                // in all its symbols, not just the one that matched. Passing true now leaves out
                // integer constants.
                if (!name_matches(expression, s) || !class_fits(kind, s->address_class, true))
                  continue;
                if (breakpoints && kind == SEARCH_FUNCTIONS)
                  {
                    // The undemangled name is quoted after the file, as in main.c:'foo', which
                    // ties the breakpoint to this file's function when several files define the
                    // same name.
                    std::string text = std::string(st->file_name) + ":'" + s->name + "'";
                    run_break_command(text.c_str(), from_tty);
                  }
                else if (!heading)
                  {
                    // The heading waits for the first listed symbol, so files without a match
                    // print nothing. It is shared by the global and static blocks, and a
                    // breakpoint run prints none.
                    paged_printf("\nFile %s:\n", st->file_name);
                    heading = true;
                  }
                if (kind != SEARCH_TYPES && which == STATIC_BLOCK)
                  paged_puts("static ");
                print_symbol_declaration(s, kind);
              }
          }
      }
}

// Lists the minimal symbols accepted by is_non_debugging. With breakpoints set, each one gets a
// break request on its undemangled name and a one-line report in place of the address table.
static void list_non_debugging (const char *expression, search_kind kind, int breakpoints, int from_tty)
{
  bool heading = false;
  for (objfile *o = objfile_list; o; o = o->next)
    for (int i = 0; o->msymbols && i < o->msymbol_count; i++)
      {
        poll();
        const msymbol *m = &o->msymbols[i];
        if (!is_non_debugging(expression, m, kind))
          continue;
        const char *demangled = msymbol_demangled(m);
        const char *name = print_demangle && demangled ? demangled : m->name;
        if (breakpoints)
          {
            run_break_command(m->name, from_tty);
            paged_printf("<function, no debug info> %s;\n", m->name);
            continue;
          }
        if (!heading)
          {
            paged_puts("\nNon-debugging symbols:\n");
            heading = true;
          }
        paged_printf("\t%08lx  %s\n", static_cast<unsigned long>(m->address), name);
      }
}

// Runs in a fixed order: install the pattern, expand partial symtabs, then list full symbols and
// minimal ones. The listing passes see only what has been expanded. kind_number must be 0, 1 or 2,
// since it indexes the tables without a check.
void search_and_list_symbols (const char *expression, int kind_number, int breakpoints, int from_tty)
{
  search_kind kind = static_cast<search_kind>(kind_number);
  // An empty argument counts as no pattern, and from here on null means that everything matches.
  if (expression && !*expression)
    expression = nullptr;
  // Declared outside the branch because expression may point into it until the function returns.
  std::string rewritten;
  if (expression)
    {
      rewritten = normalised_operator_expression(expression);
      if (!rewritten.empty())
        expression = rewritten.c_str();
      // Replaces the shared current pattern that the matching helpers read. A non-null result is
      // the reason the pattern was refused, and the error is reported before anything is expanded
      // or printed.
      if (const char *why = regexp_set_current(expression))
        report_error("Invalid regexp (%s): %s", why, expression);
    }
  expand_matching_psymtabs(expression, kind);

  // For functions, a first pass that stops at the first hit decides whether the minimal symbols
  // need a full listing pass. Other kinds go straight to that pass, which prints its heading only
  // if it finds something.
  bool any_non_debugging = false;
  if (kind == SEARCH_FUNCTIONS)
    for (objfile *o = objfile_list; o && !any_non_debugging; o = o->next)
      for (int i = 0; o->msymbols && i < o->msymbol_count && !any_non_debugging; i++)
        any_non_debugging = is_non_debugging(expression, &o->msymbols[i], kind);

  if (!breakpoints)
    {
      if (expression)
        paged_printf("All %ss matching regular expression \"%s\":\n", search_class_names[kind], expression);
      else
        paged_printf("All defined %ss:\n", search_class_names[kind]);
    }
  list_symtab_symbols(expression, kind, breakpoints, from_tty);
  if (kind != SEARCH_FUNCTIONS || any_non_debugging)
    list_non_debugging(expression, kind, breakpoints, from_tty);
}

static void cmd_info_variables (const char *argument, int from_tty)
{
  search_and_list_symbols(argument, SEARCH_VARIABLES, 0, from_tty);
}

static void cmd_info_functions (const char *argument, int from_tty)
{
  search_and_list_symbols(argument, SEARCH_FUNCTIONS, 0, from_tty);
}

static void cmd_info_types (const char *argument, int from_tty)
{
  search_and_list_symbols(argument, SEARCH_TYPES, 0, from_tty);
}

// The same search as "info functions", but with the breakpoints flag set, so each match becomes a
// break request and the "All functions" heading is left out.
static void cmd_rbreak (const char *argument, int from_tty)
{
  search_and_list_symbols(argument, SEARCH_FUNCTIONS, 1, from_tty);
}

// ---- "info sources" -------------------------------------------------------------------------

// The names printed in the current section (the table is emptied when a section begins).
static std::unordered_set<std::string> printed_file_names;

// The caller sets *first to 1 at the start of a section; the first name printed clears it and
// later names get a comma before them. The names a.c, b.c, a.c print as "a.c, b.c".
void print_source_file_name (const char *name, int *first)
{
  // Emptying the table here lets a name from the previous section appear again in the next one.
  if (*first)
    printed_file_names.clear();
  if (!printed_file_names.insert(name).second)
    return;
  if (*first)
    *first = 0;
  else
    paged_puts(", ");
  set_wrap_point("");
  paged_puts(name);
}

static void cmd_info_sources (const char *, int)
{
  if (!any_symtabs_loaded() && !any_psymtabs_loaded())
    report_error("No symbol table is loaded.  Use the \"file\" command.");
  paged_puts("Source files for which symbols have been read in:\n\n");
  int first = 1;
  for (objfile *o = objfile_list; o; o = o->next)
    for (symtab *s = o->symtabs; s; s = s->next)
      print_source_file_name(s->file_name, &first);
  paged_puts("\n\n");
  paged_puts("Source files for which symbols will be read in on demand:\n\n");
  // Starts a new section: the next name is printed without a comma and the duplicate table is
  // emptied.
  first = 1;
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      if (!p->is_read_in)
        print_source_file_name(p->file_name, &first);
  paged_puts("\n");
}

// ---- Completion -----------------------------------------------------------------------------

// The list being built: a heap array of heap strings, null-terminated, with a set of what
// it holds so that the "already listed" test does not scan it.
struct completion_list {
  char **items;
  int count;
  int capacity;
  std::unordered_set<std::string> held;
};

// Lets completion_add_name reach the list without a parameter for it. It is non-null only while
// complete_symbol_names is collecting, and at other times additions are ignored.
static completion_list *current_completions = nullptr;

static void completion_append (completion_list *list, std::string text)
{
  // Room is needed for the new string and the closing null. With capacity 100, the array grows to
  // 200 once count reaches 98. Growth is by doubling, so the starting capacity must not be zero.
  if (list->capacity - list->count < 3)
    {
      list->capacity *= 2;
      list->items = static_cast<char **>(checked_realloc(list->items, list->capacity * sizeof(char *)));
    }
  list->items[list->count++] = copy_string(text.c_str());
  list->items[list->count] = nullptr;
  // The move has to come last, because the heap copy above is made from the same string.
  list->held.insert(std::move(text));
}

// Offers name if it begins with the first length characters of symbol_text; a length of 0 accepts
// every name. word and symbol_text must point into the same input line, because their distance
// decides how much of the name is offered.
void completion_add_name (const char *name, const char *symbol_text, int length, const char *text,
                          const char *word)
{
  (void) text;
  completion_list *list = current_completions;
  if (!list || !name || std::strncmp(name, symbol_text, length) != 0)
    return;
  if (list->held.count(name))
    return;
  std::string offered;
  // The offer must replace the text from word onwards. If symbol_text is "foo::ba" and word starts
  // at "ba", the offset is 5 and "foo::bar" is offered as "bar". If word starts one character
  // earlier, at an opening quote, that quote is put in front of the name.
  if (word == symbol_text)
    offered = name;
  else if (word > symbol_text)
    offered = name + (word - symbol_text);
  else
    offered = std::string(word, symbol_text - word) + name;
  // The earlier test looked up the full name, but the set holds offered forms, so a shortened or
  // prefixed one needs its own lookup.
  if (word != symbol_text && list->held.count(offered))
    return;
  completion_append(list, std::move(offered));
}

// Runs both when collecting is cut short and at the normal end. In the second case items is
// already null, so the array survives and only the global pointer is reset.
static void free_completion_list (void *argument)
{
  auto *list = static_cast<completion_list *>(argument);
  if (list->items)
    free_completion_array(list->items);
  list->items = nullptr;
  current_completions = nullptr;
}

// Returns a null-terminated array that the caller then owns. It is null inside an open double
// quote, but a search with no matches gives an array whose first entry is null.
char **complete_symbol_names (const char *text, const char *word)
{
  // The part to complete: after an open single quote, nothing inside double quotes,
  // else the trailing run of name characters.
  char quote = 0;
  const char *quote_at = nullptr;
  for (const char *p = text; *p; p++)
    {
      if (quote)
        {
          // A backslash before the quote character skips both, so an escaped quote does not close
          // the string.
          if (*p == quote)
            quote = 0;
          else if (*p == '\\' && p[1] == quote)
            p++;
        }
      else if (*p == '\'' || *p == '"')
        {
          quote = *p;
          quote_at = p;
        }
    }
  const char *symbol_text;
  if (quote == '\'')
    symbol_text = quote_at + 1;
  else if (quote == '"')
    return nullptr;
  else
    {
      // Walks back from the end, so "print x + cou" completes "cou". A dollar sign stops the walk,
      // although is_name_char would accept one.
      symbol_text = text + std::strlen(text);
      while (symbol_text > text && (std::isalnum(static_cast<unsigned char>(symbol_text[-1])) || symbol_text[-1] == '_'))
        symbol_text--;
    }
  int length = static_cast<int>(std::strlen(symbol_text));

  completion_list list;
  list.capacity = 100;
  list.count = 0;
  list.items = static_cast<char **>(checked_alloc(list.capacity * sizeof(char *)));
  list.items[0] = nullptr;
  current_completions = &list;
  // The array is on the heap and the global points at a local variable, so the cleanup must be in
  // place before the first offer, where polling may abandon the function.
  cleanup_mark mark = push_cleanup(free_completion_list, &list);
  auto offer = [&] (const char *name) {
    // Completion runs inside the line editor's read, where a poll would quit at once
    // (quit_immediately): there an interrupt already ends the read.
    if (!quit_immediately)
      poll();
    completion_add_name(name, symbol_text, length, text, word);
  };
  auto symbol_name = [] (const symbol_common *s) {
    const char *demangled = symbol_demangled_name(s);
    return demangled ? demangled : s->name;
  };

  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      {
        if (p->is_read_in)
          continue;
        struct run { psymbol_array *array; int first, count; };
        const run runs[] = { { &o->global_psymbol_array, p->globals_first, p->globals_count },
                             { &o->static_psymbol_array, p->statics_first, p->statics_count } };
        for (const run &r : runs)
          for (int i = 0; r.array->base && i < r.count; i++)
            offer(symbol_name(r.array->base[r.first + i]));
      }
  for (objfile *o = objfile_list; o; o = o->next)
    for (int i = 0; o->msymbols && i < o->msymbol_count; i++)
      {
        const msymbol *m = &o->msymbols[i];
        const char *demangled = msymbol_demangled(m);
        offer(demangled ? demangled : m->name);
      }
  // Walks from the selected frame's innermost block outwards, which brings in locals and
  // arguments; a null block skips the loop. Outer blocks can be visited again by the later loops,
  // and the held set removes the repeats.
  for (const block *b = selected_frame_block(); b; b = b->outer_block)
    for (int i = 0; i < b->symbol_count; i++)
      {
        symbol *s = b->symbols[i];
        offer(symbol_name(s));
        if (s->address_class != LOC_TYPE || !s->type)
          continue;
        type_node *t = s->type;
        if (t->code != TYPE_CODE_STRUCT && t->code != TYPE_CODE_UNION)
          continue;
        // Base classes occupy the first fields, so they are skipped and just the members are
        // offered: with two bases and five fields, fields 2, 3 and 4 remain.
        int first_member = t->type_specific.cplus_stuff ? t->type_specific.cplus_stuff->n_baseclasses : 0;
        for (int f = first_member; f < t->nfields; f++)
          if (t->fields[f].name)
            offer(t->fields[f].name);
      }
  for (int which : { GLOBAL_BLOCK, STATIC_BLOCK })
    for (objfile *o = objfile_list; o; o = o->next)
      for (symtab *s = o->symtabs; s; s = s->next)
        {
          if (!s->blocks || s->blocks->block_count <= which)
            continue;
          const block *b = s->blocks->blocks[which];
          for (int i = 0; i < b->symbol_count; i++)
            offer(symbol_name(b->symbols[i]));
        }

  char **result = list.items;
  // Taking the array away from the list before running the cleanup is what hands it to the caller.
  // In the opposite order, the returned array would already be freed.
  list.items = nullptr;
  run_cleanups_to(mark);
  return result;
}

// ---- The initialiser ------------------------------------------------------------------------

void symtab_module_init ()
{
  register_info_command("variables", cmd_info_variables,
                        "All global and static variable names, or those matching REGEXP.");
  register_info_command("functions", cmd_info_functions,
                        "All function names, or those matching REGEXP.");
  register_info_command("types", cmd_info_types, "All type names, or those matching REGEXP.");
  register_info_command("sources", cmd_info_sources, "Source files in the program.");
  register_top_command("rbreak", class_breakpoints, cmd_rbreak,
                       "Set a breakpoint for all functions matching REGEXP.");
  core_register_symbol_completer(complete_symbol_names);
  // The check keeps the existing type if this runs again, so pointers to it held elsewhere stay
  // the same.
  if (!builtin_unknown_type)
    builtin_unknown_type = type_create(TYPE_CODE_ERROR, 0, 0, "<unknown type>", nullptr);
}
