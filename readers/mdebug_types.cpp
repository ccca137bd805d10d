// readers/mdebug_types.cpp: ECOFF type information into type nodes: the basic types made at
// start-up, the type-information records with their qualifiers, and the cross references
// through the relative-file table (forward typedefs, indirect types).
//
// A cross reference that comes back to one still being decoded (a forward typedef of itself,
// an indirect type naming its own entry) ends with the complaint and int: damaged tables
// cannot make the decoding recurse without end.
// Divisions: complaints; basic types; cross references; qualifiers; types; start-up.
#include "readers/mdebug_internal.h"

#include <cstring>
#include <vector>

#include "support/memory.h"

// ---- Complaints --------------------------------------------------------------------------------

static complaint bad_aux_complaint = { "bad aux index at symbol %s", 0, nullptr };
static complaint unmapped_bt_complaint = { "cannot map ECOFF basic type 0x%x for %s", 0, nullptr };
static complaint bitfield_complaint = { "can't handle TIR fBitfield for %s", 0, nullptr };
static complaint indirect_complaint = { "unable to cross ref btIndirect for %s", 0, nullptr };
static complaint guessed_tag_complaint = { "guessed tag type of %s incorrectly", 0, nullptr };
static complaint unexpected_code_complaint = { "unexpected type code for %s", 0, nullptr };
static complaint typedef_complaint = { "unable to cross ref btTypedef for %s", 0, nullptr };
static complaint continued_complaint = { "illegal TIR continued for %s", 0, nullptr };
static complaint array_index_complaint = { "illegal array index type for %s, assuming int", 0, nullptr };
static complaint qualifier_complaint = { "unknown type qualifier 0x%x", 0, nullptr };
static complaint bad_rfd_complaint = { "bad rfd entry for %s: file %d, index %d", 0, nullptr };
static complaint forward_tq0_complaint = { "illegal tq0 in forward typedef for %s", 0, nullptr };
// The arguments given to report_complaint must follow the order of the conversions: this message
// takes the number before the symbol name, while bad_rfd_complaint takes the name first.
static complaint forward_bt_complaint = { "illegal bt %d in forward typedef for %s", 0, nullptr };

// ---- Basic types -------------------------------------------------------------------------------

static type_node *basic_types[btMax];           // ORDER BT: indexed by ECOFF basic type
// Stands in for a type that cannot be decoded, and also tells mdebug_types_module_init that the
// set-up has already run. It is null until then.
static type_node *int_type;
static type_node *void_type;
static type_node *nodebug_function;
static type_node *nodebug_variable;

type_node *mdebug_int_type () { return int_type; }
type_node *mdebug_void_type () { return void_type; }
type_node *mdebug_nodebug_function_type () { return nodebug_function; }
type_node *mdebug_nodebug_variable_type () { return nodebug_variable; }

static type_node *new_type_of (type_code code, const char *name)
{
  type_node *t = type_create(code, 0, 0, name, mdebug_state.objfile);
  return t;
}

// ---- Cross references --------------------------------------------------------------------------

// What is being decoded now: (file, position) of forward typedefs and (file, index) of
// indirect types, so that a reference back to one of them is refused.
namespace {
struct decoding_mark {
  int kind;                                     // 0 cross reference, 1 indirect, 2 array index
  int file;
  // For kind 0 this is a symbol position counted from the start of the whole symbol table; for
  // kinds 1 and 2 it is an auxiliary index within "file". The kind therefore has to be compared as
  // well, since equal numbers can mean different places.
  int64_t where;
};
}  // namespace
static std::vector<decoding_mark> decoding;
// Bounds how deeply references may nest even when none of them repeats, because a long chain of
// distinct references would also use up the stack.
constexpr size_t DECODING_LIMIT = 200;

// The pops are plain statements, so a decode left by a non-local exit would keep its marks, and
// later references to the same places would be refused. Clearing the list removes such leftovers.
void mdebug_types_reset () { decoding.clear(); }

static bool being_decoded (int kind, int file, int64_t where)
{
  for (const decoding_mark &m : decoding)
    if (m.kind == kind && m.file == file && m.where == where)
      return true;
  // A full list counts as a match, so callers handle excessive depth just as they handle a cycle.
  // Each push follows a call that returned false, which keeps the list at 200 marks or fewer.
  return decoding.size() >= DECODING_LIMIT;
}

// Reads the relative index at "ax" of file "fd" ("base" its auxiliary base): the file index
// (-1 for none) and the symbol index; returns the entries consumed (1, or 2 with the escape).
static int read_relative_index (int fd, int64_t base, int64_t ax, int big, int *file, unsigned *index,
                                bool *escaped)
{
  // The file starts as -2, meaning it could not be read. That stays distinct from -1, which
  // cross_ref accepts without a complaint as an undefined type when it comes through the escape.
  ecoff_rndxr r = {};
  *escaped = false;
  *file = -2;
  *index = 0;
  if (!mdebug_aux_rndx(base, ax, big, &r))
    return 1;
  *index = r.index;
  // The escape value in the 12-bit rfd field says that the file number is in the next auxiliary
  // word. For a record at 10 the word is at 11, and the caller resumes at 12.
  if (r.rfd == ECOFF_RFD_ESCAPE)
    {
      *escaped = true;
      uint32_t word;
      *file = mdebug_aux_word(base, ax + 1, big, &word) ? static_cast<int32_t>(word) : -2;
      // Two entries are counted even if the second could not be read, so the caller's position
      // does not depend on the outcome.
      return 2;
    }
  *file = mdebug_file_of_rfd(fd, r.rfd);
  return 1;
}

static bool is_cross_ref_target (const ecoff_symr &s)
{
  if (s.sc == scInfo)
    switch (s.st)
      {
      case stBlock: case stTypedef: case stStruct: case stUnion: case stEnum: case stIndirect:
        return true;
      default:
        break;
      }
  return s.st == stBlock && (s.sc == scCommon || s.sc == scSCommon);
}

// Resolves the relative index at "ax" to a type node and a name, and returns how many entries the
// index took, on failure too. "*name" is set on each path, but "*type" can stay null, which leaves
// the caller to choose a substitute. "code" is the kind given to a node that has to be created
// here.
static int cross_ref (int fd, int64_t base, int64_t ax, type_node **type, type_code code,
                      const char **name, int big, const char *symbol_name)
{
  *type = nullptr;
  *name = nullptr;
  int file;
  unsigned index;
  bool escaped;
  int result = read_relative_index(fd, base, ax, big, &file, &index, &escaped);
  if (escaped && file == -1)
    {
      *name = "<undefined>";
      *type = type_create(code, 0, TYPE_FLAG_STUB, nullptr, mdebug_state.objfile);
      return result;
    }
  // Only the name is supplied here. The type stays null, so the struct and range callers make a
  // blank node while the typedef caller falls back to int.
  if (escaped && index == 0)
    {
      *name = "<undefined>";
      return result;
    }
  const ecoff_fdr *fh = mdebug_fdr(file);
  ecoff_symr s;
  // The order matters: the descriptor is tested before its csym is read, and the symbol is fetched
  // before its class is examined. The index is widened so that the comparison with the signed
  // count is exact.
  if (!fh || int64_t(index) >= fh->csym || !mdebug_file_symbol(fh, static_cast<int>(index), &s)
      || !is_cross_ref_target(s))
    {
      report_complaint(&bad_rfd_complaint, symbol_name, file, int(index));
      *name = "<illegal>";
      return result;
    }
  *name = mdebug_local_string(fh, s.iss);
  // Pending types and decoding marks are both keyed by this table-wide position. With isymBase 100
  // and index 5 the key is 105.
  int position = fh->isymBase + static_cast<int>(index);
  // A symbol that has already been resolved yields the same node again, so later changes to its
  // code, tag or fields are seen through all references to it. This comes before the cycle test
  // because a finished node needs no further decoding.
  if (type_node *pending = mdebug_pending_lookup(file, position))
    {
      *type = pending;
      return result;
    }
  if (being_decoded(0, file, position))
    {
      report_complaint(&typedef_complaint, symbol_name);
      *type = int_type;
      return result;
    }
  // The mark must be in place before any of the recursive calls below. The branches that follow
  // all run on to the single pop, so none of them may return early.
  decoding.push_back({ 0, file, position });
  if ((s.st == stTypedef && !**name) || s.st == stIndirect)
    {
      ecoff_tir tir = {};
      mdebug_aux_tir(fh->iauxBase, s.index, fh->fBigendian, &tir);
      // A qualifier here is only reported. The struct, union and enum case below goes straight to
      // the relative index and does not apply it.
      if (tir.tq0 != tqNil)
        report_complaint(&forward_tq0_complaint, symbol_name);
      switch (tir.bt)
        {
        case btVoid:
          *type = new_type_of(code, nullptr);
          *name = "<undefined>";
          break;
        case btStruct: case btUnion: case btEnum:
          // The relative index follows the type record, so a record at 7 has its index at 8. The
          // returned count is dropped because it measures the other file's entries; "result"
          // already holds what the caller must skip.
          cross_ref(file, fh->iauxBase, int64_t(s.index) + 1, type, code, name, fh->fBigendian,
                    symbol_name);
          break;
        // The whole record is decoded from its own start, so the nested call reads the relative
        // index and the qualifiers itself.
        case btTypedef:
          *type = mdebug_parse_type(file, fh->iauxBase, s.index, nullptr, fh->fBigendian, *name);
          break;
        default:
          report_complaint(&forward_bt_complaint, int(tir.bt), symbol_name);
          *type = new_type_of(code, nullptr);
          break;
        }
    }
  else if (s.st == stTypedef)
    *type = mdebug_parse_type(file, fh->iauxBase, s.index, nullptr, fh->fBigendian, *name);
  else
    *type = new_type_of(code, nullptr);
  decoding.pop_back();
  // A nested cross_ref may have left the type null, and then nothing is recorded. Otherwise the
  // node is filed under its position for the lookup above.
  if (*type)
    mdebug_pending_add(file, position, *type);
  return result;
}

// ---- Qualifiers --------------------------------------------------------------------------------

static int apply_qualifier (int fd, int64_t base, type_node **type, int tq, int64_t ax, int big,
                            const char *name)
{
  // The return value is the number of auxiliary entries the qualifier used. Only an array has any;
  // the others are described completely by their four bits.
  switch (tq)
    {
    case tqPtr:
      *type = pointer_type_to(*type);
      return 0;
    case tqProc:
      *type = function_type_returning(*type);
      return 0;
    case tqArray:
      {
        int file;
        unsigned index;
        bool escaped;
        int used = read_relative_index(fd, base, ax, big, &file, &index, &escaped);
        // An index type whose record leads back to this array (or to one around it) is
        // not followed again: int, with the complaint below.
        const ecoff_fdr *fh = mdebug_fdr(file);
        // The null test comes first because fh->iauxBase is needed for the nested decode. A
        // refused index type keeps int_type and skips that decode.
        bool refused = !fh || being_decoded(2, file, index);
        type_node *index_type = int_type;
        if (!refused)
          {
            decoding.push_back({ 2, file, index });
            index_type = mdebug_parse_type(file, fh->iauxBase, index, nullptr, big, name);
            decoding.pop_back();
          }
        // Any index type that is not an integer, an enum for example, is replaced by int so that
        // the range is always built over an integer type.
        if (refused || index_type->code != TYPE_CODE_INT)
          {
            report_complaint(&array_index_complaint, name);
            index_type = int_type;
          }
        uint32_t low = 0, high = 0;
        mdebug_aux_word(base, ax + used, big, &low);
        mdebug_aux_word(base, ax + used + 1, big, &high);
        // The bounds are signed, so a low word of 0xffffffff becomes -1.
        type_node *range = type_new_range(nullptr, index_type, static_cast<int32_t>(low),
                                          static_cast<int32_t>(high));
        type_node *array = type_new_array(nullptr, *type, range);
        // The element has no size yet, typically because it is a blank cross-referenced node, so
        // the array is flagged as having an incomplete target.
        if ((*type)->length == 0)
          array->flags |= TYPE_FLAG_TARGET_INCOMPLETE;
        *type = array;
        // An array occupies its relative index, the two bounds and one further word that is
        // skipped. With a plain index at 10 the bounds are at 11 and 12, and the next data is at
        // 14; with an escaped index it is at 15.
        return used + 3;
      }
    // These leave the type unchanged and use no entries, but they still occupy one of the six
    // qualifier slots.
    case tqVol:
    case tqConst:
      return 0;
    default:
      report_complaint(&qualifier_complaint, tq);
      return 0;
    }
}

// ---- Types -------------------------------------------------------------------------------------

static bool is_aggregate_code (type_code code)
{
  return code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION || code == TYPE_CODE_ENUM;
}

// Names a cross-referenced aggregate or range with "name" (empty or '.' names clear it).
static void set_tag (type_node *t, const char *name)
{
  if (!name || !*name || name[0] == '.')
    {
      t->tagname = nullptr;
      return;
    }
  // The tag is copied only when it differs, so repeated references to one type do not fill the
  // arena with duplicates.
  if (!t->tagname || std::strcmp(t->tagname, name) != 0)
    t->tagname = t->objfile ? arena_copy_string(&t->objfile->type_arena, name)
                            : arena_copy_string(&mdebug_state.objfile->type_arena, name);
}

// Decodes the record at "aux_index", with "ax" walking the entries after it in a fixed order:
// bit-field width, relative index, range bounds, then array data for the qualifiers. Each step
// must advance "ax" by exactly what it used, or all later steps read the wrong words. A record
// that cannot be read or mapped gives int. "*bit_size" is written only for a bit-field, so the
// caller must initialise it.
type_node *mdebug_parse_type (int fd, int64_t aux_base, unsigned aux_index, int *bit_size,
                              int big, const char *symbol_name)
{
  if (aux_index == ECOFF_INDEX_NIL)
    return int_type;
  const ecoff_fdr *fdr = mdebug_fdr(fd);
  ecoff_tir tir;
  if (!fdr || int64_t(aux_index) >= fdr->caux || !mdebug_aux_tir(aux_base, aux_index, big, &tir))
    {
      report_complaint(&bad_aux_complaint, symbol_name);
      return int_type;
    }
  int64_t ax = int64_t(aux_index) + 1;
  type_node *tp = nullptr;
  type_code code = TYPE_CODE_UNDEF;
  if (tir.bt >= btMax)
    {
      report_complaint(&unmapped_bt_complaint, unsigned(tir.bt), symbol_name);
      return int_type;
    }
  tp = basic_types[tir.bt];
  // An empty slot means the basic type alone is not enough and more entries must be read. "code"
  // is the kind to create if the reference leads to no existing node; for typedef and indirect the
  // kind is unknown until the target is found.
  if (!tp)
    switch (tir.bt)
      {
      case btStruct: code = TYPE_CODE_STRUCT; break;
      case btUnion: code = TYPE_CODE_UNION; break;
      case btEnum: code = TYPE_CODE_ENUM; break;
      case btRange: code = TYPE_CODE_RANGE; break;
      case btSet: code = TYPE_CODE_SET; break;
      case btTypedef: case btIndirect: code = TYPE_CODE_ERROR; break;
      default:
        report_complaint(&unmapped_bt_complaint, unsigned(tir.bt), symbol_name);
        return int_type;
      }

  if (tir.fBitfield)
    {
      uint32_t width = 0;
      mdebug_aux_word(aux_base, ax, big, &width);
      // The width word is stepped over whether or not the caller wants it. Without "bit_size", a
      // short of width 8 becomes char and an unsigned short of width 8 becomes unsigned char; an
      // enum passes silently and other types are reported.
      ax++;
      if (bit_size)
        *bit_size = static_cast<int>(width);
      else if (tir.bt == btShort && width == 8)
        tp = basic_types[btChar];
      else if (tir.bt == btUShort && width == 8)
        tp = basic_types[btUChar];
      else if (tir.bt != btEnum)
        report_complaint(&bitfield_complaint, symbol_name);
    }

  if (tir.bt == btIndirect)
    {
      int file;
      unsigned index;
      bool escaped;
      ax += read_relative_index(fd, aux_base, ax, big, &file, &index, &escaped);
      const ecoff_fdr *fh = mdebug_fdr(file);
      if (file == -1 || !fh || being_decoded(1, file, index))
        {
          report_complaint(&indirect_complaint, symbol_name);
          tp = int_type;
        }
      else
        {
          decoding.push_back({ 1, file, index });
          // The target is decoded in its own file's byte order and with its own qualifiers. This
          // record's qualifiers are applied on top later: a target of pointer to char with tqArray
          // here gives an array of pointers.
          tp = mdebug_parse_type(file, fh->iauxBase, index, nullptr, fh->fBigendian, symbol_name);
          decoding.pop_back();
        }
    }

  if (tir.bt == btStruct || tir.bt == btUnion || tir.bt == btEnum || tir.bt == btSet)
    {
      const char *name;
      ax += cross_ref(fd, aux_base, ax, &tp, code, &name, big, symbol_name);
      if (!tp)
        tp = new_type_of(code, nullptr);
      // A reference can resolve to a pointer or array built on the aggregate. The tag and code
      // below belong to the aggregate itself, so the outer layers are removed first.
      while (tp->code == TYPE_CODE_PTR || tp->code == TYPE_CODE_ARRAY)
        {
          if (!tp->target_type)
            break;
          tp = tp->target_type;
        }
      if (is_aggregate_code(tp->code) && tp->objfile)
        {
          // Taking a struct for a union is corrected without a message; only a mix-up between an
          // enum and one of those two is reported.
          if ((tp->code == TYPE_CODE_ENUM) != (code == TYPE_CODE_ENUM))
            report_complaint(&guessed_tag_complaint, symbol_name);
          // The node is corrected in place, so types already pointing at it see the right kind.
          if (tp->code != code)
            tp->code = code;
          set_tag(tp, name);
        }
      else if (!is_aggregate_code(tp->code))
        report_complaint(&unexpected_code_complaint, symbol_name);
    }

  if (tir.bt == btRange)
    {
      const char *name;
      ax += cross_ref(fd, aux_base, ax, &tp, code, &name, big, symbol_name);
      if (!tp)
        tp = new_type_of(code, nullptr);
      // The basic types have no objfile and are shared by all symbol files, so such a node must
      // not be given a tag or bounds here.
      if (tp->code == TYPE_CODE_RANGE && tp->objfile)
        {
          set_tag(tp, name);
          uint32_t low = 0, high = 0;
          mdebug_aux_word(aux_base, ax, big, &low);
          mdebug_aux_word(aux_base, ax + 1, big, &high);
          ax += 2;
          tp->nfields = 2;
          tp->fields = static_cast<type_field *>(type_alloc(tp, 2 * sizeof(type_field)));
          // A range keeps its bounds in the first member of two pseudo-fields, the low bound in
          // field 0 and the high bound in field 1.
          tp->fields[0] = { static_cast<int32_t>(low), 0, nullptr, "Low" };
          tp->fields[1] = { static_cast<int32_t>(high), 0, nullptr, "High" };
        }
      else
        report_complaint(&unexpected_code_complaint, symbol_name);
    }

  if (tir.bt == btTypedef)
    {
      const char *name;
      ax += cross_ref(fd, aux_base, ax, &tp, code, &name, big, symbol_name);
      if (!tp)
        {
          // Unlike the aggregate case, no blank node is made, since a typedef record does not tell
          // what kind of type it names.
          report_complaint(&typedef_complaint, symbol_name);
          tp = int_type;
        }
    }

  // The qualifiers, continuing into further records while all six are used.
  for (int records = 0; records < 1000; records++)
    {
      const int tq[6] = { int(tir.tq0), int(tir.tq1), int(tir.tq2), int(tir.tq3), int(tir.tq4), int(tir.tq5) };
      int applied = 0;
      // Qualifiers apply from tq0 outwards and stop at the first tqNil. For char, tqPtr then
      // tqArray gives an array of pointers, while the reverse order gives a pointer to an array.
      while (applied < 6 && tq[applied] != tqNil)
        {
          ax += apply_qualifier(fd, aux_base, &tp, tq[applied], ax, big, symbol_name);
          applied++;
        }
      // Another record is read only when all six slots are used and the continued bit is set. The
      // bit together with a free slot is contradictory, so it is reported and decoding stops
      // there.
      if (applied < 6 || !tir.continued)
        {
          if (tir.continued)
            report_complaint(&continued_complaint, symbol_name);
          break;
        }
      // This overwrites "tir", but only the qualifiers and the continued bit of the new record are
      // used; the basic type was settled by the first one.
      if (!mdebug_aux_tir(aux_base, ax, big, &tir))
        {
          report_complaint(&continued_complaint, symbol_name);
          break;
        }
      ax++;
    }
  return tp;
}

// ---- Start-up ----------------------------------------------------------------------------------

void mdebug_types_module_init ()
{
  if (int_type)
    return;
  struct basic { int bt; type_code code; int length; uint16_t flags; const char *name; };
  static const basic table[] = {
    { btNil, TYPE_CODE_VOID, 1, 0, "void" },
    { btAdr, TYPE_CODE_PTR, 4, TYPE_FLAG_UNSIGNED, "adr_32" },
    { btChar, TYPE_CODE_INT, 1, 0, "char" },
    { btUChar, TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char" },
    { btShort, TYPE_CODE_INT, 2, 0, "short" },
    { btUShort, TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "unsigned short" },
    { btInt, TYPE_CODE_INT, 4, 0, "int" },
    { btUInt, TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned int" },
    { btLong, TYPE_CODE_INT, 4, 0, "long" },
    { btULong, TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned long" },
    { btFloat, TYPE_CODE_FLT, 4, 0, "float" },
    { btDouble, TYPE_CODE_FLT, 8, 0, "double" },
    { btComplex, TYPE_CODE_COMPLEX_FLT, 8, 0, "complex" },
    { btDComplex, TYPE_CODE_COMPLEX_FLT, 16, 0, "double complex" },
    { btFixedDec, TYPE_CODE_INT, 4, 0, "fixed decimal" },
    { btFloatDec, TYPE_CODE_ERROR, 8, 0, "floating decimal" },
    { btString, TYPE_CODE_STRING, 1, 0, "string" },
    { btVoid, TYPE_CODE_VOID, 1, 0, "void" },
    { 30, TYPE_CODE_INT, 8, 0, "long" },
    { 31, TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned long" },
    { 32, TYPE_CODE_INT, 8, 0, "long long" },
    { 33, TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned long long" },
    { 34, TYPE_CODE_PTR, 8, TYPE_FLAG_UNSIGNED, "adr_64" },
    { 35, TYPE_CODE_INT, 8, 0, "int" },
    { 36, TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned int" },
  };
  // Basic types missing from the table keep a null slot, which is how mdebug_parse_type recognises
  // those that need further entries. The nodes are created without an objfile, so they are not
  // tied to any one symbol file.
  for (const basic &b : table)
    basic_types[b.bt] = type_create(b.code, b.length, b.flags, b.name, nullptr);
  // btVoid has a separate node of the same name, so comparing a type's address with void_type does
  // not detect every void; its code does.
  void_type = basic_types[btNil];
  // Targets are linked after the loop because both nodes of each pair must exist first.
  basic_types[btAdr]->target_type = void_type;
  basic_types[34]->target_type = void_type;
  basic_types[btComplex]->target_type = basic_types[btFloat];
  basic_types[btDComplex]->target_type = basic_types[btDouble];
  int_type = basic_types[btInt];
  nodebug_function = type_create(TYPE_CODE_FUNC, 1, 0, "<function, no debug info>", nullptr);
  // A function without debugging information is taken to return int.
  nodebug_function->target_type = int_type;
  nodebug_variable = type_create(TYPE_CODE_INT, 4, 0, "<variable, no debug info>", nullptr);
}
