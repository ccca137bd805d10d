// symtab/builder.cpp: the symtab builder every reader uses: pending symbols of the three
// scopes, the context stack, pending blocks, pending source files with their line
// vectors, and end_symtab, which makes the blocks, one block vector and the symtabs.
// Divisions: state; pending symbols; contexts and blocks; source files and lines; the end
// of a compilation; resetting.
#include "symtab/symtab.h"

#include <algorithm>
#include <vector>
#include <cstdlib>
#include <cstring>

#include "support/memory.h"
#include "support/strings.h"
#include "core/errors.h"
#include "core/output.h"

// ---- State ----------------------------------------------------------------------------------

pending_list *global_pending = nullptr;
pending_list *file_pending = nullptr;
pending_list *local_pending = nullptr;
pending_block_node *made_blocks = nullptr;
builder_context *builder_contexts = nullptr;
int context_depth = 0;
int context_capacity = 0;
pending_source_file *pending_source_files = nullptr;
pending_source_file *current_source_file = nullptr;
const char *unit_source_name = nullptr;
uint64_t unit_start_address = 0;
unsigned char compiler_marker = 0;
int inside_function = 0;
int have_line_numbers = 0;

static pending_list *spare_pending_nodes = nullptr;
// The head of the pending-block chain while the chain is known to be in order (starts
// falling from the head), or null: kept as blocks are entered, so that the end of a
// large compilation need not walk its blocks to find that out.  Only this file changes
// the chain or the starts of the blocks in it; a start it raises forgets the knowledge.
static const pending_block_node *ordered_head = nullptr;
static source_name_node *source_name_stack = nullptr;

static complaint function_block_inverted = {
  "block end address less than block start address in %s (patched it)", 0, nullptr
};
static complaint block_inverted = {
  "block end address 0x%lx less than block start address 0x%lx (patched it)", 0, nullptr
};
static complaint function_inner_outside = { "inner block not inside outer block in %s", 0, nullptr };
static complaint inner_outside = {
  "inner block (0x%lx-0x%lx) not inside outer block (0x%lx-0x%lx)", 0, nullptr
};
static complaint block_out_of_order = { "block at 0x%lx out of order", 0, nullptr };
static complaint context_not_empty = { "Context stack not empty in end_symtab", 0, nullptr };

// ---- Pending symbols ------------------------------------------------------------------------

// Gives the nodes of a pending list to the free chain (the symbols stay on their arena).
static void give_back_pending (pending_list **list)
{
  while (*list)
    {
      pending_list *p = *list;
      *list = p->next;
      p->next = spare_pending_nodes;
      spare_pending_nodes = p;
    }
}

void pending_symbol_add (symbol *s, pending_list **list)
{
  if (s->name && s->name[0] == '#')
    return;
  if (!*list || (*list)->symbol_count == PENDING_BLOCK_SYMBOLS)
    {
      pending_list *node = spare_pending_nodes;
      if (node)
        spare_pending_nodes = node->next;
      else
        node = static_cast<pending_list *>(checked_alloc(sizeof(pending_list)));
      node->next = *list;
      node->symbol_count = 0;
      *list = node;
    }
  (*list)->symbols[(*list)->symbol_count++] = s;
}

symbol *pending_symbol_find (pending_list *list, const char *name, int length)
{
  for (; list; list = list->next)
    for (int i = list->symbol_count - 1; i >= 0; i--)
      {
        const char *candidate = list->symbols[i]->name;
        if (candidate && std::strncmp(candidate, name, length) == 0 && candidate[length] == 0)
          return list->symbols[i];
      }
  return nullptr;
}

// ---- Contexts and blocks --------------------------------------------------------------------

builder_context *context_stack_push (int depth, uint64_t start)
{
  if (context_depth == context_capacity)
    {
      context_capacity = context_capacity ? context_capacity * 2 : 10;
      builder_contexts = static_cast<builder_context *>(
        checked_realloc(builder_contexts, context_capacity * sizeof(builder_context)));
    }
  builder_context *c = &builder_contexts[context_depth++];
  c->depth = depth;
  c->saved_locals = local_pending;
  local_pending = nullptr;
  c->saved_blocks = made_blocks;
  c->start = start;
  c->end = 0;
  c->function = nullptr;
  return c;
}

builder_context *context_stack_pop ()
{
  return context_depth > 0 ? &builder_contexts[--context_depth] : nullptr;
}

// The function's name as the "demangle" setting prints it.
static const char *function_display_name (const symbol *function)
{
  const char *demangled = symbol_demangled_name(function);
  return print_demangle && demangled ? demangled : function->name;
}

// Gives a function type without fields one field per parameter of its block.
static void give_function_type_parameters (type_node *type, const block *b)
{
  if (!type || type->nfields != 0)
    return;
  int parameters = 0;
  for (int i = 0; i < b->symbol_count; i++)
    if (symbol_class_is_parameter(b->symbols[i]->address_class))
      parameters++;
  if (parameters == 0)
    return;
  type->nfields = static_cast<int16_t>(parameters);
  type->fields = static_cast<type_field *>(type_alloc(type, parameters * sizeof(type_field)));
  int next = 0;
  for (int i = 0; i < b->symbol_count; i++)
    if (symbol_class_is_parameter(b->symbols[i]->address_class))
      type->fields[next++].type = b->symbols[i]->type;
}

// A new block of the symbols of "list" (whose nodes go to the free chain) for "function"
// (or none) over "start".."end", an inverted range patched with a complaint.
static block *block_from_pending (symbol *function, pending_list **list, uint64_t start,
                                  uint64_t end, objfile *o)
{
  int count = 0;
  for (pending_list *p = *list; p; p = p->next)
    count += p->symbol_count;
  auto *b = static_cast<block *>(arena_alloc(&o->symbol_arena, sizeof(block) + count * sizeof(symbol *)));
  std::memset(b, 0, sizeof(block));
  // The head pending block holds the newest symbols: fill from the end.
  int next = count;
  for (pending_list *p = *list; p; p = p->next)
    for (int i = p->symbol_count - 1; i >= 0; i--)
      b->symbols[--next] = p->symbols[i];
  b->symbol_count = count;
  b->start = start;
  b->end = end;
  b->compiled_by_marker = compiler_marker;
  if (function)
    {
      function->value.function_block = b;
      b->function = function;
      give_function_type_parameters(function->type, b);
    }

  // The list's nodes go to the free chain.
  give_back_pending(list);

  if (b->end < b->start)
    {
      if (function)
        report_complaint(&function_block_inverted, function_display_name(function));
      else
        report_complaint(&block_inverted, static_cast<unsigned long>(b->end),
                         static_cast<unsigned long>(b->start));
      b->end = b->start;
    }
  return b;
}

// Makes "b" (of "function", or none) the outer block of "child", which had none; a child
// reaching outside it is cut to it, with a complaint.
static void place_inside (block *child, block *b, symbol *function)
{
  if (child->start < b->start || child->end > b->end)
    {
      if (function)
        report_complaint(&function_inner_outside, function_display_name(function));
      else
        report_complaint(&inner_outside, static_cast<unsigned long>(child->start),
                         static_cast<unsigned long>(child->end),
                         static_cast<unsigned long>(b->start),
                         static_cast<unsigned long>(b->end));
      if (child->start < b->start)
        ordered_head = nullptr;
      child->start = std::max(child->start, b->start);
      child->end = std::min(child->end, b->end);
      if (child->end < child->start)
        child->end = child->start;
    }
  child->outer_block = b;
}

// Enters "b" into the pending blocks after "last", or at the head when "last" is null;
// returns its node.
static pending_block_node *enter_pending_block (block *b, pending_block_node *last, objfile *o)
{
  auto *node = static_cast<pending_block_node *>(arena_alloc(&o->symbol_arena, sizeof(pending_block_node)));
  node->block = b;
  if (last)
    {
      node->next = last->next;
      last->next = node;
      if (ordered_head != made_blocks || last->block->start < b->start
          || (node->next && node->next->block->start > b->start))
        ordered_head = nullptr;
    }
  else
    {
      node->next = made_blocks;
      bool in_order = !made_blocks || (ordered_head == made_blocks && made_blocks->block->start <= b->start);
      made_blocks = node;
      ordered_head = in_order ? node : nullptr;
    }
  return node;
}

// One block of the chain as the block vector takes it.
struct chain_entry {
  block *b;
  uint64_t start;                              // its start once it has its outer block
};

// Gives "b" the pending blocks made since "old_blocks" that have no outer block yet, and
// enters it after them; returns its node.  With "listing", each block walked goes there
// too, in chain order.
static pending_block_node *adopt_pending_blocks (block *b, symbol *function,
                                                 pending_block_node *old_blocks, objfile *o,
                                                 std::vector<chain_entry> *listing = nullptr)
{
  pending_block_node *last = nullptr;
  for (pending_block_node *n = made_blocks; n && n != old_blocks; n = n->next)
    {
      if (!n->block->outer_block)
        place_inside(n->block, b, function);
      if (listing)
        listing->push_back({ n->block, n->block->start });
      last = n;
    }
  return enter_pending_block(b, last, o);
}

void make_block_from_pending (symbol *function, pending_list **list, pending_block_node *old_blocks,
                              uint64_t start, uint64_t end, objfile *o)
{
  block *b = block_from_pending(function, list, start, end, o);
  adopt_pending_blocks(b, function, old_blocks, o);
}

void pending_blocks_reset ()
{
  made_blocks = nullptr;
  ordered_head = nullptr;
}

// ---- Source files and lines -----------------------------------------------------------------

static pending_source_file *pending_source_file_named (const char *name)
{
  for (pending_source_file *f = pending_source_files; f; f = f->next)
    if (f->name && name && std::strcmp(f->name, name) == 0)
      return f;
  return nullptr;
}

static bool gives_its_language_to_c (int language)
{
  return language == language_cplus || language == language_fortran;
}

void pending_source_file_begin (const char *name, const char *directory)
{
  if (pending_source_file *existing = pending_source_file_named(name))
    {
      current_source_file = existing;
      return;
    }
  auto *f = static_cast<pending_source_file *>(checked_alloc(sizeof(pending_source_file)));
  std::memset(f, 0, sizeof *f);
  f->name = name ? copy_string(name) : nullptr;
  f->directory = directory ? copy_string(directory) : nullptr;
  f->next = pending_source_files;
  pending_source_files = f;
  current_source_file = f;

  f->language = language_for_file_suffix(name);
  int older = f->next ? f->next->language : language_unknown;
  if (f->language == language_unknown)
    f->language = older;
  if (gives_its_language_to_c(f->language))
    {
      for (pending_source_file *other = f->next; other; other = other->next)
        if (other->language == language_c)
          other->language = f->language;
    }
  else if (f->language == language_c && gives_its_language_to_c(older))
    f->language = older;
}

void pending_source_file_rename_from_dir (pending_source_file *f, const char *name)
{
  size_t length = f->name ? std::strlen(f->name) : 0;
  if (f->directory || length == 0 || f->name[length - 1] != '/')
    return;
  f->directory = f->name;
  f->name = copy_string(name);
  unit_source_name = f->name;
  f->language = language_for_file_suffix(f->name);
  if (f->language == language_unknown && f->next)
    f->language = f->next->language;
}

void pending_source_file_stack_push ()
{
  auto *node = static_cast<source_name_node *>(checked_alloc(sizeof(source_name_node)));
  // A push without a current file is a reader fault: an empty name keeps the stack sound.
  node->name = copy_string(current_source_file && current_source_file->name ? current_source_file->name : "");
  node->next = source_name_stack;
  source_name_stack = node;
}

char *pending_source_file_stack_pop ()
{
  if (!source_name_stack)
    report_error("Internal: include-file name stack popped while empty");
  source_name_node *node = source_name_stack;
  source_name_stack = node->next;
  char *name = node->name;
  std::free(node);
  return name;
}

void line_entry_add (pending_source_file *f, int line, uint64_t pc)
{
  if (line == 0xffff)
    return;
  if (!f->lines)
    {
      f->capacity = 1000;
      f->lines = static_cast<pending_line_vector *>(
        checked_alloc(sizeof(pending_line_vector) + f->capacity * sizeof(line_table_entry)));
      f->lines->entry_count = 0;
      have_line_numbers = 1;
    }
  else if (f->lines->entry_count + 1 >= f->capacity)
    {
      f->capacity *= 2;
      f->lines = static_cast<pending_line_vector *>(
        checked_realloc(f->lines, sizeof(pending_line_vector) + f->capacity * sizeof(line_table_entry)));
    }
  f->lines->entries[f->lines->entry_count++] = { line, pc };
}

void symtab_set_debug_format (const char *name)
{
  if (!current_source_file)
    return;
  std::free(current_source_file->debug_format);
  current_source_file->debug_format = copy_string(name);
}

int symbol_name_hash (const char *name)
{
  auto c = [name] (int i) { return static_cast<int>(static_cast<signed char>(name[i])); };
  int h = c(0);
  if (h != 0)
    {
      h += 4 * c(1);
      if (name[1])
        {
          h += 16 * c(2);
          if (name[2])
            h += 64 * c(3);
        }
    }
  if (h < 0)
    h += 64000;
  return h % 127;
}

// ---- The beginning and the end of a compilation ---------------------------------------------

static void free_pending_source_files ();

void symtab_build_begin (const char *file_name, const char *directory, uint64_t start)
{
  unit_source_name = file_name;
  unit_start_address = start;
  // What an abandoned compilation left pending has no block to go to.
  give_back_pending(&file_pending);
  give_back_pending(&global_pending);
  inside_function = 0;
  have_line_numbers = 0;
  if (!builder_contexts)
    {
      context_capacity = 10;
      builder_contexts = static_cast<builder_context *>(checked_alloc(context_capacity * sizeof(builder_context)));
    }
  context_depth = 0;
  free_pending_source_files();
  pending_source_file_begin(file_name, directory);
  unit_source_name = current_source_file->name;
}

static bool pending_blocks_in_order ()
{
  if (!made_blocks || made_blocks == ordered_head)
    return true;
  for (pending_block_node *n = made_blocks; n && n->next; n = n->next)
    if (n->next->block->start > n->block->start)
      return false;
  return true;
}

// Sorts the pending blocks so that their starts decrease from the head; blocks of equal
// start keep their order (stable).  The blocks move between the nodes, so the chain
// itself stays as it is; n log n, since a reader that gives its functions in falling
// address order hands over the chain in the reverse of its sorted order.  A chain already
// in order (functions given in rising address order, the common case) is left alone.
static void sort_pending_blocks ()
{
  if (pending_blocks_in_order())
    return;
  std::vector<block *> blocks;
  for (pending_block_node *n = made_blocks; n; n = n->next)
    blocks.push_back(n->block);
  std::stable_sort(blocks.begin(), blocks.end(),
                   [] (const block *a, const block *b) { return a->start > b->start; });
  size_t i = 0;
  for (pending_block_node *n = made_blocks; n; n = n->next)
    n->block = blocks[i++];
}

// The pending blocks, listed in "chain" in chain order, as the symtab's block vector in
// the reverse of that order (a complaint for each block that starts before the one ahead
// of it).  The listing comes from the walk that gave the blocks their outer block: a
// large symtab's blocks lie far apart in the arena, and every walk that reaches them
// costs a cache miss a block.
static block_vector *make_block_vector (const std::vector<chain_entry> &chain, objfile *o)
{
  int count = static_cast<int>(chain.size());
  auto *v = static_cast<block_vector *>(arena_alloc(&o->symbol_arena, sizeof(block_vector) + count * sizeof(block *)));
  v->block_count = count;
  for (int i = 0; i < count; i++)
    v->blocks[i] = chain[count - 1 - i].b;
  made_blocks = nullptr;
  ordered_head = nullptr;
  for (int i = count - 2; i >= 0; i--)
    if (chain[i].start < chain[i + 1].start)
      report_complaint(&block_out_of_order, static_cast<unsigned long>(chain[i].start));
  return v;
}

static void free_pending_source_file (pending_source_file *f)
{
  std::free(f->name);
  std::free(f->directory);
  std::free(f->lines);
  std::free(f->debug_format);
  std::free(f);
}

static line_table *copy_line_table (const pending_line_vector *lines, objfile *o)
{
  if (!lines)
    return nullptr;
  size_t size = sizeof(line_table) + lines->entry_count * sizeof(line_table_entry);
  auto *table = static_cast<line_table *>(arena_alloc(&o->symbol_arena, size));
  table->entry_count = lines->entry_count;
  std::memcpy(table->entries, lines->entries, lines->entry_count * sizeof(line_table_entry));
  return table;
}

static bool line_entry_below (const line_table_entry &a, const line_table_entry &b)
{
  return a.pc != b.pc ? a.pc < b.pc : a.line < b.line;
}

// Sorts a file's lines by pc, equal pcs by line, equal entries keeping their order; lines
// already in that order (a reader that meets its functions by rising address) stay as
// they are without a sort.
static void sort_line_entries (pending_line_vector *lines)
{
  line_table_entry *first = lines->entries, *last = first + lines->entry_count;
  if (!std::is_sorted(first, last, line_entry_below))
    std::stable_sort(first, last, line_entry_below);
}

symtab *end_symtab (uint64_t end, objfile *o, int section_index)
{
  if (context_depth > 0)
    {
      builder_context *c = context_stack_pop();
      make_block_from_pending(c->function, &local_pending, c->saved_blocks, c->start, end, o);
      local_pending = c->saved_locals;
      if (context_depth > 0)
        {
          report_complaint(&context_not_empty);
          context_depth = 0;
        }
    }
  if (o->flags & reordered)
    sort_pending_blocks();
  if (symtab_hooks.end_symtab_fixups)
    symtab_hooks.end_symtab_fixups(o);

  block_vector *blocks = nullptr;
  if (made_blocks || file_pending || global_pending || have_line_numbers)
    {
      std::vector<chain_entry> chain;
      block *file_block = block_from_pending(nullptr, &file_pending, unit_start_address, end, o);
      pending_block_node *file_node = adopt_pending_blocks(file_block, nullptr, nullptr, o, &chain);
      // Every other pending block now lies in one, and the file block's node is the last:
      // the global block takes the file block alone (what a walk of them all would find).
      block *global_block = block_from_pending(nullptr, &global_pending, unit_start_address, end, o);
      place_inside(file_block, global_block, nullptr);
      chain.push_back({ file_block, file_block->start });
      enter_pending_block(global_block, file_node, o);
      chain.push_back({ global_block, global_block->start });
      blocks = make_block_vector(chain, o);
    }

  symtab *primary = nullptr;
  while (pending_source_files)
    {
      pending_source_file *f = pending_source_files;
      pending_source_files = f->next;
      if (blocks)
        {
          if (f->lines && (o->flags & reordered))
            sort_line_entries(f->lines);
          symtab *s = new_symtab_record(f->name ? f->name : "", o);
          s->blocks = blocks;
          s->lines = copy_line_table(f->lines, o);
          s->section_index = section_index;
          s->directory = f->directory ? arena_copy_string(&o->symbol_arena, f->directory) : nullptr;
          s->language = f->language;
          if (f->debug_format)
            s->debug_format = arena_copy_string(&o->symbol_arena, f->debug_format);
          s->is_primary = 0;
          primary = s;
        }
      free_pending_source_file(f);
    }
  if (primary)
    primary->is_primary = 1;
  unit_source_name = nullptr;
  current_source_file = nullptr;
  return primary;
}

// ---- Resetting ------------------------------------------------------------------------------

void builder_state_reset ()
{
  spare_pending_nodes = nullptr;
  file_pending = nullptr;
  global_pending = nullptr;
  made_blocks = nullptr;
  ordered_head = nullptr;
}

void builder_new_objfile_init ()
{
  builder_state_reset();
}

static void free_pending_chain (pending_list **list)
{
  while (*list)
    {
      pending_list *next = (*list)->next;
      std::free(*list);
      *list = next;
    }
}

// Pending source files are the builder's heap memory too: a compilation abandoned by an
// error gives them back here.
static void free_pending_source_files ()
{
  while (pending_source_files)
    {
      pending_source_file *f = pending_source_files;
      pending_source_files = f->next;
      free_pending_source_file(f);
    }
  current_source_file = nullptr;
}

void builder_free_pendings (void *)
{
  free_pending_chain(&spare_pending_nodes);
  free_pending_chain(&file_pending);
  free_pending_chain(&global_pending);
  free_pending_chain(&local_pending);
  free_pending_source_files();
  made_blocks = nullptr;
  ordered_head = nullptr;
}

void builder_module_init () {}
