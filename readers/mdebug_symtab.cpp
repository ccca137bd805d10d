// readers/mdebug_symtab.cpp: one partial symtab of the ECOFF tables into a full symtab:
// symbols, procedure and lexical blocks, type definitions, line numbers from the
// compressed line bytes, the procedure descriptors, and the "@stabs" files read through
// the stabs machinery.
//
// Blocks are built in records of this file (growing symbol lists, outer links between the
// records) and become the symtab's blocks, block vector and line table on the objfile's
// symbol arena only when the file is complete: a block that fills up simply grows (whichever
// block it is), and nothing of a half-read file stays behind when an error unwinds.
// Divisions: complaints; building blocks; the parse stack; symbols; type definitions;
// procedures; externals; lines; the symtab; expansion.
#include "readers/mdebug_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"
#include "lang/lang.h"
#include "readers/stabs.h"
#include "support/memory.h"

// ---- Complaints --------------------------------------------------------------------------------

static complaint overfilled_complaint = { "block containing %s overfilled", 0, nullptr };
static complaint unknown_symbol_type_complaint = { "unknown symbol type 0x%x", 0, nullptr };
static complaint stend_complaint = { "stEnd with storage class %d not handled", 0, nullptr };
static complaint declaration_complaint = { "declaration block contains unhandled symbol type %d", 0, nullptr };
static complaint static_pdr_complaint = { "can't handle PDR for static proc at 0x%lx", 0, nullptr };
static complaint pdr_no_symbol_complaint = { "PDR for %s, but no symbol", 0, nullptr };
static complaint setjmp_complaint = { "fixing bad setjmp PDR from libc", 0, nullptr };
static complaint linetable_complaint = { "guessed size of linetable for %s incorrectly", 0, nullptr };
static complaint unknown_stabs_symbol_complaint = { "unknown stabs symbol %s", 0, nullptr };

// A symbol with this name in a procedure's block carries the mdebug_proc_info of that procedure;
// the descriptor code finds it by comparing names.
static const char EFI_NAME[] = "__VORN_EFI_INFO__";

// The value of each "__VORN_EFI_INFO__" symbol.
struct mdebug_proc_info {
  // Number of stParam entries counted while the procedure was open. The native reader copies it
  // from the parse stack when the procedure ends.
  int64_t numargs;
  // Both readers set framereg to -1 when they create the record, and the whole descriptor is
  // copied over it later if one is matched to the function. A framereg still at -1 can therefore
  // mean that no descriptor was attached.
  ecoff_pdr pdr;
};

namespace {

// ---- Building blocks ----------------------------------------------------------------------------

struct build_block {
  // Address range of the block. It starts out empty, and the matching stEnd entry or sort_blocks
  // supplies the final end.
  uint64_t start = 0;
  uint64_t end = 0;
  // Null for the global, static and lexical blocks; set only for the block of a procedure.
  symbol *function = nullptr;
  // Not owned. It points to another record in building.blocks and is valid until building_reset.
  build_block *outer = nullptr;
  std::vector<symbol *> symbols;
  // Threshold for the overfilled complaint, not a hard limit: block_add_symbol raises it and still
  // stores the symbol.
  int max_symbols = 0;
};

}  // namespace

// The symtab being built (one at a time).
static struct {
  // Held by unique_ptr so that the addresses kept in outer links and parse entries survive growth
  // of the vector and the reordering in sort_blocks.
  std::vector<std::unique_ptr<build_block>> blocks;   // 0 global, 1 static, then in order
  std::vector<line_table_entry> lines;
  // Upper bound on the entries parse_lines may add, set to twice the file descriptor's line count.
  int max_lines = 0;
  bool has_lines = false;
} building;

namespace {
// One open scope. push_entry starts a new scope as a copy of the enclosing one, so a nested entry
// inherits the block, procedure address and room unless the code that pushed it overwrites them.
struct parse_entry {
  build_block *block;
  int kind;                                     // stFile, stProc, stStaticProc, stBlock, stNil
  int max_symbols;
  type_node *type;                              // the type whose fields are being read
  // Index of the next field to fill in "type". A procedure sets it to -1, which makes stMember
  // entries ignore the function type held in the same entry.
  int field;
  // Relocated start of the open procedure. Lexical blocks give their start and end as offsets from
  // it.
  uint64_t procadr;
  // Counts stParam entries of this scope; stEnd of a procedure reads it.
  int numargs;
};
}  // namespace
// Entry 0 belongs to the file and stays until building_reset; the entry at the back is the
// innermost open scope.
static std::vector<parse_entry> parse_stack;

// Tallies of undefined externals for one file. They are reported and set back to zero at the end
// of expand_native_file.
static int undefined_variables, undefined_procedures, undefined_labels, undefined_symbols;

// The unused pointer parameter gives the function the shape of a cleanup, so the same code clears
// leftovers before a file is built and releases the records after it, whether the build completes
// or an error unwinds.
static void building_reset (void * = nullptr)
{
  building.blocks.clear();
  building.lines.clear();
  building.max_lines = 0;
  building.has_lines = false;
  parse_stack.clear();
  mdebug_types_reset();
}

// The record is owned by "building" and the returned pointer is valid until building_reset.
// Creation order matters for the first two calls, because global_block and static_block go by
// index.
static build_block *new_block (int max_symbols)
{
  building.blocks.push_back(std::make_unique<build_block>());
  build_block *b = building.blocks.back().get();
  b->max_symbols = max_symbols;
  return b;
}

// Needs a nonempty stack. The reference is invalid after push_entry, which may move the vector, so
// code that pushes calls top() again afterwards.
static parse_entry &top () { return parse_stack.back(); }

// Procedures do not nest: a procedure that begins while another is still open (its end
// entry is missing or lies elsewhere) first closes that one, with the blocks open inside
// it, so that its block lies beside the other's and not inside it.
static void close_open_procedure ()
{
  // The search begins at 1 because entry 0 is the file's own. With a stack of file, procedure,
  // lexical block, the cut leaves just the file, and the next procedure is then opened directly
  // under it.
  for (size_t i = 1; i < parse_stack.size(); i++)
    if (parse_stack[i].kind == stProc || parse_stack[i].kind == stStaticProc)
      {
        parse_stack.resize(i);
        return;
      }
}
static build_block *global_block () { return building.blocks[0].get(); }
static build_block *static_block () { return building.blocks[1].get(); }

// Adds "s" to "b"; a full block grows (and the parse entries holding it learn its new room).
static void block_add_symbol (symbol *s, build_block *b)
{
  // Symbols are stored whether or not the block is over its threshold; this branch only complains
  // and raises the threshold.
  if (int(b->symbols.size()) >= b->max_symbols)
    {
      report_complaint(&overfilled_complaint, s->name ? s->name : "");
      // A threshold of zero or less becomes 8, otherwise it doubles, so 8 becomes 16. Above half
      // of INT32_MAX it goes straight to INT32_MAX, because doubling would overflow an int.
      b->max_symbols = b->max_symbols <= 0 ? 8
                     : b->max_symbols > INT32_MAX / 2 ? INT32_MAX : b->max_symbols * 2;
      // New blocks take their threshold from the top entry's max_symbols, so each entry that
      // refers to this block has to be kept in step with it.
      for (parse_entry &e : parse_stack)
        if (e.block == b)
          e.max_symbols = b->max_symbols;
    }
  b->symbols.push_back(s);
}

static void push_entry ()
{
  // On an empty stack the copy is a value-initialized entry with null pointers and zero numbers.
  parse_entry copy = parse_stack.empty() ? parse_entry{} : top();
  parse_stack.push_back(copy);
}

static void pop_entry ()
{
  // The bottom entry is never removed, so surplus stEnd entries in the file cannot leave top()
  // without an element.
  if (parse_stack.size() > 1)
    parse_stack.pop_back();
}

// ---- Symbols -------------------------------------------------------------------------------------

static symbol *new_symbol (const char *name)
{
  // Returns a zeroed symbol on the objfile's symbol arena with its own copy of the name.
  // Namespace, class, type and value are left for the caller, and the symbol is in no block until
  // block_add_symbol puts it there.
  objfile *o = mdebug_state.objfile;
  auto *s = static_cast<symbol *>(arena_alloc(&o->symbol_arena, sizeof(symbol)));
  std::memset(static_cast<void *>(s), 0, sizeof *s);
  s->name = arena_copy_string(&o->symbol_arena, name ? name : "");
  s->language = mdebug_psymtab_language;
  s->section_index = -1;
  if (s->language == language_cplus || s->language == language_chill)
    {
      char *demangled = s->language == language_cplus ? demangle_name(s->name, 0x3)
                                                      : chill_demangle_name(s->name);
      // The demangler's buffer comes from the heap, so the result is copied to the arena and the
      // buffer freed. A null result leaves demangled_name null from the memset.
      if (demangled)
        {
          s->demangled_name = arena_copy_string(&o->symbol_arena, demangled);
          std::free(demangled);
        }
    }
  o->stats.symbols++;
  return s;
}

// Stores the value as an address. Callers that need another kind overwrite it on the returned
// symbol: enumerators set value.integer, and add_efi_symbol sets value.bytes.
static symbol *add_symbol (const char *name, symbol_namespace ns, symbol_class cls, type_node *type,
                           uint64_t value, build_block *b)
{
  symbol *s = new_symbol(name);
  s->name_space = ns;
  s->address_class = cls;
  s->type = type;
  s->value.address = value;
  block_add_symbol(s, b);
  return s;
}

// Searches "b" first and then each enclosing block, so the innermost match wins. Class is compared
// as well as namespace, so a variable does not hide a function of the same name. A null block
// gives null.
static symbol *lookup_in (build_block *b, const char *name, symbol_namespace ns, symbol_class cls)
{
  for (; b; b = b->outer)
    for (symbol *s : b->symbols)
      if (s->name_space == ns && s->address_class == cls && std::strcmp(s->name, name) == 0)
        return s;
  return nullptr;
}

// Compares symbol pointers, not names, so two static functions with the same name keep their own
// blocks. Returns null for a symbol that no block was made for.
static build_block *block_of_function (symbol *function)
{
  for (auto &b : building.blocks)
    if (b->function == function)
      return b.get();
  return nullptr;
}

// An undefined storage class or a nil index means there is no type to read in the auxiliary table,
// so the variable gets the type used for symbols without debugging information.
static type_node *variable_type (const ecoff_symr &sh, int64_t aux_base, int big, const char *name)
{
  if (mdebug_sc_undefined(sh.sc) || sh.index == ECOFF_INDEX_NIL)
    return mdebug_nodebug_variable_type();
  return mdebug_parse_type(mdebug_state.fdr_index, aux_base, sh.index, nullptr, big, name);
}

static void add_efi_symbol (build_block *b, int numargs)
{
  // The info record goes on the symbol arena beside the symbol that points to it, so it outlives
  // the building records. Its pointer is carried in value.bytes, and efi_of casts it back.
  objfile *o = mdebug_state.objfile;
  auto *info = mdebug_arena_new<mdebug_proc_info>(&o->symbol_arena);
  info->numargs = numargs;
  info->pdr.framereg = -1;
  symbol *s = add_symbol(EFI_NAME, NAMESPACE_LABEL, LOC_CONSTANT_INT, mdebug_void_type(), 0, b);
  s->value.bytes = reinterpret_cast<unsigned char *>(info);
}

// Valid only for symbols named EFI_NAME; for others value.bytes is not a pointer to this record.
static mdebug_proc_info *efi_of (symbol *s)
{
  return reinterpret_cast<mdebug_proc_info *>(s->value.bytes);
}

// ---- Type definitions ----------------------------------------------------------------------------

static bool decides_enum (const ecoff_symr &member, int64_t block_value, const ecoff_fdr *fdr)
{
  // The first member of a definition of unknown kind is examined here. A nil index, or index 0 in
  // a block whose value is also 0, is enough to call it an enumeration.
  if (member.index == ECOFF_INDEX_NIL || (member.index == 0 && block_value == 0))
    return true;
  ecoff_tir tir;
  // An auxiliary entry that cannot be read is no evidence for an enumeration, so the caller goes
  // on to choose between struct and union.
  if (!mdebug_aux_tir(fdr->iauxBase, member.index, fdr->fBigendian, &tir))
    return false;
  // Enumerators have no type of their own, hence the nil and void basic types. The qualifier test
  // keeps a "void *" member from counting: its basic type is void, but its first qualifier is not
  // nil.
  return (tir.bt == btNil || tir.bt == btVoid || (tir.bt == btEnum && block_value == 0))
         && tir.tq0 == tqNil;
}

// A struct, union or enum definition at local symbol "index"; returns symbols consumed.
static int type_definition (const ecoff_symr &sh, const char *name, int index, int position, int kind_st)
{
  // Works in two passes. The first looks ahead to count the members and settle the kind; then the
  // type node is set up. Enumerators are read and consumed here. Struct and union members are left
  // in place: the caller's loop passes them to parse_symbol, whose stMember case fills the fields
  // through the stack entry pushed here. The closing stEnd pops that entry.
  const ecoff_fdr *fdr = mdebug_state.fdr;
  objfile *o = mdebug_state.objfile;
  // Records that the file has real type information. parse_procedure then takes a void return type
  // as genuine and does not replace it.
  mdebug_found_native = true;
  push_entry();
  top().kind = stBlock;
  type_code code = kind_st == stStruct ? TYPE_CODE_STRUCT : kind_st == stUnion ? TYPE_CODE_UNION
                 : kind_st == stEnum ? TYPE_CODE_ENUM : TYPE_CODE_UNDEF;
  int nfields = 0;
  uint64_t max_value = 0;
  ecoff_symr t;
  for (int i = index + 1; mdebug_file_symbol(fdr, i, &t) && t.st != stEnd; )
    {
      // A nested definition is skipped as a whole by jumping to the index it holds, so its members
      // are not counted as members of this type. An index that does not lie ahead advances by one,
      // which keeps the scan from looping: at entry 12, index 18 continues at 18, but index 5
      // continues at 13.
      if ((t.st == stBlock || t.st == stStruct || t.st == stUnion || t.st == stEnum) && t.index != 0)
        {
          i = int64_t(t.index) > i ? static_cast<int>(t.index) : i + 1;
          continue;
        }
      if (t.st == stMember)
        {
          // Only the first member is consulted, and only when the symbol type did not name the
          // kind.
          if (nfields == 0 && code == TYPE_CODE_UNDEF && decides_enum(t, sh.value, fdr))
            code = TYPE_CODE_ENUM;
          nfields++;
          // The largest member offset, used below to tell a union from a struct.
          if (uint64_t(t.value) > max_value)
            max_value = uint64_t(t.value);
        }
      else if (t.st != stTypedef && t.st != stIndirect)
        report_complaint(&declaration_complaint, int(t.st));
      i++;
    }
  // In a union all members start at bit 0. Two members at 0 and 0 give a union, members at 0 and
  // 32 give a struct, and a single member or none also gives a struct.
  if (code == TYPE_CODE_UNDEF)
    code = (nfields > 1 && max_value == 0) ? TYPE_CODE_UNION : TYPE_CODE_STRUCT;

  // A pending type made elsewhere (a builtin a damaged reference left there) is never
  // filled in: the definition gets a node of its own.
  type_node *type = mdebug_pending_lookup(mdebug_state.fdr_index, position);
  // An earlier reference may already have created a node for this position. Filling in that same
  // node lets the types that point to it see the definition.
  if (!type || type->objfile != o)
    {
      type = type_create(code, 0, 0, nullptr, o);
      mdebug_pending_add(mdebug_state.fdr_index, position, type);
    }
  // A missing name, or one beginning with a dot, leaves the type without a tag.
  type->tagname = (!*name || name[0] == '.') ? nullptr : arena_copy_string(&o->symbol_arena, name);
  type->code = code;
  type->length = static_cast<int32_t>(sh.value);
  // The field count is 16 bits wide, so it is capped at INT16_MAX. The enumerator loop and the
  // stMember case both check against the capped count before writing a field.
  type->nfields = static_cast<int16_t>(nfields > INT16_MAX ? INT16_MAX : nfields);
  type->fields = type->nfields ? static_cast<type_field *>(type_alloc(type, size_t(type->nfields) * sizeof(type_field)))
                               : nullptr;
  // Fields are filled one by one as stMember entries arrive, so until then they must read as null
  // names and types.
  if (type->fields)
    std::memset(type->fields, 0, size_t(type->nfields) * sizeof(type_field));
  int consumed = 1;
  if (code == TYPE_CODE_ENUM)
    {
      // A size of zero, or one that merely equals the number of enumerators, is not taken as a
      // byte size. An enumeration with three members and value 3 becomes 4 bytes long.
      if (type->length == nfields || type->length == 0)
        type->length = 4;
      bool negative = false;
      int f = 0;
      // Each enumerator becomes both a field of the type and a constant symbol in the enclosing
      // block. Those beyond the field cap still get their symbol. Counting them as consumed keeps
      // the caller from passing them to the stMember case.
      for (int i = index + 1; mdebug_file_symbol(fdr, i, &t) && t.st == stMember; i++, f++)
        {
          const char *member = mdebug_local_string(fdr, t.iss);
          if (f < type->nfields)
            type->fields[f] = { static_cast<int32_t>(t.value), 0, type, arena_copy_string(&o->type_arena, member) };
          symbol *s = add_symbol(member, NAMESPACE_VARIABLE, LOC_CONSTANT_INT, type, 0, top().block);
          s->value.integer = t.value;
          negative = negative || t.value < 0;
          consumed++;
        }
      // One negative enumerator is enough to keep the type signed.
      if (!negative)
        type->flags |= TYPE_FLAG_UNSIGNED;
    }
  // Set before the returns below, so that members of an unnamed type are filled in too.
  top().type = type;
  top().field = 0;
  // An unnamed type gets no symbol, but stays reachable by its position through the pending list.
  if (!*name)
    return consumed;
  // A named definition without members is an incomplete type: it is marked as a stub and gets no
  // tag symbol.
  if (nfields == 0)
    {
      type->flags |= TYPE_FLAG_STUB;
      return consumed;
    }
  // The tag goes into the struct namespace, where it does not clash with a variable or typedef of
  // the same name.
  add_symbol(name, NAMESPACE_STRUCT, LOC_TYPE, type, 0, top().block);
  return consumed;
}

// ---- Symbols -------------------------------------------------------------------------------------

int mdebug_parse_symbol_at (const ecoff_symr &sh, int64_t aux_base, int index, int position,
                            bool external, int big, section_offset_table *offsets);

static int parse_symbol (const ecoff_symr &sh, int64_t aux_base, int index, int position, bool external,
                         int big, section_offset_table *offsets)
{
  // Returns how many entries were used up: 1 for all kinds except type definitions, which may also
  // consume their enumerators. "position" is the key of this entry in the pending list, while
  // "index" is relative to the file.
  const ecoff_fdr *fdr = mdebug_state.fdr;
  const char *name = external ? mdebug_external_string(sh.iss) : mdebug_local_string(fdr, sh.iss);
  // Text values of stBlock and stEnd are offsets within a procedure whose address is already
  // relocated; relocating them too would add the section offset twice.
  uint64_t value = (sh.sc == scText && (sh.st == stBlock || sh.st == stEnd))
                   ? uint64_t(sh.value) : mdebug_relocate(sh.value, sh.sc, offsets);
  int fd = mdebug_state.fdr_index;
  switch (sh.st)
    {
    case stNil: case stRegReloc: case stForward: case stConstant: case stIndirect:
      return 1;
    case stGlobal:
      // Goes to the global block whatever scope is open.
      add_symbol(name, NAMESPACE_VARIABLE, LOC_STATIC, variable_type(sh, aux_base, big, name), value,
                 global_block());
      return 1;
    case stStatic:
      {
        symbol *s = add_symbol(name, NAMESPACE_VARIABLE, LOC_STATIC, variable_type(sh, aux_base, big, name),
                               value, top().block);
        if (sh.sc == scCommon || sh.sc == scSCommon)
          global_symbol_table_add(s);
        return 1;
      }
    case stLocal:
      add_symbol(name, NAMESPACE_VARIABLE, sh.sc == scRegister ? LOC_REG : LOC_LOCAL,
                 variable_type(sh, aux_base, big, name), value, top().block);
      return 1;
    case stParam:
      {
        mdebug_found_native = true;
        // Counted on the innermost entry. The total ends up in the procedure's info record and
        // decides whether stEnd builds a parameter list.
        top().numargs++;
        const char *pname = name;
        // The C++ "this" parameter can appear as a marker character followed by "t". With "$" as
        // the marker, "$t" is renamed to "this".
        if (pname[0] && cplus_marker_test(static_cast<unsigned char>(pname[0])) && pname[1] == 't'
            && pname[2] == 0)
          pname = "this";
        // The storage class tells where the argument is and whether that place holds the value or
        // its address: value in a register, address in memory, address in a register, or otherwise
        // value in memory.
        symbol_class cls = sh.sc == scRegister ? LOC_REGPARM : sh.sc == scVar ? LOC_ARG_BY_REFERENCE
                         : sh.sc == scVarRegister ? LOC_REGPARM_ADDR : LOC_ARG;
        add_symbol(pname, NAMESPACE_VARIABLE, cls,
                   mdebug_parse_type(fd, aux_base, sh.index, nullptr, big, pname), value, top().block);
        return 1;
      }
    case stLabel:
      add_symbol(name, NAMESPACE_VARIABLE, LOC_CODE_LABEL, mdebug_int_type(), value, top().block);
      return 1;
    case stProc:
    case stStaticProc:
      {
        // The return type is int unless the procedure is defined in this file, since only then is
        // its auxiliary entry read.
        type_node *rtype = mdebug_int_type();
        if (!mdebug_sc_undefined(sh.sc))
          rtype = mdebug_parse_type(fd, aux_base, sh.index == ECOFF_INDEX_NIL ? sh.index : sh.index + 1,
                                    nullptr, big, name);
        // A malloc that seems to return void gets "void *" instead, so that the result of calling
        // it has a usable type.
        if (std::strcmp(name, "malloc") == 0 && rtype->code == TYPE_CODE_VOID)
          rtype = pointer_type_to(mdebug_void_type());
        type_node *ftype = function_type_returning(rtype);
        symbol *s = new_symbol(name);
        s->name_space = NAMESPACE_VARIABLE;
        s->address_class = LOC_FUNCTION;
        s->type = ftype;
        // Has to come before top().block is read below, otherwise the new function would be placed
        // inside the procedure that was left open. An undefined procedure opens no scope and so
        // closes none.
        if (!mdebug_sc_undefined(sh.sc))
          close_open_procedure();
        build_block *into = top().block;
        // A stProc found directly under the file is visible everywhere and goes in the global
        // block. A stStaticProc stays in the block that is open.
        if (sh.st == stProc && (into == static_block() || value == top().procadr))
          into = global_block();
        block_add_symbol(s, into);
        // Even an undefined procedure gets a block, with an empty range, so its function symbol
        // has a block to point to once the symtab is finished.
        build_block *b = new_block(top().max_symbols);
        b->start = b->end = value;
        b->function = s;
        // The outer block is the open scope, normally the static block, even when the symbol
        // itself went into the global one. Lookups from the body therefore meet file statics
        // before globals.
        b->outer = top().block;
        if (!mdebug_sc_undefined(sh.sc))
          {
            // Pushed only for a defined procedure; its stEnd is the matching pop. Pushing for an
            // undefined one would leave an entry that nothing closes.
            push_entry();
            top().block = b;
            top().kind = sh.st;
            top().type = ftype;
            top().field = -1;
            top().procadr = value;
            top().numargs = 0;
          }
        return 1;
      }
    case stBlock:
      // With these storage classes the entry describes a type and not a range of code.
      if (sh.sc == scInfo || sh.sc == scCommon || sh.sc == scSCommon)
        return type_definition(sh, name, index, position, stBlock);
      mdebug_found_native = true;
      push_entry();
      // The entry just pushed is a copy, so this tests the enclosing scope. A block directly under
      // a procedure is its body and shares the procedure's block; the stNil entry only balances
      // its stEnd. In the sequence procedure, block, block, the second block is the first to get a
      // record of its own.
      if (top().kind == stProc || top().kind == stStaticProc)
        top().kind = stNil;
      else
        {
          top().kind = stBlock;
          build_block *b = new_block(top().max_symbols);
          // The value is an offset: with the procedure at 0x400, a value of 0x10 starts the block
          // at 0x410.
          b->start = top().procadr + value;
          b->outer = top().block;
          top().block = b;
        }
      return 1;
    case stEnd:
      {
        // The reference stays usable because nothing is pushed before pop_entry at the bottom of
        // this case.
        parse_entry &e = top();
        if (sh.sc == scInfo || sh.sc == scCommon || sh.sc == scSCommon)
          e.type = nullptr;
        else if (sh.sc == scText && (e.kind == stProc || e.kind == stStaticProc))
          {
            build_block *b = e.block;
            // Here the value is the size of the procedure: start 0x1000 and value 0x40 give the
            // end 0x1040.
            b->end = b->start + value;
            add_efi_symbol(b, e.numargs);
            // An inner block whose range is empty at the procedure's own address is given the
            // range of the whole procedure.
            for (auto &other : building.blocks)
              if (other->outer == b && other->start == e.procadr && other->end == e.procadr)
                {
                  other->start = b->start;
                  other->end = b->end;
                }
            type_node *ftype = e.type;
            // Parameter types are added only to a function type that has none yet.
            if (ftype && ftype->code == TYPE_CODE_FUNC && ftype->nfields == 0 && e.numargs > 0)
              {
                std::vector<type_node *> args;
                // Parameters are recognized by a range test, so the argument classes must stay
                // contiguous from LOC_ARG to LOC_REGPARM_ADDR in the enumeration. The order of the
                // symbols gives the order of the parameters.
                for (symbol *s : b->symbols)
                  if (s->address_class >= LOC_ARG && s->address_class <= LOC_REGPARM_ADDR)
                    args.push_back(s->type);
                if (!args.empty())
                  {
                    ftype->nfields = static_cast<int16_t>(std::min<size_t>(args.size(), INT16_MAX));
                    ftype->fields = static_cast<type_field *>(type_alloc(ftype, size_t(ftype->nfields) * sizeof(type_field)));
                    for (int i = 0; i < ftype->nfields; i++)
                      ftype->fields[i] = { 0, 0, args[size_t(i)], nullptr };
                  }
              }
          }
        else if (sh.sc == scText && e.kind == stBlock)
          e.block->end = e.procadr + value;
        else if (!(sh.sc == scText && (e.kind == stNil || e.kind == stFile)))
          report_complaint(&stend_complaint, int(sh.sc));
        // Pops even after a complaint, since each stEnd closes one scope whether or not it was
        // understood.
        pop_entry();
        return 1;
      }
    case stMember:
      {
        // Members fill the fields in file order. Those outside a type, inside a procedure (field
        // is -1) or beyond the field count are ignored.
        parse_entry &e = top();
        if (!e.type || e.field < 0 || e.field >= e.type->nfields)
          return 1;
        int bits = 0;
        type_field &field = e.type->fields[e.field++];
        field.name = arena_copy_string(&mdebug_state.objfile->type_arena, name);
        // A member's value is its offset in bits. The type reader returns the width of a bit field
        // through "bits", which stays 0 for an ordinary member.
        field.bitpos = static_cast<int32_t>(sh.value);
        field.type = mdebug_parse_type(fd, aux_base, sh.index, &bits, big, name);
        field.bitsize = bits;
        return 1;
      }
    case stTypedef:
      {
        mdebug_found_native = true;
        if (!*name)
          return 1;
        // A reference met earlier may have created the type already. Otherwise it is parsed now
        // and registered under this position, so later references share the node.
        type_node *t = mdebug_pending_lookup(fd, position);
        if (!t)
          {
            t = mdebug_parse_type(fd, aux_base, sh.index, nullptr, big, name);
            mdebug_pending_add(fd, position, t);
          }
        if (mdebug_typedef_is_opaque(fdr, sh))
          return 1;
        add_symbol(name, NAMESPACE_VARIABLE, LOC_TYPE, t, 0, top().block);
        // The type takes the typedef's name only if it has none and belongs to an objfile. Pointer
        // and function types stay unnamed because other declarations can use the same node, and a
        // struct or union without fields stays unnamed because it is still incomplete.
        if (!t->name && t->objfile && t->code != TYPE_CODE_PTR && t->code != TYPE_CODE_FUNC
            && !((t->code == TYPE_CODE_STRUCT || t->code == TYPE_CODE_UNION) && t->nfields == 0))
          t->name = arena_copy_string(&mdebug_state.objfile->type_arena, name);
        return 1;
      }
    case stFile:
      // Inherits the current block and is popped by the file's own stEnd.
      push_entry();
      top().kind = stFile;
      return 1;
    case stStruct:
    case stUnion:
    case stEnum:
      return type_definition(sh, name, index, position, sh.st);
    default:
      report_complaint(&unknown_symbol_type_complaint, unsigned(sh.st));
      return 1;
    }
}

// ---- Procedures ----------------------------------------------------------------------------------

static void parse_procedure (const ecoff_pdr &pdr, build_block *search_from, bool have_symtab)
{
  const ecoff_fdr *fdr = mdebug_state.fdr;
  const char *name;
  // When the file has no local strings, the descriptor's symbol index refers to the external
  // table; otherwise it is relative to the file's local symbols.
  if (fdr->rss == -1)
    {
      ecoff_extr e;
      if (pdr.isym == -1 || !mdebug_external(pdr.isym, &e))
        {
          report_complaint(&static_pdr_complaint, static_cast<long>(pdr.adr));
          return;
        }
      name = mdebug_external_string(e.asym.iss);
    }
  else
    name = mdebug_file_symbol_name(fdr, pdr.isym);
  symbol *function = lookup_in(search_from, name, NAMESPACE_VARIABLE, LOC_FUNCTION);
  if (!function && have_symtab)
    function = lookup_in(global_block(), name, NAMESPACE_VARIABLE, LOC_FUNCTION);
  if (!function)
    {
      report_complaint(&pdr_no_symbol_complaint, name);
      return;
    }
  build_block *b = block_of_function(function);
  // The info symbol is created only when stEnd closes the procedure. A procedure whose end entry
  // never came has none, and its descriptor is then left out.
  symbol *efi = b ? lookup_in(b, EFI_NAME, NAMESPACE_LABEL, LOC_CONSTANT_INT) : nullptr;
  if (efi && efi_of(efi))
    {
      mdebug_proc_info *info = efi_of(efi);
      info->pdr = pdr;
      // The copied descriptor is detached from the file's tables: its symbol index is cleared and
      // its address replaced by the relocated start of the block.
      info->pdr.isym = -1;
      info->pdr.adr = b->start;
      if (std::strcmp(name, "setjmp") == 0 && info->pdr.pcreg == 0)
        {
          report_complaint(&setjmp_complaint);
          info->pdr.pcreg = 0;
          info->pdr.regmask = static_cast<int32_t>(0x80000000u);
          info->pdr.regoffset = -4;
        }
    }
  // If the file had no native type information, a void return type only means that nothing was
  // known, so the function gets the type for functions without debugging information.
  if (compiler_marker == 0 && !mdebug_found_native && function->type
      && function->type->target_type && function->type->target_type->code == TYPE_CODE_VOID)
    function->type = mdebug_nodebug_function_type();
}

// ---- Externals -----------------------------------------------------------------------------------

static void parse_external (const ecoff_extr &e, section_offset_table *offsets)
{
  // Type references in an external are relative to the file it names, so that file is made current
  // during the parse and the previous one restored at the end. An external with no file (-1) uses
  // file 0 with auxiliary base 0.
  const ecoff_fdr *saved = mdebug_state.fdr;
  int saved_index = mdebug_state.fdr_index;
  const ecoff_fdr *fdr = e.ifd == -1 ? mdebug_fdr(0) : mdebug_fdr(e.ifd);
  mdebug_state.fdr = fdr;
  mdebug_state.fdr_index = e.ifd == -1 ? 0 : e.ifd;
  int64_t aux_base = (e.ifd == -1 || !fdr) ? 0 : fdr->iauxBase;
  int big = fdr ? fdr->fBigendian : 0;
  if (mdebug_sc_undefined(e.asym.sc))
    {
      const char *what = nullptr;
      // Undefined externals are only counted and never become symbols. Each named kind raises its
      // own tally and the total; the default kind raises just the total.
      switch (e.asym.st)
        {
        case stNil: break;
        case stGlobal: what = "variable"; undefined_variables++; break;
        case stLabel: what = "label"; undefined_labels++; break;
        case stProc: case stStaticProc: what = "procedure"; undefined_procedures++; break;
        default: what = "symbol"; break;
        }
      if (what)
        {
          undefined_symbols++;
          if (verbose_flag)
            paged_printf("Warning: %s `%s' is undefined (in %s)\n", what,
                         mdebug_external_string(e.asym.iss), fdr ? mdebug_file_name(fdr) : "");
        }
    }
  else if (e.asym.st != stNil && e.asym.st != stProc && e.asym.st != stStaticProc
           && e.asym.sc != scCommon && e.asym.sc != scSCommon)
    {
      // An external of any other kind is a global variable, as the partial symbols
      // (which complained about it) promised.
      auto sym = e.asym;
      if (sym.st != stLabel)
        sym.st = stGlobal;
      // Index and position can be 0 because only type definitions and typedefs use them, and the
      // symbol type here is stGlobal or stLabel.
      parse_symbol(sym, aux_base, 0, 0, true, big, offsets);
    }
  mdebug_state.fdr = saved;
  mdebug_state.fdr_index = saved_index;
}

// ---- Lines ---------------------------------------------------------------------------------------

static void line_add (int line, uint64_t address)
{
  if (line == 0)
    line = 1;
  // Consecutive entries for the same line are merged and the first address kept, so an entry marks
  // where its line begins.
  if (!building.lines.empty() && building.lines.back().line == line)
    return;
  // Addresses are counted in 4-byte instructions while decoding and become bytes here: 0x100 is
  // stored as 0x400.
  building.lines.push_back({ line, address * 4 });
}

static void parse_lines (const ecoff_fdr *fdr, const std::vector<ecoff_pdr> &pdrs, psymtab *p,
                         uint64_t lowest)
{
  if (fdr->cbLine <= 0)
    return;
  const uint8_t *area = mdebug_state.info->line;
  const int64_t file_start = fdr->cbLineOffset;
  const int64_t file_end = fdr->cbLineOffset + fdr->cbLine;
  for (size_t i = 0; i < pdrs.size(); i++)
    {
      const ecoff_pdr &pdr = pdrs[i];
      // A value of -1 in one of these fields marks a procedure without line numbers.
      if (pdr.iline == -1 || pdr.lnLow == -1 || pdr.lnHigh == -1)
        continue;
      int64_t start = file_start + pdr.cbLineOffset;
      // A procedure's bytes run up to the start of the next descriptor's, or to the end of the
      // file's area for the last one. If the next offset lies before this one or past the area,
      // the end of the area is used.
      int64_t end = i + 1 < pdrs.size() ? file_start + pdrs[i + 1].cbLineOffset : file_end;
      if (start < file_start || start > file_end)
        continue;
      if (end > file_end || end < start)
        end = file_end;
      // The lowest procedure of the file is placed at the partial symtab's text start. With lowest
      // 0x40, adr 0x60 and text start 0x1000 the byte address is 0x1020, so decoding begins at
      // 0x408.
      uint64_t address = (pdr.adr + p->text_start - lowest) / 4;
      int64_t line = pdr.lnLow;                  // wide: deltas from the file add up
      for (int64_t at = start; at < end; at++)
        {
          // The high four bits are a signed line delta, from -8 to 7 before the escape below is
          // considered, and the low four bits hold the instruction count minus one. Byte 0x23
          // moves two lines forward and covers four instructions; 0xf0 moves one line back and
          // covers one.
          int delta = (area[at] & 0xf0) >> 4;
          if (delta >= 8)
            delta -= 16;
          int count = (area[at] & 0xf) + 1;
          // A high half of 8 is an escape: the next two bytes hold a signed 16-bit delta, high
          // byte first. The bytes 0x81 0x00 0x64 mean 100 lines forward over two instructions.
          if (area[at] >= 0x80 && area[at] <= 0x8f)
            {
              // An escape cut off by the end of the procedure's bytes ends that procedure, so its
              // delta is not read from bytes beyond the range.
              if (at + 2 >= end)
                break;
              delta = static_cast<int16_t>(uint16_t(area[at + 1] << 8 | area[at + 2]));
              at += 2;
            }
          if (int(building.lines.size()) >= building.max_lines)
            {
              report_complaint(&linetable_complaint, p->file_name);
              break;
            }
          // The entry is added before the address moves on, so it carries the address of the first
          // instruction of its line.
          line += delta;
          line_add(static_cast<int>(std::clamp<int64_t>(line, INT32_MIN, INT32_MAX)), address);
          address += uint64_t(count);
        }
    }
}

// ---- The symtab ----------------------------------------------------------------------------------

// The blocks as the symtab keeps them: procedure and lexical blocks by start (an enclosing
// block first), the global block spanning them and the static block with its range.
static void sort_blocks ()
{
  // The global and static blocks keep places 0 and 1; only those after them are sorted. When there
  // are no others, a file block without an end gets start 0 as well, which makes its range empty.
  auto &v = building.blocks;
  if (v.size() > 2)
    {
      std::stable_sort(v.begin() + 2, v.end(), [] (const auto &a, const auto &b) {
        // Of two blocks with the same start the longer comes first: 0x100 to 0x200 precedes 0x100
        // to 0x140.
        return a->start != b->start ? a->start < b->start : a->end > b->end;
      });
      // The block that starts last need not end last, because nested blocks end early, so the
      // highest end is searched for over all of them.
      uint64_t high = 0;
      for (size_t i = 2; i < v.size(); i++)
        high = std::max(high, v[i]->end);
      global_block()->end = high;
      global_block()->start = v[2]->start;
      static_block()->start = global_block()->start;
      static_block()->end = global_block()->end;
    }
  else
    for (auto &b : v)
      if (b->end == 0)
        b->start = 0;
}

// Copies the built blocks, block vector and lines onto the symbol arena.
static symtab *finish_symtab (const char *name, int language, bool with_lines)
{
  // Runs in two passes. The first copies each block and remembers where it went; the second turns
  // outer links and function symbols into pointers to the copies, which needs all copies to exist
  // because a link may lead to any place in the order.
  objfile *o = mdebug_state.objfile;
  arena *a = &o->symbol_arena;
  std::unordered_map<build_block *, block *> made;
  for (auto &b : building.blocks)
    {
      size_t n = b->symbols.size();
      // The symbol pointers are stored directly behind the block header in one allocation. Only
      // the header is zeroed, since the loop below fills the whole array.
      auto *blk = static_cast<block *>(arena_alloc(a, sizeof(block) + n * sizeof(symbol *)));
      std::memset(static_cast<void *>(blk), 0, sizeof(block));
      blk->start = b->start;
      blk->end = b->end;
      blk->function = b->function;
      blk->symbol_count = static_cast<int>(n);
      for (size_t i = 0; i < n; i++)
        {
          symbol *s = b->symbols[i];
          // A typedef's value is the block it was defined in.
          if (s->address_class == LOC_TYPE && s->name_space == NAMESPACE_VARIABLE)
            s->value.function_block = blk;
          blk->symbols[i] = s;
        }
      made[b.get()] = blk;
    }
  auto *vector = static_cast<block_vector *>(arena_alloc(a, sizeof(block_vector) + building.blocks.size() * sizeof(block *)));
  vector->block_count = static_cast<int>(building.blocks.size());
  for (size_t i = 0; i < building.blocks.size(); i++)
    {
      build_block *b = building.blocks[i].get();
      block *blk = made[b];
      blk->outer_block = b->outer ? made[b->outer] : (i == 1 ? made[global_block()] : nullptr);
      // From here on a function symbol's value is its block, not the address stored when it was
      // added.
      if (b->function)
        b->function->value.function_block = blk;
      vector->blocks[i] = blk;
    }
  symtab *s = new_symtab_record(name, o);
  s->blocks = vector;
  s->language = language;
  s->debug_format = arena_copy_string(a, "ECOFF");
  if (with_lines)
    {
      size_t n = building.lines.size();
      auto *lines = static_cast<line_table *>(arena_alloc(a, sizeof(line_table) + n * sizeof(line_table_entry)));
      lines->entry_count = static_cast<int>(n);
      for (size_t i = 0; i < n; i++)
        lines->entries[i] = building.lines[i];
      s->lines = lines;
    }
  return s;
}

// ---- Expansion -----------------------------------------------------------------------------------

static void expand_stabs_file (psymtab *p, const ecoff_fdr *fdr, section_offset_table *offsets)
{
  objfile *o = mdebug_state.objfile;
  // Symbols 0 and 1 come before the stabs, entry 1 being the "@stabs" marker, so a file with fewer
  // than three has nothing to read.
  if (fdr->csym < 3)
    return;
  cleanup_mark mark = current_cleanup_mark();
  builder_state_reset();
  stabs_embedded_unit_begin(o);
  // The position is kept in mdebug_state, where the functions called from this loop can see it.
  for (mdebug_state.symbol_index = 2; mdebug_state.symbol_index < fdr->csym; mdebug_state.symbol_index++)
    {
      ecoff_symr s;
      if (!mdebug_file_symbol(fdr, mdebug_state.symbol_index, &s))
        break;
      const char *name = mdebug_local_string(fdr, s.iss);
      if (mdebug_is_encoded_stab(s) || name[0] == '#')
        {
          int type = static_cast<int>(s.index - ENCODED_STAB_BASE);
          // The stab type is the symbol index less the encoding base. Encoded types with none of
          // the 0xe0 bits set are not passed on as stabs.
          if (mdebug_is_encoded_stab(s) && (type & 0xe0))
            {
              stabs_process_entry(type, 0, uint64_t(s.value), name, offsets, o);
              // The info symbol joins the local symbols being collected, so that it ends up in the
              // function's block, where the descriptor loop further down looks for it.
              if (type == 0x24 && unit_source_name)
                {
                  auto *info = mdebug_arena_new<mdebug_proc_info>(&o->symbol_arena);
                  info->pdr.framereg = -1;
                  symbol *efi = new_symbol(EFI_NAME);
                  efi->name_space = NAMESPACE_LABEL;
                  efi->address_class = LOC_CONSTANT_INT;
                  efi->type = mdebug_void_type();
                  efi->value.bytes = reinterpret_cast<unsigned char *>(info);
                  pending_symbol_add(efi, &local_pending);
                }
            }
          else if (name[0] == '#')
            stabs_process_entry(0x44, 0, uint64_t(s.value), name, offsets, o);
          continue;
        }
      switch (s.st)
        {
        case stLabel:
          // For a label in a stabs file the index is a line number and the value an address still
          // lacking the text offset.
          if (s.index != ECOFF_INDEX_NIL && current_source_file)
            line_entry_add(current_source_file, static_cast<int>(s.index), uint64_t(s.value) + offsets->offsets[GROUP_TEXT]);
          break;
        // These native entries are passed over without a complaint, since the stabs describe the
        // same procedures.
        case stStatic: case stProc: case stEnd: case stStaticProc:
          break;
        default:
          report_complaint(&unknown_stabs_symbol_complaint, name);
          break;
        }
    }
  symtab *st = stabs_embedded_unit_end(o, p->text_start, p->text_end);
  p->symtab = st;
  if (st)
    symtab_sort_large_blocks(st);
  // The procedure descriptors find their functions in the symtab's static block.
  if (st && fdr->cpd > 0)
    {
      for (int i = 0; i < fdr->cpd; i++)
        {
          ecoff_pdr pdr;
          if (!mdebug_pdr(int64_t(fdr->ipdFirst) + i, &pdr))
            break;
          const char *name = fdr->rss == -1 ? "" : mdebug_file_symbol_name(fdr, pdr.isym);
          symbol *function = nullptr;
          // The walk starts at the static block and continues through its outer blocks, so global
          // functions are found too.
          for (const block *b = st->blocks->blocks[STATIC_BLOCK]; b && !function; b = b->outer_block)
            for (int k = 0; k < b->symbol_count && !function; k++)
              if (b->symbols[k]->address_class == LOC_FUNCTION && std::strcmp(b->symbols[k]->name, name) == 0)
                function = b->symbols[k];
          if (!function)
            {
              report_complaint(&pdr_no_symbol_complaint, name);
              continue;
            }
          // In a finished symtab the function symbol holds its block, so the info symbol is looked
          // up there directly.
          const block *body = function->value.function_block;
          for (int k = 0; body && k < body->symbol_count; k++)
            if (std::strcmp(body->symbols[k]->name, EFI_NAME) == 0)
              {
                mdebug_proc_info *info = efi_of(body->symbols[k]);
                info->pdr = pdr;
                // As in the native reader, the copy drops its symbol index and takes the block's
                // relocated start.
                info->pdr.isym = -1;
                info->pdr.adr = body->start;
                if (std::strcmp(name, "setjmp") == 0 && info->pdr.pcreg == 0)
                  {
                    report_complaint(&setjmp_complaint);
                    info->pdr.regmask = static_cast<int32_t>(0x80000000u);
                    info->pdr.regoffset = -4;
                  }
                break;
              }
        }
    }
  run_cleanups_to(mark);
}

static void expand_native_file (psymtab *p, const ecoff_fdr *fdr, mdebug_private *priv,
                                section_offset_table *offsets)
{
  const ecoff_hdrr &h = mdebug_state.info->symbolic_header;
  int count = p->globals_count + p->statics_count;
  // The counts come from the file: computed wide and kept in range (the lists grow as
  // needed; the maxima only decide the complaints).
  auto clamp = [] (int64_t n) { return static_cast<int>(std::min<int64_t>(n, INT32_MAX)); };
  // Twice the entries that could produce symbols: 100 symbols, 5 descriptors and 15 partial
  // symbols give 240.
  int max_symbols = clamp(2 * (int64_t(fdr->csym) + fdr->cpd + count));
  // Reset first to start empty, then registered as a cleanup so that the records are also released
  // if an error unwinds. The run_cleanups_to call at the end performs the same reset after a
  // successful build.
  building_reset();
  cleanup_mark mark = push_cleanup(building_reset, nullptr);
  building.max_lines = clamp(2 * int64_t(fdr->cline));
  new_block(max_symbols);                       // global
  build_block *statics = new_block(max_symbols);
  statics->start = p->text_start;
  // This link lets lookup_in go on from file statics to globals.
  statics->outer = global_block();
  mdebug_psymtab_language = priv->language;
  parse_stack.push_back({ statics, stFile, max_symbols, nullptr, 0, 0, 0 });
  // Starts false for each file; the symbol loop sets it when an entry with type information
  // appears, and parse_procedure reads it afterwards.
  mdebug_found_native = false;

  for (int i = 0; i < fdr->csym;)
    {
      ecoff_symr s;
      if (!mdebug_file_symbol(fdr, i, &s))
        break;
      mdebug_state.symbol_index = i;
      int used = parse_symbol(s, fdr->iauxBase, i, fdr->isymBase + i, false, fdr->fBigendian, offsets);
      // Always moves on by at least one entry, so the loop ends whatever parse_symbol returns.
      i += used > 0 ? used : 1;
    }

  if (fdr->cpd > 0)
    {
      // The descriptors are collected before use, because the line reader needs the lowest address
      // of them all and, for each one, the offset of its successor.
      std::vector<ecoff_pdr> pdrs;
      for (int i = 0; i < fdr->cpd; i++)
        {
          ecoff_pdr pdr;
          if (!mdebug_pdr(int64_t(fdr->ipdFirst) + i, &pdr))
            break;
          pdrs.push_back(pdr);
        }
      uint64_t lowest = UINT64_MAX;
      for (const ecoff_pdr &pdr : pdrs)
        lowest = std::min(lowest, pdr.adr);
      if (!pdrs.empty())
        parse_lines(fdr, pdrs, p, lowest);
      // Must follow the symbol loop, which creates the functions and info symbols that the
      // descriptors are matched to.
      for (const ecoff_pdr &pdr : pdrs)
        parse_procedure(pdr, top().block, false);
    }

  // External labels are added to the top entry's block, so that entry is pointed at the global
  // block before externals are read.
  top().block = global_block();
  top().kind = stFile;
  // Externals may all land in the global block, so its threshold is raised to cover the symbol
  // counts of the whole symbolic header.
  top().max_symbols = clamp(int64_t(h.isymMax) + h.ipdMax + h.iextMax);
  global_block()->max_symbols = std::max(global_block()->max_symbols, top().max_symbols);
  for (int i = 0; i < priv->external_count; i++)
    parse_external(priv->externals[i], offsets);

  if (verbose_flag && undefined_symbols)
    {
      paged_printf("File %s contains %d unresolved references:", p->file_name, undefined_symbols);
      paged_printf("\n\t%4d variables\n\t%4d procedures\n\t%4d labels\n", undefined_variables,
                   undefined_procedures, undefined_labels);
    }
  undefined_variables = undefined_procedures = undefined_labels = undefined_symbols = 0;
  // Sorting must come before finish_symtab, which copies the blocks in the order it finds them.
  sort_blocks();
  symtab *s = finish_symtab(p->file_name, priv->language, true);
  s->is_primary = 1;
  symtab_sort_large_blocks(s);
  p->symtab = s;
  // Runs building_reset. The symtab is unaffected because everything it needs is on the arena by
  // now.
  run_cleanups_to(mark);
}

void mdebug_expand_psymtab (psymtab *p, const char *file_name)
{
  if (p->is_read_in)
    return;
  // Set before the dependencies are followed, so that two partial symtabs depending on each other
  // do not recurse forever.
  p->is_read_in = 1;
  for (int i = 0; i < p->dependency_count; i++)
    {
      psymtab *d = p->dependencies[i];
      if (d->is_read_in)
        continue;
      if (verbose_flag)
        {
          paged_puts(" ");
          paged_puts("and ");
          paged_printf("%s...", d->file_name);
          flush_stream(stdout);
        }
      // Dependencies of this reader are expanded by direct recursion; those of another reader go
      // through the general entry point.
      if (d->read_in == mdebug_psymtab_read_in)
        mdebug_expand_psymtab(d, d->file_name);
      else
        expand_psymtab(d);
    }
  // A partial symtab with no symbols and no text range only brings in its dependencies and gets no
  // symtab of its own.
  if (p->globals_count == 0 && p->statics_count == 0 && p->text_start == 0 && p->text_end == 0)
    return;
  auto *priv = static_cast<mdebug_private *>(p->reader_data);
  // The shared reader state is filled in after the dependencies, because expanding one of them
  // overwrites it and clears the current file at the end.
  mdebug_state.objfile = priv->objfile;
  mdebug_state.file = priv->objfile->file;
  mdebug_state.swap = priv->swap;
  mdebug_state.info = priv->info;
  mdebug_state.pending_list = priv->pending_list;
  mdebug_state.offsets = p->offsets;
  const ecoff_fdr *fdr = mdebug_fdr(priv->file_index);
  mdebug_state.fdr = fdr;
  mdebug_state.fdr_index = priv->file_index;
  if (!fdr)
    return;
  (void) file_name;
  // A second local symbol named "@stabs" marks a file whose symbols are encoded stabs. The result
  // selects the reader below and is also tested in parse_procedure.
  compiler_marker = fdr->csym >= 2 && std::strcmp(mdebug_file_symbol_name(fdr, 1), "@stabs") == 0 ? 2 : 0;
  mdebug_types_reset();
  if (compiler_marker == 2)
    expand_stabs_file(p, fdr, p->offsets);
  else
    expand_native_file(p, fdr, priv, p->offsets);
  // No file is current between expansions.
  mdebug_state.fdr = nullptr;
  mdebug_state.fdr_index = -1;
}
