// readers/stabs_types.cpp: the stabs type parser: numbers and type numbers, the type
// slots of the unit and of its header files, the builtin negative type numbers, and the
// type descriptors (references, typedef chains, pointers, functions, ranges, enums,
// structs and C++ classes with bases, members, methods and the virtual-table holder).
// Divisions: numbers; slots; builtin types; the error type; reading a type; ranges and
// number descriptions; arrays and enums; classes.
//
// Every definition is made on the objfile being read: a slot holding a builtin or the
// out-of-range cell is never filled in place, so shared types are never overwritten.
#include "readers/stabs_internal.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "support/memory.h"
#include "support/strings.h"

// ---- Complaints ---------------------------------------------------------------------------

static complaint bad_type_complaint = { "debug info mismatch between compiler and debugger", 0, nullptr };
// The records here pair a message with counters that start at zero. report_complaint gets the
// record's address plus the arguments its format needs, so a changed format must be matched at
// each call that uses it.
static complaint unknown_builtin_complaint = { "Unknown builtin type %d", 0, nullptr };
static complaint type_range_complaint = {
  "Invalid symbol data: type number (%d,%d) out of range at symtab pos %d.", 0, nullptr
};
static complaint cross_reference_complaint = { "Unrecognized cross-reference type `%c'", 0, nullptr };
static complaint member_type_complaint = {
  "invalid (minimal) member type data format at symtab pos %d.", 0, nullptr
};
static complaint range_base_complaint = { "base type %d of range type is not defined", 0, nullptr };
static complaint virtual_character_complaint = { "Unknown virtual character `%c' for baseclass", 0, nullptr };
static complaint base_visibility_complaint = { "Unknown visibility `%c' for baseclass", 0, nullptr };
static complaint abbreviation_complaint = { "invalid C++ abbreviation `%s'", 0, nullptr };
static complaint abbreviated_name_complaint = {
  "C++ abbreviated type name unknown at symtab pos %d", 0, nullptr
};
// The format is a bare "%s", so the calls in stabs_read_data_member pass the whole message as the
// argument and share this one record.
static complaint structure_format_complaint = { "%s", 0, nullptr };
static complaint field_visibility_complaint = { "Unknown visibility `%c' for field", 0, nullptr };
static complaint qualifier_complaint = { "const/volatile indicator missing, got '%c'", 0, nullptr };
static complaint method_kind_complaint = { "member function type missing, got '%c'", 0, nullptr };
static complaint vptr_complaint = {
  "virtual function table pointer not found when defining class `%s'", 0, nullptr
};

// The largest type index a unit or header may use: the vectors are sized by the index, so
// a huge number in a damaged string must not size them.
static constexpr int64_t TYPE_INDEX_LIMIT = 1 << 20;
// The most argument types of one method kept (the rest are read and dropped).
static constexpr int ARGUMENT_LIMIT = 1024;
// The most continuation strings one skip follows (a damaged table could chain them all).
static constexpr int CONTINUATION_LIMIT = 1000;

// Tells a type number from a descriptor letter. A '-' counts because builtin numbers are negative.
// The same test separates the two uses of '@' in stabs_read_type: "@s16;" is an attribute, while
// "@5,1" is a pointer to member whose domain is type 5.
static bool starts_type_number (char c)
{
  return (c >= '0' && c <= '9') || c == '(' || c == '-';
}

// True when following "type" through the links that type resolution follows (typedef
// targets, array elements, range index types) reaches "node": damaged stabs can describe
// an array of itself or a typedef of an array of the typedef, which no resolution ends.
static bool reaches_through_targets (const type_node *type, const type_node *node)
{
  // The hop limit ends the walk on a chain that loops without passing through "node". Leaving the
  // loop gives true below, and so does reaching a null target, for example a typedef whose target
  // is still being read. Callers therefore treat both as chains that cannot be resolved.
  for (int hops = 0; type && hops < 10000; hops++)
    {
      // The test comes before any link is followed, so a type reaches itself in zero hops. That is
      // how an array whose element is the array itself is caught.
      if (type == node)
        return true;
      switch (type->code)
        {
        case TYPE_CODE_TYPEDEF:
        case TYPE_CODE_ARRAY:
        case TYPE_CODE_STRING:
        case TYPE_CODE_RANGE:
          type = type->target_type;
          break;
        // Pointers, functions, structs and the rest end the walk. A pointer that leads back to its
        // own definition is legal, because resolution does not go through pointers.
        default:
          return false;
        }
    }
  return true;
}

// ---- Numbers ------------------------------------------------------------------------------

// Reads an optional '-', then octal digits after a leading '0', else decimal digits.
// With a terminator the digits must be followed by it (or the end of the text): the
// position moves past it (or stays at the end); any other character gives "*bits" -1,
// result 0, and the position is not moved.  Without a terminator the position ends at
// the first non-digit.  An overflowing octal number gives its significant bits (one more
// when negative) and result 0; an overflowing decimal one gives "*bits" -1.
int64_t stabs_read_number (const char **position, int terminator, int *bits)
{
  // The work is done on a local copy of the position, so a wrong terminator can return without
  // having moved the caller's pointer. Text with no digits gives 0 with "*bits" 0, so an empty
  // number is not an error here.
  const char *p = *position;
  int sign = 1;
  int64_t n = 0;
  int radix = 10;
  bool overflow = false;
  int nbits = 0;
  if (*p == '-')
    {
      sign = -1;
      p++;
    }
  if (*p == '0')
    {
      radix = 8;
      p++;
    }
  // The limit is divided by the radix so that n is tested before it is multiplied. In decimal it
  // is 214748364, which still lets 2147483648 through as an exact value, and the 4-byte signed
  // range needs that for its low bound. In octal it is 268435455, so 017777777777 reads exactly as
  // 2147483647 while 020000000000 overflows.
  int64_t upper_limit = (stabs_os9k_form ? 4294967295LL : 2147483647LL) / radix;
  char c;
  while ((c = *p) >= '0' && c < '0' + radix)
    {
      p++;
      // Digits after an overflow are still consumed, so the position ends behind the whole number
      // and the terminator test looks at the right character.
      if (n <= upper_limit)
        n = n * radix + (c - '0');
      else
        overflow = true;
      // Counts the significant bits while the digits go by: the first nonzero digit gives 1, 2 or
      // 3 and each later one gives 3. For 037777777777 that is 2 for the '3' plus 10 times 3, so
      // 32 bits. Leading zeros add nothing.
      if (radix == 8)
        {
          if (nbits == 0)
            nbits = c == '0' ? 0 : c == '1' ? 1 : (c == '2' || c == '3') ? 2 : 3;
          else
            nbits += 3;
          // The cap keeps the counter from growing without bound on a very long run of digits.
          if (nbits > 1000)
            nbits = 1000;
        }
    }
  if (terminator)
    {
      // Here c is the character that stopped the digit loop. The end of the text is accepted in
      // place of the terminator, because the last number of a string may lack one.
      if (c != 0 && c != terminator)
        {
          if (bits)
            *bits = -1;
          return 0;
        }
      if (c != 0)
        p++;
    }
  *position = p;
  if (overflow)
    {
      // An overflowing octal number has at least one nonzero digit and so a nonzero bit count. A
      // zero count therefore means a decimal number, whose size in bits is not known.
      if (nbits == 0)
        {
          if (bits)
            *bits = -1;
          return 0;
        }
      if (sign == -1)
        nbits++;
      if (bits)
        *bits = nbits;
      return 0;
    }
  // Zero bits tells the caller that the result is exact. A result of 0 with nonzero bits is an
  // overflow or an error, so callers must look at "bits" before they use the value.
  if (bits)
    *bits = 0;
  return n * sign;
}

// A type number: "n" (file 0) or "(file,index)".  0, or -1 for a malformed number.
static int stabs_read_type_number (const char **position, int64_t pair[2])
{
  // Gives pair {2,5} for "(2,5)", {0,7} for "7" and {0,-3} for "-3". An overflowing number counts
  // as malformed too, because any nonzero "bits" is refused.
  int bits = 0;
  if (**position == '(')
    {
      (*position)++;
      pair[0] = stabs_read_number(position, ',', &bits);
      if (bits != 0)
        return -1;
      pair[1] = stabs_read_number(position, ')', &bits);
      return bits != 0 ? -1 : 0;
    }
  pair[0] = 0;
  pair[1] = stabs_read_number(position, 0, &bits);
  return bits != 0 ? -1 : 0;
}

// Moves on to the next string when the current one ends in a continuation mark. The position may
// then point into a different buffer, so callers search for ':' or ';' after this call and must
// not keep pointers found before it.
void stabs_continue (const char **position, objfile *o)
{
  const char *p = *position;
  // A '?' is a mark only as the last character, since within a method description it is also the
  // kind letter of a static member function.
  if (*p != '\\' && !(*p == '?' && p[1] == 0))
    return;
  // With no fetch function, or nothing fetched, the position becomes an empty string. The parsing
  // loops then see the end of the text and stop.
  const char *next = stabs_continuation_fetch ? stabs_continuation_fetch(o) : nullptr;
  *position = next ? next : "";
}

// Without an objfile the copy is made on the heap and belongs to the caller. With one it lives in
// the type arena and must not be freed separately.
char *stabs_type_arena_copy (objfile *o, const char *text, int length)
{
  if (!o)
    return copy_bytes_as_string(text, static_cast<size_t>(length));
  return arena_copy_string(&o->type_arena, text, static_cast<size_t>(length));
}

// ---- Slots --------------------------------------------------------------------------------

static type_node **unit_vector = nullptr;      // the unit's own types (heap)
static int unit_vector_length = 0;
// stabs_type_slot overwrites this one cell on each call that yields a builtin or error type, so
// its address is good only until the next such call. The flag below describes the latest call and
// has to be read before another slot is asked for.
static type_node *shared_cell = nullptr;       // builtin numbers and out-of-range numbers
static bool shared_cell_given = false;         // the last slot was the shared cell

// Frees the table of slots but not the nodes it points to. Setting the length back to 0 matters:
// stabs_type_slot takes a zero length as a new unit and fills in the predefined os9k types again.
// The unused argument gives the function the shape that push_cleanup takes.
void unit_type_vector_free (void *)
{
  std::free(unit_vector);
  unit_vector = nullptr;
  unit_vector_length = 0;
}

// Gives numbers 1 to 12 their predefined types, so 1 is int and 11 is void, and leaves number 0
// empty. The vector must already hold 13 entries, which the first size of 160 in grow_vector
// ensures.
static void os9k_fill_type_vector (type_node **vector)
{
  type_node *const types[] = {
    nullptr, builtin_int, builtin_char, builtin_long, builtin_short, builtin_unsigned_char,
    builtin_unsigned_short, builtin_unsigned_long, builtin_unsigned_int, builtin_float,
    builtin_double, builtin_void, builtin_long_double,
  };
  for (size_t i = 0; i < sizeof types / sizeof types[0]; i++)
    vector[i] = types[i];
}

// Grows "*vector" (heap, or the objfile's type arena for header files) past "index".
static void grow_vector (type_node ***vector, int *length, int64_t index, objfile *arena_owner)
{
  // Growth can move the vector, so a slot address from stabs_type_slot may be stale once another
  // type has been read. This is why stabs_type_store looks its slot up again instead of taking an
  // address.
  if (index < *length)
    return;
  int old_length = *length;
  // Doubles from 160 until the index fits: index 400 gives 160, 320, 640. As stabs_type_slot
  // refuses indexes from 1048576 up, the length stops at 1310720 and stays well within an int.
  int new_length = old_length ? old_length : 160;
  while (new_length <= index)
    new_length *= 2;
  size_t bytes = static_cast<size_t>(new_length) * sizeof(type_node *);
  type_node **grown;
  if (arena_owner)
    {
      // An arena block cannot be resized, so a larger one is taken and the old entries are copied
      // over. A header's vector has to live as long as the objfile's types, whereas the unit's
      // vector is freed on its own.
      grown = static_cast<type_node **>(arena_alloc(&arena_owner->type_arena, bytes));
      if (old_length)
        std::memcpy(grown, *vector, old_length * sizeof(type_node *));
    }
  else
    grown = static_cast<type_node **>(checked_realloc(*vector, bytes));
  // The new slots are cleared because a null slot means that the number has not been used yet.
  // stabs_type_for_number and stabs_type_to_define create nodes on that test.
  std::memset(grown + old_length, 0, (new_length - old_length) * sizeof(type_node *));
  *vector = grown;
  *length = new_length;
}

// The slot of a type number: the address of the unit's or a header's entry, the shared
// cell (builtin numbers, numbers out of range), or null for (-1, -1).
static type_node **stabs_type_slot (const int64_t pair[2])
{
  // Growing happens here, so merely asking for a slot can reallocate a vector. The flag is cleared
  // first because callers read it after each call to learn whether the slot may be written.
  int64_t file = pair[0], index = pair[1];
  shared_cell_given = false;
  if (file == -1)
    return nullptr;
  // A negative index is allowed for file 0 alone, where it names a builtin type. The upper limit
  // is tested before grow_vector is reached, so a huge index never becomes an allocation size.
  if (file < 0 || file >= header_list_count() || index >= TYPE_INDEX_LIMIT || (file > 0 && index < 0))
    {
      report_complaint(&type_range_complaint, static_cast<int>(file), static_cast<int>(index),
                       stabs_entry_number);
      shared_cell = stabs_error_type();
      shared_cell_given = true;
      return &shared_cell;
    }
  if (file == 0)
    {
      if (index < 0)
        {
          shared_cell = stabs_builtin_type(static_cast<int>(index));
          shared_cell_given = true;
          return &shared_cell;
        }
      if (index >= unit_vector_length)
        {
          // The predefined os9k types go in only when the vector is first made. Filling them at a
          // later growth would overwrite numbers that the unit has defined in the meantime.
          bool fresh = unit_vector_length == 0;
          grow_vector(&unit_vector, &unit_vector_length, index, nullptr);
          if (fresh && stabs_os9k_form)
            os9k_fill_type_vector(unit_vector);
        }
      return &unit_vector[index];
    }
  // The file number in a type number counts the headers of this unit. header_list_entry turns it
  // into an index into the objfile's own table of header files, where the vector that holds the
  // types is kept.
  stabs_reader_info *info = stabs_objfile ? stabs_info_of(stabs_objfile) : nullptr;
  int real = header_list_entry(static_cast<int>(file));
  if (!info || real < 0 || real >= info->header_file_count)
    {
      report_warning("VORN internal error: bad real_filenum");
      shared_cell = stabs_error_type();
      shared_cell_given = true;
      return &shared_cell;
    }
  header_file_entry *h = &info->header_files[real];
  grow_vector(&h->vector, &h->length, index, stabs_objfile);
  return &h->vector[index];
}

// The type a reference to "pair" names: the slot's type, made empty on first use (a
// forward reference that the later definition fills in place).
static type_node *stabs_type_for_number (const int64_t pair[2], objfile *o)
{
  // A null slot, which the pair (-1, -1) gives, yields a new unnumbered node. A shared cell is
  // already filled, so a builtin or the error type is returned as it is.
  type_node **slot = stabs_type_slot(pair);
  if (!slot)
    return new_type_record(o);
  if (!*slot)
    *slot = new_type_record(o);
  return *slot;
}

// The node a definition of "pair" fills: the slot's node (made on first use), or a fresh
// node of the objfile when the number has no slot of its own (anonymous, builtin or out
// of range).  A slot holding a type the objfile does not own (the error type after a
// malformed definition, a builtin) gets a fresh node: shared types are never filled.
static type_node *stabs_type_to_define (const int64_t pair[2], objfile *o)
{
  // When the slot already holds a node of this objfile, that same node is returned, so whatever
  // points to it sees the new contents. Callers fetch the node before they read nested types if
  // those may refer back to the number being defined.
  type_node **slot = stabs_type_slot(pair);
  if (!slot || shared_cell_given)
    return new_type_record(o);
  if (!*slot || (*slot)->objfile != o)
    *slot = new_type_record(o);
  return *slot;
}

// Stores "type" as the definition of "pair" (no effect without a slot of its own) and
// returns the type to use.  A node handed out for a forward reference is filled in place
// with a copy, so that what already points to it sees the definition.
static type_node *stabs_type_store (const int64_t pair[2], type_node *type)
{
  // Callers must go on with the returned node and not the one they passed in, because after a copy
  // into the forward node only that node is in the slot. A slot holding a finished type is simply
  // replaced, and older references keep the earlier node.
  type_node **slot = stabs_type_slot(pair);
  if (!slot || shared_cell_given)
    return type;
  type_node *forward = *slot;
  // Filling in place needs a node that is still undefined and belongs to the same objfile as the
  // new type. Without the objfile test, the shared error type returned for a bad definition would
  // be copied into a node of this objfile.
  if (forward && forward != type && forward->code == TYPE_CODE_UNDEF && forward->objfile == type->objfile)
    {
      *forward = *type;
      return forward;
    }
  *slot = type;
  return type;
}

// The node a number's slot holds now, or null.
static const type_node *type_slot_content (const int64_t pair[2])
{
  if (pair[0] == -1)
    return nullptr;
  // A shared cell gives null, since a number without a slot of its own cannot be part of a cycle
  // through that slot.
  type_node **slot = stabs_type_slot(pair);
  return slot && !shared_cell_given ? *slot : nullptr;
}

// ---- Builtin types ------------------------------------------------------------------------

struct builtin_description {
  // The position in the table is the meaning: number -n is entry n - 1. Inserting or reordering
  // rows would change the type of each later number.
  const char *name;
  type_code code;
  int length;
  int flags;
};
static const builtin_description builtin_descriptions[] = {    // numbers -1 .. -34
  { "int", TYPE_CODE_INT, 4, 0 },
  { "char", TYPE_CODE_INT, 1, 0 },
  { "short", TYPE_CODE_INT, 2, 0 },
  { "long", TYPE_CODE_INT, 4, 0 },
  { "unsigned char", TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED },
  { "signed char", TYPE_CODE_INT, 1, 0 },
  { "unsigned short", TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED },
  { "unsigned int", TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED },
  { "unsigned", TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED },
  { "unsigned long", TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED },
  { "void", TYPE_CODE_VOID, 1, 0 },
  { "float", TYPE_CODE_FLT, 4, 0 },
  { "double", TYPE_CODE_FLT, 8, 0 },
  { "long double", TYPE_CODE_FLT, 8, 0 },
  { "integer", TYPE_CODE_INT, 4, 0 },
  { "boolean", TYPE_CODE_BOOL, 4, TYPE_FLAG_UNSIGNED },
  { "short real", TYPE_CODE_FLT, 4, 0 },
  { "real", TYPE_CODE_FLT, 8, 0 },
  { "stringptr", TYPE_CODE_ERROR, 0, 0 },
  { "character", TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED },
  { "logical*1", TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED },
  { "logical*2", TYPE_CODE_BOOL, 2, TYPE_FLAG_UNSIGNED },
  { "logical*4", TYPE_CODE_BOOL, 4, TYPE_FLAG_UNSIGNED },
  { "logical", TYPE_CODE_BOOL, 4, TYPE_FLAG_UNSIGNED },
  { "complex", TYPE_CODE_ERROR, 8, 0 },
  { "double complex", TYPE_CODE_ERROR, 16, 0 },
  { "integer*1", TYPE_CODE_INT, 1, 0 },
  { "integer*2", TYPE_CODE_INT, 2, 0 },
  { "integer*4", TYPE_CODE_INT, 4, 0 },
  { "wchar", TYPE_CODE_CHAR, 2, 0 },
  { "long long", TYPE_CODE_INT, 8, 0 },
  { "unsigned long long", TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED },
  { "logical*8", TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED },
  { "integer*8", TYPE_CODE_INT, 8, 0 },
};
constexpr int BUILTIN_TYPE_COUNT = 34;
// Ties the row count to the size of the cache and to the range check in stabs_builtin_type, so a
// row added without changing the constant does not compile.
static_assert(sizeof builtin_descriptions / sizeof builtin_descriptions[0] == BUILTIN_TYPE_COUNT);
// Filled on first use. These nodes have no objfile, and that is what stabs_type_to_define tests to
// avoid filling one of them.
static type_node *builtin_types[BUILTIN_TYPE_COUNT];

type_node *stabs_builtin_type (int number)
{
  if (number >= 0 || number < -BUILTIN_TYPE_COUNT)
    {
      report_complaint(&unknown_builtin_complaint, number);
      return stabs_error_type();
    }
  // Number -1 becomes index 0 and -34 becomes index 33. For example -16 becomes 15, the 4-byte
  // "boolean".
  int i = -number - 1;
  if (!builtin_types[i])
    {
      const builtin_description &d = builtin_descriptions[i];
      builtin_types[i] = type_create(d.code, d.length, d.flags, d.name, nullptr);
    }
  return builtin_types[i];
}

// ---- The error type -----------------------------------------------------------------------

type_node *stabs_error_type ()
{
  // One node serves every failure, so callers can recognise it by address. It belongs to no
  // objfile and must not be changed: a length or code set on it would show up wherever a type
  // could not be read.
  static type_node *error_type = nullptr;
  if (!error_type)
    error_type = type_create(TYPE_CODE_ERROR, 0, 0, "<unknown type>", nullptr);
  return error_type;
}

// Gives up on the current type: it uses up the rest of the string, with its continuations, and
// returns the shared error type. The text after a bad type cannot be matched up again, so readers
// return this result directly.
type_node *stabs_skip_bad_type (const char **position, objfile *o)
{
  report_complaint(&bad_type_complaint);
  // A string continued in the next entry ends in '\' or '?': skip those strings too.
  for (int continuations = 0; continuations < CONTINUATION_LIMIT; continuations++)
    {
      const char *start = *position;
      const char *end = start + std::strlen(start);
      *position = end;
      // Stops at an empty string, at one with no continuation mark, or when there is no fetch
      // function. The position was moved to the end beforehand, so callers see the end of the text
      // in all three cases.
      if (end == start || (end[-1] != '\\' && end[-1] != '?') || !stabs_continuation_fetch)
        break;
      const char *next = stabs_continuation_fetch(o);
      if (!next)
        break;
      *position = next;
    }
  return stabs_error_type();
}

// ---- Reading a type -----------------------------------------------------------------------

static type_node *read_cross_reference (const char **pp, const int64_t pair[2], objfile *o);
static type_node *read_method_type (const char **pp, const int64_t pair[2], objfile *o);
static type_node *stabs_read_range (const char **pp, const int64_t pair[2], objfile *o);
static type_node *read_integer_descriptor (const char **pp, objfile *o);
static type_node *read_float_descriptor (const char **pp, objfile *o);
static type_node *stabs_read_array (const char **pp, type_node *node, objfile *o);
static type_node *stabs_read_enum (const char **pp, type_node *node, objfile *o);
static type_node *stabs_read_struct (const char **pp, type_node *node, objfile *o);

// A derived pointer or reference type built into "node" of the objfile.  The target's
// cache keeps the new node only when both belong to the objfile being read: a builtin or
// another objfile's type must not point into this objfile's arena.
static type_node *build_derived (type_node *target, type_node *node, objfile *o, bool reference)
{
  // The builders record the new node in the target's cache, so the old value is kept here and put
  // back below when the target belongs elsewhere.
  type_node *saved = reference ? target->reference_type : target->pointer_type;
  type_node *cell = node;
  type_node *result = reference ? reference_type_build(target, &cell) : pointer_type_build(target, &cell);
  if (target->objfile != o)
    (reference ? target->reference_type : target->pointer_type) = saved;
  return result;
}

// A type attribute ("@s32;"): its size in bits, or the string mark.
static bool read_type_attribute (const char **pp, int *type_size, bool *is_string)
{
  // Attributes other than 's' and 'S' are skipped up to their ';' without complaint. Only a
  // missing ';' is a failure, because the start of the type could not be found then.
  const char *attribute = *pp;
  const char *semicolon = std::strchr(attribute, ';');
  if (!semicolon)
    return false;
  if (*attribute == 's')
    {
      int64_t size = 0;
      // The size is clamped after each digit, so a long run of digits cannot overflow the sum. A
      // size of zero becomes -1, which means that no size was given.
      for (const char *p = attribute + 1; *p >= '0' && *p <= '9'; p++)
        if ((size = size * 10 + (*p - '0')) > INT_MAX)
          size = INT_MAX;
      *type_size = size > 0 ? static_cast<int>(size) : -1;
    }
  else if (*attribute == 'S')
    *is_string = true;
  *pp = semicolon + 1;
  return true;
}

// Reads one type and moves the position behind it. "5" refers to a type, "5=*1" defines number 5
// as a pointer to type 1, and "*1" is the same pointer without a number. Nested types are read by
// recursion. The result is not null: a malformed type gives the shared error type and leaves the
// rest of the text used up.
type_node *stabs_read_type (const char **pp, objfile *o)
{
  int64_t pair[2] = { -1, -1 };
  int type_size = -1;
  bool is_string = false;
  char descriptor;

  // Without a number the pair stays (-1, -1). That pair has no slot, so the steps below create a
  // node and store it nowhere.
  if (starts_type_number(**pp))
    {
      if (stabs_read_type_number(pp, pair) != 0)
        return stabs_skip_bad_type(pp, o);
      // No '=' means a plain reference. The number may not be defined yet, in which case an empty
      // node is returned and filled when the definition arrives.
      if (**pp != '=')
        return stabs_type_for_number(pair, o);
      (*pp)++;
    }
  for (;;)
    {
      descriptor = **pp;
      if (descriptor == 0)
        return stabs_skip_bad_type(pp, o);
      (*pp)++;
      // Any number of attributes may come before the descriptor. An '@' followed by a type number
      // is not an attribute but the pointer-to-member descriptor, and it ends the loop.
      if (descriptor != '@' || starts_type_number(**pp))
        break;
      if (!read_type_attribute(pp, &type_size, &is_string))
        return stabs_skip_bad_type(pp, o);
    }

  type_node *type = nullptr;
  switch (descriptor)
    {
    case 'x':
      return read_cross_reference(pp, pair, o);

    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8':
    case '9': case '(': case '-':
      {
        // A typedef chain: this number names the type that follows.
        (*pp)--;
        // The node is marked as a typedef before its target is read. If the target refers back to
        // this number, it finds the same node, and reaches_through_targets sees a typedef with no
        // target and reports a cycle.
        type = stabs_type_to_define(pair, o);
        type->code = TYPE_CODE_TYPEDEF;
        type_node *target = stabs_read_type(pp, o);
        // Damaged input can make the target lead back to this number through other types. Such a
        // typedef is handled as one of itself, because resolving it would not end.
        if (target != type && reaches_through_targets(target, type))
          {
            report_complaint(&bad_type_complaint);
            target = type;
          }
        // A type defined as itself, such as "19=19", is how stabs describe void.
        if (target == type)
          {
            type->code = TYPE_CODE_VOID;
            type->length = 1;
          }
        else if (type_size >= 0 || is_string)
          {
            // A size or string attribute has to change this type and not its target, so the target
            // is copied instead of linked. With "20=@s16;-16", number 20 becomes a 2-byte copy of
            // "boolean" while the builtin keeps its 4 bytes. The copy keeps its own objfile and
            // drops the target's names.
            objfile *owner = type->objfile;
            *type = *target;
            type->objfile = owner;
            type->name = nullptr;
            type->tagname = nullptr;
          }
        else
          {
            type->target_type = target;
            type->flags |= TYPE_FLAG_TARGET_INCOMPLETE;
          }
        break;
      }

    case '*':
    case '&':
      {
        // The node is placed in the slot before the target is read, because the target may use the
        // pointer. In "5=*6=s4next:5,0,32;;" the member "next" refers to 5 while 5 is still being
        // defined, and it must get this very node.
        type_node *node = stabs_type_to_define(pair, o);
        type_node *target = stabs_read_type(pp, o);
        type = build_derived(target, node, o, descriptor == '&');
        break;
      }

    case 'f':
      {
        // As for pointers, the node comes first so that the return type can refer back to this
        // number.
        type_node *node = stabs_type_to_define(pair, o);
        if (stabs_os9k_form && **pp == '(')
          {
            // Parameter types in parentheses: read and dropped.
            (*pp)++;
            while (**pp && **pp != ')')
              {
                // A parameter type is read only to move the position past it, though numbers
                // defined inside it still enter their slots.
                stabs_read_type(pp, o);
                if (**pp == ',')
                  (*pp)++;
                else if (**pp != ')')
                  break;
              }
            if (**pp == ')')
              (*pp)++;
          }
        type_node *return_type = stabs_read_type(pp, o);
        type_node *cell = node;
        type = function_type_build(return_type, &cell);
        break;
      }

    case 'c':
    case 'i':
      if (!stabs_os9k_form)
        {
          (*pp)--;
          return stabs_skip_bad_type(pp, o);
        }
      type = stabs_read_type(pp, o);
      break;

    case 'k':
    case 'B':
      type = stabs_read_type(pp, o);
      break;

    case '@':
      {
        // A pointer to member: domain, ',', member type.
        type_node *domain = stabs_read_type(pp, o);
        // Without the comma the text may be anything, so nothing is defined. The node is asked for
        // only after both parts have been read.
        if (**pp != ',')
          return stabs_skip_bad_type(pp, o);
        (*pp)++;
        type_node *member = stabs_read_type(pp, o);
        type = stabs_type_to_define(pair, o);
        type_make_member(type, domain, member);
        break;
      }

    case '#':
      type = read_method_type(pp, pair, o);
      break;

    case 'r':
      // The range reader needs the pair because a range over its own number has a special meaning.
      // It returns a separate node, and the store puts that into the slot or copies it into a
      // forward reference.
      type = stabs_type_store(pair, stabs_read_range(pp, pair, o));
      break;

    case 'b':
      if (stabs_os9k_form)
        type = stabs_read_type(pp, o);
      else
        {
          type = stabs_type_store(pair, read_integer_descriptor(pp, o));
        }
      break;

    case 'R':
      type = stabs_type_store(pair, read_float_descriptor(pp, o));
      break;

    case 'e':
      // The enum reader normally returns the node it was given, and storing that changes nothing.
      // After a malformed enum it is the error type that goes into the slot.
      type = stabs_type_store(pair, stabs_read_enum(pp, stabs_type_to_define(pair, o), o));
      break;

    case 's':
    case 'u':
      {
        type_node *node = stabs_type_to_define(pair, o);
        // The code is set before the body is read: own_cplus_part refuses any node that is not a
        // struct or union, and members that refer to this class should already see its kind.
        node->code = descriptor == 's' ? TYPE_CODE_STRUCT : TYPE_CODE_UNION;
        type = stabs_read_struct(pp, node, o);
        break;
      }

    case 'a':
      if (**pp != 'r')
        return stabs_skip_bad_type(pp, o);
      (*pp)++;
      type = stabs_read_array(pp, stabs_type_to_define(pair, o), o);
      // The code is tested first because a malformed array returns the shared error type, which
      // must not be turned into a string.
      if (is_string && type->code == TYPE_CODE_ARRAY)
        type->code = TYPE_CODE_STRING;
      break;

    case 'S':
      {
        type_node *domain = stabs_read_type(pp, o);
        type = stabs_type_store(pair, type_new_set(stabs_type_to_define(pair, o), domain));
        if (is_string)
          type->code = TYPE_CODE_BIT_ARRAY;
        break;
      }

    default:
      (*pp)--;
      return stabs_skip_bad_type(pp, o);
    }

  if (!type)
    {
      report_warning("VORN internal error, type is NULL in stabsread\n");
      return stabs_error_type();
    }
  // The size attribute is given in bits and rounded up to bytes, so 12 bits make 2. It is applied
  // only to nodes of this objfile, since builtin and error types are shared and must keep their
  // length.
  if (type_size != -1 && type != stabs_error_type() && type->objfile == o)
    type->length = (type_size + 7) / 8;
  return type;
}

// 'x': a struct, union or enum named before (or without) its definition.
static type_node *read_cross_reference (const char **pp, const int64_t pair[2], objfile *o)
{
  // An unknown kind letter is reported and then read as a struct, so the name behind it is still
  // consumed. "xsfoo:" names struct foo.
  type_code code = TYPE_CODE_STRUCT;
  switch (**pp)
    {
    case 's': code = TYPE_CODE_STRUCT; break;
    case 'u': code = TYPE_CODE_UNION; break;
    case 'e': code = TYPE_CODE_ENUM; break;
    default:
      report_complaint(&cross_reference_complaint, **pp);
      break;
    }
  if (**pp)
    (*pp)++;
  const char *colon = std::strchr(*pp, ':');
  if (!colon)
    return stabs_skip_bad_type(pp, o);
  // A ':' inside template arguments does not end the name. In "xsvector<A::B>:" the first ':'
  // found belongs to "A::B", so the scan starts again at the '<' and stops at the first ':' at
  // depth 0.
  const char *angle = std::strchr(*pp, '<');
  if (angle && angle < colon && colon[1] == ':')
    {
      // A template name with "::" inside: the ':' outside the angle brackets ends it.
      int depth = 0;
      for (colon = angle; *colon; colon++)
        {
          if (*colon == '<')
            depth++;
          else if (*colon == '>')
            depth--;
          else if (*colon == ':' && depth == 0)
            break;
        }
      if (*colon != ':')
        return stabs_skip_bad_type(pp, o);
    }
  int length = static_cast<int>(colon - *pp);
  const char *name_start = *pp;
  *pp = colon + 1;

  // If the file has already defined a tag of the same kind and name, its type is used and no stub
  // is made. The name in the text has no null at its end, so the comparison over "length"
  // characters also checks that the symbol's name stops there: "foo" does not match "foobar".
  for (pending_list *p = file_pending; p; p = p->next)
    for (int i = 0; i < p->symbol_count; i++)
      {
        symbol *s = p->symbols[i];
        if (s->address_class == LOC_TYPE && s->name_space == NAMESPACE_STRUCT && s->type
            && s->type->code == code && s->name && std::strncmp(s->name, name_start, length) == 0
            && s->name[length] == 0)
          return s->type;
      }

  // The stub gets a node from the number's slot, so a later definition under the same number fills
  // this node and clears the flag. It is also put on the list of undefined types.
  type_node *type = stabs_type_to_define(pair, o);
  type->code = code;
  type->tagname = stabs_type_arena_copy(o, name_start, length);
  if (code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION)
    type->type_specific.cplus_stuff = &shared_empty_cplus_part;
  type->flags |= TYPE_FLAG_STUB;
  undefined_type_add(type);
  return type;
}

// Argument types ",T,T...;" of a method: a vector on the objfile's type arena ended by
// null after a variable list, or by the final void; -1 cast to a vector when malformed.
static type_node **stabs_read_arg_types (const char **pp, char terminator, objfile *o)
{
  type_node **types = nullptr;
  int count = 0, capacity = 0;
  // The cleanup takes the address of the pointer and not its value, because checked_realloc can
  // move the vector while the cleanup is pending.
  cleanup_mark mark = push_cleanup(free_through_pointer, &types);
  while (**pp != terminator)
    {
      // Each argument starts with its own comma. The end of the text is neither a comma nor the
      // terminator, so a cut-off list ends here as malformed.
      if (**pp != ',')
        {
          run_cleanups_to(mark);
          return reinterpret_cast<type_node **>(-1);
        }
      (*pp)++;
      stabs_continue(pp, o);
      type_node *t = stabs_read_type(pp, o);
      if (count == capacity)
        {
          capacity = capacity ? capacity * 2 : 16;
          types = static_cast<type_node **>(checked_realloc(types, capacity * sizeof(type_node *)));
        }
      types[count++] = t;
    }
  (*pp)++;
  // A list that ends in void needs no null after it, except that a single argument gets one
  // whatever its type. So ",1,2;" with two ints takes three entries, two types whose last is void
  // take two, and one lone void takes two.
  int entries = count == 1 ? 2 : (count > 0 && types[count - 1]->code != TYPE_CODE_VOID ? count + 1 : count);
  if (entries == 0)
    entries = 1;                               // an empty list: just the end mark
  auto *vector = static_cast<type_node **>(arena_alloc(&o->type_arena, entries * sizeof(type_node *)));
  std::memset(vector, 0, entries * sizeof(type_node *));
  for (int i = 0; i < count; i++)
    vector[i] = types[i];
  // A method without arguments is stored as a single void, which is the same end that a fixed
  // argument list has.
  if (count == 0)
    vector[0] = builtin_void;
  run_cleanups_to(mark);
  return vector;
}

// '#': a method type ("##R;" with arguments from the name later, or "#D,R,A...;").
static type_node *read_method_type (const char **pp, const int64_t pair[2], objfile *o)
{
  // The doubled '#' gives only the return type. The resulting method type is a stub, and
  // stabs_read_methods recognises it by its flag and links it to the class.
  if (**pp == '#')
    {
      (*pp)++;
      type_node *return_type = stabs_read_type(pp, o);
      if (**pp != ';')
        report_complaint(&member_type_complaint, stabs_entry_number);
      if (**pp)
        (*pp)++;
      type_node *type = method_stub_type(return_type);
      // The stub type may belong elsewhere, so its contents are copied to a new node. The new
      // node's own objfile is saved across the copy, because the assignment overwrites that field
      // too.
      if (type->objfile != o)
        {
          // Keep the node on the objfile being read.
          type_node *node = new_type_record(o);
          objfile *owner = node->objfile;
          *node = *type;
          node->objfile = owner;
          type = node;
        }
      return stabs_type_store(pair, type);
    }
  type_node *domain = stabs_read_type(pp, o);
  if (**pp != ',')
    return stabs_skip_bad_type(pp, o);
  (*pp)++;
  type_node *return_type = stabs_read_type(pp, o);
  type_node **arguments = stabs_read_arg_types(pp, ';', o);
  if (arguments == reinterpret_cast<type_node **>(-1))
    return stabs_skip_bad_type(pp, o);
  type_node *type = stabs_type_to_define(pair, o);
  type_make_method(type, domain, return_type, arguments);
  return type;
}

// ---- Ranges and number descriptions ---------------------------------------------------------

static type_node *integer_type (int length, bool is_unsigned, objfile *o)
{
  return type_create(TYPE_CODE_INT, length, is_unsigned ? TYPE_FLAG_UNSIGNED : 0, nullptr, o);
}

// 'r': a subrange.  Bounds of a type on itself stand for the builtin integers and floats
// of old compilers (see the steps below).
static type_node *stabs_read_range (const char **pp, const int64_t pair[2], objfile *o)
{
  // The start is kept because the base may be a whole definition, as in "1=...". Its number has
  // been consumed by the time the '=' is seen, so stabs_read_type has to begin again from the
  // front.
  const char *start = *pp;
  int64_t base[2];
  if (stabs_read_type_number(pp, base) != 0)
    return stabs_skip_bad_type(pp, o);
  // A range over the number being defined, such as "1=r1;-128;127;", has no real base. The bounds
  // then describe a basic type.
  bool self = base[0] == pair[0] && base[1] == pair[1];
  bool base_by_definition = false;
  type_node *index_type = nullptr;
  if (**pp == '=')
    {
      *pp = start;
      index_type = stabs_read_type(pp, o);
      base_by_definition = true;
    }
  if (**pp == ';')
    (*pp)++;
  int low_bits = 0, high_bits = 0;
  int64_t low = stabs_read_number(pp, ';', &low_bits);
  int64_t high = stabs_read_number(pp, ';', &high_bits);
  if (low_bits == -1 || high_bits == -1)
    return stabs_skip_bad_type(pp, o);

  // The special meanings below apply only when the base is a plain number. A base defined on the
  // spot is taken as a real index type, so its range stays a range.
  if (!base_by_definition)
    {
      // Bounds too wide for stabs_read_number arrive as bit counts. A low of 0 with a high of 32
      // bits gives a 4-byte unsigned integer, and one of 64 bits gives 8 bytes.
      if (low_bits != 0 || high_bits != 0)
        {
          if (low == 0 && low_bits == 0 && high_bits > 0)
            return integer_type(high_bits / 8, true, o);
          // A signed type has a low bound one bit wider than its high bound, for example 64 and 63
          // bits for 8 bytes. For 32 bits the high bound still fits and arrives as the exact value
          // 2147483647, so it needs its own test.
          if (low_bits != 0 && (high_bits + 1 == low_bits || (high_bits == 0 && high == 2147483647 && low_bits == 32)))
            return integer_type(low_bits / 8, false, o);
          return stabs_skip_bad_type(pp, o);
        }
      if (self && low == 0 && high == 0)
        return type_create(TYPE_CODE_VOID, 1, 0, nullptr, o);
      // A high bound of 0 under a positive low bound is a floating type, with the low bound as its
      // size in bytes: "r1;8;0;" is an 8-byte float.
      if (high == 0 && low > 0 && low <= INT32_MAX)
        return type_create(TYPE_CODE_FLT, static_cast<int>(low), 0, nullptr, o);
      // This test must come before the one for negative high bounds, which would read -1 as an
      // unsigned integer of 1 byte instead of 4.
      if (low == 0 && high == -1)
        return integer_type(4, true, o);
      // Only a range over itself becomes a 1-byte integer here. With another base, 0 to 127 is a
      // real subrange and is kept as one.
      if (self && low == 0 && high == 127)
        return integer_type(1, false, o);
      // In Chill a range over another type is meant literally, so 0 to 255 there stays a range and
      // does not become an unsigned byte.
      bool chill = stabs_current_symbol && stabs_current_symbol->language == language_chill;
      if (!(chill && !self))
        {
          // A negative high bound gives the size in bytes of an unsigned integer, so "0;-4;" has 4
          // bytes. The mirrored form below gives a signed one. With another base the signed form
          // is accepted only for -8, since other such bounds can be real ranges.
          if (low == 0 && high < 0 && high >= -INT32_MAX)
            return integer_type(static_cast<int>(-high), true, o);
          if (low == 0 && high == 255)
            return integer_type(1, true, o);
          if (low == 0 && high == 65535)
            return integer_type(2, true, o);
          if (high == 0 && low < 0 && low >= -INT32_MAX && (self || low == -8))
            return integer_type(static_cast<int>(-low), false, o);
          // Matches the full range of a signed integer, such as -32768 to 32767 for 2 bytes.
          // Symmetric bounds of any other width fall through and stay a range.
          if (low == -high - 1)
            {
              if (high == 127)
                return integer_type(1, false, o);
              if (high == 32767)
                return integer_type(2, false, o);
              if (high == 2147483647)
                return integer_type(4, false, o);
            }
        }
    }

  // A true range over its index type.
  if (self)
    index_type = builtin_int;
  else if (!index_type)
    {
      // The slot is only looked at and not filled. An undefined base leaves the index type null,
      // and the substitute integer type below is used after a complaint.
      type_node **slot = stabs_type_slot(base);
      index_type = slot ? *slot : nullptr;
    }
  if (!index_type)
    {
      static type_node *range_index_type = nullptr;
      report_complaint(&range_base_complaint, static_cast<int>(base[1]));
      if (!range_index_type)
        range_index_type = type_create(TYPE_CODE_INT, 4, 0, "range type index type", nullptr);
      index_type = range_index_type;
    }
  // The caller will put this range into the slot for "pair", perhaps by filling a node that others
  // already use. If the index type leads back to that node, the stored range would be part of a
  // cycle, so int replaces the index type.
  if (reaches_through_targets(index_type, type_slot_content(pair)))
    index_type = builtin_int;
  return type_new_range(new_type_record(o), index_type, low, high);
}

// 'b': "s" or "u", an optional "c", the byte size, a second number and the bits.
static type_node *read_integer_descriptor (const char **pp, objfile *o)
{
  // For example "bs4;0;32;" is a signed integer of 4 bytes. The first two numbers are checked and
  // then dropped, and the last one, the width in bits, decides the size.
  bool is_unsigned;
  if (**pp == 's')
    is_unsigned = false;
  else if (**pp == 'u')
    is_unsigned = true;
  else
    return stabs_skip_bad_type(pp, o);
  (*pp)++;
  if (**pp == 'c')
    (*pp)++;
  int bits = 0;
  stabs_read_number(pp, ';', &bits);
  if (bits != 0)
    return stabs_skip_bad_type(pp, o);
  stabs_read_number(pp, ';', &bits);
  if (bits != 0)
    return stabs_skip_bad_type(pp, o);
  // Read without a terminator because the closing ';' may be absent. It is skipped below if
  // present.
  int64_t width = stabs_read_number(pp, 0, &bits);
  if (bits != 0 || width < 0)
    return stabs_skip_bad_type(pp, o);
  if (**pp == ';')
    (*pp)++;
  // An integer of no width is how this descriptor expresses void.
  if (width == 0)
    return type_create(TYPE_CODE_VOID, 1, 0, nullptr, o);
  return integer_type(static_cast<int>(width / 8), is_unsigned, o);
}

// 'R': a kind and a byte size; kinds 3-5 are complex (kept as error types of that size).
static type_node *read_float_descriptor (const char **pp, objfile *o)
{
  // "R1;4;" gives a 4-byte float, and "R3;8;" an error type of 8 bytes, so that the storage a
  // complex value takes is still known.
  int bits = 0;
  int64_t kind = stabs_read_number(pp, ';', &bits);
  if (bits != 0)
    return stabs_skip_bad_type(pp, o);
  int64_t bytes = stabs_read_number(pp, ';', &bits);
  if (bits != 0 || bytes < 0)
    return stabs_skip_bad_type(pp, o);
  type_code code = kind >= 3 && kind <= 5 ? TYPE_CODE_ERROR : TYPE_CODE_FLT;
  return type_create(code, static_cast<int>(bytes), 0, nullptr, o);
}

// ---- Arrays and enums -----------------------------------------------------------------------

static bool starts_bound (char c)
{
  // Any other character in front of a bound marks that bound as adjustable. stabs_read_array then
  // skips the character and drops both bounds.
  return (c >= '0' && c <= '9') || c == '-';
}

// 'a': "r" (consumed by the caller), the index type, ';', the bounds, the element type.
static type_node *stabs_read_array (const char **pp, type_node *node, objfile *o)
{
  // The os9k form carries no index type, so int is used, and its low bound ends in ',' instead of
  // ';'. In the usual form "ar1;0;9;2" is an array of type 2 indexed 0 to 9 over type 1.
  type_node *index_type = builtin_int;
  if (!stabs_os9k_form)
    {
      index_type = stabs_read_type(pp, o);
      if (**pp != ';')
        return stabs_skip_bad_type(pp, o);
      (*pp)++;
    }
  bool adjustable = false;
  int bits = 0;
  if (!starts_bound(**pp) && **pp)
    {
      (*pp)++;
      adjustable = true;
    }
  int64_t low = stabs_read_number(pp, stabs_os9k_form ? ',' : ';', &bits);
  if (bits != 0)
    return stabs_skip_bad_type(pp, o);
  if (!starts_bound(**pp) && **pp)
    {
      (*pp)++;
      adjustable = true;
    }
  int64_t high = stabs_read_number(pp, ';', &bits);
  if (bits != 0)
    return stabs_skip_bad_type(pp, o);
  type_node *element = stabs_read_type(pp, o);
  // The element or index type may name the array being defined, which would give it an endless
  // size. The check comes before type_new_array so that no such link is made.
  if (reaches_through_targets(element, node) || reaches_through_targets(index_type, node))
    return stabs_skip_bad_type(pp, o);
  if (adjustable)
    {
      // Bounds known only at run time become 0 to -1, a range with no elements.
      low = 0;
      high = -1;
    }
  type_node *range = type_new_range(new_type_record(o), index_type, low, high);
  return type_new_array(node, element, range);
}

// 'e': "name:value," items up to ';'; the enumerators become constants of the file.
static type_node *stabs_read_enum (const char **pp, type_node *node, objfile *o)
{
  // Remembers where the file's symbol list ended before this enum. The list also holds other
  // symbols, and this mark is how the second pass finds just the new enumerators.
  pending_list *first_block = file_pending;
  int first_count = file_pending ? file_pending->symbol_count : 0;
  int bits = 0;
  if (stabs_os9k_form)
    {
      stabs_read_number(pp, 0, &bits);
      if (bits != 0)
        return stabs_skip_bad_type(pp, o);
    }
  if (**pp == '-')
    {
      // A '-' opens a prefix that is skipped through its ':'. Without a ':' the position goes to
      // the end of the text and the enum comes out empty.
      const char *colon = std::strchr(*pp, ':');
      *pp = colon ? colon + 1 : *pp + std::strlen(*pp);
    }
  int count = 0;
  bool any_negative = false;
  int language = current_source_file ? current_source_file->language : language_unknown;
  while (**pp && **pp != ';' && **pp != ',')
    {
      stabs_continue(pp, o);
      if (!**pp || **pp == ';' || **pp == ',')
        break;
      // The search comes after stabs_continue, which may have switched to another string.
      const char *colon = std::strchr(*pp, ':');
      if (!colon)
        return stabs_skip_bad_type(pp, o);
      char *name = arena_copy_string(&o->symbol_arena, *pp, static_cast<size_t>(colon - *pp));
      *pp = colon + 1;
      int64_t value = stabs_read_number(pp, ',', &bits);
      if (bits != 0)
        return stabs_skip_bad_type(pp, o);
      symbol *s = stabs_new_symbol(o);
      s->name = name;
      s->language = language;
      s->address_class = LOC_CONSTANT_INT;
      s->name_space = NAMESPACE_VARIABLE;
      s->value.integer = value;
      // Enumerators go on the file's list even when the enum is read inside a function. Their type
      // is set in the second pass, once the whole list has been read.
      pending_symbol_add(s, &file_pending);
      if (value < 0)
        any_negative = true;
      count++;
    }
  if (**pp == ';')
    (*pp)++;

  // An enum has 4 bytes unless a size attribute changes that in stabs_read_type after this
  // returns.
  node->length = 4;
  node->code = TYPE_CODE_ENUM;
  node->flags &= static_cast<uint16_t>(~TYPE_FLAG_STUB);
  if (!any_negative)
    node->flags |= TYPE_FLAG_UNSIGNED;
  // The field count is a 16-bit value, so it is capped at 32767. The memory covers all
  // enumerators, and those past the cap still get their type but no field.
  node->nfields = static_cast<int16_t>(count > INT16_MAX ? INT16_MAX : count);
  node->fields = static_cast<type_field *>(type_alloc(node, (count ? count : 1) * sizeof(type_field)));
  std::memset(node->fields, 0, (count ? count : 1) * sizeof(type_field));
  // The enumerators, newest first, fill the fields from the last one back.
  int n = count;
  for (pending_list *p = file_pending; p && n > 0; p = p->next)
    {
      // In the block that was current before the enum, the entries below first_count are older
      // symbols and must stay untouched. With 3 old and 2 new ones, indexes 4 and 3 fill fields 1
      // and 0.
      int stop = p == first_block ? first_count : 0;
      for (int i = p->symbol_count - 1; i >= stop && n > 0; i--)
        {
          symbol *s = p->symbols[i];
          s->type = node;
          n--;
          if (n < node->nfields)
            {
              node->fields[n].name = s->name;
              // The field of an enumerator keeps its value in the bit position and has no type of
              // its own.
              node->fields[n].bitpos = static_cast<int32_t>(s->value.integer);
              node->fields[n].type = nullptr;
              node->fields[n].bitsize = 0;
            }
        }
      if (p == first_block)
        break;
    }
  return node;
}

// ---- Classes ------------------------------------------------------------------------------

void field_builder_release (void *argument)
{
  // Frees the overload arrays before the method array that holds their addresses. The builder is
  // then emptied, so it can be used or released again.
  auto *b = static_cast<field_builder *>(argument);
  for (int i = 0; i < b->method_count; i++)
    std::free(b->methods[i].overloads);
  std::free(b->fields);
  std::free(b->methods);
  *b = {};
}

// The returned pointer is valid until the next field is added, because growth can move the array.
// The record is zeroed and starts as public ('2'), which is what a member without a '/' mark
// stays.
pending_field *field_builder_add_field (field_builder *b)
{
  if (b->field_count == b->field_capacity)
    {
      b->field_capacity = b->field_capacity ? b->field_capacity * 2 : 16;
      b->fields = static_cast<pending_field *>(checked_realloc(b->fields, b->field_capacity * sizeof(pending_field)));
    }
  pending_field *f = &b->fields[b->field_count++];
  std::memset(static_cast<void *>(f), 0, sizeof *f);
  f->visibility = '2';
  return f;
}

// The name is not copied, so it must outlive the builder. The readers pass names made on the type
// arena. As with fields, the pointer returned here lasts until the next list is added.
pending_method_list *field_builder_add_method_list (field_builder *b, const char *name)
{
  if (b->method_count == b->method_capacity)
    {
      b->method_capacity = b->method_capacity ? b->method_capacity * 2 : 8;
      b->methods = static_cast<pending_method_list *>(
        checked_realloc(b->methods, b->method_capacity * sizeof(pending_method_list)));
    }
  pending_method_list *l = &b->methods[b->method_count++];
  std::memset(static_cast<void *>(l), 0, sizeof *l);
  l->list.name = name;
  return l;
}

// The overloads of each name sit in an array of their own, so adding one does not move the method
// lists and the caller's list pointer stays good.
method_field *field_builder_add_overload (pending_method_list *l)
{
  if (l->overload_count == l->overload_capacity)
    {
      l->overload_capacity = l->overload_capacity ? l->overload_capacity * 2 : 4;
      l->overloads = static_cast<method_field *>(
        checked_realloc(l->overloads, l->overload_capacity * sizeof(method_field)));
    }
  method_field *m = &l->overloads[l->overload_count++];
  std::memset(static_cast<void *>(m), 0, sizeof *m);
  return m;
}

static unsigned char *zeroed_bits (type_node *type, int count)
{
  // Count / 8 + 1 gives at least one byte, even for no fields, and one spare byte when the count
  // is a multiple of 8: 8 fields take 2 bytes.
  size_t bytes = static_cast<size_t>(count / 8 + 1);
  auto *bits = static_cast<unsigned char *>(type_alloc(type, bytes));
  std::memset(bits, 0, bytes);
  return bits;
}

static void set_bit (unsigned char *bits, int i)
{
  // Bit 10 is bit 2 of byte 1, counted from the low end.
  bits[i / 8] = static_cast<unsigned char>(bits[i / 8] | (1 << (i % 8)));
}

// Must be called before anything is written to the C++ part of a type. Until then the type may
// point to the shared empty part, and writing there would change every type that uses it. Nodes
// that are not structs or unions give null, which callers have to check.
static cplus_part *own_cplus_part (type_node *type)
{
  if (type->code != TYPE_CODE_STRUCT && type->code != TYPE_CODE_UNION)
    return nullptr;
  if (!type->type_specific.cplus_stuff)
    type->type_specific.cplus_stuff = &shared_empty_cplus_part;
  type_add_cplus_part(type);
  return type->type_specific.cplus_stuff;
}

void stabs_install_fields (field_builder *b, type_node *type, objfile *)
{
  // The fields keep the order in which they were added, so base classes come first.
  // stabs_read_vtable_holder relies on this when it leaves the bases out of its search.
  int n = b->field_count > INT16_MAX ? INT16_MAX : b->field_count;
  type->nfields = static_cast<int16_t>(n);
  type->fields = static_cast<type_field *>(type_alloc(type, (n ? n : 1) * sizeof(type_field)));
  std::memset(type->fields, 0, (n ? n : 1) * sizeof(type_field));
  bool all_public = true;
  for (int i = 0; i < n; i++)
    {
      type->fields[i] = b->fields[i].field;
      if (b->fields[i].visibility != '2')
        all_public = false;
    }
  // A type whose fields are all public needs no bit vectors and can go on using the shared empty
  // C++ part.
  if (all_public)
    return;
  cplus_part *part = own_cplus_part(type);
  if (!part)
    return;
  part->private_field_bits = zeroed_bits(type, n);
  part->protected_field_bits = zeroed_bits(type, n);
  part->absent_field_bits = zeroed_bits(type, n);
  for (int i = 0; i < n; i++)
    switch (b->fields[i].visibility)
      {
      case '0': set_bit(part->private_field_bits, i); break;
      case '1': set_bit(part->protected_field_bits, i); break;
      case '9': set_bit(part->absent_field_bits, i); break;
      case '2': break;
      default:
        // An unknown letter is reported and sets no bit, so the field reads as public.
        report_complaint(&field_visibility_complaint, b->fields[i].visibility);
        break;
      }
}

void stabs_install_methods (field_builder *b, type_node *type)
{
  if (b->method_count == 0)
    return;
  cplus_part *part = own_cplus_part(type);
  if (!part)
    return;
  // The lists are copied from the builder's heap arrays into memory allocated for the type,
  // because the builder is released as soon as the class has been read.
  int lists = b->method_count > INT16_MAX ? INT16_MAX : b->method_count;
  part->fn_fieldlists = static_cast<method_field_list *>(type_alloc(type, lists * sizeof(method_field_list)));
  std::memset(part->fn_fieldlists, 0, lists * sizeof(method_field_list));
  part->nfn_fields = static_cast<int16_t>(lists);
  int total = 0;
  for (int i = 0; i < lists; i++)
    {
      pending_method_list *l = &b->methods[i];
      auto *overloads = static_cast<method_field *>(type_alloc(type, (l->overload_count ? l->overload_count : 1) * sizeof(method_field)));
      std::memset(overloads, 0, (l->overload_count ? l->overload_count : 1) * sizeof(method_field));
      for (int k = 0; k < l->overload_count; k++)
        overloads[k] = l->overloads[k];
      part->fn_fieldlists[i].name = l->list.name;
      part->fn_fieldlists[i].length = l->overload_count;
      part->fn_fieldlists[i].overloads = overloads;
      total += l->overload_count;
    }
  part->nfn_fields_total = total;
}

// "!count," then per base: virtual char, visibility, bit offset ',', type ';'.
static bool stabs_read_bases (const char **pp, field_builder *b, type_node *type, objfile *o)
{
  // A class without bases has no '!' and succeeds at once. "!1,020,5;" describes one base that is
  // not virtual ('0'), public ('2'), at bit offset 0 and of type 5.
  if (**pp != '!')
    return true;
  (*pp)++;
  int bits = 0;
  int64_t count = stabs_read_number(pp, ',', &bits);
  // The count is checked against the 16-bit field that receives it, before the bit vector is sized
  // by it.
  if (bits != 0 || count < 0 || count > INT16_MAX)
    return false;
  cplus_part *part = own_cplus_part(type);
  if (!part)
    return false;
  part->n_baseclasses = static_cast<int16_t>(count);
  part->virtual_field_bits = zeroed_bits(type, static_cast<int>(count));
  for (int i = 0; i < count; i++)
    {
      // Each base takes a field even when its letters are unknown, so field i and bit i of the
      // virtual vector describe the same base.
      pending_field *f = field_builder_add_field(b);
      switch (**pp)
        {
        case '0': break;
        case '1': set_bit(part->virtual_field_bits, i); break;
        default: report_complaint(&virtual_character_complaint, **pp); break;
        }
      // The position moves only when text is left. Otherwise it would pass the end of the string,
      // and the same guard recurs throughout these readers.
      if (**pp)
        (*pp)++;
      char visibility = **pp;
      if (visibility != '0' && visibility != '1' && visibility != '2')
        {
          report_complaint(&base_visibility_complaint, visibility);
          visibility = '2';
        }
      if (**pp)
        (*pp)++;
      f->visibility = visibility;
      int64_t offset = stabs_read_number(pp, ',', &bits);
      if (bits != 0)
        return false;
      f->field.bitpos = static_cast<int32_t>(offset);
      f->field.type = stabs_read_type(pp, o);
      // The field of a base class carries the name of that class.
      f->field.name = type_display_name(f->field.type);
      if (**pp != ';')
        return false;
      (*pp)++;
    }
  return true;
}

// An abbreviated field "$vf" or "$vb": the virtual-table or virtual-base pointer.
static bool stabs_read_vptr_field (const char **pp, pending_field *f, type_node *type, objfile *o)
{
  // Reads text such as "$vf5:6,0;", made of the marker, 'v', the kind, a context type, ':', the
  // field's type, ',' and the bit position. The start is kept so that complaints can show the
  // whole abbreviation.
  const char *start = *pp;
  (*pp)++;                                     // the marker
  if (**pp != 'v')
    {
      report_complaint(&abbreviation_complaint, start);
      return false;
    }
  (*pp)++;
  char kind = **pp;
  if (kind)
    (*pp)++;
  type_node *context = stabs_read_type(pp, o);
  const char *name;
  // stabs_read_vtable_holder finds the table pointer by this prefix, so both places must use the
  // same text.
  if (kind == 'f')
    name = stabs_type_arena_copy(o, "_vptr$", 6);
  else if (kind == 'b')
    {
      const char *context_name = type_display_name(context);
      if (!context_name)
        {
          report_complaint(&abbreviated_name_complaint, stabs_entry_number);
          context_name = "FOO";
        }
      size_t length = std::strlen(context_name);
      // The extra 5 bytes are the four characters of "_vb$" and the closing null, which the second
      // copy brings along.
      char *text = static_cast<char *>(arena_alloc(&o->type_arena, length + 5));
      std::memcpy(text, "_vb$", 4);
      std::memcpy(text + 4, context_name, length + 1);
      name = text;
    }
  else
    {
      // An unknown kind gets a placeholder name and reading goes on, since the rest of the field
      // has the same form and the members after it can still be read.
      report_complaint(&abbreviation_complaint, start);
      name = stabs_type_arena_copy(o, "INVALID_CPLUSPLUS_ABBREV", 24);
    }
  f->field.name = name;
  if (**pp != ':')
    {
      report_complaint(&abbreviation_complaint, start);
      return false;
    }
  (*pp)++;
  f->field.type = stabs_read_type(pp, o);
  if (**pp != ',')
    return false;
  (*pp)++;
  int bits = 0;
  f->field.bitpos = static_cast<int32_t>(stabs_read_number(pp, ';', &bits));
  if (bits != 0)
    return false;
  f->field.bitsize = 0;
  // The compiler made these fields, so they are marked private ('0') and not left at the public
  // default.
  f->visibility = '0';
  (void) type;
  return true;
}

// Keeps what follows the last ':' of the demangled name, so "A::x" gives "x". The result is a heap
// string the caller must free, or null when the name does not demangle.
char *stabs_member_name_from_demangled (const char *name)
{
  char *demangled = demangle_name(name, DEMANGLE_OPT_PARAMS | DEMANGLE_OPT_QUALIFIERS);
  if (!demangled)
    return nullptr;
  const char *colon = std::strrchr(demangled, ':');
  char *result = copy_string(colon ? colon + 1 : demangled);
  std::free(demangled);
  return result;
}

// Only these kinds can be bit-fields. Typedefs are resolved first, so a typedef of int counts as
// an int.
static bool member_type_can_pack (type_node *type)
{
  type_node *resolved = type_resolve(type);
  switch (resolved->code)
    {
    case TYPE_CODE_INT:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_ENUM:
      return true;
    default:
      return false;
    }
}

// One data member: "name:[/v]type,bitpos,bitsize;" or "name:[/v]type:physname;".
static void stabs_read_data_member (const char **pp, const char *name_end, pending_field *f,
                                    objfile *o)
{
  // On entry name_end points at the ':' found by stabs_read_members, and the name is whatever lies
  // before it.
  const char *name_start = *pp;
  int length = static_cast<int>(name_end - name_start);
  const char *name = nullptr;
  // With ARM-style names a C++ member name can itself be mangled, so the plain name is tried
  // first. The temporary strings are on the heap and freed here, while the name that is kept goes
  // to the arena.
  if ((current_demangling_style & DEMANGLE_STYLE_ARM) && current_source_file
      && current_source_file->language == language_cplus)
    {
      char *raw = copy_bytes_as_string(name_start, static_cast<size_t>(length));
      char *member = stabs_member_name_from_demangled(raw);
      std::free(raw);
      if (member)
        {
          name = stabs_type_arena_copy(o, member, static_cast<int>(std::strlen(member)));
          std::free(member);
        }
    }
  if (!name)
    name = stabs_type_arena_copy(o, name_start, length);
  f->field.name = name;
  *pp = name_end + 1;
  if (**pp == '/')
    {
      (*pp)++;
      // The letter is stored unchecked. stabs_install_fields sorts it into the bit vectors or
      // reports it.
      f->visibility = **pp;
      if (**pp)
        (*pp)++;
    }
  f->field.type = stabs_read_type(pp, o);
  if (**pp == ':')
    {
      // A static member: its physical name up to ';'.
      (*pp)++;
      const char *semicolon = std::strchr(*pp, ';');
      if (!semicolon)
        {
          // The position goes to the end of the text so that the loop over the members stops.
          report_complaint(&structure_format_complaint, "bad structure-type format");
          *pp += std::strlen(*pp);
          return;
        }
      // A bit size of -1 marks a static member, which has no place within the object.
      f->field.bitsize = -1;
      f->field.bitpos = 0;
      // The physical name is not kept: a field record has no word for it on this host.
      *pp = semicolon + 1;
      return;
    }
  if (**pp != ',')
    {
      report_complaint(&structure_format_complaint, "bad structure-type format");
      return;
    }
  (*pp)++;
  int bits = 0;
  int64_t bitpos = stabs_read_number(pp, ',', &bits);
  if (bits != 0)
    {
      report_complaint(&structure_format_complaint, "bad structure-type format");
      return;
    }
  int64_t bitsize = stabs_read_number(pp, ';', &bits);
  if (bits != 0)
    {
      report_complaint(&structure_format_complaint, "bad structure-type format");
      return;
    }
  f->field.bitpos = static_cast<int32_t>(bitpos);
  f->field.bitsize = static_cast<int32_t>(bitsize);
  // A member at position 0 with size 0 takes up no storage. The letter '9' makes
  // stabs_install_fields set its bit in the absent vector.
  if (bitpos == 0 && bitsize == 0)
    {
      f->visibility = '9';
      return;
    }
  // A bit size of 0 means an ordinary field that fills its type, and one that cannot be packed is
  // always such a field.
  if (!member_type_can_pack(f->field.type))
    f->field.bitsize = 0;
  else
    {
      // A packed field keeps its bit size only if it differs from a plain one. An int of 32 bits
      // at position 64 becomes ordinary, while one of 3 bits, or of 32 bits at position 5, stays a
      // bit-field. Enums count as 32 bits whatever their length.
      type_node *resolved = type_resolve(f->field.type);
      int64_t full = resolved->code == TYPE_CODE_ENUM ? 32 : 8 * static_cast<int64_t>(f->field.type->length);
      // A typedef may not have a length yet, so the size of the resolved type is used instead of
      // 0.
      if (resolved->code != TYPE_CODE_ENUM && f->field.type->length == 0)
        full = 8 * static_cast<int64_t>(resolved->length);
      if (bitsize == full && bitpos % 8 == 0)
        f->field.bitsize = 0;
    }
}

// Data members up to ';' (the member functions begin at a doubled ':').
static bool stabs_read_members (const char **pp, field_builder *b, type_node *type, objfile *o)
{
  char end = stabs_os9k_form ? ',' : ';';
  for (;;)
    {
      stabs_continue(pp, o);
      if (**pp == end || **pp == 0)
        break;
      const char *p = *pp;
      // A leading marker introduces an abbreviated field, unless an '_' follows it: then it is
      // part of an ordinary member name.
      if (cplus_marker_test(*p) && p[1] != '_')
        {
          pending_field *f = field_builder_add_field(b);
          if (!stabs_read_vptr_field(pp, f, type, o))
            return false;
          continue;
        }
      const char *colon = std::strchr(p, ':');
      if (!colon)
        return false;
      // Data members have a single ':' after the name. A doubled one begins the member functions,
      // and the position is left at the name for stabs_read_methods.
      if (colon[1] == ':')
        break;                                 // the member functions
      pending_field *f = field_builder_add_field(b);
      stabs_read_data_member(pp, colon, f, o);
    }
  // A ';' ends the data members and is left for the virtual-table holder.
  return true;
}

// Member functions: "name::" then overloads "type:physname;vq*n;context;" ... ';'.
static bool stabs_read_methods (const char **pp, field_builder *b, type_node *type, objfile *o)
{
  while (**pp && **pp != ';')
    {
      stabs_continue(pp, o);
      if (!**pp || **pp == ';')
        break;
      const char *colon = std::strchr(*pp, ':');
      if (!colon || colon[1] != ':')
        break;
      const char *name;
      // The name of an operator follows the "::" and ends in '.', so "op$::plus." gives "op$plus".
      // The 4 extra bytes hold "op$" and the closing null.
      if ((*pp)[0] == 'o' && (*pp)[1] == 'p' && cplus_marker_test((*pp)[2]))
        {
          // An operator: "op$::name." gives "op$name" (the buffer grows with the name).
          const char *op_start = colon + 2;
          const char *dot = std::strchr(op_start, '.');
          if (!dot)
            return false;
          size_t length = static_cast<size_t>(dot - op_start);
          char *text = static_cast<char *>(arena_alloc(&o->type_arena, length + 4));
          std::memcpy(text, "op$", 3);
          std::memcpy(text + 3, op_start, length);
          text[length + 3] = 0;
          name = text;
          *pp = dot + 1;
        }
      else
        {
          name = stabs_type_arena_copy(o, *pp, static_cast<int>(colon - *pp));
          *pp = colon + 2;
        }
      pending_method_list *list = field_builder_add_method_list(b, name);
      // Holds a type that was read too early. After a virtual method the next type can be either
      // its context class or the method type of the next overload, and only the character behind
      // it tells which.
      type_node *look_ahead = nullptr;
      do
        {
          stabs_continue(pp, o);
          method_field *m = field_builder_add_overload(list);
          type_node *method_type = look_ahead;
          look_ahead = nullptr;
          if (!method_type)
            {
              method_type = stabs_read_type(pp, o);
              if (**pp != ':')
                return false;
              (*pp)++;
            }
          else if (**pp == ':')
            (*pp)++;
          // A stub method type does not know its class, so the class being read is recorded in it
          // unless one is already there.
          if (method_type->flags & TYPE_FLAG_STUB)
            {
              if (!method_type->vptr_basetype)
                method_type->vptr_basetype = type;
              m->bits |= METHOD_IS_STUB;
            }
          m->type = method_type;
          const char *semicolon = std::strchr(*pp, ';');
          if (!semicolon)
            return false;
          m->physname = stabs_type_arena_copy(o, *pp, static_cast<int>(semicolon - *pp));
          *pp = semicolon + 1;
          // The digits '0' and '1' mean private and protected. Any other character is consumed and
          // leaves the method public.
          switch (**pp)
            {
            case '0': m->bits |= METHOD_IS_PRIVATE; break;
            case '1': m->bits |= METHOD_IS_PROTECTED; break;
            default: break;
            }
          if (**pp)
            (*pp)++;
          switch (**pp)
            {
            case 'A': (*pp)++; break;
            case 'B': m->bits |= METHOD_IS_CONST; (*pp)++; break;
            case 'C': m->bits |= METHOD_IS_VOLATILE; (*pp)++; break;
            case 'D': m->bits |= METHOD_IS_CONST | METHOD_IS_VOLATILE; (*pp)++; break;
            // These are kind letters, which means the qualifier was left out. They are not
            // consumed here, so the next switch sees them.
            case '*': case '.': case '?': break;
            default: report_complaint(&qualifier_complaint, **pp); break;
            }
          char kind = **pp;
          if (kind)
            (*pp)++;
          switch (kind)
            {
            case '*':
              {
                int bits = 0;
                int64_t voffset = stabs_read_number(pp, ';', &bits);
                if (bits != 0 || voffset < 0 || voffset > (1 << 22))
                  return false;
                // The stored number is the table offset plus 2, because 0 stands for a method that
                // is not virtual and 1 for a static one. Offset 3 is stored as 5.
                m->bits |= static_cast<uint32_t>(voffset + 2) << METHOD_VOFFSET_SHIFT;
                if (**pp == ';' || **pp == 0)
                  break;
                type_node *t = stabs_read_type(pp, o);
                // A ':' means that the type belongs to the next overload, and the next pass of the
                // loop takes it from look_ahead. Otherwise it is the class that first declared the
                // virtual method, and a ';' must follow.
                if (**pp == ':')
                  look_ahead = t;
                else
                  {
                    m->fcontext = t;
                    if (**pp != ';')
                      return false;
                    (*pp)++;
                  }
                break;
              }
            case '?':
              m->bits |= 1u << METHOD_VOFFSET_SHIFT;
              // A static method whose physical name does not begin with its plain name is marked
              // as a stub, as its physical name is not complete in that form.
              if (std::strncmp(m->physname, name, std::strlen(name)) != 0)
                m->bits |= METHOD_IS_STUB;
              break;
            default:
              if (kind != '.')
                report_complaint(&method_kind_complaint, kind);
              break;
            }
        }
      while (**pp && **pp != ';');
      // This ';' closes the overloads of one name. Another ';' right after it ends all the
      // methods.
      if (**pp == ';')
        (*pp)++;
    }
  return true;
}

// "~%holder;" after the methods: the class whose virtual table this class uses.
static bool stabs_read_vtable_holder (const char **pp, type_node *type, objfile *o)
{
  // The ';' skipped first is the one that ended the members or methods. A class without "~%" after
  // it succeeds and keeps its vptr_basetype unset by this function.
  stabs_continue(pp, o);
  if (**pp == ';')
    (*pp)++;
  if (**pp != '~')
    return true;
  (*pp)++;
  if (**pp == '=' || **pp == '+' || **pp == '-')
    (*pp)++;
  if (**pp != '%')
    return true;
  (*pp)++;
  type_node *holder = stabs_read_type(pp, o);
  const char *semicolon = std::strchr(*pp, ';');
  if (!semicolon)
    return false;
  *pp = semicolon + 1;
  type->vptr_basetype = holder;
  // A class that is its own holder has the pointer among its own fields. The search runs from the
  // last field down and stops before the base classes, so the fields must be installed by now.
  if (holder == type)
    {
      int bases = type->type_specific.cplus_stuff ? type->type_specific.cplus_stuff->n_baseclasses : 0;
      for (int i = type->nfields - 1; i >= bases; i--)
        {
          const char *name = type->fields[i].name;
          if (name && std::strncmp(name, "_vptr$", 6) == 0)
            {
              type->vptr_fieldno = i;
              return true;
            }
        }
      report_complaint(&vptr_complaint, type->name ? type->name : type->tagname ? type->tagname : "");
      return false;
    }
  // The table pointer lives in another class, so its field number there is taken over. It counts
  // the fields of the holder and not those of this class.
  type->vptr_fieldno = holder->vptr_fieldno;
  return true;
}

// 's', 'u': the byte size, then bases, members, methods and the holder.
static type_node *stabs_read_struct (const char **pp, type_node *node, objfile *o)
{
  // Starts from the shared empty part, which own_cplus_part replaces once there is something to
  // record. The stub flag goes because this is the full definition, perhaps of a node that
  // read_cross_reference made.
  node->type_specific.cplus_stuff = &shared_empty_cplus_part;
  node->flags &= static_cast<uint16_t>(~TYPE_FLAG_STUB);
  int bits = 0;
  int64_t length = stabs_read_number(pp, 0, &bits);
  if (bits != 0 || length < 0 || length > INT32_MAX)
    return stabs_skip_bad_type(pp, o);
  node->length = static_cast<int32_t>(length);
  field_builder builder = {};
  // The builder is released by the run_cleanups_to call below, whether or not the reading
  // succeeded. What the type keeps was copied out of it before that.
  cleanup_mark mark = push_cleanup(field_builder_release, &builder);
  bool ok = stabs_read_bases(pp, &builder, node, o) && stabs_read_members(pp, &builder, node, o);
  if (ok)
    {
      // The order matters. The fields are installed before the methods are read, so a method type
      // that mentions this class finds its fields, and the holder step can search them for the
      // table pointer.
      stabs_install_fields(&builder, node, o);
      ok = stabs_read_methods(pp, &builder, node, o);
      if (ok)
        stabs_install_methods(&builder, node);
      ok = ok && stabs_read_vtable_holder(pp, node, o);
    }
  run_cleanups_to(mark);
  if (!ok)
    return stabs_skip_bad_type(pp, o);
  return node;
}
