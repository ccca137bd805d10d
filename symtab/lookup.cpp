// symtab/lookup.cpp: finding symbols by name from a block outward through the files'
// global and static scopes, the minimal symbols and the partial symbols (expanding what a
// hit needs); symtabs and partial symtabs by file name; the mangled names of methods; and
// types by name.
//
// Divisions: partial symbols by name; symbols by name; files by name; method names; types
// by name.
#include "symtab/symtab.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/errors.h"
#include "core/output.h"
#include "support/memory.h"
#include "support/strings.h"

// The symtab a lookup that found "b" reports: the first whose global block holds the
// block's start.
static symtab *symtab_holding_block (const block *b)
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (symtab *s = o->symtabs; s; s = s->next)
      {
        // A symtab may have no block vector, or one too short to hold a global block, so both are
        // checked before the index below is used.
        if (!s->blocks || s->blocks->block_count <= GLOBAL_BLOCK)
          continue;
        const block *g = s->blocks->blocks[GLOBAL_BLOCK];
        // The range is half open and only the start of "b" is tested: a global block
        // 0x1000..0x2000 accepts a block starting at 0x1000 but not one starting at 0x2000.
        // Symtabs that share one block vector all pass, and the one earliest on the chain is
        // returned.
        if (g->start <= b->start && b->start < g->end)
          return s;
      }
  return nullptr;
}

// Gives null instead of reading past the end of a short or absent block vector. The lookups here
// take that null as an empty scope and move on.
static block *scope_block (symtab *s, int which)
{
  if (!s->blocks || s->blocks->block_count <= which)
    return nullptr;
  return s->blocks->blocks[which];
}

// ---- Partial symbols by name ------------------------------------------------------------------

// Names ordered as the sorted runs are: the first byte compared signed, then the whole name.
static int psymbol_name_compare (const char *a, const char *b)
{
  // The signed compare matters for bytes above 0x7f: 0xc3 becomes -61 and sorts before 'a' (97),
  // while strcmp alone would put it after. The binary search in psymtab_find_psymbol goes the
  // wrong way if this order and the order of the sorted runs differ.
  signed char ca = static_cast<signed char>(a[0]), cb = static_cast<signed char>(b[0]);
  if (ca != cb)
    return ca < cb ? -1 : 1;
  return std::strcmp(a, b);
}

// Accepts either spelling of a symbol. The stored name is compared first, so the demangled form is
// fetched only when that fails, and a symbol with no demangled form simply does not match.
static bool psymbol_name_matches (const psymbol *p, const char *name)
{
  if (std::strcmp(p->name, name) == 0)
    return true;
  const char *demangled = symbol_demangled_name(p);
  return demangled && compare_ignoring_blanks(demangled, name) == 0;
}

psymbol *psymtab_find_psymbol (psymtab *pst, const char *name, int global, symbol_namespace ns)
{
  // A psymtab does not hold its symbols itself: it keeps a first index and a count into one of two
  // arrays owned by the objfile, and the search covers just that run.
  objfile *o = pst->objfile;
  psymbol_array &array = global ? o->global_psymbol_array : o->static_psymbol_array;
  int first = global ? pst->globals_first : pst->statics_first;
  int count = global ? pst->globals_count : pst->statics_count;
  if (count <= 0 || !array.base)
    return nullptr;
  psymbol **run = array.base + first;
  bool saw_cplus = false;
  if (global)
    {
      int bottom = 0, top = count - 1;
      // Finds the first entry that is not less than "name"; entries before "bottom" are known to
      // be less. Looking for "c" in a, c, c, f: middle 1 is not less, so top becomes 1; middle 0
      // is less, so bottom becomes 1, and the search stops at the first "c".
      while (top > bottom)
        {
          // Rounding down keeps "middle" below "top", so each round shrinks the range and the loop
          // ends.
          int middle = bottom + (top - bottom) / 2;
          if (run[middle]->language == language_cplus)
            saw_cplus = true;
          if (psymbol_name_compare(run[middle]->name, name) < 0)
            bottom = middle + 1;
          else
            top = middle;
        }
      // One name can occur in several namespaces, so the equal entries are walked until the
      // namespace fits. The strcmp also rejects the entry the search stopped on when the name is
      // absent.
      for (int i = top; i < count && std::strcmp(run[i]->name, name) == 0; i++)
        if (run[i]->name_space == ns)
          return run[i];
      if (!saw_cplus)
        return nullptr;
    }
  // Static runs are scanned from end to end. A global run gets here when a probe met a C++ symbol,
  // because a run sorted by stored names cannot be searched for a demangled spelling.
  for (int i = 0; i < count; i++)
    if (run[i]->name_space == ns && psymbol_name_matches(run[i], name))
      return run[i];
  return nullptr;
}

// ---- Symbols by name ----------------------------------------------------------------------------

// Steps 5 and 7: the partial symtabs not read in that have the name in that scope.
static symbol *lookup_in_psymtabs (const char *name, symbol_namespace ns, int which,
                                   symtab **symtab_out)
{
  bool global = which == GLOBAL_BLOCK;
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      {
        // A psymtab already read in is skipped because its symbols are in a full symtab, which
        // lookup_in_scopes has searched before this is called.
        if (p->is_read_in || !psymtab_find_psymbol(p, name, global, ns))
          continue;
        symtab *s = p->symtab ? p->symtab : expand_psymtab(p);
        block *scope = s ? scope_block(s, which) : nullptr;
        symbol *found = scope ? block_find_symbol(scope, name, ns) : nullptr;
        // The partial symbol promised a full one, so its absence means the two tables disagree.
        // report_error does not return, so "found" is not null below.
        if (!found)
          report_error(global ? "Internal: global symbol `%s' found in %s psymtab but not in symtab"
                              : "Internal: static symbol `%s' found in %s psymtab but not in symtab",
                       name, p->file_name);
        if (symtab_out)
          *symtab_out = s;
        return symbol_section_fill(found, o);
      }
  return nullptr;
}

// Steps 3 and 6: every symtab's global or static block.
static symbol *lookup_in_scopes (const char *name, symbol_namespace ns, int which,
                                 symtab **symtab_out)
{
  // Objfiles and symtabs are taken in chain order and the first hit wins, so duplicates of a name
  // in later files are not seen.
  for (objfile *o = objfile_list; o; o = o->next)
    for (symtab *s = o->symtabs; s; s = s->next)
      {
        block *scope = scope_block(s, which);
        if (!scope)
          continue;
        if (symbol *found = block_find_symbol(scope, name, ns))
          {
            last_lookup_block = scope;
            if (symtab_out)
              *symtab_out = s;
            return symbol_section_fill(found, o);
          }
      }
  return nullptr;
}

// The steps are, in order: 1 the block chain outward, 2 the fields of "this", 3 global blocks, 4
// minimal symbols, 5 global partial symbols, 6 static blocks, 7 static partial symbols. The order
// decides which of two equal names wins, and it puts the expansion of a psymtab after the cheaper
// search of the same scope. The outer loop runs again only when step 4 replaces the name.
symbol *find_symbol_by_name (const char *name, const block *b, symbol_namespace ns,
                             int *is_a_field_of_this, symtab **symtab_out)
{
  for (;;)
    {
      for (const block *scope = b; scope; scope = scope->outer_block)
        if (symbol *found = block_find_symbol(scope, name, ns))
          {
            last_lookup_block = const_cast<block *>(scope);
            // Finding the symtab means a walk over the objfiles, so it is done only for a caller
            // that asked for it. Without it, symbol_section_fill gets a null objfile.
            symtab *s = symtab_out ? symtab_holding_block(scope) : nullptr;
            if (symtab_out)
              *symtab_out = s;
            return symbol_section_fill(found, s ? s->objfile : nullptr);
          }

      // The flag is written only once the block chain has failed. A hit in a local block leaves it
      // untouched, so a caller must set it before the call.
      if (is_a_field_of_this)
        {
          *is_a_field_of_this = 0;
          if (symtab_hooks.this_has_field && symtab_hooks.this_has_field(name))
            {
              *is_a_field_of_this = 1;
              if (symtab_out)
                *symtab_out = nullptr;
              return nullptr;
            }
        }

      if (symbol *found = lookup_in_scopes(name, ns, GLOBAL_BLOCK, symtab_out))
        return found;

      // Minimal symbols stand for code and data, so a struct tag or a label is not looked for
      // among them.
      if (ns == NAMESPACE_VARIABLE)
        if (msymbol *m = msymbol_by_name(name, nullptr))
          {
            // When a symtab covers the minimal symbol's address, that symtab settles the search:
            // the result is returned even when it is null, and steps 5 to 7 are not tried.
            if (symtab *s = symtab_at_pc_in_section(m->address, m->section))
              {
                // A static function is found in the file that holds its address; a
                // function without debugging symbols gives null (the caller uses the
                // minimal symbol).
                symbol *found = nullptr;
                // The search uses m->name and not "name", since the caller's spelling may be the
                // demangled one.
                for (int which : { GLOBAL_BLOCK, STATIC_BLOCK })
                  if (block *scope = scope_block(s, which))
                    if ((found = block_find_symbol(scope, m->name, ns)))
                      break;
                if (symtab_out)
                  *symtab_out = s;
                return found ? symbol_section_fill(found, s->objfile) : nullptr;
              }
            // The strcmp keeps the loop finite: a minimal symbol whose own name is already "name"
            // falls through to step 5 instead of starting the same round again.
            if (m->kind != MSYM_TEXT && m->kind != MSYM_FILE_TEXT && std::strcmp(m->name, name) != 0)
              {
                // A mangled variable name: look that name up instead, without the local
                // blocks.
                name = m->name;
                b = nullptr;
                continue;
              }
          }

      if (symbol *found = lookup_in_psymtabs(name, ns, GLOBAL_BLOCK, symtab_out))
        return found;
      if (symbol *found = lookup_in_scopes(name, ns, STATIC_BLOCK, symtab_out))
        return found;
      if (symbol *found = lookup_in_psymtabs(name, ns, STATIC_BLOCK, symtab_out))
        return found;
      if (symtab_out)
        *symtab_out = nullptr;
      return nullptr;
    }
}

// Asks only the global partial symbols and expands nothing, so finding the file of "main" does not
// read any full symbols in.
psymtab *psymtab_defining_main ()
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      if (psymtab_find_psymbol(p, "main", 1, NAMESPACE_VARIABLE))
        return p;
  return nullptr;
}

symbol *symbol_alias_at_pc (symbol *candidate, uint64_t pc)
{
  for (symbol_alias *a = candidate->aliases; a; a = a->next)
    {
      if (!a->symbol->live_ranges)
        return a->symbol;
      for (live_range *r = a->symbol->live_ranges; r; r = r->next)
        if (r->start <= pc && pc < r->end)
          return a->symbol;
    }
  return candidate;
}

// ---- Files by name ------------------------------------------------------------------------------

static bool base_name_equals (const char *file_name, const char *name)
{
  // "src/main.c" matches "main.c". A file name without a slash gives false, as the callers have
  // already compared whole names before they come here.
  const char *slash = std::strrchr(file_name, '/');
  return slash && std::strcmp(slash + 1, name) == 0;
}

// Whole names are tried in all objfiles before base names in any, so an exact match in a late
// objfile beats a base-name match in an early one. A name with a slash is never matched by base
// name.
psymtab *psymtab_for_filename (const char *name)
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      if (p->file_name && std::strcmp(p->file_name, name) == 0)
        return p;
  if (std::strchr(name, '/'))
    return nullptr;
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      if (p->file_name && base_name_equals(p->file_name, name))
        return p;
  return nullptr;
}

// True when "name" is the symtab's file name, or its directory and its (relative) file
// name joined: a reader that splits the full name a partial symtab keeps whole makes
// such a symtab, and the full name must find it.
static bool symtab_named (const symtab *s, const char *name)
{
  if (!s->file_name)
    return false;
  if (std::strcmp(s->file_name, name) == 0)
    return true;
  if (!s->directory || !*s->directory || s->file_name[0] == '/')
    return false;
  // With directory "/src/lib", the name "/src/lib/a.c" leaves "/a.c", and the slash is skipped to
  // give "a.c". "/src/library/a.c" leaves "rary/a.c" and is refused for want of the slash. The
  // strncmp ensures "name" has at least "length" characters, and the earlier test for an empty
  // directory keeps length - 1 valid.
  size_t length = std::strlen(s->directory);
  if (std::strncmp(s->directory, name, length) != 0)
    return false;
  const char *rest = name + length;
  if (s->directory[length - 1] != '/')
    {
      if (*rest != '/')
        return false;
      rest++;
    }
  return std::strcmp(rest, s->file_name) == 0;
}

symtab *symtab_for_filename (const char *name)
{
  for (;;)
    {
      for (objfile *o = objfile_list; o; o = o->next)
        for (symtab *s = o->symtabs; s; s = s->next)
          if (symtab_named(s, name))
            return s;
      if (!std::strchr(name, '/'))
        for (objfile *o = objfile_list; o; o = o->next)
          for (symtab *s = o->symtabs; s; s = s->next)
            if (s->file_name && base_name_equals(s->file_name, name))
              return s;
      psymtab *p = psymtab_for_filename(name);
      if (!p)
        return nullptr;
      // A psymtab that is read in should have left a symtab for the searches above to find. This
      // error also ends the second round when an expansion produced no match, so one psymtab is
      // not expanded over and over.
      if (p->is_read_in)
        report_error("Internal: readin %s pst for `%s' found when no symtab found.", p->file_name, name);
      if (p->symtab)
        return p->symtab;
      if (symtab *s = expand_psymtab(p))
        return s;
      // The expansion made no symtab of this name: the next round searches the symtabs
      // it made.  A reader that neither made one nor marked the psymtab read in would
      // bring the same psymtab back for ever: nothing is found.
      if (!p->is_read_in)
        return nullptr;
    }
}

// ---- Method names -------------------------------------------------------------------------------

char *method_physname_build (type_node *class_type, int list_index, int overload_index)
{
  // Neither index is checked, and cplus_stuff must be present: the caller passes a C++ class and
  // positions that exist in its method lists.
  const method_field_list &list = class_type->type_specific.cplus_stuff->fn_fieldlists[list_index];
  const method_field &f = list.overloads[overload_index];
  const char *field_name = list.name ? list.name : "";
  const char *signature = f.physname ? f.physname : "";
  const char *class_name = class_type->name;
  // The type's name may carry its keyword. "struct Foo" must become "Foo" so that the length
  // written into the result is 3 and the constructor test compares bare names.
  if (class_name && std::strncmp(class_name, "struct ", 7) == 0)
    class_name += 7;
  else if (class_name && std::strncmp(class_name, "union ", 6) == 0)
    class_name += 6;
  else if (class_name && std::strncmp(class_name, "class ", 6) == 0)
    class_name += 6;

  // Matches an underscore, a marker character and another underscore. Each character is tested
  // before the next is read, so a short signature is not read past its end.
  bool destructor = signature[0] == '_' && signature[1] && cplus_marker_test(signature[1])
                    && signature[2] == '_';
  // After "__", a digit, Q or t starts a class name, as in "__3Foo". signature[2] is tested first
  // because strchr would also find the terminating null.
  bool complete_constructor =
    (std::strncmp(signature, "__", 2) == 0 && signature[2]
     && (std::strchr("0123456789Qt", signature[2])))
    || std::strncmp(signature, "__ct", 4) == 0;
  // These signatures are already whole mangled names. The string is copied so that the caller gets
  // one of its own, as it does from the built name below.
  if (destructor || std::strncmp(signature, "__dt", 4) == 0 || complete_constructor)
    return copy_string(signature);
  bool constructor = class_name && std::strcmp(field_name, class_name) == 0;

  // A signature starting with t or Q already names the class, so length and class name are left
  // out; length_text then stays empty and prints as nothing.
  bool uses_class = class_name && signature[0] != 't' && signature[0] != 'Q';
  char length_text[24] = "";
  if (uses_class)
    std::snprintf(length_text, sizeof length_text, "%zu", std::strlen(class_name));

  char prefix_buffer[4] = "";
  const char *prefix = constructor ? "" : field_name;
  const char *operator_code = "";
  // An operator method is stored as "op", a marker and the operator's text. The three leading
  // characters are kept as the prefix and the text is replaced by its code; prefix_buffer has a
  // fourth byte for the terminating null.
  if (std::strncmp(field_name, "op", 2) == 0 && field_name[2] && cplus_marker_test(field_name[2]))
    {
      operator_code = mangle_operator_name(field_name + 3, 0);
      if (!operator_code)
        report_error("No mangling for \"%s\"", field_name);
      std::memcpy(prefix_buffer, field_name, 3);
      prefix = prefix_buffer;
    }
  char *result = nullptr;
  // For class "Foo", method "bar", signature "i" and the const bit, this gives "bar__C3Fooi". A
  // constructor of the same class has an empty prefix, and without qualifiers gives "__3Fooi".
  format_to_new_string(&result, "%s%s__%s%s%s%s%s", prefix, operator_code,
                       (f.bits & METHOD_IS_CONST) ? "C" : "", (f.bits & METHOD_IS_VOLATILE) ? "V" : "",
                       length_text, uses_class ? class_name : "", signature);
  if (!result)
    report_out_of_memory(0);
  return result;
}

// ---- Types by name ------------------------------------------------------------------------------

type_node *language_builtin_type_by_name (const char *name)
{
  // The list ends with a null entry. Each entry is the address of a variable holding a type, and
  // that variable may itself be null, hence the separate test of **list.
  type_node **const *list = current_language ? current_language->builtin_types : nullptr;
  for (; list && *list; list++)
    if (**list && (**list)->name && std::strcmp((**list)->name, name) == 0)
      return **list;
  return nullptr;
}

type_node *type_by_name (const char *name, const block *b, int no_error)
{
  // The program's own types come before the language's built-in ones. A symbol of that name which
  // is not a type is passed over, and the built-in types are still tried.
  symbol *s = find_symbol_by_name(name, b, NAMESPACE_VARIABLE, nullptr, nullptr);
  if (s && s->address_class == LOC_TYPE)
    return s->type;
  if (type_node *t = language_builtin_type_by_name(name))
    return t;
  if (no_error)
    return nullptr;
  report_error("No type named %s.", name);
}

static type_node *prefixed_type_by_name (const char *prefix, const char *name, int no_error)
{
  char *full = join_strings(prefix, name, nullptr);
  // Registered before the lookup because type_by_name can leave through report_error when no_error
  // is 0, and then the line that runs the cleanups is not reached.
  cleanup_mark mark = push_cleanup(free_through_pointer, &full);
  type_node *t = type_by_name(full, nullptr, no_error);
  run_cleanups_to(mark);
  return t;
}

type_node *unsigned_type_by_name (const char *name)
{
  return prefixed_type_by_name("unsigned ", name, 0);
}

type_node *signed_type_by_name (const char *name)
{
  // "signed long" is tried quietly first; if there is no such type, plain "long" is looked up and
  // may report an error. The unsigned variant has no such fallback, since the plain name would be
  // a different type.
  type_node *t = prefixed_type_by_name("signed ", name, 1);
  return t ? t : type_by_name(name, nullptr, 0);
}

// Struct, union and enum tags share one namespace, so a name can be found and still be the wrong
// kind; "code" tells these cases apart. "missing" and "other" are format strings and must each
// take one %s, the name.
static type_node *tag_type_by_name (const char *name, const block *b, int code,
                                    const char *missing, const char *other)
{
  symbol *s = find_symbol_by_name(name, b, NAMESPACE_STRUCT, nullptr, nullptr);
  if (!s)
    report_error(missing, name);
  if (!s->type || s->type->code != code)
    report_error(other, name);
  return s->type;
}

type_node *struct_type_by_name (const char *name, const block *b)
{
  return tag_type_by_name(name, b, TYPE_CODE_STRUCT, "No struct type named %s.",
                          "This context has class, union or enum %s, not a struct.");
}

type_node *union_type_by_name (const char *name, const block *b)
{
  return tag_type_by_name(name, b, TYPE_CODE_UNION, "No union type named %s.",
                          "This context has class, struct or enum %s, not a union.");
}

type_node *enum_type_by_name (const char *name, const block *b)
{
  return tag_type_by_name(name, b, TYPE_CODE_ENUM, "No enum type named %s.",
                          "This context has class, struct or union %s, not an enum.");
}

type_node *template_type_by_name (const char *name, type_node *argument, const block *b)
{
  const char *argument_name = argument && argument->name ? argument->name : "";
  // The space before ">" is part of the name looked up: "List" with "int" gives "List<int >". A
  // null or unnamed argument gives "List< >".
  char *full = join_strings(name, "<", argument_name, " >", nullptr);
  cleanup_mark mark = push_cleanup(free_through_pointer, &full);
  symbol *s = find_symbol_by_name(full, b, NAMESPACE_VARIABLE, nullptr, nullptr);
  // The joined name can be freed before the checks because the messages use "name", not "full".
  run_cleanups_to(mark);
  if (!s)
    report_error("No template type named %s.", name);
  if (!s->type || s->type->code != TYPE_CODE_STRUCT)
    report_error("This context has class, union or enum %s, not a struct.", name);
  return s->type;
}
