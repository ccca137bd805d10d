// zib/symbols.cpp: generic symbol services: class letters and summaries, the generic
// symbol line, the local-label test, output symbols and compact symbol tables.
#include "zib/zib.h"
#include "zib/internal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Gives each symbol a one-letter class, fills summaries, prints flag lines and supplies symbol
// services that format vectors share. The table pairs section name prefixes with letters; it is
// consulted only after the special sections and the weak flag have been tried. The two compact
// symbol calls belong together: one fills a heap block with symbol pointers through the file's
// vector, the other turns an element of it back into a symbol. The last calls only forward to the
// vector.
struct zib_section_class {
  const char *prefix;
  char letter;
};
static const zib_section_class zib_section_classes[] = {
  { "*DEBUG*", 'N' }, { ".bss", 'b' }, { "zerovars", 'b' }, { ".data", 'd' },
  { "vars", 'd' }, { ".rdata", 'r' }, { ".rodata", 'r' }, { ".sbss", 's' },
  { ".scommon", 'c' }, { ".sdata", 'g' }, { ".text", 't' }, { "code", 't' },
};

char zib_section_class_letter (const char *section_name)
{
  // Only the prefix has to match, so .data1 gives 'd'. No entry is a prefix of another, so their
  // order does not matter; a new entry .data.x would have to stand before .data.
  for (const zib_section_class &c : zib_section_classes)
    if (strncmp(section_name, c.prefix, strlen(c.prefix)) == 0)
      return c.letter;
  return '?';
}

char zib_symbol_class_letter (const zib_symbol *symbol)
{
  const zib_section *section = symbol->section;
  if (section && (section->flags & ZIB_SEC_IS_COMMON))
    return 'C';
  if (section == &zib_und_section)
    return 'U';
  if (section == &zib_ind_section)
    return 'I';
  // Tested after undefined but before the scope flags: a weak undefined symbol gives 'U', a weak
  // defined one 'W' whether or not it is also global.
  if (symbol->flags & ZIB_SYM_WEAK)
    return 'W';
  if (!(symbol->flags & (ZIB_SYM_LOCAL | ZIB_SYM_GLOBAL)))
    return '?';
  char letter;
  if (section == &zib_abs_section)
    letter = 'a';
  else if (!section)
    return '?';
  else
    letter = zib_section_class_letter(section->name);
  if (symbol->flags & ZIB_SYM_GLOBAL)
    letter = char(toupper(letter));
  return letter;
}

void zib_fill_symbol_summary (zib_file *, zib_symbol *symbol, zib_symbol_summary *summary)
{
  summary->class_letter = zib_symbol_class_letter(symbol);
  summary->value = summary->class_letter == 'U' ? 0 : symbol->section->vma + symbol->value;
  summary->name = symbol->name;
}

void zib_print_symbol_line (FILE *stream, const zib_symbol *symbol)
{
  uint32_t flags = symbol->flags;
  zib_vma value = symbol->section ? symbol->section->vma + symbol->value : symbol->value;
  char scope = ' ';
  if (flags & ZIB_SYM_LOCAL)
    scope = (flags & ZIB_SYM_GLOBAL) ? '!' : 'l';
  else if (flags & ZIB_SYM_GLOBAL)
    scope = 'g';
  char debug = (flags & ZIB_SYM_DEBUGGING) ? 'd' : (flags & ZIB_SYM_DYNAMIC) ? 'D' : ' ';
  char kind = (flags & ZIB_SYM_FUNCTION) ? 'F'
            : (flags & ZIB_SYM_FILE)     ? 'f'
            : (flags & ZIB_SYM_OBJECT)   ? 'O' : ' ';
  fprintf(stream, "%08lx", (unsigned long)value);
  // Each flag has a fixed column, blank when clear, and no newline follows, so a caller can append
  // the name as zib_tekhex_dump_symbol does.
  fprintf(stream, " %c%c%c%c%c%c%c", scope, (flags & ZIB_SYM_WEAK) ? 'w' : ' ',
          (flags & ZIB_SYM_CONSTRUCTOR) ? 'C' : ' ', (flags & ZIB_SYM_WARNING) ? 'W' : ' ',
          (flags & ZIB_SYM_INDIRECT) ? 'I' : ' ', debug, kind);
}

bool zib_symbol_is_local_label (zib_file *file, const zib_symbol *symbol)
{
  if ((symbol->flags & (ZIB_SYM_GLOBAL | ZIB_SYM_WEAK)) || !symbol->name)
    return false;
  return file->vector->is_local_label(file, symbol->name);
}

bool zib_set_output_symbols (zib_file *file, zib_symbol **array, uint32_t count)
{
  if (file->format_kind != zib_kind_object || file->direction == zib_direction_read) {
    zib_record_error(zib_err_bad_operation);
    return false;
  }
  // The array is kept by pointer, so it must outlive the writing. It also needs a null after the
  // last symbol: the tekhex writer walks to the null and ignores the count.
  file->output_symbols = array;
  file->symbol_count = count;
  return true;
}

long zib_read_compact_symbols (zib_file *file, bool dynamic, void **array,
                               unsigned *element_size)
{
  const zib_format_vector *v = file->vector;
  long bound = dynamic ? v->dynamic_symtab_bound(file) : v->symtab_bound(file);
  if (bound < 0)
    return -1;
  void *block = zib_heap_alloc(size_t(bound));
  // A null block is a failure only if some bytes were asked for.
  if (!block && bound != 0)
    return -1;
  auto **symbols = static_cast<zib_symbol **>(block);
  long count = dynamic ? v->read_dynamic_symtab(file, symbols) : v->read_symtab(file, symbols);
  if (count < 0) {
    free(block);
    return -1;
  }
  *array = block;
  *element_size = sizeof(zib_symbol *);
  // On success the caller owns the block, even when the count is 0.
  return count;
}

zib_symbol *zib_compact_to_symbol (zib_file *, bool, const void *element, zib_symbol *)
{
  return *static_cast<zib_symbol *const *>(element);
}

zib_symbol *zib_new_plain_symbol (zib_file *file)
{
  auto *symbol = static_cast<zib_symbol *>(zib_pool_alloc_zeroed(file, sizeof(zib_symbol)));
  if (symbol)
    symbol->owner = file;
  return symbol;
}

// Compares instead of subtracting, since an unsigned difference turned into an int gets the sign
// wrong for words far apart, such as 0 and 0xffffffff.
int zib_compare_words (uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

long zib_symtab_bound (zib_file *file) { return file->vector->symtab_bound(file); }

long zib_read_symtab (zib_file *file, zib_symbol **array)
{
  return file->vector->read_symtab(file, array);
}

void zib_dump_symbol (zib_file *file, FILE *stream, zib_symbol *symbol, int how)
{
  file->vector->dump_symbol(file, stream, symbol, how);
}

bool zib_find_line (zib_file *file, zib_section *section, zib_symbol **symbols,
                    zib_vma offset, const char **file_name, const char **function_name,
                    unsigned *line)
{
  return file->vector->find_line(file, section, symbols, offset, file_name, function_name,
                                 line);
}
