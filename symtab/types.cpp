// symtab/types.cpp: the type system.
// Divisions: allocation; cross-objfile links; derived types; queries; resolution; member
// and method helpers; fundamental and builtin types; the dump; signatures.
#include "symtab/types.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "support/arena.h"
#include "support/memory.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "core/errors.h"
#include "core/output.h"

// Builds, resolves, queries and prints the records that describe a program's types. A record lives
// in its objfile's arena or, with no objfile, in a heap arena that lasts for the run, and derived
// types are hung on the type they derive from. Typedefs without a target and stubs are completed
// in place on the first type_resolve that finds their tag, so pointers to them stay good. Links
// that cross objfiles are recorded, and types_forget_objfile undoes them. types_module_init must
// run before code that uses the builtin types, such as type_new_range.
cplus_part shared_empty_cplus_part = {};

static complaint stub_noname_complaint = { "stub type has NULL name", 0, nullptr };
// The two conversions must match what clamp_length passes: a long long, then an int.
static complaint length_clamped_complaint = {
  "type length %lld out of range (clamped to %d)", 0, nullptr
};

// ---- Allocation -----------------------------------------------------------------------------

// Types without an objfile live here for the program's run (never freed).
static arena heap_type_arena;
// Tells whether heap_type_arena has been begun; it is set once and never cleared, in step with an
// arena that is not freed.
static bool heap_type_arena_begun = false;

// Picks the arena by owner, so a type and the memory hung on it share one lifetime.
static arena *arena_for (const objfile *o)
{
  // The const_cast lets callers holding a const type still allocate beside it, since allocation
  // has to change the arena.
  if (o)
    return const_cast<arena *>(&o->type_arena);
  // The heap arena is begun on first use, so no set-up call is needed before the first type
  // without an objfile is made.
  if (!heap_type_arena_begun)
    {
      arena_begin_checked(&heap_type_arena);
      heap_type_arena_begun = true;
    }
  return &heap_type_arena;
}

// Takes the memory from the arena of the type's own objfile, so fields, argument lists and names
// go when the type goes. The block comes back zeroed, and callers rely on that: type_new_range,
// for one, sets only bitpos and type and leaves the field names null.
void *type_alloc (const type_node *type, size_t size)
{
  void *block = arena_alloc(arena_for(type->objfile), size);
  std::memset(block, 0, size);
  return block;
}

type_node *new_type_record (objfile *o)
{
  auto *t = static_cast<type_node *>(arena_alloc(arena_for(o), sizeof(type_node)));
  std::memset(t, 0, sizeof *t);
  if (o)
    o->stats.types++;
  // The memset has just cleared these members, so they are set after it. Field number 0 is a valid
  // index, which is why "no vptr field known" needs -1.
  t->objfile = o;
  t->vptr_fieldno = -1;
  t->code = TYPE_CODE_UNDEF;
  return t;
}

// With an objfile the name is copied into its arena, so the caller's text may go away. Without one
// the pointer itself is kept, so the text must outlive the type, as the string literals in
// types_module_init do.
type_node *type_create (type_code code, int length, int flags, const char *name, objfile *o)
{
  type_node *t = new_type_record(o);
  t->code = code;
  t->length = length;
  t->flags |= static_cast<uint16_t>(flags);
  t->name = name && o ? arena_copy_string(&o->type_arena, name) : name;
  // Structs and unions start out sharing one empty part, so their cplus_stuff can be read without
  // a null test. The shared part must not be written to: call type_add_cplus_part first to give
  // the type its own.
  if (code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION)
    t->type_specific.cplus_stuff = &shared_empty_cplus_part;
  return t;
}

void type_add_cplus_part (type_node *t)
{
  // Replaces the part only while it is the shared one, so a second call keeps what has been filled
  // in already.
  if (t->type_specific.cplus_stuff == &shared_empty_cplus_part)
    t->type_specific.cplus_stuff = static_cast<cplus_part *>(type_alloc(t, sizeof(cplus_part)));
}

// Zeroes "node" except its objfile (a forward-referenced node filled in place).
static void reset_node (type_node *node)
{
  // The owner has to survive the memset, because later allocations for the node choose their arena
  // by it. The node's address does not change either, so forward references to it remain good.
  objfile *o = node->objfile;
  std::memset(node, 0, sizeof *node);
  node->objfile = o;
}

// ---- Cross-objfile links --------------------------------------------------------------------
//
// Resolution links a type to a type found by name, which may belong to another objfile: a
// typedef takes the found type as its target, a stub takes a copy of the found node (whose
// fields, target and caches are the other objfile's).  Each such link is remembered here,
// so that when the other objfile goes the typedef loses its target again and the stub gets
// its own contents back; nothing is left pointing at a freed arena.

namespace {
// One record per link that crosses objfiles. The holder's owner is stored here because copying
// over a stub replaces the objfile member inside the node itself.
struct type_link {
  type_node *holder;             // the typedef or the completed stub
  objfile *holder_objfile;       // where the holder itself lives (null: the heap)
  objfile *target_objfile;       // the objfile the link points into
  bool is_stub_copy;
  type_node saved;               // the stub as it was before the copy
};
}

static type_link *type_links = nullptr;
static size_t type_link_count = 0;
static size_t type_link_capacity = 0;

// Records a link that types_forget_objfile may have to undo. Call it with the holder's owner as it
// was before any copy.
static void remember_link (type_node *holder, objfile *holder_objfile, objfile *target_objfile,
                           bool is_stub_copy, const type_node *saved)
{
  // A target on the heap is never freed, and a target in the holder's own objfile goes together
  // with the holder, so neither link can be left dangling.
  if (!target_objfile || target_objfile == holder_objfile)
    return;
  if (type_link_count == type_link_capacity)
    {
      // Capacity goes 16, 32, 64 and so on. Growing may move the array, so no reference to an
      // element may be held across this call.
      type_link_capacity = type_link_capacity ? type_link_capacity * 2 : 16;
      type_links = static_cast<type_link *>(
        checked_realloc(type_links, type_link_capacity * sizeof(type_link)));
    }
  type_link &link = type_links[type_link_count++];
  link.holder = holder;
  link.holder_objfile = holder_objfile;
  link.target_objfile = target_objfile;
  link.is_stub_copy = is_stub_copy;
  // Typedef links pass no saved node. Their saved member is then left unset, which does no harm
  // because it is read only when is_stub_copy is true.
  if (saved)
    link.saved = *saved;
}

// Goes through the links once, undoing those that point into "o" and packing the survivors at the
// front. A restored stub has its stub flag again and a typedef its null target, so the next
// type_resolve looks the name up afresh.
void types_forget_objfile (objfile *o)
{
  size_t kept = 0;
  for (size_t i = 0; i < type_link_count; i++)
    {
      type_link &link = type_links[i];
      // This test comes first: a holder in "o" is dropped without being touched, even if its
      // target matches too.
      if (link.holder_objfile == o)
        continue;                       // the holder goes with the objfile
      if (link.target_objfile != o)
        {
          // Packing in place works because kept never exceeds i, so no link is overwritten before
          // it has been looked at.
          type_links[kept++] = link;
          continue;
        }
      if (link.is_stub_copy)
        *link.holder = link.saved;
      else
        link.holder->target_type = nullptr;
    }
  type_link_count = kept;
  // Pointer and capacity are reset together, so the next remember_link starts again from a null
  // array.
  if (kept == 0)
    {
      std::free(type_links);
      type_links = nullptr;
      type_link_capacity = 0;
    }
}

// ---- Derived types --------------------------------------------------------------------------

// The node a build form fills: the slot's node (reset), or a new one stored in the slot.
static type_node *node_for_slot (objfile *o, type_node **slot)
{
  // A slot that already holds a node was handed out as a forward reference. That same node is
  // filled in, so whoever points at it sees the finished type.
  if (slot && *slot)
    {
      reset_node(*slot);
      return *slot;
    }
  type_node *node = new_type_record(o);
  if (slot)
    *slot = node;
  return node;
}

// The cached derived type, or null when a new one must be built (see pointer_type_build).
static type_node *cached_for_slot (type_node *cached, type_node **slot)
{
  if (!cached)
    return nullptr;
  // With no slot the caller only wants some node for the type, so the cached one serves.
  if (!slot)
    return cached;
  if (!*slot)
    {
      *slot = cached;
      return cached;
    }
  // The slot has its own node, which others may point at, so the cached type cannot take its
  // place. Returning null makes the caller build into the slot's node.
  return nullptr;
}

// Returns the cached pointer type when the slot allows it. Otherwise it builds one in the target's
// objfile and makes it the new cache entry, replacing an earlier one. Two pointer nodes for one
// target can therefore exist, and comparing node addresses does not prove that two pointer types
// differ.
type_node *pointer_type_build (type_node *type, type_node **slot)
{
  if (type_node *cached = cached_for_slot(type->pointer_type, slot))
    return cached;
  type_node *node = node_for_slot(type->objfile, slot);
  node->target_type = type;
  type->pointer_type = node;
  // A fixed length, not the host's sizeof a pointer; references get the same 4.
  node->length = 4;
  node->code = TYPE_CODE_PTR;
  node->flags |= TYPE_FLAG_UNSIGNED;
  return node;
}

type_node *pointer_type_to (type_node *type) { return pointer_type_build(type, nullptr); }

// Works as pointer_type_build does, with its own cache member, and leaves the node without the
// unsigned flag.
type_node *reference_type_build (type_node *type, type_node **slot)
{
  if (type_node *cached = cached_for_slot(type->reference_type, slot))
    return cached;
  type_node *node = node_for_slot(type->objfile, slot);
  node->target_type = type;
  type->reference_type = node;
  node->length = 4;
  node->code = TYPE_CODE_REF;
  return node;
}

type_node *reference_type_to (type_node *type) { return reference_type_build(type, nullptr); }

// Function types are not cached on the return type: a call without a slot makes a new node each
// time.
type_node *function_type_build (type_node *return_type, type_node **slot)
{
  type_node *node = node_for_slot(return_type->objfile, slot);
  node->target_type = return_type;
  node->length = 1;
  node->code = TYPE_CODE_FUNC;
  return node;
}

type_node *function_type_returning (type_node *return_type)
{
  return function_type_build(return_type, nullptr);
}

// Fills a node that exists already, clearing it first. The class goes into vptr_basetype, which
// member and method types use for their domain.
void type_make_member (type_node *node, type_node *domain, type_node *member_type)
{
  reset_node(node);
  node->target_type = member_type;
  node->vptr_basetype = domain;
  node->length = 1;
  node->code = TYPE_CODE_MEMBER;
}

type_node *member_type_of (type_node *member_type, type_node *domain)
{
  type_node *node = new_type_record(member_type->objfile);
  type_make_member(node, domain, member_type);
  return node;
}

// The argument array is kept by pointer, not copied, so it has to live as long as the node.
// dump_arg_types expects it to end with a void type or a null entry.
void type_make_method (type_node *node, type_node *domain, type_node *return_type,
                       type_node **arg_types)
{
  reset_node(node);
  node->target_type = return_type;
  node->vptr_basetype = domain;
  node->type_specific.arg_types = arg_types;
  node->length = 1;
  node->code = TYPE_CODE_METHOD;
}

// Makes a method type whose arguments and class are not known yet. The stub flag stands until
// method_stub_complete fills in both and clears it.
type_node *method_stub_type (type_node *return_type)
{
  type_node *node = new_type_record(return_type->objfile);
  node->target_type = return_type;
  node->flags = TYPE_FLAG_STUB;
  node->code = TYPE_CODE_METHOD;
  node->length = 1;
  return node;
}

// "length" as a type length: lengths beyond 0..INT32_MAX are clamped, with a complaint.
static int32_t clamp_length (int64_t length)
{
  // A length in range passes without a complaint. For instance 3000000000 becomes 2147483647, and
  // -5 becomes 0.
  if (length >= 0 && length <= INT32_MAX)
    return static_cast<int32_t>(length);
  int32_t clamped = length < 0 ? 0 : INT32_MAX;
  report_complaint(&length_clamped_complaint, static_cast<long long>(length), clamped);
  return clamped;
}

// (high - low + 1) * element_length in 64 bits, without overflowing the product.
static int32_t array_length (int64_t low, int64_t high, int64_t element_length)
{
  // The count itself may not fit in 64 bits (low near the minimum, high near the
  // maximum): do it in unsigned arithmetic and treat a huge count as too long.
  if (high < low)
    return clamp_length(static_cast<uint64_t>(low) - static_cast<uint64_t>(high) > 1 ? -1 : 0);
  // For bounds 0..9 and 4-byte elements the span is 9, the count 10 and the length 40. Bounds
  // 0..-1 were settled above as an empty array of length 0 with no complaint, while 5..0 also
  // gives 0 but complains.
  uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
  // A span of INT64_MAX or more would overflow when 1 is added for the count, so it is handled as
  // too long. A negative element length ends as 0.
  if (span >= static_cast<uint64_t>(INT64_MAX) || element_length < 0)
    return clamp_length(element_length < 0 ? -1 : INT64_MAX);
  int64_t count = static_cast<int64_t>(span) + 1;
  // Dividing the limit tests the product before it is formed, since signed overflow is undefined.
  // The test for zero avoids a division by zero.
  if (element_length != 0 && count > INT64_MAX / element_length)
    return clamp_length(INT64_MAX);
  return clamp_length(count * element_length);
}

// Makes or fills a range type whose bounds are held in the bitpos members of two unnamed fields.
// discrete_type_bounds and resolve_at_depth read them back from there.
type_node *type_new_range (type_node *node, type_node *index_type, int64_t low, int64_t high)
{
  if (!node)
    node = new_type_record(index_type->objfile);
  node->code = TYPE_CODE_RANGE;
  node->target_type = index_type;
  // A stub index type has no usable length yet. The flag asks resolve_at_depth to copy the length
  // once the index type is complete.
  if (index_type->flags & TYPE_FLAG_STUB)
    node->flags |= TYPE_FLAG_TARGET_INCOMPLETE;
  else
    node->length = type_resolve(index_type)->length;
  node->nfields = 2;
  node->fields = static_cast<type_field *>(type_alloc(node, 2 * sizeof(type_field)));
  node->fields[0].bitpos = static_cast<int32_t>(low);
  node->fields[1].bitpos = static_cast<int32_t>(high);
  // These globals are null until types_module_init has run.
  node->fields[0].type = builtin_int;
  node->fields[1].type = builtin_int;
  if (low >= 0)
    node->flags |= TYPE_FLAG_UNSIGNED;
  return node;
}

// A new node goes to the objfile of the range, not of the element type. The length is worked out
// here from the bounds and the resolved element length.
type_node *type_new_array (type_node *node, type_node *element_type, type_node *range_type)
{
  if (!node)
    node = new_type_record(range_type->objfile);
  node->code = TYPE_CODE_ARRAY;
  node->target_type = element_type;
  int64_t low = 0, high = 0;
  // A range type without usable bounds counts as 0..0, which gives an array of one element.
  if (discrete_type_bounds(range_type, &low, &high) < 0)
    low = high = 0;
  node->length = array_length(low, high, type_resolve(element_type)->length);
  node->nfields = 1;
  node->fields = static_cast<type_field *>(type_alloc(node, sizeof(type_field)));
  node->fields[0].type = range_type;
  node->vptr_fieldno = -1;
  // A length of 0 may mean that the element type has no size yet. The flag lets a later
  // type_resolve work the length out again from the stored range.
  if (node->length == 0)
    node->flags |= TYPE_FLAG_TARGET_INCOMPLETE;
  return node;
}

type_node *type_new_string (type_node *node, type_node *range_type)
{
  // The current language may supply its own character type through the hook; plain char is the
  // fallback.
  type_node *element = symtab_hooks.string_char_type ? symtab_hooks.string_char_type() : builtin_char;
  node = type_new_array(node, element, range_type);
  // Changed after type_new_array has run, so length and fields are worked out just as for an
  // array.
  node->code = TYPE_CODE_STRING;
  return node;
}

type_node *type_new_set (type_node *node, type_node *domain_type)
{
  if (!node)
    node = new_type_record(domain_type->objfile);
  node->code = TYPE_CODE_SET;
  node->nfields = 1;
  node->fields = static_cast<type_field *>(type_alloc(node, sizeof(type_field)));
  node->fields[0].type = domain_type;
  // The length stays unset for a stub domain, whose bounds cannot be read yet.
  if (!(domain_type->flags & TYPE_FLAG_STUB))
    {
      int64_t low = 0, high = 0;
      if (discrete_type_bounds(domain_type, &low, &high) < 0)
        low = high = 0;
      // Members rounded up to whole bytes: (n + 7) / 8 with n = high - low + 1, which is
      // span / 8 + 1 for span = high - low (no overflow in 64 bits); an empty domain
      // gives 0.
      if (high >= low)
        {
          // A domain of 0..9 has span 9 and takes 9 / 8 + 1 = 2 bytes; 0..7 has span 7 and takes
          // 1.
          uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
          node->length = clamp_length(static_cast<int64_t>(span / 8 + 1));
        }
      else
        node->length = 0;
    }
  return node;
}

// ---- Queries --------------------------------------------------------------------------------

int discrete_type_bounds (type_node *type, int64_t *low, int64_t *high)
{
  // Returns 1 for a range, 0 for another type with bounds and -1 for a type without, so callers
  // test for a negative result. On -1 the outputs are left untouched.
  type = type_resolve(type);
  switch (type->code)
    {
    case TYPE_CODE_RANGE:
      *low = type->fields[0].bitpos;
      *high = type->fields[1].bitpos;
      return 1;
    case TYPE_CODE_ENUM:
      // An enum without values gets the empty interval 0..-1, which an array or set built over it
      // turns into length 0.
      if (type->nfields == 0)
        {
          *low = 0;
          *high = -1;
          return 0;
        }
      *low = *high = type->fields[0].bitpos;
      // Enum values sit in bitpos in no assumed order, so the whole list is scanned for the
      // smallest and largest.
      for (int i = 1; i < type->nfields; i++)
        {
          if (type->fields[i].bitpos < *low)
            *low = type->fields[i].bitpos;
          if (type->fields[i].bitpos > *high)
            *high = type->fields[i].bitpos;
        }
      return 0;
    case TYPE_CODE_BOOL:
      *low = 0;
      *high = 1;
      return 0;
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
      {
        int n = type->length;
        // Bounds are returned in 64 bits, so an integer wider than 8 bytes, or one without a
        // length, is refused.
        if (n <= 0 || n > 8)
          return -1;
        // One byte gives 0..255 when unsigned and -128..127 when signed. TYPE_CODE_CHAR counts as
        // unsigned whatever its flags say. The 64-bit cases are written out separately because
        // shifting a 64-bit value by 64 is undefined.
        int bits = 8 * n;
        if (type->code == TYPE_CODE_CHAR || (type->flags & TYPE_FLAG_UNSIGNED))
          {
            *low = 0;
            *high = bits == 64 ? -1 : static_cast<int64_t>((uint64_t(1) << bits) - 1);
          }
        else
          {
            *low = bits == 64 ? INT64_MIN : -(int64_t(1) << (bits - 1));
            *high = bits == 64 ? INT64_MAX : (int64_t(1) << (bits - 1)) - 1;
          }
        return 0;
      }
    default:
      return -1;
    }
}

// The tag wins over the name. Both may be null, so callers must be ready for a null result.
const char *type_display_name (const type_node *type)
{
  return type->tagname ? type->tagname : type->name;
}

bool type_points_to_object (const type_node *type)
{
  // Resolving first makes a typedef of a pointer count as a pointer. It may complete the node in
  // place, which is why the const is cast away.
  type_node *t = type_resolve(const_cast<type_node *>(type));
  return t->code == TYPE_CODE_PTR && t->target_type && t->target_type->code != TYPE_CODE_VOID;
}

bool type_is_varying_string (const type_node *type)
{
  // Recognised by shape: a struct of exactly two fields, the first named __var_length. Typedefs
  // are not followed, so pass a resolved type.
  return type->code == TYPE_CODE_STRUCT && type->nfields == 2 && type->fields[0].name
         && std::strcmp(type->fields[0].name, "__var_length") == 0;
}

// ---- Resolution -----------------------------------------------------------------------------

// The struct, union or enum type of that tag in the global scope, or null.
static type_node *tag_type_by_name (const char *name)
{
  // With a null block the lookup goes straight to the global and then the static blocks of the
  // loaded symtabs. A hit also changes last_lookup_block.
  symbol *s = find_symbol_by_name(name, nullptr, NAMESPACE_STRUCT, nullptr, nullptr);
  return s ? s->type : nullptr;
}

// Longer chains of typedefs than this are taken to be a cycle in bad input.
constexpr int TYPEDEF_CHAIN_LIMIT = 1000;

// How deep the completion of incomplete targets goes: a cycle of such targets (which
// damaged debugging information can make in any reader) stops here, unresolved.
constexpr int INCOMPLETE_TARGET_DEPTH_LIMIT = 1000;

static type_node *resolve_at_depth (type_node *type, int depth);

// Follows typedefs to the real type, completes a stub and works out a length that waited on
// another type. Nodes are changed in place and the argument must not be null. Use the returned
// node, since the one passed in may be just a typedef for it.
type_node *type_resolve (type_node *type)
{
  return resolve_at_depth(type, 0);
}

static type_node *resolve_at_depth (type_node *type, int depth)
{
  type_node *given = type;
  // The hop limit ends a ring of typedefs. The result can then still be a typedef, so callers
  // cannot take another code for granted.
  for (int hops = 0; type->code == TYPE_CODE_TYPEDEF && hops < TYPEDEF_CHAIN_LIMIT; hops++)
    {
      if (!type->target_type)
        {
          // No lookups by name are made while symbols are being read. The typedef comes back as it
          // is, and a later call can still resolve it.
          if (symbol_reading_depth != 0)
            return type;
          const char *name = type_display_name(type);
          if (!name)
            {
              report_complaint(&stub_noname_complaint);
              return type;
            }
          type_node *found = tag_type_by_name(name);
          if (found)
            {
              // Storing the target means that later calls follow it without another lookup. The
              // link is recorded because "found" may belong to an objfile that goes away first.
              // When nothing is found, a blank heap type becomes the target, which also ends later
              // lookups for this typedef.
              type->target_type = found;
              remember_link(type, type->objfile, found->objfile, false, nullptr);
            }
          else
            type->target_type = new_type_record(nullptr);
        }
      type = type->target_type;
    }

  if ((type->flags & TYPE_FLAG_STUB) && symbol_reading_depth == 0)
    {
      const char *name = type_display_name(type);
      if (!name)
        {
          report_complaint(&stub_noname_complaint);
          return type;
        }
      type_node *found = tag_type_by_name(name);
      // The lookup may return this very stub when it is the one the symbol names. Copying it onto
      // itself would complete nothing and leave a useless link.
      if (found && found != type)
        {
          // Both values must be taken before the copy, which overwrites the whole node including
          // its objfile. The saved contents are what types_forget_objfile puts back.
          type_node saved = *type;
          objfile *holder_objfile = type->objfile;
          *type = *found;
          remember_link(type, holder_objfile, found->objfile, true, &saved);
        }
    }

  // Handles arrays and ranges made before their element or index type had a size. The depth is
  // passed on so that a ring of incomplete targets ends instead of overflowing the stack.
  if ((type->flags & TYPE_FLAG_TARGET_INCOMPLETE) && type->target_type
      && depth < INCOMPLETE_TARGET_DEPTH_LIMIT)
    {
      type_node *target = resolve_at_depth(type->target_type, depth + 1);
      // While the target is itself incomplete the flag stays set, so a later call tries again.
      if (!(target->flags & (TYPE_FLAG_STUB | TYPE_FLAG_TARGET_INCOMPLETE)))
        {
          if (type->code == TYPE_CODE_ARRAY && type->nfields == 1 && type->fields[0].type
              && type->fields[0].type->code == TYPE_CODE_RANGE)
            {
              // The bounds come from the stored range. Once a 0..9 array's element type turns out
              // to be 12 bytes long, its length becomes 120.
              const type_node *range = type->fields[0].type;
              type->length = array_length(range->fields[0].bitpos, range->fields[1].bitpos,
                                          target->length);
              type->flags &= ~TYPE_FLAG_TARGET_INCOMPLETE;
            }
          else if (type->code == TYPE_CODE_RANGE)
            {
              type->length = target->length;
              type->flags &= ~TYPE_FLAG_TARGET_INCOMPLETE;
            }
        }
    }

  // Gives a typedef the length of the type it stands for, so code that reads the length of the
  // original node gets the real size. For a type that was not a typedef this changes nothing.
  given->length = type->length;
  return type;
}

// ---- Member and method helpers --------------------------------------------------------------

static int base_class_count (const type_node *t)
{
  // The code is tested first because cplus_stuff shares type_specific with other data, such as a
  // method's argument list.
  if ((t->code != TYPE_CODE_STRUCT && t->code != TYPE_CODE_UNION) || !t->type_specific.cplus_stuff)
    return 0;
  return t->type_specific.cplus_stuff->n_baseclasses;
}

// The type printed by the current language, as a heap text the caller frees.
static char *printed_type (type_node *type)
{
  // Both variables are filled in by the stream and are dependable only after a flush or close,
  // hence the fclose before text is returned.
  char *text = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&text, &size);
  // Without a stream the plain name is used, so the error message can still be made.
  if (!stream)
    return copy_string(type_display_name(type) ? type_display_name(type) : "");
  if (symtab_hooks.print_type)
    symtab_hooks.print_type(type, "", stream, -1);
  else
    std::fputs(type_display_name(type) ? type_display_name(type) : "<unnamed type>", stream);
  std::fclose(stream);
  return text;
}

// Raises "Type T<middle>" with the printed type; "tail" ends the message.
[[noreturn]] static void report_type_error (type_node *type, const char *tail)
{
  if (symtab_hooks.target_terminal_ours)
    symtab_hooks.target_terminal_ours();
  // Pending normal output is pushed out first, so that it appears ahead of the error.
  flush_stream(debugger_stdout);
  char *text = printed_type(type);
  // report_error does not come back here, so freeing the text is left to a cleanup.
  push_cleanup(free_through_pointer, &text);
  report_error("Type %s%s", text, tail);
}

// The member's type, searching the member fields then the base classes; null when absent.
static type_node *find_member_type (type_node *type, const char *name)
{
  // The first "bases" fields are the base classes and the rest are the type's own members. Own
  // members are searched first, so a member hides one of the same name in a base.
  int bases = base_class_count(type);
  for (int i = type->nfields - 1; i >= bases; i--)
    if (type->fields[i].name && std::strcmp(type->fields[i].name, name) == 0)
      return type->fields[i].type;
  // Each base is searched depth first, bases of bases included, from the last base to the first.
  for (int i = bases - 1; i >= 0; i--)
    {
      type_node *base = type_resolve(type->fields[i].type);
      if (type_node *found = find_member_type(base, name))
        return found;
    }
  return nullptr;
}

// Accepts a struct or union, or pointers and references leading to one at any depth. A missing
// member gives null if no_error is set and raises an error otherwise; a type that is neither
// struct nor union raises an error even then.
type_node *struct_member_type (type_node *type, const char *name, int no_error)
{
  type = type_resolve(type);
  while (type->code == TYPE_CODE_PTR || type->code == TYPE_CODE_REF)
    type = type_resolve(type->target_type);
  if (type->code != TYPE_CODE_STRUCT && type->code != TYPE_CODE_UNION)
    report_type_error(type, " is not a structure or union type.");
  // The base classes are searched quietly: a member of an earlier base must still be
  // found when a later base lacks it, and the error names the type asked about.
  if (type_node *found = find_member_type(type, name))
    return found;
  if (no_error)
    return nullptr;
  char *tail = nullptr;
  format_to_new_string(&tail, " has no component named %s.", name);
  push_cleanup(free_through_pointer, &tail);
  report_type_error(type, tail ? tail : ".");
}

// Fills in the vptr field of a class from its bases. The result is stored in the node, so a later
// call returns at once. If no base has one, the field number stays negative and the bases are
// searched again next time.
void type_find_vptr_field (type_node *type)
{
  type = type_resolve(type);
  if (type->vptr_fieldno >= 0)
    return;
  int bases = base_class_count(type);
  for (int i = 0; i < bases; i++)
    {
      type_node *base = type_resolve(type->fields[i].type);
      // The base is completed first, so a vptr field inherited over several levels moves up one
      // level per return. The first base that has one wins.
      type_find_vptr_field(base);
      if (base->vptr_fieldno >= 0)
        {
          type->vptr_fieldno = base->vptr_fieldno;
          type->vptr_basetype = base->vptr_basetype;
          return;
        }
    }
}

// Finds the destructor by the shape of its physical name: an underscore, a marker character, an
// underscore. The two indexes are written only when it returns 1. The type is not resolved here,
// so pass a struct or union node, not a typedef.
int type_find_destructor (type_node *type, int *list_index, int *overload_index)
{
  const cplus_part *part = type->type_specific.cplus_stuff;
  // part means something only for these two codes, so it is checked before its first use.
  if ((type->code != TYPE_CODE_STRUCT && type->code != TYPE_CODE_UNION) || !part)
    return 0;
  for (int i = 0; i < part->nfn_fields; i++)
    {
      const method_field_list &list = part->fn_fieldlists[i];
      for (int j = 0; j < list.length; j++)
        {
          const char *physname = list.overloads[j].physname;
          if (physname && physname[0] == '_' && cplus_marker_test(physname[1]) && physname[2] == '_')
            {
              *list_index = i;
              *overload_index = j;
              return 1;
            }
        }
    }
  return 0;
}

// Number of arguments in the text after "(": one more than the commas at depth 0.
static int count_arguments (const char *p)
{
  // For "int, void (*)(int, char))" the result is 2, as the comma inside the inner parentheses is
  // at depth 1. The last parenthesis takes the depth to -1. An empty list still counts as 1, which
  // only reserves a spare slot.
  int count = 1, depth = 0;
  for (; *p; p++)
    {
      if (*p == '(')
        depth++;
      else if (*p == ')')
        depth--;
      else if (*p == ',' && depth == 0)
        count++;
    }
  return count;
}

// Completes a method known so far by its mangled signature alone. It builds the full mangled name,
// demangles it, evaluates the text of each argument as a type and stores name and argument types
// in the class's method entry.
void method_stub_complete (type_node *class_type, int list_index, int overload_index)
{
  char *mangled = method_physname_build(class_type, list_index, overload_index);
  char *demangled = demangle_name(mangled, 0x3);    // parameters and ANSI qualifiers
  const char *open = demangled ? std::strchr(demangled, '(') : nullptr;
  // Without a parenthesis there is no argument list to read. This covers both a failed demangling
  // and a name that is not a function's.
  if (!open)
    {
      std::free(demangled);
      push_cleanup(free_through_pointer, &mangled);
      report_error("Internal: Cannot demangle mangled name `%s'.", mangled);
    }
  // The mark belongs to the first of the two cleanups, so running back to it frees both texts.
  // Registering them before eval_type is called covers an error raised there.
  cleanup_mark mark = push_cleanup(free_through_pointer, &demangled);
  push_cleanup(free_through_pointer, &mangled);
  const char *args = open + 1;
  int count = count_arguments(args);
  // Room for the object pointer, count arguments and the terminator. With "(int, char)" that makes
  // 4 entries: pointer, int, char, end.
  auto **vector = static_cast<type_node **>(type_alloc(class_type, (count + 2) * sizeof(type_node *)));
  // A method's first argument is the pointer to its object, which the demangled text does not
  // show.
  vector[0] = pointer_type_to(class_type);
  int next = 1;
  if (*args != ')')
    {
      int depth = 0;
      const char *start = args;
      for (const char *p = args; *p; p++)
        {
          // Tested before the depth is changed, so the parenthesis that closes the list is still
          // at depth 0 and ends the last argument.
          if (depth <= 0 && (*p == ',' || *p == ')'))
            {
              int length = static_cast<int>(p - start);
              // An empty piece compares equal over zero characters and is skipped, as is "...".
              // The bound on next keeps the last entry of the vector free for the terminator.
              if (std::strncmp(start, "...", length) != 0 && next <= count)
                {
                  if (!symtab_hooks.eval_type)
                    report_error("Internal error in eval_type.");
                  // start points into the demangled text and is not null-terminated at the
                  // argument's end, so the length has to go with it.
                  vector[next++] = symtab_hooks.eval_type(start, length);
                }
              start = p + 1;
            }
          if (*p == '(')
            depth++;
          else if (*p == ')')
            depth--;
        }
    }
  size_t text_length = std::strlen(demangled);
  // A text ending in "...)" has a dot second from the end, and its list ends in null. Other lists
  // end in void, which is how fixed and open argument lists are told apart.
  vector[next] = text_length >= 2 && demangled[text_length - 2] == '.' ? nullptr : builtin_void;

  method_field &field = class_type->type_specific.cplus_stuff->fn_fieldlists[list_index]
                          .overloads[overload_index];
  // The mangled name outlives this call: copy it where the class's types live.
  size_t mangled_length = std::strlen(mangled) + 1;
  char *physname = static_cast<char *>(type_alloc(class_type, mangled_length));
  std::memcpy(physname, mangled, mangled_length);
  field.physname = physname;
  // Completed in place, so whoever holds this method type sees the arguments too. Both stub marks
  // are cleared, the one on the type and the one on the method entry.
  field.type->vptr_basetype = class_type;
  field.type->type_specific.arg_types = vector;
  field.type->flags &= ~TYPE_FLAG_STUB;
  field.bits &= ~METHOD_IS_STUB;
  run_cleanups_to(mark);
}

// ---- Fundamental and builtin types ----------------------------------------------------------

type_node *fundamental_type_for_objfile (objfile *o, int id)
{
  // The id is used directly as an index into the table below, so it is checked before anything is
  // allocated.
  if (id < 0 || id >= FUND_TYPE_COUNT)
    report_error("internal error - invalid fundamental type id %d", id);
  // The table is made on first use in the objfile's own arena and goes away with its types.
  // Zeroing it is what marks the slots as not yet made.
  if (!o->fundamental_types)
    {
      size_t size = FUND_TYPE_COUNT * sizeof(type_node *);
      o->fundamental_types = static_cast<type_node **>(arena_alloc(&o->type_arena, size));
      std::memset(o->fundamental_types, 0, size);
      o->stats.types += FUND_TYPE_COUNT;
    }
  type_node *&slot = o->fundamental_types[id];
  // A type is made the first time its id is asked for and reused afterwards. Without a language
  // hook the slot gets an error type, so callers still have a node to work with.
  if (!slot)
    slot = symtab_hooks.make_fundamental_type
           ? symtab_hooks.make_fundamental_type(o, id)
           : type_create(TYPE_CODE_ERROR, 0, 0, "<?type?>", o);
  return slot;
}

// These globals are null until types_module_init fills them. Their nodes have no objfile, so they
// last for the whole run.
type_node *builtin_void;
type_node *builtin_char;
type_node *builtin_signed_char;
type_node *builtin_unsigned_char;
type_node *builtin_short;
type_node *builtin_unsigned_short;
type_node *builtin_int;
type_node *builtin_unsigned_int;
type_node *builtin_long;
type_node *builtin_unsigned_long;
type_node *builtin_long_long;
type_node *builtin_unsigned_long_long;
type_node *builtin_float;
type_node *builtin_double;
type_node *builtin_long_double;
type_node *builtin_complex;
type_node *builtin_double_complex;
type_node *builtin_string;
type_node *builtin_int8;
type_node *builtin_uint8;
type_node *builtin_int16;
type_node *builtin_uint16;
type_node *builtin_int32;
type_node *builtin_uint32;
type_node *builtin_int64;
type_node *builtin_uint64;

namespace {
// One line of the table below. It holds the address of a global, so that one loop can create a
// type and store it.
struct builtin_row {
  type_node **global;
  const char *name;
  type_code code;
  int length;
  int flags;
};
}

void types_module_init ()
{
  // Makes a second call harmless: new nodes would leave types built earlier pointing at the old
  // ones.
  if (builtin_void)
    return;
  // The lengths are fixed numbers, not the host's sizeof: both int and long are 4 bytes here.
  static const builtin_row rows[] = {
    { &builtin_void,               "void",               TYPE_CODE_VOID,   1,  0 },
    { &builtin_char,               "char",               TYPE_CODE_INT,    1,  0 },
    { &builtin_signed_char,        "signed char",        TYPE_CODE_INT,    1,  0 },
    { &builtin_unsigned_char,      "unsigned char",      TYPE_CODE_INT,    1,  TYPE_FLAG_UNSIGNED },
    { &builtin_short,              "short",              TYPE_CODE_INT,    2,  0 },
    { &builtin_unsigned_short,     "unsigned short",     TYPE_CODE_INT,    2,  TYPE_FLAG_UNSIGNED },
    { &builtin_int,                "int",                TYPE_CODE_INT,    4,  0 },
    { &builtin_unsigned_int,       "unsigned int",       TYPE_CODE_INT,    4,  TYPE_FLAG_UNSIGNED },
    { &builtin_long,               "long",               TYPE_CODE_INT,    4,  0 },
    { &builtin_unsigned_long,      "unsigned long",      TYPE_CODE_INT,    4,  TYPE_FLAG_UNSIGNED },
    { &builtin_long_long,          "long long",          TYPE_CODE_INT,    8,  0 },
    { &builtin_unsigned_long_long, "unsigned long long", TYPE_CODE_INT,    8,  TYPE_FLAG_UNSIGNED },
    { &builtin_float,              "float",              TYPE_CODE_FLT,    4,  0 },
    { &builtin_double,             "double",             TYPE_CODE_FLT,    8,  0 },
    { &builtin_long_double,        "long double",        TYPE_CODE_FLT,    16, 0 },
    { &builtin_complex,            "complex",            TYPE_CODE_COMPLEX_FLT, 8, 0 },
    { &builtin_double_complex,     "double complex",     TYPE_CODE_COMPLEX_FLT, 16, 0 },
    { &builtin_string,             "string",             TYPE_CODE_STRING, 1,  0 },
    { &builtin_int8,               "int8_t",             TYPE_CODE_INT,    1,  0 },
    { &builtin_uint8,              "uint8_t",            TYPE_CODE_INT,    1,  TYPE_FLAG_UNSIGNED },
    { &builtin_int16,              "int16_t",            TYPE_CODE_INT,    2,  0 },
    { &builtin_uint16,             "uint16_t",           TYPE_CODE_INT,    2,  TYPE_FLAG_UNSIGNED },
    { &builtin_int32,              "int32_t",            TYPE_CODE_INT,    4,  0 },
    { &builtin_uint32,             "uint32_t",           TYPE_CODE_INT,    4,  TYPE_FLAG_UNSIGNED },
    { &builtin_int64,              "int64_t",            TYPE_CODE_INT,    8,  0 },
    { &builtin_uint64,             "uint64_t",           TYPE_CODE_INT,    8,  TYPE_FLAG_UNSIGNED },
  };
  for (const builtin_row &row : rows)
    *row.global = type_create(row.code, row.length, row.flags, row.name, nullptr);
  // Set after the loop, because the component types must exist before they can be pointed to.
  builtin_complex->target_type = builtin_float;
  builtin_double_complex->target_type = builtin_double;
}

// ---- The dump -------------------------------------------------------------------------------

// The types dumped so far by the current top-level dump.
static const type_node **dumped_types = nullptr;
// The count is reset for each top-level dump, while the array and its capacity are kept for the
// next one.
static size_t dumped_count = 0;
static size_t dumped_capacity = 0;

// True when "type" was dumped already; otherwise remembers it.
static bool seen_before (const type_node *type)
{
  // A linear search, so a dump's cost grows with the square of the number of types it remembers.
  for (size_t i = 0; i < dumped_count; i++)
    if (dumped_types[i] == type)
      return true;
  if (dumped_count == dumped_capacity)
    {
      dumped_capacity = dumped_capacity ? dumped_capacity * 2 : 16;
      dumped_types = static_cast<const type_node **>(
        checked_realloc(dumped_types, dumped_capacity * sizeof *dumped_types));
    }
  dumped_types[dumped_count++] = type;
  return false;
}

static unsigned long address_of (const void *p)
{
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

// The dump's name of each code; null where it has none (ORDER TYPECODE).
static const char *const type_code_names[] = {
  "TYPE_CODE_UNDEF", "TYPE_CODE_PTR", "TYPE_CODE_ARRAY", "TYPE_CODE_STRUCT",
  "TYPE_CODE_UNION", "TYPE_CODE_ENUM", "TYPE_CODE_FUNC", "TYPE_CODE_INT",
  "TYPE_CODE_FLT", "TYPE_CODE_VOID", "TYPE_CODE_SET", "TYPE_CODE_RANGE",
  "TYPE_CODE_STRING", nullptr, "TYPE_CODE_ERROR", "TYPE_CODE_MEMBER",
  "TYPE_CODE_METHOD", "TYPE_CODE_REF", "TYPE_CODE_CHAR", "TYPE_CODE_BOOL",
  nullptr, "TYPE_CODE_TYPEDEF",
};
// The table is indexed by type code, so an entry added or lost before the last one would shift the
// names. This check stops the build if the size no longer matches.
static_assert(std::size(type_code_names) == TYPE_CODE_TYPEDEF + 1);

static const char *type_code_name (type_code code)
{
  // Covers both codes outside the table and the null entries inside it, so the result can always
  // be printed with %s.
  if (code < 0 || static_cast<size_t>(code) >= std::size(type_code_names) || !type_code_names[code])
    return "UNKNOWN TYPE CODE";
  return type_code_names[code];
}

// "LABEL (N bits at *ADDRESS) BITS" with a blank before every eighth bit.
static void dump_bits (int indent, const char *label, const unsigned char *bits, int count)
{
  paged_printf_indented(indent, "%s (%d bits at *0x%lx)", label, count, address_of(bits));
  for (int i = 0; i < count; i++)
    {
      if (i % 8 == 0)
        paged_puts(" ");
      // Bits are taken from the lowest of each byte upwards: number 9 is mask 2 of the second
      // byte.
      paged_puts(bits[i / 8] & (1 << (i % 8)) ? "1" : "0");
    }
  paged_puts("\n");
}

// Dumps argument types up to and including the first void; a null entry ends the list.
static void dump_arg_types (type_node **args, int indent)
{
  if (!args)
    return;
  for (int i = 0; args[i]; i++)
    {
      type_dump_tree(args[i], indent);
      if (args[i]->code == TYPE_CODE_VOID)
        break;
    }
}

// Prints the overloads of each method name, two levels deep. Argument types come from the method's
// own type, so an entry without a type prints a null list.
static void dump_method_lists (const cplus_part *part, int indent)
{
  paged_printf_indented(indent, "fn_fieldlists 0x%lx\n", address_of(part->fn_fieldlists));
  for (int i = 0; i < part->nfn_fields; i++)
    {
      const method_field_list &list = part->fn_fieldlists[i];
      paged_printf_indented(indent + 2, "[%d] name '%s' (0x%lx) length %d\n", i,
                            list.name ? list.name : "<NULL>", address_of(list.name), list.length);
      for (int j = 0; j < list.length; j++)
        {
          const method_field &f = list.overloads[j];
          paged_printf_indented(indent + 4, "[%d] physname '%s' (0x%lx)\n", j,
                                f.physname ? f.physname : "<NULL>", address_of(f.physname));
          paged_printf_indented(indent + 8, "type 0x%lx\n", address_of(f.type));
          if (f.type)
            type_dump_tree(f.type, indent + 10);
          type_node **args = f.type ? f.type->type_specific.arg_types : nullptr;
          paged_printf_indented(indent + 8, "args 0x%lx\n", address_of(args));
          dump_arg_types(args, indent + 10);
          paged_printf_indented(indent + 8, "fcontext 0x%lx\n", address_of(f.fcontext));
          paged_printf_indented(indent + 8, "is_const %d\n", (f.bits & METHOD_IS_CONST) ? 1 : 0);
          paged_printf_indented(indent + 8, "is_volatile %d\n", (f.bits & METHOD_IS_VOLATILE) ? 1 : 0);
          paged_printf_indented(indent + 8, "is_private %d\n", (f.bits & METHOD_IS_PRIVATE) ? 1 : 0);
          paged_printf_indented(indent + 8, "is_protected %d\n", (f.bits & METHOD_IS_PROTECTED) ? 1 : 0);
          paged_printf_indented(indent + 8, "is_stub %d\n", (f.bits & METHOD_IS_STUB) ? 1 : 0);
          paged_printf_indented(indent + 8, "voffset %u\n", method_field_voffset(&f) - 2);
        }
    }
}

static void dump_cplus_part (const type_node *type, int indent)
{
  const cplus_part *part = type->type_specific.cplus_stuff;
  paged_printf_indented(indent, "cplus_stuff 0x%lx\n", address_of(part));
  if (!part)
    return;
  paged_printf_indented(indent, "n_baseclasses %d\n", part->n_baseclasses);
  paged_printf_indented(indent, "nfn_fields %d\n", part->nfn_fields);
  paged_printf_indented(indent, "nfn_fields_total %d\n", part->nfn_fields_total);
  // This map has one bit per base class, while the private and protected maps below have one per
  // field.
  if (part->n_baseclasses > 0 && part->virtual_field_bits)
    dump_bits(indent, "virtual_field_bits", part->virtual_field_bits, part->n_baseclasses);
  if (type->nfields > 0)
    {
      if (part->private_field_bits)
        dump_bits(indent, "private_field_bits", part->private_field_bits, type->nfields);
      if (part->protected_field_bits)
        dump_bits(indent, "protected_field_bits", part->protected_field_bits, type->nfields);
    }
  if (part->nfn_fields > 0)
    dump_method_lists(part, indent);
}

// True for the types the dump remembers (those that can take part in a cycle).
static bool dump_remembers (const type_node *type)
{
  // Pointers, plain integers and other types with neither fields nor methods are not remembered,
  // so they are printed in full wherever they turn up.
  if (type->nfields > 0)
    return true;
  const cplus_part *part = (type->code == TYPE_CODE_STRUCT || type->code == TYPE_CODE_UNION)
                           ? type->type_specific.cplus_stuff : nullptr;
  return part && part->nfn_fields > 0;
}

// Prints a type and, further indented, the types it refers to. Indent 0 marks a top-level call and
// starts a new set of seen types; the calls made from here pass a larger indent, so they share
// that set.
void type_dump_tree (type_node *type, int indent)
{
  if (indent == 0)
    dumped_count = 0;
  // The order of the two tests matters: seen_before also records the type, so types the dump does
  // not remember must be kept from it.
  if (dump_remembers(type) && seen_before(type))
    {
      paged_printf_indented(indent, "type node 0x%lx <same as already seen type>\n", address_of(type));
      return;
    }
  paged_printf_indented(indent, "type node 0x%lx\n", address_of(type));
  paged_printf_indented(indent, "name '%s' (0x%lx)\n", type->name ? type->name : "<NULL>",
                        address_of(type->name));
  if (type->tagname)
    paged_printf_indented(indent, "tagname '%s' (0x%lx)\n", type->tagname, address_of(type->tagname));
  paged_printf_indented(indent, "code 0x%x (%s)\n", static_cast<unsigned>(type->code),
                        type_code_name(type->code));
  paged_printf_indented(indent, "length %d\n", type->length);
  paged_printf_indented(indent, "objfile 0x%lx\n", address_of(type->objfile));
  paged_printf_indented(indent, "target_type 0x%lx\n", address_of(type->target_type));
  if (type->target_type)
    type_dump_tree(type->target_type, indent + 2);
  // The two caches are shown as addresses only. Following them would lead straight back here,
  // since a cached pointer's target is this type.
  paged_printf_indented(indent, "pointer_type 0x%lx\n", address_of(type->pointer_type));
  paged_printf_indented(indent, "reference_type 0x%lx\n", address_of(type->reference_type));
  paged_printf_indented(indent, "flags 0x%x", type->flags);
  if (type->flags & TYPE_FLAG_UNSIGNED)
    paged_puts(" TYPE_FLAG_UNSIGNED");
  if (type->flags & TYPE_FLAG_STUB)
    paged_puts(" TYPE_FLAG_STUB");
  paged_puts("\n");
  paged_printf_indented(indent, "nfields %d 0x%lx\n", type->nfields, address_of(type->fields));
  for (int i = 0; i < type->nfields; i++)
    {
      const type_field &f = type->fields[i];
      paged_printf_indented(indent + 2, "[%d] bitpos %d bitsize %d type 0x%lx name '%s' (0x%lx)\n",
                            i, f.bitpos, f.bitsize, address_of(f.type), f.name ? f.name : "<NULL>",
                            address_of(f.name));
      if (f.type)
        type_dump_tree(f.type, indent + 4);
    }
  paged_printf_indented(indent, "vptr_basetype 0x%lx\n", address_of(type->vptr_basetype));
  if (type->vptr_basetype)
    type_dump_tree(type->vptr_basetype, indent + 2);
  paged_printf_indented(indent, "vptr_fieldno %d\n", type->vptr_fieldno);
  // What type_specific holds depends on the code, so the code picks the way to print it. Unions
  // take the default branch and show just the address.
  switch (type->code)
    {
    case TYPE_CODE_FUNC:
    case TYPE_CODE_METHOD:
      paged_printf_indented(indent, "arg_types 0x%lx\n", address_of(type->type_specific.arg_types));
      dump_arg_types(type->type_specific.arg_types, indent + 2);
      break;
    case TYPE_CODE_STRUCT:
      dump_cplus_part(type, indent);
      break;
    default:
      paged_printf_indented(indent, "type_specific 0x%lx", address_of(type->type_specific.pointer));
      if (type->type_specific.pointer)
        paged_puts(" (unknown data form)");
      paged_puts("\n");
      break;
    }
  if (indent == 0)
    dumped_count = 0;
}

// ---- Signatures -----------------------------------------------------------------------------

static complaint bad_int_length_complaint = { "Bad int type code length x%x\n", 0, nullptr };
static complaint bad_float_length_complaint = { "Bad float type code length x%x\n", 0, nullptr };
static complaint typedef_signature_complaint = {
  "Typedefs in overloaded functions not yet supported\n", 0, nullptr
};
static complaint unknown_code_complaint = { "Unknown type code x%x\n", 0, nullptr };

// Appends text and keeps the buffer null-terminated after every call; length does not count the
// null.
static void signature_append_text (signature_buffer *buffer, const char *text)
{
  size_t length = std::strlen(text);
  // The 1 is for the terminating null. An empty buffer given "P" needs 2 bytes and gets 4, so the
  // next two single letters fit without growing.
  if (buffer->length + length + 1 > buffer->capacity)
    {
      buffer->capacity = (buffer->length + length + 1) * 2;
      buffer->text = static_cast<char *>(checked_realloc(buffer->text, buffer->capacity));
    }
  std::memcpy(buffer->text + buffer->length, text, length + 1);
  buffer->length += length;
}

void signature_append_name (signature_buffer *buffer, const char *name)
{
  // A missing name adds nothing at all, not even a zero count.
  if (!name || !*name)
    return;
  char digits[24];
  // The count in front tells a reader where the name stops: "Foo" becomes "3Foo".
  std::snprintf(digits, sizeof digits, "%zu", std::strlen(name));
  signature_append_text(buffer, digits);
  signature_append_text(buffer, name);
}

static bool name_ends_in_long (const char *name)
{
  size_t n = name ? std::strlen(name) : 0;
  return n >= 4 && std::strcmp(name + n - 4, "long") == 0;
}

// Appends the code of one type; false when the chain stops here.
static void signature_append_one (signature_buffer *buffer, type_node *type)
{
  switch (type->code)
    {
    case TYPE_CODE_INT:
      if (type->flags == TYPE_FLAG_UNSIGNED)
        signature_append_text(buffer, "U");
      // int and long are both 4 bytes, so at that size the name decides: "unsigned long" gives
      // "Ul" and "unsigned int" gives "Ui". A size without a letter adds none and is reported.
      switch (type->length)
        {
        case 1: signature_append_text(buffer, "c"); break;
        case 2: signature_append_text(buffer, "s"); break;
        case 4: signature_append_text(buffer, name_ends_in_long(type->name) ? "l" : "i"); break;
        default: report_complaint(&bad_int_length_complaint, type->length); break;
        }
      break;
    case TYPE_CODE_FLT:
      switch (type->length)
        {
        case 4: signature_append_text(buffer, "f"); break;
        case 8: signature_append_text(buffer, "d"); break;
        case 16: signature_append_text(buffer, "r"); break;
        default: report_complaint(&bad_float_length_complaint, type->length); break;
        }
      break;
    case TYPE_CODE_PTR: signature_append_text(buffer, "P"); break;
    case TYPE_CODE_REF: signature_append_text(buffer, "R"); break;
    case TYPE_CODE_FUNC: signature_append_text(buffer, "F"); break;
    case TYPE_CODE_VOID: signature_append_text(buffer, "v"); break;
    case TYPE_CODE_METHOD:
      // For a method type named Foo this gives "M3FooF". The return type follows when the caller
      // moves on to the target type.
      signature_append_text(buffer, "M");
      signature_append_name(buffer, type->name);
      signature_append_text(buffer, "F");
      break;
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_ENUM:
      signature_append_name(buffer, type->name);
      break;
    case TYPE_CODE_TYPEDEF:
      report_complaint(&typedef_signature_complaint);
      break;
    default:
      report_complaint(&unknown_code_complaint, static_cast<unsigned>(type->code));
      break;
    }
}

// Walks from the type along its targets, adding one code per step. A pointer to unsigned char
// gives "PUc", and a pointer to a function returning int gives "PFi"; argument types are not part
// of it.
void signature_append_type (signature_buffer *buffer, type_node *type)
{
  // A cyclic chain of bad input ends after as many steps as a sound one can have.
  for (int steps = 0; type && steps < TYPEDEF_CHAIN_LIMIT; steps++, type = type->target_type)
    signature_append_one(buffer, type);
}
