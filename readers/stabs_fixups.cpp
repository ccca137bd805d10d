// readers/stabs_fixups.cpp: the stabs parser's unit state and its fix-ups: the header
// files and the unit's index list of them, the per-objfile and per-unit resets, common
// blocks, struct/union/enum stubs completed at the end of every symtab, and the global
// variables and common blocks resolved against the minimal symbols after an expansion.
// Divisions: state; header files; common blocks; undefined types; globals; the module
// initialiser.
#include "readers/stabs_internal.h"

#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/hooks.h"
#include "readers/readers.h"
#include "support/memory.h"
#include "support/strings.h"

// ---- State --------------------------------------------------------------------------------

objfile *stabs_objfile = nullptr;
// The scan and expansion loops count with this variable and stab_continuation_next advances it as
// well, so complaints quote the entry actually reached.
int stabs_entry_number = 0;
int stabs_os9k_form = 0;
// Set at the end of stabs_process_entry. It lets an N_SO that directly follows another N_SO be
// taken as the second half of one directory and file pair.
int stabs_previous_type = 0;

static complaint nested_common_complaint = { "Invalid symbol data: common block within common block", 0, nullptr };
static complaint unmatched_ecomm_complaint = { "ECOMM symbol unmatched by BCOMM", 0, nullptr };
static complaint type_name_complaint = { "need a type name", 0, nullptr };
static complaint undefined_code_complaint = {
  "VORN internal error.  cleanup_undefined_types with bad type %d.", 0, nullptr
};
static complaint common_unresolved_complaint = {
  "%s: common block `%s' from global_sym_chain unresolved", 0, nullptr
};
static complaint repeated_header_complaint = {
  "\"repeated\" header file %s not previously seen, at symtab pos %d", 0, nullptr
};

// Makes the record on first use. The zero fill matters: a null string table and zero counts are
// what entry_string and header_file_define take as "nothing yet".
stabs_reader_info *stabs_info_of (objfile *o)
{
  if (!o->reader_state)
    {
      auto *info = static_cast<stabs_reader_info *>(arena_alloc(&o->psymbol_arena, sizeof(stabs_reader_info)));
      std::memset(static_cast<void *>(info), 0, sizeof *info);
      o->reader_state = info;
    }
  return static_cast<stabs_reader_info *>(o->reader_state);
}

// ---- Header files ---------------------------------------------------------------------------

static int *header_list = nullptr;             // entry k: header-file array index of file k
// Once the list exists its length is at least 1, because entry 0 stands for the unit itself and
// holds -1.
static int header_list_length = 0;
static int header_list_capacity = 0;

// Starts the list over with 10 fresh slots. It may be called with or without an existing list,
// since freeing null does nothing.
void header_list_reset ()
{
  std::free(header_list);
  header_list_capacity = 10;
  header_list = static_cast<int *>(checked_alloc(header_list_capacity * sizeof(int)));
  header_list_length = 1;
  header_list[0] = -1;
}

// The slot an index lands in is the file number that type pairs (k, n) use, so the first header
// after a unit start becomes file 1, the next file 2. Order of calls is therefore significant.
void header_list_append (int index)
{
  if (!header_list)
    header_list_reset();
  if (header_list_length == header_list_capacity)
    {
      header_list_capacity *= 2;
      header_list = static_cast<int *>(checked_realloc(header_list, header_list_capacity * sizeof(int)));
    }
  header_list[header_list_length++] = index;
}

void header_list_drop ()
{
  std::free(header_list);
  header_list = nullptr;
  header_list_length = header_list_capacity = 0;
}

// Only cuts the length back to 1 and keeps the storage. Entry 0 still holds the -1 that
// header_list_reset wrote, since appends go to slot 1 and up.
void header_list_unit_start ()
{
  if (!header_list)
    header_list_reset();
  header_list_length = 1;
}

int header_list_count ()
{
  return header_list ? header_list_length : 1;
}

// Gives -1 for the unit itself (k is 0), for a k outside the list and when there is no list, so a
// caller has one value to test for "not a header".
int header_list_entry (int k)
{
  return header_list && k >= 0 && k < header_list_length ? header_list[k] : -1;
}

// Adds a new record without looking for an equal one, then gives it the next file number of the
// current unit. header_file_reuse is the counterpart that looks up an existing record.
void header_file_define (objfile *o, const char *name, uint64_t instance)
{
  stabs_reader_info *info = stabs_info_of(o);
  if (info->header_file_count == info->header_file_capacity)
    {
      // Capacity goes 10, 20, 40 and so on. The outgrown array stays on the arena, so a
      // header_file_entry pointer held across this call still points at the old copy and misses
      // later changes.
      int capacity = info->header_file_capacity ? info->header_file_capacity * 2 : 10;
      auto *grown = static_cast<header_file_entry *>(arena_alloc(&o->psymbol_arena, capacity * sizeof(header_file_entry)));
      std::memset(static_cast<void *>(grown), 0, capacity * sizeof(header_file_entry));
      if (info->header_file_count)
        std::memcpy(static_cast<void *>(grown), info->header_files, info->header_file_count * sizeof(header_file_entry));
      info->header_files = grown;
      info->header_file_capacity = capacity;
    }
  header_file_entry *h = &info->header_files[info->header_file_count];
  // A null name is stored as an empty string, which lets header_file_reuse compare names without a
  // null test.
  h->name = arena_copy_string(&o->psymbol_arena, name ? name : "");
  h->instance = instance;
  h->length = 10;
  // The vector lives on the type arena and starts with 10 null slots, a null meaning that no type
  // has that number yet.
  h->vector = static_cast<type_node **>(arena_alloc(&o->type_arena, h->length * sizeof(type_node *)));
  std::memset(h->vector, 0, h->length * sizeof(type_node *));
  // The count before its increment is the index of the record just filled, so the append has to
  // come first.
  header_list_append(info->header_file_count);
  info->header_file_count++;
}

// Gives a header defined earlier the next file number of this unit, so both units share one type
// vector. Name and instance must both match, and the first match wins; without a match no number
// is given out.
void header_file_reuse (objfile *o, const char *name, uint64_t instance)
{
  stabs_reader_info *info = stabs_info_of(o);
  for (int i = 0; i < info->header_file_count; i++)
    if (info->header_files[i].instance == instance && std::strcmp(info->header_files[i].name, name ? name : "") == 0)
      {
        header_list_append(i);
        return;
      }
  report_complaint(&repeated_header_complaint, name ? name : "", stabs_entry_number);
}

// ---- Unit state -----------------------------------------------------------------------------

// The global-symbol table: 127 buckets of 'G' and common-block symbols awaiting their
// addresses (heap arrays, emptied by each resolution).
constexpr int GLOBAL_BUCKETS = 127;
// An all-zero bucket is a valid empty one: the first add allocates 8 slots through a realloc of
// null.
struct global_bucket {
  symbol **symbols;
  int count, capacity;
};
static global_bucket global_table[GLOBAL_BUCKETS];

// Common-block symbols: class LOC_FUNCTION in this table, their members in this side list.
struct common_block_record {
  // Compared by address in common_block_of, so the record belongs to exactly this symbol object.
  symbol *block_symbol;
  pending_list *members;                       // heap nodes
  common_block_record *next;
};
static common_block_record *common_blocks = nullptr;

static type_node **undefined_types = nullptr;
static int undefined_count = 0;
static int undefined_capacity = 0;

// Doubles as the "block is open" flag: non-null between common_block_open and common_block_close.
static const char *common_block_name = nullptr;
static pending_list *common_block_start_list = nullptr;
static int common_block_start_count = 0;

// Frees the records and their list nodes only. The symbols themselves belong to the objfile's
// arena and stay.
static void common_blocks_free ()
{
  while (common_blocks)
    {
      common_block_record *r = common_blocks;
      common_blocks = r->next;
      while (r->members)
        {
          pending_list *next = r->members->next;
          std::free(r->members);
          r->members = next;
        }
      std::free(r);
    }
}

// The ignored parameter gives it the signature of a cleanup. The undefined-type array keeps its
// storage; only its count returns to 0.
void stabs_pending_lists_clear (void *)
{
  for (global_bucket &b : global_table)
    {
      std::free(b.symbols);
      b = {};
    }
  common_blocks_free();
  undefined_count = 0;
}

// The hash is used as an index without a further reduction, so symbol_name_hash must yield values
// below GLOBAL_BUCKETS.
void global_symbol_table_add (symbol *s)
{
  global_bucket &b = global_table[symbol_name_hash(s->name)];
  if (b.count == b.capacity)
    {
      b.capacity = b.capacity ? b.capacity * 2 : 8;
      b.symbols = static_cast<symbol **>(checked_realloc(b.symbols, b.capacity * sizeof(symbol *)));
    }
  b.symbols[b.count++] = s;
}

void stabs_parser_new_objfile ()
{
  stabs_pending_lists_clear();
}

void stabs_parser_unit_init () {}

// Clears what the previous unit may have left: its type vector, its header numbers, a common block
// opened but not closed, and the OS-9000 form.
void stabs_parser_unit_begin ()
{
  unit_type_vector_free();
  header_list_unit_start();
  common_block_name = nullptr;
  stabs_os9k_form = 0;
}

void stabs_parser_set_objfile (objfile *o)
{
  stabs_objfile = o;
}

void stabs_parser_set_os9k_form (int on)
{
  stabs_os9k_form = on;
}

// Forgetting the previous type keeps an N_SO of a later unit from being paired with an entry of
// this one.
void stabs_parser_unit_end ()
{
  unit_type_vector_free();
  stabs_previous_type = 0;
}

// ---- Common blocks --------------------------------------------------------------------------

void common_block_open (const char *name, objfile *o)
{
  // A nested open is only reported; the new block then replaces the name and the start position of
  // the outer one.
  if (common_block_name)
    report_complaint(&nested_common_complaint);
  // Remembers how far the local symbols had got. With 5 symbols in the newest list block at the
  // open, the close takes that block from index 5 on.
  common_block_start_list = local_pending;
  common_block_start_count = local_pending ? local_pending->symbol_count : 0;
  // The copy goes on the symbol arena because it becomes the block symbol's name at the close.
  common_block_name = arena_copy_string(&o->symbol_arena, name ? name : "");
}

// Turns the symbols added since common_block_open into a member list and queues one symbol for the
// whole block, whose address is found only after the expansion.
void common_block_close (objfile *o)
{
  if (!common_block_name)
    {
      report_complaint(&unmatched_ecomm_complaint);
      return;
    }
  symbol *block = stabs_new_symbol(o);
  block->name = common_block_name;
  // The class sets block symbols apart from the LOC_STATIC globals in the same table: an
  // unresolved one is reported in stabs_globals_from_msymbols instead of being reclassified.
  block->address_class = LOC_FUNCTION;
  block->name_space = NAMESPACE_VARIABLE;
  auto *record = static_cast<common_block_record *>(checked_alloc(sizeof(common_block_record)));
  *record = { block, nullptr, common_blocks };
  common_blocks = record;
  // The symbols added since the open: whole newer blocks, then the open's block from the
  // remembered count on (all local symbols when nothing was pending at the open).
  bool found = false;
  // The list runs from the newest block to the oldest. If the open saw 3 symbols in the head block
  // and a new head was added since, all of the new head is copied, then the old head from index 3.
  for (pending_list *p = local_pending; p; p = p->next)
    {
      int first = 0;
      if (common_block_start_list && p == common_block_start_list)
        {
          first = common_block_start_count;
          found = true;
        }
      for (int i = first; i < p->symbol_count; i++)
        pending_symbol_add(p->symbols[i], &record->members);
      if (found)
        break;
    }
  global_symbol_table_add(block);
  common_block_name = nullptr;
}

static common_block_record *common_block_of (const symbol *s)
{
  for (common_block_record *r = common_blocks; r; r = r->next)
    if (r->block_symbol == s)
      return r;
  return nullptr;
}

// A member's value holds its offset in the block until now, so the base is added and not stored.
// Running this twice for one block would add the base twice; resolve_from_objfile drops a resolved
// symbol from its bucket.
static void common_block_relocate (common_block_record *r, uint64_t address)
{
  for (pending_list *p = r->members; p; p = p->next)
    for (int i = 0; i < p->symbol_count; i++)
      p->symbols[i]->value.address += address;
}

// ---- Undefined types ------------------------------------------------------------------------

void undefined_type_add (type_node *type)
{
  // Duplicates are accepted: once the first occurrence is completed the stub flag is gone, and
  // cleanup_undefined_types skips the second.
  if (undefined_count == undefined_capacity)
    {
      undefined_capacity = undefined_capacity ? undefined_capacity * 2 : 20;
      undefined_types = static_cast<type_node **>(checked_realloc(undefined_types, undefined_capacity * sizeof(type_node *)));
    }
  undefined_types[undefined_count++] = type;
}

// Completes each queued stub from a definition with the same tag and kind among the file-scope
// symbols of the unit being finished. A stub whose definition is not there stays a stub.
void cleanup_undefined_types ()
{
  for (int i = 0; i < undefined_count; i++)
    {
      type_node *type = undefined_types[i];
      switch (type->code)
        {
        case TYPE_CODE_STRUCT:
        case TYPE_CODE_UNION:
        case TYPE_CODE_ENUM:
          {
            if (!(type->flags & TYPE_FLAG_STUB))
              break;
            const char *tag = type->tagname;
            if (!tag)
              {
                report_complaint(&type_name_complaint);
                break;
              }
            type_node *found = nullptr;
            // The walk does not stop at a match, so the last one met is used. The stub's own
            // symbol is excluded, and the codes must agree so that a struct is not completed from
            // an enum of the same name.
            for (pending_list *p = file_pending; p; p = p->next)
              for (int k = 0; k < p->symbol_count; k++)
                {
                  symbol *s = p->symbols[k];
                  if (s->address_class == LOC_TYPE && s->name_space == NAMESPACE_STRUCT && s->type
                      && s->type != type && s->type->code == type->code && s->name
                      && std::strcmp(s->name, tag) == 0)
                    found = s->type;
                }
            if (found && !(found->flags & TYPE_FLAG_STUB))
              {
                // The definition is copied over the stub in place, so existing pointers to the
                // stub see the full type. The copy would also overwrite the owning objfile, hence
                // the save and restore.
                objfile *owner = type->objfile;
                *type = *found;
                type->objfile = owner;
              }
            break;
          }
        default:
          report_complaint(&undefined_code_complaint, static_cast<int>(type->code));
          break;
        }
    }
  undefined_count = 0;
}

// ---- Globals ------------------------------------------------------------------------------

void stabs_resolve_deferred_symbols (objfile *) {}

static bool global_table_empty ()
{
  for (const global_bucket &b : global_table)
    if (b.count)
      return false;
  return true;
}

// For a common block the address goes into the members and the block symbol's own value is left
// alone; an ordinary symbol takes the address directly.
static void resolve_symbol (symbol *s, const msymbol *m)
{
  if (common_block_record *r = common_block_of(s))
    common_block_relocate(r, m->address);
  else
    s->value.address = m->address;
  s->section_index = m->section_index;
}

// Resolves each pending global through the first minimal symbol of "searched" of its name
// that is not file-local (the one a walk of the minimal symbols in order would meet
// first), found by the name index: the cost follows the pending globals, not the objfile.
static void resolve_from_objfile (objfile *searched)
{
  if (!searched->msymbols)
    return;
  for (global_bucket &b : global_table)
    {
      // Unresolved symbols are moved down in place. Of three symbols where the first and third are
      // found, the second lands in slot 0 and the count becomes 1.
      int kept = 0;
      for (int i = 0; i < b.count; i++)
        {
          if (quit_requested)
            report_quit();
          if (on_busy_tick)
            on_busy_tick();
          symbol *s = b.symbols[i];
          const msymbol *m = s->name ? msymbol_first_named(s->name, searched) : nullptr;
          if (m)
            {
              resolve_symbol(s, m);
              // Aliases share the storage of the symbol, so they get the same address and section.
              for (symbol_alias *a = s->aliases; a; a = a->next)
                resolve_symbol(a->symbol, m);
            }
          else
            b.symbols[kept++] = s;
        }
      b.count = kept;
    }
}

// Looks in the main objfile first, so its symbol of a name wins over one in "o". When "o" is the
// main objfile, or there is none, a single pass is made.
void stabs_globals_from_msymbols (objfile *o)
{
  objfile *passes[2] = { main_objfile && main_objfile != o ? main_objfile : nullptr, o };
  for (objfile *searched : passes)
    {
      if (!searched)
        continue;
      if (global_table_empty())
        break;
      resolve_from_objfile(searched);
    }
  // What is left was found in neither objfile: a static is marked LOC_UNRESOLVED, anything else (a
  // common block) is reported.
  for (global_bucket &b : global_table)
    for (int i = 0; i < b.count; i++)
      {
        symbol *s = b.symbols[i];
        s->value.address = 0;
        if (s->address_class == LOC_STATIC)
          s->address_class = LOC_UNRESOLVED;
        else
          report_complaint(&common_unresolved_complaint, o->name ? o->name : "", s->name ? s->name : "");
      }
  // Comes last, because it also frees the member lists that the passes above relocate through.
  stabs_pending_lists_clear();
}

// ---- The module initialiser -------------------------------------------------------------------

// What end_symtab asks of the stabs machinery for every symtab it finishes.
static void stabs_end_symtab_fixups (objfile *o)
{
  // Reads file_pending, so the hook has to run while the unit's file-scope symbols are still on
  // that list.
  cleanup_undefined_types();
  stabs_resolve_deferred_symbols(o);
}

void stabs_module_init ()
{
  // Reallocating from the current pointer means a repeated call reuses the array instead of losing
  // it.
  undefined_capacity = 20;
  undefined_types = static_cast<type_node **>(checked_realloc(undefined_types, undefined_capacity * sizeof(type_node *)));
  undefined_count = 0;
  symtab_hooks.end_symtab_fixups = stabs_end_symtab_fixups;
}
