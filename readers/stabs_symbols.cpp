// readers/stabs_symbols.cpp: the stabs parser for symbol strings: "name:descriptor type"
// made into a symbol on the builder's lists, the "#n" references and aliases with their
// live ranges, and the deferred class completions of cfront-translated C++ ('Z').
// Divisions: references; live ranges and aliases; names; descriptors; deferred
// continuations; cfront classes.
//
// The strings are the objfile's string table or a caller's text: they are only read.
// The cfront routines cut their text into tokens, so they work on a heap copy.
#include "readers/stabs_internal.h"

#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/output.h"
#include "support/floatformat.h"
#include "support/memory.h"
#include "support/strings.h"
#include "zib/zib.h"

// Turns one stab string at a time into a symbol. stabs_define_symbol splits the string at the
// colon that ends the name, names the symbol, then lets the descriptor letter decide how the type
// text is read, what the value means and which pending list receives the symbol. Names of the form
// "#n=" feed a per-objfile reference map that later aliases and live ranges look up by number, so
// a reference has to be recorded before it is used. A 'Z' string is only queued here;
// deferred_stabs_run fetches it again later, looks up the classes and functions it names, and
// merges bases, methods and static members into the class type.
const char *(*stabs_continuation_fetch) (objfile *) = nullptr;
// Set as soon as the symbol is allocated, before its name and type are read, and left set after
// stabs_define_symbol returns, even when that returns null for a nameless type.
symbol *stabs_current_symbol = nullptr;

static complaint cplus_name_complaint = { "Unknown C++ symbol name `%s'", 0, nullptr };
static complaint register_complaint = { "register number %d too large (max %d) in symbol %s", 0, nullptr };
static complaint cfront_visibility_complaint = { "Unknown visibility `%c' for baseclass", 0, nullptr };
static complaint cfront_base_complaint = { "\t           Unable to find base type for %s.\n", 0, nullptr };
static complaint cfront_token_complaint = { "\t Unsupported token in stabs string %s.\n", 0, nullptr };
static complaint cfront_function_complaint = { "      \t\tUnable to find function symbol for %s\n", 0, nullptr };
static complaint cfront_static_complaint = {
  "      \t\tUnable to find symbol for static data field %s\n", 0, nullptr
};

// Register numbers of this target: 0..58; a larger number is replaced by r15.
static constexpr int REGISTER_COUNT = 59;
static constexpr int STACK_POINTER_REGISTER = 15;
// Reference numbers beyond this are not recorded (the map is sized by the number).
static constexpr int REFERENCE_LIMIT = 1 << 16;

// The symbol lives on the objfile's symbol arena and is not freed singly. The zero fill matters:
// the alias and live range lists are appended to by walking to a null link, so they must start out
// null.
symbol *stabs_new_symbol (objfile *o)
{
  auto *s = static_cast<symbol *>(arena_alloc(&o->symbol_arena, sizeof(symbol)));
  std::memset(static_cast<void *>(s), 0, sizeof *s);
  return s;
}

// ---- References ---------------------------------------------------------------------------
//
// The map belongs to the objfile (its stabs record, entries on its symbol arena): a
// reload or a second objfile never reaches symbols of a freed one.

struct reference_entry {
  // A null text marks a number that was never recorded, such as a gap left when the map grew past
  // it.
  const char *text;                            // the stab string that recorded it
  uint64_t value;
  struct symbol *symbol;
};
struct stabs_reference_map {
  reference_entry *entries;
  int count;                                   // one more than the highest number stored
  int capacity;
};

// The map is made on first use, so even a lookup in an objfile without references gets an empty
// map instead of a null pointer.
static stabs_reference_map *reference_map_of (objfile *o)
{
  stabs_reader_info *info = stabs_info_of(o);
  if (!info->references)
    {
      info->references = static_cast<stabs_reference_map *>(arena_alloc(&o->psymbol_arena, sizeof(stabs_reference_map)));
      *info->references = {};
    }
  return info->references;
}

// Records number n, replacing whatever was stored under it; alias_reference_note is the variant
// that keeps the first entry. Numbers outside 0 to REFERENCE_LIMIT - 1 are dropped silently, and a
// later lookup of one finds nothing.
void reference_map_put (objfile *o, int number, symbol *s, const char *text, uint64_t value)
{
  if (number < 0 || number >= REFERENCE_LIMIT)
    return;
  stabs_reference_map *map = reference_map_of(o);
  if (number >= map->capacity)
    {
      // Capacity is rounded up to the next hundred above the number: 250 gives (2 + 1) * 100 =
      // 300. Since the number is at least the old capacity, the new array always has room for the
      // old entries.
      int capacity = (number / 100 + 1) * 100;
      auto *grown = static_cast<reference_entry *>(arena_alloc(&o->symbol_arena, capacity * sizeof(reference_entry)));
      // Zeroing makes the skipped numbers read as null symbol, null text and value 0, which the
      // lookups treat as not found. The old array is not freed; it stays on the arena.
      std::memset(static_cast<void *>(grown), 0, capacity * sizeof(reference_entry));
      if (map->count)
        std::memcpy(static_cast<void *>(grown), map->entries, map->count * sizeof(reference_entry));
      map->entries = grown;
      map->capacity = capacity;
    }
  map->entries[number] = { text, value, s };
  if (number >= map->count)
    map->count = number + 1;
}

// Null only for a number outside the stored range. A gap below the highest number still yields a
// zeroed entry, so callers must test its text, symbol or value as well.
static const reference_entry *reference_map_entry (objfile *o, int number)
{
  stabs_reference_map *map = reference_map_of(o);
  if (number < 0 || number >= map->count)
    return nullptr;
  return &map->entries[number];
}

symbol *reference_map_symbol (objfile *o, int number)
{
  const reference_entry *e = reference_map_entry(o, number);
  return e ? e->symbol : nullptr;
}

uint64_t reference_map_value (objfile *o, int number)
{
  const reference_entry *e = reference_map_entry(o, number);
  return e ? e->value : 0;
}

// "#" and decimal digits (saturating); 0 when the text does not begin with '#'.
static int alias_reference_number (const char **position)
{
  const char *p = *position;
  if (*p != '#')
    return 0;
  p++;
  int64_t n = 0;
  while (*p >= '0' && *p <= '9')
    {
      // Multiplication stops once n reaches the limit, so a long run of digits cannot overflow,
      // yet the digits are still consumed. "#70000" gives 65536, a number the map refuses to store
      // and so never finds.
      if (n < REFERENCE_LIMIT)
        n = n * 10 + (*p - '0');
      p++;
    }
  *position = p;
  return n < REFERENCE_LIMIT ? static_cast<int>(n) : REFERENCE_LIMIT;
}

// Tells a definition "#n=" from a use "#n". For a use it returns -1 with the position already
// moved past the digits, so a caller that needs the number again must keep the original pointer,
// as take_symbol_name does.
int alias_reference_parse (const char **position)
{
  int n = alias_reference_number(position);
  if (**position != '=')
    return -1;
  (*position)++;
  return n;
}

// The first note of a number wins: once its entry has a text, later calls change nothing. The
// symbol stays null until take_symbol_name meets the definition and stores the whole entry anew.
void alias_reference_note (objfile *o, int number, const char *text, uint64_t value)
{
  const reference_entry *e = reference_map_entry(o, number);
  if (e && e->text)
    return;
  reference_map_put(o, number, nullptr, text, value);
}

// ---- Live ranges and aliases ----------------------------------------------------------------

static void live_range_add (objfile *o, symbol *s, uint64_t start, uint64_t end)
{
  // An empty or reversed range is refused; a valid one is appended at the tail, so ranges keep the
  // order in which the string gives them.
  if (end <= start)
    report_error("Internal error: end of live range follows start.\n");
  auto *r = static_cast<live_range *>(arena_alloc(&o->type_arena, sizeof(live_range)));
  *r = { start, end, nullptr };
  live_range **link = &s->live_ranges;
  while (*link)
    link = &(*link)->next;
  *link = r;
}

// "l(#a,#b)": the symbol lives from reference a's value to reference b's.
static void live_range_parse (objfile *o, symbol *s, const char *p)
{
  if (p[0] != 'l' || p[1] != '(' || p[2] != '#')
    report_error("Internal error: live range string.\n");
  // Moves to the first '#', skipping "l(". The pointer is a copy, so the caller does not see how
  // far parsing got and must find the ')' itself.
  p += 2;
  uint64_t start = reference_map_value(o, alias_reference_number(&p));
  if (*p != ',' || p[1] != '#')
    report_error("Internal error: live range string.\n");
  p++;
  uint64_t end = reference_map_value(o, alias_reference_number(&p));
  if (*p != ')')
    report_error("Internal error: live range string.\n");
  // Zero is what the map returns for an unknown number, so a reference whose recorded value really
  // is 0 is also rejected here.
  if (start == 0 || end == 0)
    report_error("Internal error: live range symbol not found.\n");
  live_range_add(o, s, start, end);
}

// "#n" without '=': "s" is another home of reference n's variable and takes its name.
static void alias_attach_to_reference (objfile *o, symbol *s, const char *p)
{
  if (*p != '#')
    return;
  // The code below dereferences the result, so it relies on report_error not returning when the
  // reference has no symbol yet.
  symbol *referenced = reference_map_symbol(o, alias_reference_number(&p));
  if (!referenced)
    report_error("error: symbol for reference not found.\n");
  auto *node = static_cast<symbol_alias *>(arena_alloc(&o->type_arena, sizeof(symbol_alias)));
  *node = { s, nullptr };
  symbol_alias **link = &referenced->aliases;
  while (*link)
    link = &(*link)->next;
  *link = node;
  // The name pointer is shared with the referenced symbol, not copied. The alias is still an
  // ordinary symbol, which the caller goes on to type and put on a pending list.
  s->name = referenced->name;
}

// ---- Names --------------------------------------------------------------------------------

// The ':' that ends the name (a "::" belongs to it), or null.
static const char *name_end (const char *string)
{
  // In "A::B:t1" the first colon is followed by another, so the search resumes at "B" and stops at
  // the colon before "t1"; the name is "A::B".
  const char *p = std::strchr(string, ':');
  while (p && p[1] == ':')
    p = std::strchr(p + 2, ':');
  return p;
}

// With language_auto the C++ demangler is tried before the Chill one, and the first success fixes
// the symbol's language. If neither accepts the name, auto becomes unknown. The demanglers' heap
// strings are copied to the symbol arena and then freed, so the symbol never points at heap
// memory.
static void demangle_symbol_name (symbol *s, objfile *o)
{
  s->demangled_name = nullptr;
  if (s->language == language_cplus || s->language == language_auto)
    if (char *demangled = demangle_name(s->name, DEMANGLE_OPT_PARAMS | DEMANGLE_OPT_QUALIFIERS))
      {
        s->demangled_name = arena_copy_string(&o->symbol_arena, demangled);
        s->language = language_cplus;
        std::free(demangled);
        return;
      }
  if (s->language == language_chill || s->language == language_auto)
    if (char *demangled = chill_demangle_name(s->name))
      {
        s->demangled_name = arena_copy_string(&o->symbol_arena, demangled);
        s->language = language_chill;
        std::free(demangled);
        return;
      }
  if (s->language == language_auto)
    s->language = language_unknown;
}

// Gives "s" its name from "string" (up to "end"), with the special forms of the marker
// character and of the references.
static void take_symbol_name (symbol *s, const char *string, const char *end, objfile *o)
{
  // The 't' and 'e' forms take fixed names and return before a language is set or demangling is
  // tried. The other forms, including the ones complained about, keep their full text as an
  // ordinary name.
  if (cplus_marker_test(string[0]))
    {
      switch (string[1])
        {
        case 't':
          s->name = "this";
          return;
        case 'e':
          s->name = "eh_throw";
          return;
        case 'v':
        case '_':
          break;
        default:
          report_complaint(&cplus_name_complaint, string);
          break;
        }
    }
  // A definition such as "#5=x:G1" records this symbol under 5 and names it "x". A use such as
  // "#5:r1" takes the name of the symbol recorded under 5 instead. Neither path sets a language or
  // demangles.
  if (string[0] == '#')
    {
      const char *p = string;
      int number = alias_reference_parse(&p);
      if (number >= 0)
        {
          reference_map_put(o, number, s, string, 0);
          // With nothing between '=' and the colon, as in "#5=:G1", the whole "#5=" becomes the
          // name. The leading '#' is what the 'G' case tests to keep such a symbol out of the
          // global symbol table.
          if (p >= end)
            p = string;
          s->name = arena_copy_string(&o->symbol_arena, p, static_cast<size_t>(end - p));
          return;
        }
      alias_attach_to_reference(o, s, string);
      return;
    }
  s->name = arena_copy_string(&o->symbol_arena, string, static_cast<size_t>(end - string));
  s->language = current_source_file ? current_source_file->language : language_unknown;
  demangle_symbol_name(s, o);
}

// ---- Descriptors --------------------------------------------------------------------------

static bool big_endian_target (objfile *o)
{
  // Big-endian is the default: a missing file or vector counts as big, and only an explicit
  // little-endian byte order gives false.
  return !(o->file && o->file->vector && o->file->vector->data_byte_order == zib_little_endian);
}

// Never null, because the result goes straight into a complaint's "%s".
static const char *display_name (const symbol *s)
{
  const char *demangled = symbol_demangled_name(s);
  return print_demangle && demangled ? demangled : s->name ? s->name : "";
}

// A register number of a stab, r15 (with a complaint) when it is beyond the machine's.
static uint64_t checked_register (uint64_t value, const symbol *s)
{
  // 58 passes unchanged while 59 becomes 15. The value is unsigned, so a negative number from the
  // stab arrives as a huge one and is replaced too.
  if (value < REGISTER_COUNT)
    return value;
  report_complaint(&register_complaint, static_cast<int>(value), REGISTER_COUNT, display_name(s));
  return STACK_POINTER_REGISTER;
}

// A function type of the objfile returning "type".
static type_node *function_returning (type_node *type, objfile *o)
{
  type_node *cell = new_type_record(o);
  return function_type_build(type, &cell);
}

// ";T;T..." after a function's type: its parameter types (up to a final "0" for "...").
static void read_prototype (const char **pp, symbol *s, objfile *o)
{
  if (**pp != ';')
    return;
  type_node *ftype = s->type;
  int semicolons = 0;
  // Counting the semicolons in the rest of the string gives an upper bound for the field array
  // before any type is read; some may belong to the types themselves. For ";1;2;0" the count is 3
  // but only two parameters are stored, since the closing "0" ends the list.
  for (const char *q = *pp; *q; q++)
    if (*q == ';')
      semicolons++;
  // The number of fields is kept in a 16-bit signed member, so the bound is capped to fit, and the
  // loop stops at the same cap.
  if (semicolons > INT16_MAX)
    semicolons = INT16_MAX;
  auto *fields = static_cast<type_field *>(type_alloc(ftype, semicolons * sizeof(type_field)));
  std::memset(fields, 0, semicolons * sizeof(type_field));
  int count = 0;
  while (**pp == ';' && count < semicolons)
    {
      (*pp)++;
      if ((*pp)[0] == '0' && (*pp)[1] == 0)
        break;
      type_node *t = stabs_read_type(pp, o);
      // A parameter cannot have type void, so int is put in its place.
      if (t->code == TYPE_CODE_VOID)
        t = builtin_int;
      fields[count++].type = t;
    }
  // The caller must have checked that the function type belongs to this objfile, because the type
  // node is changed in place for all its users.
  ftype->fields = fields;
  ftype->nfields = static_cast<int16_t>(count);
  ftype->flags |= TYPE_FLAG_HAS_PROTOTYPE;
}

// The types an integer parameter is promoted to on a big-endian target.
static type_node *promoted_parameter_type (type_node *type)
{
  static type_node *promoted_int = nullptr;
  static type_node *promoted_unsigned = nullptr;
  // Both types are made on first use and kept, so promoted parameters of the same signedness share
  // one node, whichever objfile they come from.
  if (!promoted_int)
    {
      promoted_int = type_create(TYPE_CODE_INT, 4, 0, "int", nullptr);
      promoted_unsigned = type_create(TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned int", nullptr);
    }
  return (type->flags & TYPE_FLAG_UNSIGNED) ? promoted_unsigned : promoted_int;
}

// 'c': "=i", "=r", "=e" constants.
static symbol *define_constant (symbol *s, const char *p, objfile *o)
{
  s->address_class = LOC_CONSTANT_INT;
  s->name_space = NAMESPACE_VARIABLE;
  // The error type is the starting point, so a missing '=' or an unknown kind letter still leaves
  // a complete symbol that can go on the file list.
  s->type = stabs_error_type();
  if (*p == '=')
    {
      p++;
      char kind = *p;
      if (kind)
        p++;
      switch (kind)
        {
        case 'i':
          {
            static type_node *integer_constant_type = nullptr;
            if (!integer_constant_type)
              integer_constant_type = type_create(TYPE_CODE_INT, 4, 0, "integer constant", nullptr);
            s->type = integer_constant_type;
            s->value.integer = std::strtoll(p, nullptr, 10);
            break;
          }
        case 'r':
          {
            double d = std::strtod(p, nullptr);
            type_node *dbl = fundamental_type_for_objfile(o, FUND_DOUBLE);
            int length = dbl->length;
            // The allocation is at least one byte, whatever length the type has. The bytes are
            // zeroed first because only lengths 8 and 4 are converted; with another length the
            // constant stays all zero.
            auto *bytes = static_cast<unsigned char *>(arena_alloc(&o->symbol_arena, length > 0 ? length : 1));
            std::memset(bytes, 0, length > 0 ? length : 1);
            bool big = big_endian_target(o);
            if (length == 8)
              pack_double_to_target_float(big ? &float_format_ieee_double_big : &float_format_ieee_double_little, &d, bytes);
            else if (length == 4)
              pack_double_to_target_float(big ? &float_format_ieee_single_big : &float_format_ieee_single_little, &d, bytes);
            s->type = dbl;
            s->value.bytes = bytes;
            s->address_class = LOC_CONSTANT_BYTES;
            break;
          }
        case 'e':
          {
            // The form is a type, a comma and a number: "=e7,2" is the value 2 of type 7. Without
            // the comma there is no value, and the type just read is replaced by the error type.
            s->type = stabs_read_type(&p, o);
            if (*p == ',')
              {
                p++;
                int bits = 0;
                s->value.integer = stabs_read_number(&p, 0, &bits);
              }
            else
              s->type = stabs_error_type();
            break;
          }
        default:
          break;
        }
    }
  pending_symbol_add(s, &file_pending);
  return s;
}

// Returns null for an empty string, for one without a colon ending the name, and for a nameless
// 't' or 'T'. A returned symbol is not necessarily on a pending list: 'Z', and 'P' with stab type
// 0x24, hand it back without adding it. Pending lists keep the scopes apart: local, file or
// global.
symbol *stabs_define_symbol (uint64_t value, const char *string, int description, int stab_type,
                             objfile *o)
{
  if (!string || !*string)
    return nullptr;
  const char *end = name_end(string);
  if (!end)
    return nullptr;
  // A nameless type such as ":t5=..." still has its type text read in the 't' and 'T' cases before
  // null is returned, so definitions inside that text are not lost.
  bool nameless = end == string || (string[0] == ' ' && string[1] == ':');

  symbol *s = stabs_new_symbol(o);
  stabs_current_symbol = s;
  // The mask drops the lowest bit and the high bits of the stab type: 0x26 & 0x1e is 0x06, which
  // gives section 1. Types that match none of the cases get section 0.
  switch (stab_type & 0x1e)
    {
    case 0x4: s->section_index = 0; break;
    case 0x6: s->section_index = 1; break;
    case 0x8: s->section_index = 2; break;
    default: s->section_index = 0; break;
    }
  // The line number is taken from the description only when a compiler marker has been seen, and
  // it is cut to 16 bits.
  s->line = compiler_marker ? static_cast<uint16_t>(description) : 0;
  take_symbol_name(s, string, end, o);

  const char *p = end + 1;
  char descriptor = *p;
  // When a type follows the colon directly, as in "i:1", the symbol is a local and the digit must
  // stay unread because it begins the type. An absent descriptor is not skipped either, so the
  // pointer never passes the end of the string.
  if ((descriptor >= '0' && descriptor <= '9') || descriptor == '(' || descriptor == '-')
    descriptor = 'l';
  else if (descriptor)
    p++;

  s->name_space = NAMESPACE_VARIABLE;
  switch (descriptor)
    {
    case 'c':
      return define_constant(s, p, o);

    case 'C':
      s->type = stabs_read_type(&p, o);
      s->address_class = LOC_CODE_LABEL;
      s->value.address = value;
      pending_symbol_add(s, &local_pending);
      break;

    case 'f':
    case 'F':
      s->type = stabs_read_type(&p, o);
      s->address_class = LOC_FUNCTION;
      pending_symbol_add(s, descriptor == 'f' ? &file_pending : &global_pending);
      // The text gives either a complete function type or only the return type. In the second case
      // it is wrapped in a function type, so later code can count on TYPE_CODE_FUNC.
      if (s->type->code != TYPE_CODE_FUNC)
        s->type = function_returning(s->type, o);
      // Flags and parameter fields are written only to types this objfile owns; a type from
      // elsewhere may be shared with other objfiles.
      if (s->language == language_cplus && s->type->objfile == o)
        s->type->flags |= TYPE_FLAG_HAS_PROTOTYPE;
      if (s->type->objfile == o)
        read_prototype(&p, s, o);
      break;

    case 'G':
      s->type = stabs_read_type(&p, o);
      s->address_class = LOC_STATIC;
      s->value.address = 0;
      if (s->name && s->name[0] != '#')
        global_symbol_table_add(s);
      pending_symbol_add(s, &global_pending);
      break;

    case 'l':
    case 's':
      s->type = stabs_read_type(&p, o);
      s->address_class = LOC_LOCAL;
      s->value.address = value;
      pending_symbol_add(s, &local_pending);
      break;

    case 'p':
      // "pF" stands for a function parameter. C passes such a parameter as a pointer, so the type
      // read is taken as the return type and wrapped twice: function, then pointer.
      if (*p == 'F')
        {
          p++;
          type_node *function = function_returning(stabs_read_type(&p, o), o);
          type_node *cell = new_type_record(o);
          s->type = pointer_type_build(function, &cell);
        }
      else
        s->type = stabs_read_type(&p, o);
      s->address_class = LOC_ARG;
      s->value.address = value;
      pending_symbol_add(s, &local_pending);
      // On a big-endian machine a promoted short keeps its value at the high end of its four-byte
      // slot: 7 is stored as 00 00 00 07, and two bytes read at the slot's start would give 0.
      // Giving the parameter the four-byte type makes the whole slot be read.
      if (big_endian_target(o) && compiler_marker == 0 && s->type->code == TYPE_CODE_INT
          && s->type->length < 4)
        s->type = promoted_parameter_type(s->type);
      break;

    case 'P':
      // Stab type 0x24 with 'P' describes a prototype, not a register parameter: the class stays
      // undefined, no value is stored and the symbol joins no list. With another stab type, 'P' is
      // handled like 'R'.
      if (stab_type == 0x24)
        {
          s->type = stabs_read_type(&p, o);
          s->address_class = LOC_UNDEFINED;
          if (s->type->objfile == o)
            read_prototype(&p, s, o);
          break;
        }
      [[fallthrough]];
    case 'R':
      s->type = stabs_read_type(&p, o);
      s->address_class = LOC_REGPARM;
      s->value.address = checked_register(value, s);
      pending_symbol_add(s, &local_pending);
      break;

    case 'r':
      s->type = stabs_read_type(&p, o);
      s->address_class = LOC_REG;
      s->value.address = checked_register(value, s);
      // A register variable outside a function has file scope, so the choice of list depends on
      // inside_function at this moment.
      pending_symbol_add(s, inside_function ? &local_pending : &file_pending);
      break;

    case 'S':
      s->type = stabs_read_type(&p, o);
      s->address_class = LOC_STATIC;
      s->value.address = value;
      pending_symbol_add(s, &file_pending);
      break;

    case 't':
      {
        s->type = stabs_read_type(&p, o);
        if (nameless)
          return nullptr;
        s->address_class = LOC_TYPE;
        s->value.address = value;
        type_node *t = s->type;
        // Only a type owned by this objfile may be named here; a shared type would take its name
        // from whichever typedef came first.
        if (t->objfile == o)
          {
            // The first n_baseclasses fields of a class stand for its bases. Those that had no
            // name when the class was read take the base type's display name now, before the class
            // itself is named.
            if (t->name && (t->code == TYPE_CODE_STRUCT || t->code == TYPE_CODE_UNION)
                && t->type_specific.cplus_stuff)
              for (int j = t->type_specific.cplus_stuff->n_baseclasses - 1; j >= 0; j--)
                if (j < t->nfields && !t->fields[j].name && t->fields[j].type)
                  t->fields[j].name = type_display_name(t->fields[j].type);
            // An existing name is kept. Pointer and function types stay unnamed, since the same
            // node may serve other declarations, which would then print under this typedef's name;
            // __vtbl_ptr_type is the one pointer exempt from this.
            if (!t->name
                && !((t->code == TYPE_CODE_PTR && std::strcmp(s->name, "__vtbl_ptr_type") != 0)
                     || t->code == TYPE_CODE_FUNC))
              t->name = s->name;
          }
        pending_symbol_add(s, &file_pending);
        break;
      }

    case 'T':
      {
        // "Tt" declares a tag and a typedef of the same name at once. In C++ a plain 'T' does so
        // too, because a class name there is usable as a type without a keyword.
        bool synonym = *p == 't';
        if (synonym)
          p++;
        else if (current_source_file && current_source_file->language == language_cplus)
          synonym = true;
        s->type = stabs_read_type(&p, o);
        if (nameless)
          return nullptr;
        s->address_class = LOC_TYPE;
        s->value.address = value;
        s->name_space = NAMESPACE_STRUCT;
        if (s->type->objfile == o && !s->type->tagname)
          s->type->tagname = arena_copy_string(&o->type_arena, s->name);
        pending_symbol_add(s, &file_pending);
        if (synonym)
          {
            // The second symbol is a copy of the finished tag symbol, so it shares name, type and
            // line and differs only in its name space. The copy has to come after the type is
            // read.
            symbol *typedef_symbol = stabs_new_symbol(o);
            *typedef_symbol = *s;
            typedef_symbol->address_class = LOC_TYPE;
            typedef_symbol->value.address = value;
            typedef_symbol->name_space = NAMESPACE_VARIABLE;
            if (s->type->objfile == o && !s->type->name)
              s->type->name = arena_copy_string(&o->type_arena, s->name);
            pending_symbol_add(typedef_symbol, &file_pending);
          }
        break;
      }

    case 'V':
      s->type = stabs_read_type(&p, o);
      s->address_class = LOC_STATIC;
      s->value.address = value;
      pending_symbol_add(s, stabs_os9k_form ? &global_pending : &local_pending);
      break;

    case 'v':
      s->type = stabs_read_type(&p, o);
      s->address_class = LOC_ARG_BY_REFERENCE;
      s->value.address = value;
      pending_symbol_add(s, &local_pending);
      break;

    case 'a':
      s->type = stabs_read_type(&p, o);
      s->address_class = LOC_REGPARM_ADDR;
      s->value.address = checked_register(value, s);
      pending_symbol_add(s, &local_pending);
      break;

    case 'X':
      s->type = stabs_read_type(&p, o);
      s->address_class = LOC_LOCAL;
      s->value.address = value;
      pending_symbol_add(s, &local_pending);
      break;

    case 'Z':
      // Only the text's place is stored, not the text. The caller gets a placeholder constant that
      // is on no pending list, and suffixes are not looked for.
      deferred_stab_add(s, string, p);
      s->type = stabs_skip_bad_type(&p, o);
      s->address_class = LOC_CONSTANT_INT;
      s->value.integer = 0;
      return s;

    default:
      // An unknown descriptor does not stop the reader: its text is skipped as a bad type and the
      // symbol is filed as the constant 0.
      s->type = stabs_skip_bad_type(&p, o);
      s->address_class = LOC_CONSTANT_INT;
      s->value.integer = 0;
      pending_symbol_add(s, &file_pending);
      break;
    }

  // Suffixes: ";l(#a,#b)" live ranges.
  while (*p == ';')
    {
      // A ';' not followed by 'l' is passed over, and the loop ends at the first other character,
      // so trailing text after it is ignored.
      p++;
      if (*p == 'l')
        {
          // For ";l(#1,#2)" with recorded values 0x100 and 0x140 this adds the range from 0x100 to
          // 0x140. Several suffixes give several ranges on the same symbol.
          live_range_parse(o, s, p);
          const char *close = std::strchr(p, ')');
          if (!close)
            report_error("Internal error: live range format not recognized.\n");
          p = close + 1;
        }
    }
  return s;
}

// ---- Deferred continuations ---------------------------------------------------------------

struct deferred_stab {
  struct symbol *symbol;
  int entry_number;                            // the entry whose string holds the text
  size_t text_offset;                          // of the text in that string
};
// The list, its count and its capacity are shared by all objfiles and must change together;
// deferred_stab_add fills them and deferred_list_free resets them after a run.
static deferred_stab *deferred_list = nullptr;
static int deferred_count = 0;
static int deferred_capacity = 0;

// The text must point into the string, since the difference is stored as an offset. An offset
// stays valid when the entry's buffer is reused or moved, which a pointer would not.
void deferred_stab_add (symbol *s, const char *string, const char *text)
{
  if (deferred_count == deferred_capacity)
    {
      deferred_capacity += 32;
      deferred_list = static_cast<deferred_stab *>(checked_realloc(deferred_list, deferred_capacity * sizeof(deferred_stab)));
    }
  deferred_list[deferred_count++] = { s, stabs_entry_number, static_cast<size_t>(text - string) };
}

static void deferred_list_free (void *)
{
  std::free(deferred_list);
  deferred_list = nullptr;
  deferred_count = deferred_capacity = 0;
}

// Works through the queue in the order the stabs were added and then empties it. The release is
// registered as a cleanup first, so the list can also be freed when an error leaves the loop
// early.
void deferred_stabs_run (objfile *o)
{
  cleanup_mark mark = push_cleanup(deferred_list_free, nullptr);
  int saved_entry = stabs_entry_number;
  for (int i = 0; i < deferred_count; i++)
    {
      // The element is copied and the count is tested anew on each pass, because another deferred
      // stab added meanwhile may move the array.
      deferred_stab d = deferred_list[i];
      // Each text is re-read from its own entry: the entry buffer may hold other entries now.
      const char *string = stab_entry_string_by_index(o, d.entry_number);
      // An entry whose string is gone or shorter than the stored offset is skipped. An offset
      // equal to the length is accepted and gives an empty text, which cfront_complete_class
      // ignores.
      if (!string || d.text_offset > std::strlen(string))
        continue;
      // The stream and the entry number are both set to the deferred entry before parsing, so that
      // reading on from it continues at the right place; the saved number is put back after the
      // loop.
      stab_stream_seek_after(o, d.entry_number);
      stabs_entry_number = d.entry_number;
      if (cfront_complete_class(o, d.symbol, string + d.text_offset) != 0)
        report_error("Internal error: unable to resolve stab.\n");
    }
  stabs_entry_number = saved_entry;
  run_cleanups_to(mark);
}

// ---- cfront classes -----------------------------------------------------------------------

// The text up to the next "separator" (cut there) and the position past it, or null.
static char *cfront_next_token (char **position, char separator)
{
  // The token points into the caller's buffer and is ended by overwriting the separator, so the
  // buffer must be writable and outlive the token. If the separator is absent, neither text nor
  // position changes.
  char *start = *position;
  char *found = std::strchr(start, separator);
  if (!found)
    return nullptr;
  *found = 0;
  *position = found + 1;
  return start;
}

// The argument part of a cfront method name "name__<n><class><arguments>".
static const char *cfront_method_signature (const char *mangled)
{
  const char *p = mangled;
  if (p[0] == '_' && p[1] == '_')
    p += 2;
  // The search starts one character in, so underscores that begin the name are not taken for the
  // separator. "__ct__3BarFv" first loses its leading "__", then splits after "ct", skips the
  // three letters of "Bar" and yields "Fv".
  const char *underscores = std::strstr(p + (*p ? 1 : 0), "__");
  if (!underscores)
    report_error("Invalid mangled function name %s", mangled);
  p = underscores + 2;
  size_t length = 0;
  while (*p >= '0' && *p <= '9')
    {
      // The class length is held to the length of the whole name, so many digits cannot overflow
      // it; the final step limits it again to what is left, so "f__99Bar" yields an empty string.
      length = length * 10 + static_cast<size_t>(*p - '0');
      if (length > std::strlen(mangled))
        length = std::strlen(mangled);
      p++;
    }
  size_t rest = std::strlen(p);
  return p + (length < rest ? length : rest);
}

// The name a demangled member or method takes: from its last ':' on, up to a '('.
static char *cfront_member_name (const char *name, bool cut_arguments)
{
  char *demangled = demangle_name(name, DEMANGLE_OPT_PARAMS | DEMANGLE_OPT_QUALIFIERS);
  if (!demangled)
    return nullptr;
  const char *start = demangled;
  const char *paren = cut_arguments ? std::strchr(demangled, '(') : nullptr;
  // Colons are considered only before the '(' so that a qualified argument does not win:
  // "Bar::foo(A::B)" gives "foo". The result is a heap string the caller frees; null means the
  // name did not demangle, and callers then use it as it is.
  for (const char *q = demangled; *q && (!paren || q < paren); q++)
    if (*q == ':')
      start = q + 1;
  size_t length = paren && paren >= start ? static_cast<size_t>(paren - start) : std::strlen(start);
  char *result = copy_bytes_as_string(start, length);
  std::free(demangled);
  return result;
}

// Reads blank-separated bases up to ';', or a lone ';' for none. In "1@A v2@B;" A is public ('2'
// in the builder's terms), while B is virtual and private ('0').
static bool cfront_read_bases (char **pp, field_builder *b, type_node *type)
{
  if (**pp == ';')
    {
      (*pp)++;
      return true;
    }
  // One more than the number of blanks before the ';', needed in advance to size the virtual bits.
  int count = 1;
  for (const char *q = *pp; *q && *q != ';'; q++)
    if (*q == ' ')
      count++;
  if (count > INT16_MAX)
    count = INT16_MAX;
  type_add_cplus_part(type);
  cplus_part *part = type->type_specific.cplus_stuff;
  part->n_baseclasses = static_cast<int16_t>(count);
  // One bit per base, rounded up generously: eight bases get two bytes.
  size_t bytes = static_cast<size_t>(count / 8 + 1);
  part->virtual_field_bits = static_cast<unsigned char *>(type_alloc(type, bytes));
  std::memset(part->virtual_field_bits, 0, bytes);
  for (int i = 0; i < count; i++)
    {
      if (**pp == 'v')
        {
          part->virtual_field_bits[i / 8] = static_cast<unsigned char>(part->virtual_field_bits[i / 8] | (1 << (i % 8)));
          (*pp)++;
        }
      char visibility = '2';
      if (**pp == '1')
        visibility = '2';
      else if (**pp == '2')
        visibility = '0';
      else
        report_complaint(&cfront_visibility_complaint, **pp);
      if (**pp)
        (*pp)++;
      if (**pp != '@')
        {
          report_complaint(&cfront_token_complaint, *pp);
          break;
        }
      (*pp)++;
      // The last base ends at ';' and the others at a blank. A blank beyond the ';' belongs to the
      // method section, so the nearer of the two is chosen.
      char *blank = std::strchr(*pp, ' ');
      char *semicolon = std::strchr(*pp, ';');
      char separator = blank && (!semicolon || blank < semicolon) ? ' ' : ';';
      char *name = cfront_next_token(pp, separator);
      if (!name || !*name)
        {
          report_complaint(&cfront_token_complaint, *pp);
          break;
        }
      symbol *base = find_symbol_by_name(name, nullptr, NAMESPACE_STRUCT, nullptr, nullptr);
      if (!base)
        {
          report_complaint(&cfront_base_complaint, name);
          break;
        }
      pending_field *f = field_builder_add_field(b);
      f->visibility = visibility;
      f->field.type = base->type;
      f->field.name = type_display_name(base->type);
      if (separator == ';')
        break;
    }
  return true;
}

// Copies the fields the class already has into the builder, after the bases, because the bases
// must be the first fields of the class. The visibility is rebuilt from the bit arrays: '1'
// protected, '0' private, otherwise '2'. The type's own list is then emptied, ready for the
// combined one to be installed.
static void cfront_take_existing_fields (field_builder *b, type_node *type)
{
  cplus_part *part = type->type_specific.cplus_stuff;
  for (int i = 0; i < type->nfields; i++)
    {
      pending_field *f = field_builder_add_field(b);
      f->field = type->fields[i];
      auto bit = [i] (const unsigned char *bits) { return bits && (bits[i / 8] >> (i % 8)) & 1; };
      f->visibility = part && bit(part->protected_field_bits) ? '1'
                      : part && bit(part->private_field_bits) ? '0' : '2';
    }
  type->fields = nullptr;
  type->nfields = 0;
}

static bool cfront_read_methods (char **pp, field_builder *b, type_node *type, objfile *o)
{
  int read = 0;
  while (**pp && **pp != ';')
    {
      // A leading '*' marks a virtual method and is not part of the name. Each name must end with
      // a blank, the last one too; a missing blank makes the whole section fail.
      bool is_virtual = **pp == '*';
      if (is_virtual)
        (*pp)++;
      char *name = cfront_next_token(pp, ' ');
      if (!name)
        return false;
      symbol *function = find_symbol_by_name(name, nullptr, NAMESPACE_VARIABLE, nullptr, nullptr);
      if (!function || !function->type)
        {
          report_complaint(&cfront_function_complaint, name);
          // The token has already been consumed, so an unknown function loses only itself and the
          // next name is read.
          continue;
        }
      char *member = cfront_member_name(name, true);
      const char *list_name = arena_copy_string(&o->type_arena, member ? member : name);
      std::free(member);
      pending_method_list *list = field_builder_add_method_list(b, list_name);
      method_field *m = field_builder_add_overload(list);
      type_node *t = function->type;
      // The function symbol's own type node is turned into a method stub in place, so the function
      // symbol now has a method type as well. An owning class already recorded there is kept.
      t->flags |= TYPE_FLAG_STUB;
      t->code = TYPE_CODE_METHOD;
      if (!t->vptr_basetype)
        t->vptr_basetype = type;
      m->type = t;
      m->bits = METHOD_IS_STUB | (is_virtual ? 1u << METHOD_VOFFSET_SHIFT : 0);
      // Only the argument part is stored, such as "Fv" from "foo__3BarFv"; the method and class
      // names are left out.
      m->physname = arena_copy_string(&o->type_arena, cfront_method_signature(name));
      read++;
    }
  if (**pp != ';')
    return false;
  (*pp)++;
  return true;
}

static void cfront_read_static_members (char **pp, field_builder *b, objfile *o)
{
  if (**pp == ';')
    {
      (*pp)++;
      return;
    }
  while (**pp && **pp != ';')
    {
      char *name = cfront_next_token(pp, ' ');
      if (!name)
        return;
      symbol *variable = find_symbol_by_name(name, nullptr, NAMESPACE_VARIABLE, nullptr, nullptr);
      if (!variable)
        {
          report_complaint(&cfront_static_complaint, name);
          continue;
        }
      pending_field *f = field_builder_add_field(b);
      f->field.type = variable->type;
      f->field.bitsize = -1;
      // Under the ARM style the mangled variable name is reduced to the member's own name; if it
      // does not demangle, the full name is used.
      if (current_demangling_style & DEMANGLE_STYLE_ARM)
        {
          char *member = cfront_member_name(name, false);
          f->field.name = arena_copy_string(&o->type_arena, member ? member : name);
          std::free(member);
        }
    }
}

// The text is a kind letter, then the class name, the bases, the methods and the static members,
// each of the first four parts ended by ';'. They must be read in that order because all readers
// advance the same pointer. Another kind letter, or a name with no struct or union tag, leaves
// everything unchanged and returns 0.
int cfront_complete_class (objfile *o, symbol *s, const char *text)
{
  if (*text != 's' && *text != 'c' && *text != 'u')
    return 0;
  char *copy = copy_string(text + 1);
  // The cleanup holds the address of the local pointer, so it has to run before this function
  // returns. Parsing advances the separate pointer p, and copy keeps the start of the block that
  // is to be freed.
  cleanup_mark mark = push_cleanup(free_through_pointer, &copy);
  char *p = copy;
  char *class_name = cfront_next_token(&p, ';');
  if (!class_name || !s->name || std::strcmp(class_name, s->name) != 0)
    report_error("Internal error: base symbol type name does not match\n");
  // The class is found by its tag and completed in place, so symbols already using that type see
  // the added members.
  symbol *tag = find_symbol_by_name(class_name, nullptr, NAMESPACE_STRUCT, nullptr, nullptr);
  if (!tag || !tag->type || (tag->type->code != TYPE_CODE_STRUCT && tag->type->code != TYPE_CODE_UNION))
    {
      run_cleanups_to(mark);
      return 0;
    }
  type_node *type = tag->type;
  field_builder builder = {};
  push_cleanup(field_builder_release, &builder);
  bool ok = cfront_read_bases(&p, &builder, type);
  if (ok)
    {
      cfront_take_existing_fields(&builder, type);
      ok = cfront_read_methods(&p, &builder, type, o);
    }
  if (ok)
    {
      cfront_read_static_members(&p, &builder, o);
      // The type receives its members only after both bases and methods were read successfully; on
      // failure the deferred symbol gets the error type instead.
      stabs_install_fields(&builder, type, o);
      stabs_install_methods(&builder, type);
    }
  else
    s->type = stabs_error_type();
  run_cleanups_to(mark);
  return 0;
}
