// tests/symtab/symtab_kit.cpp: the text-described objfiles of symtab_kit.h.
#include "symtab/symtab_kit.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "symtab/symtab.h"

namespace {

struct kit_state {
  objfile *o = nullptr;
  std::map<std::string, type_node *> tags;
  symbol *last = nullptr;
  bool in_unit = false;
};

bool parse_number (const std::string &word, uint64_t *out)
{
  if (word.empty())
    return false;
  char *end = nullptr;
  *out = std::strtoull(word.c_str(), &end, 0);
  return *end == 0;
}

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
  for (char &c : word)
    if (c == '_')
      c = ' ';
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

symbol *new_symbol (kit_state &st, const std::string &name)
{
  auto *s = static_cast<symbol *>(arena_alloc(&st.o->symbol_arena, sizeof(symbol)));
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
  const std::string &op = w[0];
  uint64_t a = 0, b = 0;
  if (op == "objfile" && w.size() >= 2)
    {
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
      if (w.size() >= 4 && !parse_number(w[3], &start))
        return *what = "bad start", false;
      symtab_build_begin(w[1].c_str(), w.size() >= 3 && w[2] != "-" ? w[2].c_str() : nullptr, start);
      st.in_unit = true;
      return true;
    }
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
      type_node *t = type_create(TYPE_CODE_STRUCT, stub ? 0 : static_cast<int>(a),
                                 stub ? TYPE_FLAG_STUB : 0, nullptr, st.o);
      t->tagname = arena_copy_string(&st.o->type_arena, w[1].c_str());
      st.tags[w[1]] = t;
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

}  // namespace

objfile *symtab_kit_build (const std::string &text, std::string *error)
{
  kit_state st;
  st.o = objfile_create(nullptr, 0);
  st.o->name = strdup("kit");
  builder_new_objfile_init();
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
      if (w.empty() || w[0][0] == '#')
        continue;
      std::string what;
      if (!run_statement(st, w, &what))
        {
          *error = "line " + std::to_string(number) + ": " + what;
          builder_free_pendings();
          objfile_destroy(st.o);
          return nullptr;
        }
    }
  builder_free_pendings();
  return st.o;
}
