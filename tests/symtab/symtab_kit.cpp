// tests/symtab/symtab_kit.cpp: the text-described objfiles of symtab_kit.h.
#include "symtab/symtab_kit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "symtab/symtab.h"

namespace {

// Turns a line-based description into an objfile by driving the real symtab builder.
// symtab_kit_build creates the objfile and passes the text to run_text, which splits lines into
// words for run_statement. The builder's globals (pending lists, context stack, current source
// file) hold the open compilation between statements, while kit_state holds what later lines refer
// back to. Lines after "expand" are only stored, and kit_read_in runs them with a new state when
// the partial symtab is read in. A fault stops the run: the build then returns null, whereas an
// expansion aborts the program.
struct kit_state {
  objfile *o = nullptr;
  // Filled by "struct" and read by "struct:TAG". An expansion starts with an empty map, so it must
  // declare the tags it uses itself.
  std::map<std::string, type_node *> tags;
  // The symbol a following "demangled" applies to, be it a function, a variable or a struct tag.
  symbol *last = nullptr;
  bool in_unit = false;
  bool collecting_msymbols = false;
  // Collected here first because the objfile wants one contiguous table, whose size is known only
  // at the end of the text.
  std::vector<std::pair<uint64_t, uint64_t>> sections;
  psymtab *partial = nullptr;         // the partial symtab being described
  bool in_expansion = false;          // its "expand" lines are being kept
  std::string expansion;
};

bool run_text (kit_state &st, const std::string &text, std::string *error);

// The read-in routine of the kit's partial symtabs: builds the kept lines into the objfile.
void kit_read_in (psymtab *p)
{
  kit_state st;
  st.o = p->objfile;
  std::string error;
  // Set before the text runs, so that code reached during the expansion already sees this symtab
  // as read in.
  p->is_read_in = 1;
  // The routine returns nothing, so a fault in the kept text cannot be handed back to the caller.
  if (!run_text(st, static_cast<const char *>(p->reader_data), &error))
    {
      std::fprintf(stderr, "symtab kit: expanding %s: %s\n", p->file_name, error.c_str());
      std::abort();
    }
  builder_free_pendings();
  // The new symtab is found by name, so the "file" line of the expansion must spell the name
  // exactly as the "psymtab" line does; otherwise p->symtab is not set.
  for (symtab *s = st.o->symtabs; s; s = s->next)
    if (std::strcmp(s->file_name, p->file_name) == 0)
      {
        p->symtab = s;
        break;
      }
}

bool parse_msymbol_kind (const std::string &word, msymbol_kind *out)
{
  static const struct { const char *name; msymbol_kind kind; } kinds[] = {
    { "text", MSYM_TEXT }, { "data", MSYM_DATA }, { "bss", MSYM_BSS }, { "abs", MSYM_ABS },
    { "trampoline", MSYM_TRAMPOLINE }, { "file-text", MSYM_FILE_TEXT },
    { "file-data", MSYM_FILE_DATA }, { "file-bss", MSYM_FILE_BSS },
  };
  for (const auto &entry : kinds)
    if (word == entry.name)
      {
        *out = entry.kind;
        return true;
      }
  return false;
}

// Base 0 accepts 0x10 as 16 and reads 010 as octal 8. The whole word must be used up, so "12x" is
// refused, though *out has been written by then.
bool parse_number (const std::string &word, uint64_t *out)
{
  // strtoull would stop at the terminator of an empty word, and the check below would accept it as
  // 0.
  if (word.empty())
    return false;
  char *end = nullptr;
  *out = std::strtoull(word.c_str(), &end, 0);
  return *end == 0;
}

// Each leading '*' is peeled off by a recursive call, so "**char" is a pointer to a pointer to
// char. An unknown name gives null, which passes up through the pointers. An empty word means int,
// so "*" alone is a pointer to int.
type_node *parse_type (kit_state &st, std::string word)
{
  if (word.empty())
    return builtin_int;
  if (word[0] == '*')
    {
      type_node *target = parse_type(st, word.substr(1));
      return target ? pointer_type_to(target) : nullptr;
    }
  if (word.rfind("struct:", 0) == 0)
    {
      auto found = st.tags.find(word.substr(7));
      return found == st.tags.end() ? nullptr : found->second;
    }
  // Words are split at blanks, so "unsigned_int" stands for "unsigned int". This comes after the
  // struct branch, which lets tags keep their underscores.
  for (char &c : word)
    if (c == '_')
      c = ' ';
  // The table holds the addresses of the builtin pointers, not their values: it is initialised
  // once, and the pointers may be set or changed later.
  static type_node **const builtins[] = {
    &builtin_void, &builtin_char, &builtin_signed_char, &builtin_unsigned_char, &builtin_short,
    &builtin_unsigned_short, &builtin_int, &builtin_unsigned_int, &builtin_long,
    &builtin_unsigned_long, &builtin_long_long, &builtin_unsigned_long_long, &builtin_float,
    &builtin_double, &builtin_long_double,
  };
  for (type_node **b : builtins)
    if (*b && (*b)->name && word == (*b)->name)
      return *b;
  return nullptr;
}

bool parse_class (const std::string &word, symbol_class *out)
{
  static const struct { const char *name; symbol_class c; } classes[] = {
    { "static", LOC_STATIC },   { "local", LOC_LOCAL },      { "arg", LOC_ARG },
    { "regparm", LOC_REGPARM }, { "register", LOC_REG },     { "typedef", LOC_TYPE },
    { "label", LOC_CODE_LABEL }, { "const", LOC_CONSTANT_INT }, { "unresolved", LOC_UNRESOLVED },
    { "optimized", LOC_OPTIMIZED_AWAY },
  };
  for (const auto &entry : classes)
    if (word == entry.name)
      {
        *out = entry.c;
        return true;
      }
  return false;
}

// The symbol and its name live in the objfile's arena, since the words of the line are gone after
// the statement. The caller still has to set the class and type and put the symbol on a pending
// list.
symbol *new_symbol (kit_state &st, const std::string &name)
{
  auto *s = static_cast<symbol *>(arena_alloc(&st.o->symbol_arena, sizeof(symbol)));
  // Clearing matters because callers set only some fields; a function, for instance, gets no value
  // here.
  std::memset(static_cast<void *>(s), 0, sizeof *s);
  s->name = arena_copy_string(&st.o->symbol_arena, name.c_str());
  s->language = current_source_file ? current_source_file->language : language_c;
  s->section_index = 0;
  s->name_space = NAMESPACE_VARIABLE;
  st.last = s;
  return s;
}

// Runs one statement; false with "*what" set on a fault.
bool run_statement (kit_state &st, const std::vector<std::string> &w, std::string *what)
{
  // run_text passes at least one word. A known statement with the wrong number of words matches no
  // branch and ends in one of the general errors further down.
  const std::string &op = w[0];
  uint64_t a = 0, b = 0;
  if (op == "objfile" && w.size() >= 2)
    {
      // The name is strdup storage, the default "kit" included, so the old one is freed before it
      // is replaced.
      if (st.o->name)
        std::free(st.o->name);
      st.o->name = strdup(w[1].c_str());
      if (w.size() >= 3 && w[2] == "reordered")
        st.o->flags |= reordered;
      return true;
    }
  if (op == "file" && w.size() >= 2)
    {
      uint64_t start = 0;
      // START is the fourth word, so it needs a directory or "-" before it, as in "file main.c -
      // 0x1000". The comma expression stores the message and returns false, as in the branches
      // below.
      if (w.size() >= 4 && !parse_number(w[3], &start))
        return *what = "bad start", false;
      symtab_build_begin(w[1].c_str(), w.size() >= 3 && w[2] != "-" ? w[2].c_str() : nullptr, start);
      st.in_unit = true;
      return true;
    }
  if (op == "msymbol" && w.size() == 4)
    {
      msymbol_kind kind;
      if (!parse_number(w[2], &a) || !parse_msymbol_kind(w[3], &kind))
        return *what = "bad address or kind", false;
      // Collection opens at the first msymbol, and the flag tells symtab_kit_build whether there
      // is anything to install or discard.
      if (!st.collecting_msymbols)
        msymbol_collection_begin();
      st.collecting_msymbols = true;
      msymbol_record(w[1].c_str(), a, kind, st.o);
      return true;
    }
  if (op == "section" && w.size() == 3)
    {
      if (!parse_number(w[1], &a) || !parse_number(w[2], &b))
        return *what = "bad range", false;
      st.sections.emplace_back(a, b);
      return true;
    }
  if (op == "psymtab" && w.size() == 4)
    {
      if (!parse_number(w[2], &a) || !parse_number(w[3], &b))
        return *what = "bad range", false;
      objfile *o = st.o;
      // The current ends of both partial symbol arrays mark where this symtab's symbols begin, so
      // its pglobal and pstatic lines must follow before another psymtab is begun.
      st.partial = begin_psymtab(o, nullptr, w[1].c_str(), a, o->global_psymbol_array.next_free,
                                 o->static_psymbol_array.next_free);
      st.partial->text_end = b;
      return true;
    }
  if ((op == "pglobal" || op == "pstatic") && w.size() >= 4 && st.partial)
    {
      symbol_class c = LOC_FUNCTION;
      // "function" is not in parse_class's table; the preset LOC_FUNCTION stands for it.
      if ((w[2] != "function" && !parse_class(w[2], &c)) || !parse_number(w[3], &a))
        return *what = "bad class or value", false;
      symbol_namespace ns = w.size() >= 5 && w[4] == "struct" ? NAMESPACE_STRUCT : NAMESPACE_VARIABLE;
      bool global = op == "pglobal";
      psymbol_append(w[1].c_str(), static_cast<int>(w[1].size()), ns, c,
                     global ? &st.o->global_psymbol_array : &st.o->static_psymbol_array, 0, a,
                     language_c, st.o);
      (global ? st.partial->globals_count : st.partial->statics_count)++;
      return true;
    }
  if (op == "expand" && w.size() == 1 && st.partial)
    {
      st.in_expansion = true;
      st.expansion.clear();
      return true;
    }
  // The statements above may stand outside a compilation; those below work on builder state that
  // "file" sets up.
  if (!st.in_unit)
    return *what = "no file begun", false;
  if (op == "include" && w.size() == 2)
    {
      pending_source_file_begin(w[1].c_str(), nullptr);
      return true;
    }
  if ((op == "function" || op == "static-function") && w.size() >= 4)
    {
      if (!parse_number(w[2], &a) || !parse_number(w[3], &b))
        return *what = "bad range", false;
      type_node *ret = parse_type(st, w.size() >= 5 ? w[4] : "int");
      if (!ret)
        return *what = "unknown type", false;
      symbol *f = new_symbol(st, w[1]);
      f->address_class = LOC_FUNCTION;
      f->type = function_type_returning(ret);
      pending_symbol_add(f, op == "function" ? &global_pending : &file_pending);
      // The context keeps the function and its end address until the matching "end" turns them
      // into a block.
      builder_context *c = context_stack_push(context_depth, a);
      c->function = f;
      c->end = b;
      return true;
    }
  if (op == "block" && w.size() == 3)
    {
      if (!parse_number(w[1], &a) || !parse_number(w[2], &b))
        return *what = "bad range", false;
      context_stack_push(context_depth, a)->end = b;
      return true;
    }
  if (op == "end" && w.size() == 1)
    {
      builder_context *c = context_stack_pop();
      if (!c)
        return *what = "no open context", false;
      // The block takes the locals gathered since the context was opened. Only then are the
      // enclosing scope's locals put back, so that its own "end" finds them.
      make_block_from_pending(c->function, &local_pending, c->saved_blocks, c->start, c->end, st.o);
      local_pending = c->saved_locals;
      return true;
    }
  if ((op == "global" || op == "static" || op == "local") && w.size() >= 4)
    {
      symbol_class c;
      if (!parse_class(w[2], &c) || !parse_number(w[3], &a))
        return *what = "bad class or value", false;
      type_node *type = parse_type(st, w.size() >= 5 ? w[4] : "int");
      if (!type)
        return *what = "unknown type", false;
      symbol *s = new_symbol(st, w[1]);
      s->address_class = c;
      // The number is stored the same way for every class: an address for "total static 0x8000",
      // the value 3 for "LIMIT const 3".
      s->value.address = a;
      s->type = type;
      pending_symbol_add(s, op == "global" ? &global_pending : op == "static" ? &file_pending : &local_pending);
      return true;
    }
  if (op == "struct" && w.size() >= 3)
    {
      if (!parse_number(w[2], &a))
        return *what = "bad length", false;
      bool stub = w.size() >= 4 && w[3] == "stub";
      // A stub's length must still be a valid number, but the type gets length 0 and the stub
      // flag.
      type_node *t = type_create(TYPE_CODE_STRUCT, stub ? 0 : static_cast<int>(a),
                                 stub ? TYPE_FLAG_STUB : 0, nullptr, st.o);
      t->tagname = arena_copy_string(&st.o->type_arena, w[1].c_str());
      st.tags[w[1]] = t;
      // A stub gets no symbol: it can be used through "struct:TAG", and "demangled" still refers
      // to the symbol before it.
      if (stub)
        return true;
      symbol *s = new_symbol(st, w[1]);
      s->address_class = LOC_TYPE;
      s->name_space = NAMESPACE_STRUCT;
      s->type = t;
      pending_symbol_add(s, &file_pending);
      return true;
    }
  if (op == "demangled" && w.size() == 2 && st.last)
    {
      st.last->demangled_name = arena_copy_string(&st.o->symbol_arena, w[1].c_str());
      st.last->language = language_cplus;
      return true;
    }
  if (op == "line" && w.size() == 3)
    {
      if (!parse_number(w[1], &a) || !parse_number(w[2], &b))
        return *what = "bad line", false;
      // The current source file follows "file" and "include", so a line after "include defs.h" is
      // entered for defs.h.
      line_entry_add(current_source_file, static_cast<int>(a), b);
      return true;
    }
  if (op == "endfile" && w.size() == 2)
    {
      if (!parse_number(w[1], &a))
        return *what = "bad end", false;
      end_symtab(a, st.o, 0);
      st.in_unit = false;
      return true;
    }
  return *what = "unknown statement " + op, false;
}

// Lines are counted from 1, blank ones and comments included, and the first fault ends the run.
// Within an expansion the numbers count the kept lines, not those of the outer text.
bool run_text (kit_state &st, const std::string &text, std::string *error)
{
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line))
    {
      number++;
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string word; words >> word;)
        w.push_back(word);
      // Tested before anything else, so that every line up to "endpsymtab" is kept unexecuted,
      // blank lines and comments included.
      if (st.in_expansion)
        {
          if (w.size() == 1 && w[0] == "endpsymtab")
            {
              st.in_expansion = false;
              // The arena copy outlives this kit_state, which is gone when the symtab is read in.
              st.partial->reader_data = arena_copy_string(&st.o->psymbol_arena, st.expansion.c_str());
              st.partial->read_in = kit_read_in;
              // Sorting waits until here because the pglobal lines have all been appended by now.
              psymtab_sort_globals(st.partial);
              st.partial = nullptr;
            }
          else
            st.expansion += line + "\n";
          continue;
        }
      if (w.empty() || w[0][0] == '#')
        continue;
      // Without "expand" no read-in routine is set. A stray "endpsymtab" fails this test and is
      // reported as a fault.
      if (w.size() == 1 && w[0] == "endpsymtab" && st.partial)
        {
          psymtab_sort_globals(st.partial);
          st.partial = nullptr;
          continue;
        }
      std::string what;
      if (!run_statement(st, w, &what))
        {
          *error = "line " + std::to_string(number) + ": " + what;
          return false;
        }
    }
  return true;
}

}  // namespace

objfile *symtab_kit_build (const std::string &text, std::string *error)
{
  kit_state st;
  st.o = objfile_create(nullptr, 0);
  st.o->name = strdup("kit");
  builder_new_objfile_init();
  bool ok = run_text(st, text, error);
  // Done on failure as well, when a compilation cut short may leave symbols on the pending lists.
  builder_free_pendings();
  if (!st.sections.empty())
    {
      size_t n = st.sections.size();
      auto *table = static_cast<objfile_section *>(arena_alloc(&st.o->psymbol_arena, n * sizeof(objfile_section)));
      for (size_t i = 0; i < n; i++)
        table[i] = { st.sections[i].first, st.sections[i].second, 0, nullptr, st.o, 0 };
      st.o->sections = table;
      st.o->sections_end = table + n;
    }
  // A collection that was begun must be closed either way; on failure it is dropped before its
  // objfile is destroyed.
  if (st.collecting_msymbols)
    {
      if (ok)
        msymbol_collection_install(st.o);
      else
        msymbol_collection_discard();
    }
  if (!ok)
    {
      objfile_destroy(st.o);
      return nullptr;
    }
  return st.o;
}
