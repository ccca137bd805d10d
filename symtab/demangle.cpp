// symtab/demangle.cpp: the C++ demangler for whole names.
//
// Divisions, in order: growable text; the state's limits and tables; the marker
// characters and the operator table; the reading helpers; function names and operator
// names; special names; the prefix; the signature; whole names and the public entry
// points.  The grammar inside names is in symtab/demangle_types.cpp.
#include "symtab/demangle.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "support/memory.h"
#include "symtab/demangle_internal.h"

// ---- Growable text ------------------------------------------------------------------

void tb_init (text_buffer *b) { b->begin = b->end = b->limit = nullptr; }

// Keeps the allocation, so a buffer that is cleared and filled again reuses its memory; only
// tb_free gives it back.
void tb_clear (text_buffer *b) { b->end = b->begin; }

void tb_free (text_buffer *b)
{
  std::free(b->begin);
  tb_init(b);
}

// Both pointers are null in a buffer that has not allocated yet, and their difference is then 0,
// so an unused buffer counts as empty.
size_t tb_length (const text_buffer *b) { return static_cast<size_t>(b->end - b->begin); }

bool tb_empty (const text_buffer *b) { return b->end == b->begin; }

char tb_last (const text_buffer *b) { return tb_empty(b) ? '\0' : b->end[-1]; }

// Makes room for "n" more bytes: the first allocation is max(n, 32) bytes; a buffer
// without room for n grows to twice the used length plus n.
static void tb_reserve (text_buffer *b, size_t n)
{
  // With 30 bytes used, 2 free and 10 wanted, the later path below allocates (30 + 10) * 2 = 80
  // bytes. Doubling the sum keeps a long run of small appends from reallocating each time.
  if (!b->begin)
    {
      size_t size = n > 32 ? n : 32;
      b->begin = b->end = static_cast<char *>(checked_alloc(size));
      b->limit = b->begin + size;
      return;
    }
  if (static_cast<size_t>(b->limit - b->end) >= n)
    return;
  // The used length is taken before the reallocation because the block may move; "end" and "limit"
  // are then rebuilt from the new start.
  size_t used = tb_length(b);
  size_t size = (used + n) * 2;
  b->begin = static_cast<char *>(checked_realloc(b->begin, size));
  b->end = b->begin + used;
  b->limit = b->begin + size;
}

void tb_append_n (text_buffer *b, const char *bytes, size_t n)
{
  // Returning early keeps an unallocated buffer unallocated, and keeps the null start of an empty
  // source buffer away from memcpy. "bytes" must not point into "b" itself, since tb_reserve may
  // move the block.
  if (n == 0)
    return;
  tb_reserve(b, n);
  std::memcpy(b->end, bytes, n);
  b->end += n;
}

void tb_append (text_buffer *b, const char *text) { tb_append_n(b, text, std::strlen(text)); }

void tb_append_buffer (text_buffer *b, const text_buffer *other)
{
  tb_append_n(b, other->begin, tb_length(other));
}

void tb_prepend_n (text_buffer *b, const char *bytes, size_t n)
{
  if (n == 0)
    return;
  tb_reserve(b, n);
  // The old text moves up over itself, hence memmove. "end" is advanced only after both copies, so
  // tb_length still gives the old length here. The cost grows with the text already held, which is
  // why the signature charges for it before a template prefix.
  std::memmove(b->begin + n, b->begin, tb_length(b));
  std::memcpy(b->begin, bytes, n);
  b->end += n;
}

void tb_prepend (text_buffer *b, const char *text) { tb_prepend_n(b, text, std::strlen(text)); }

void tb_prepend_buffer (text_buffer *b, const text_buffer *other)
{
  tb_prepend_n(b, other->begin, tb_length(other));
}

// Returns a terminated copy that the caller frees with std::free. An empty buffer gives an
// allocated "" and not null, so callers can tell an empty result from a failure.
char *tb_copy (const text_buffer *b)
{
  size_t n = tb_length(b);
  char *copy = static_cast<char *>(checked_alloc(n + 1));
  if (n)
    std::memcpy(copy, b->begin, n);
  copy[n] = '\0';
  return copy;
}

// ---- Limits and tables of the state -------------------------------------------------

bool demangle_charge (demangle_state *s, long amount)
{
  // The comparison is made against what is left of the limit, so the sum cannot overflow. A
  // refusal sets the work done to the limit, which makes each later charge of 1 or more fail too:
  // once the budget is gone, the rest of the demangling winds down instead of trying other
  // readings.
  if (amount < 0 || amount > demangle_work_limit - s->work)
    {
      s->work = demangle_work_limit;
      return false;
    }
  s->work += amount;
  return true;
}

bool demangle_enter (demangle_state *s)
{
  // A refusal leaves the depth as it was, so demangle_leave belongs only after a successful call.
  // The depth is tested first, and a name refused for its depth is not charged.
  if (s->depth >= demangle_depth_limit || !demangle_charge(s, 1))
    return false;
  s->depth++;
  return true;
}

void demangle_leave (demangle_state *s) { s->depth--; }

size_t remaining_length (const char *cursor) { return std::strlen(cursor); }

static char *copy_run (const char *start, size_t length)
{
  char *copy = static_cast<char *>(checked_alloc(length + 1));
  if (length)
    std::memcpy(copy, start, length);   // an empty buffer's start is null
  copy[length] = '\0';
  return copy;
}

// Appends "text" to a vector that starts with "initial" entries and doubles when full.
static void vector_push (char ***vector, int *count, int *capacity, int initial, char *text)
{
  // The vector takes over "text", which free_vector later frees; a null entry is allowed and marks
  // a reserved slot. With "initial" 3 the capacity goes 3, 6, 12.
  if (*count >= *capacity)
    {
      int size = *capacity ? *capacity * 2 : initial;
      *vector = static_cast<char **>(checked_realloc(*vector, size * sizeof(char *)));
      *capacity = size;
    }
  (*vector)[(*count)++] = text;
}

// Keeps a copy of the mangled text of a type, not its printed form, so the entry outlives the
// caller's buffer.
void remember_argument_type (demangle_state *s, const char *start, size_t length)
{
  vector_push(&s->argument_types, &s->argument_type_count, &s->argument_type_capacity, 3,
              copy_run(start, length));
}

void remember_qualifier (demangle_state *s, const char *start, size_t length)
{
  vector_push(&s->qualifier_names, &s->qualifier_count, &s->qualifier_capacity, 5,
              copy_run(start, length));
}

// Takes the next number before the text for it is known. The signature reserves a slot before it
// parses a class, so the outer class gets a lower number than those reserved while its parts are
// read. The slot holds null until store_basic_slot fills it.
int reserve_basic_slot (demangle_state *s)
{
  vector_push(&s->basic_names, &s->basic_count, &s->basic_capacity, 5, nullptr);
  return s->basic_count - 1;
}

void store_basic_slot (demangle_state *s, int slot, const char *start, size_t length)
{
  // The slot may still be null or may hold an earlier text; freeing covers both.
  std::free(s->basic_names[slot]);
  s->basic_names[slot] = copy_run(start, length);
}

static void free_vector (char ***vector, int *count, int *capacity)
{
  // Leaves the vector null with a count of 0, so a second call does nothing and the next push
  // starts afresh.
  for (int i = *count - 1; i >= 0; i--)
    std::free((*vector)[i]);
  std::free(*vector);
  *vector = nullptr;
  *count = 0;
  // The template arguments are kept without a capacity, and their caller passes null here.
  if (capacity)
    *capacity = 0;
}

void forget_argument_types (demangle_state *s)
{
  free_vector(&s->argument_types, &s->argument_type_count, &s->argument_type_capacity);
}

void forget_template_args (demangle_state *s)
{
  free_vector(&s->template_args, &s->template_arg_count, nullptr);
}

// These two lists outlive a nested name: demangle_with_state leaves them alone, and the owner of
// the state frees them once the outermost name is done.
void forget_qualifiers_and_basics (demangle_state *s)
{
  free_vector(&s->qualifier_names, &s->qualifier_count, &s->qualifier_capacity);
  free_vector(&s->basic_names, &s->basic_count, &s->basic_capacity);
}

// ---- Markers and the operator table -------------------------------------------------

static char name_joiner_markers[3] = { '$', '.', '$' };

bool is_marker (char c)
{
  // The test for NUL matters because demangler_set_marker_char accepts any character: with a
  // marker of '\0', the end of a string would otherwise count as a marker and the readers would
  // step past it.
  return c != '\0' &&
         (c == name_joiner_markers[0] || c == name_joiner_markers[1] ||
          c == name_joiner_markers[2]);
}

// Replaces only the first of the three markers. '.' and the second '$' stay accepted whatever is
// set, and the change holds for all later demanglings in the process.
void demangler_set_marker_char (char marker) { name_joiner_markers[0] = marker; }

// The characters compilers put into special C++ names, kept apart from the demangler's
// own markers, which demangler_set_marker_char changes; also a string, the set strpbrk
// searches for.
static constexpr char cplus_markers[4] = { '$', '.', '$', '\0' };

bool cplus_marker_test (int c)
{
  // The fourth element is the terminator strpbrk needs and is not a marker, so it is left out of
  // the comparison.
  return c != '\0' && (c == cplus_markers[0] || c == cplus_markers[1] || c == cplus_markers[2]);
}

const char *cplus_marker_find (const char *text)
{
  return std::strpbrk(text, cplus_markers);
}

// Both searches take the first match, so the order decides where a printed text occurs twice: "*="
// mangles to "amu" and not "aml", and "->" to "pt" and not "rf". The words carry their own leading
// space, because the printed text is put straight after "operator": " new" gives "operator new",
// "+" gives "operator+".
const operator_entry operator_table[] = {
  { "nw", " new", OPERATOR_ANSI },
  { "dl", " delete", OPERATOR_ANSI },
  { "new", " new", 0 },
  { "delete", " delete", 0 },
  { "vn", " new []", OPERATOR_ANSI },
  { "vd", " delete []", OPERATOR_ANSI },
  { "as", "=", OPERATOR_ANSI },
  { "ne", "!=", OPERATOR_ANSI },
  { "eq", "==", OPERATOR_ANSI },
  { "ge", ">=", OPERATOR_ANSI },
  { "gt", ">", OPERATOR_ANSI },
  { "le", "<=", OPERATOR_ANSI },
  { "lt", "<", OPERATOR_ANSI },
  { "plus", "+", 0 },
  { "pl", "+", OPERATOR_ANSI },
  { "apl", "+=", OPERATOR_ANSI },
  { "minus", "-", 0 },
  { "mi", "-", OPERATOR_ANSI },
  { "ami", "-=", OPERATOR_ANSI },
  { "mult", "*", 0 },
  { "ml", "*", OPERATOR_ANSI },
  { "amu", "*=", OPERATOR_ANSI },
  { "aml", "*=", OPERATOR_ANSI },
  { "convert", "+", 0 },
  { "negate", "-", 0 },
  { "trunc_mod", "%", 0 },
  { "md", "%", OPERATOR_ANSI },
  { "amd", "%=", OPERATOR_ANSI },
  { "trunc_div", "/", 0 },
  { "dv", "/", OPERATOR_ANSI },
  { "adv", "/=", OPERATOR_ANSI },
  { "truth_andif", "&&", 0 },
  { "aa", "&&", OPERATOR_ANSI },
  { "truth_orif", "||", 0 },
  { "oo", "||", OPERATOR_ANSI },
  { "truth_not", "!", 0 },
  { "nt", "!", OPERATOR_ANSI },
  { "postincrement", "++", 0 },
  { "pp", "++", OPERATOR_ANSI },
  { "postdecrement", "--", 0 },
  { "mm", "--", OPERATOR_ANSI },
  { "bit_ior", "|", 0 },
  { "or", "|", OPERATOR_ANSI },
  { "aor", "|=", OPERATOR_ANSI },
  { "bit_xor", "^", 0 },
  { "er", "^", OPERATOR_ANSI },
  { "aer", "^=", OPERATOR_ANSI },
  { "bit_and", "&", 0 },
  { "ad", "&", OPERATOR_ANSI },
  { "aad", "&=", OPERATOR_ANSI },
  { "bit_not", "~", 0 },
  { "co", "~", OPERATOR_ANSI },
  { "call", "()", 0 },
  { "cl", "()", OPERATOR_ANSI },
  { "alshift", "<<", 0 },
  { "ls", "<<", OPERATOR_ANSI },
  { "als", "<<=", OPERATOR_ANSI },
  { "arshift", ">>", 0 },
  { "rs", ">>", OPERATOR_ANSI },
  { "ars", ">>=", OPERATOR_ANSI },
  { "component", "->", 0 },
  { "pt", "->", OPERATOR_ANSI },
  { "rf", "->", OPERATOR_ANSI },
  { "indirect", "*", 0 },
  { "method_call", "->()", 0 },
  { "addr", "&", 0 },
  { "array", "[]", 0 },
  { "vc", "[]", OPERATOR_ANSI },
  { "compound", ", ", 0 },
  { "cm", ", ", OPERATOR_ANSI },
  { "cond", "?:", 0 },
  { "cn", "?:", OPERATOR_ANSI },
  { "max", ">?", 0 },
  { "mx", ">?", OPERATOR_ANSI },
  { "min", "<?", 0 },
  { "mn", "<?", OPERATOR_ANSI },
  { "nop", "", 0 },
  { "rm", "->*", OPERATOR_ANSI },
  { "sz", "sizeof ", OPERATOR_ANSI },
};
const int operator_table_size = static_cast<int>(std::size(operator_table));
// Adding or removing an entry means changing this number with it.
static_assert(std::size(operator_table) == 79);

// The first entry whose mangled code is exactly the "n" bytes at "code", or null.
static const operator_entry *find_operator (const char *code, size_t n)
{
  // Comparing lengths first makes the match exact, so "pl" does not find "plus", and keeps memcmp
  // within the "n" bytes, which need not be terminated.
  for (const operator_entry &entry : operator_table)
    if (std::strlen(entry.mangled) == n && std::memcmp(entry.mangled, code, n) == 0)
      return &entry;
  return nullptr;
}

// The opposite direction to find_operator. "op" must equal the printed text including any leading
// space, and the OPERATOR_ANSI bit of "options" picks the spelling: "+" gives "pl" with it and
// "plus" without. Some operators have one spelling only, so "*=" without the bit gives null. The
// result points into the table and must not be freed.
const char *mangle_operator_name (const char *op, int options)
{
  if (!op)
    return nullptr;
  for (const operator_entry &entry : operator_table)
    if (std::strcmp(entry.printed, op) == 0 &&
        (entry.flags & OPERATOR_ANSI) == (options & OPERATOR_ANSI))
      return entry.mangled;
  return nullptr;
}

// ---- Reading helpers ----------------------------------------------------------------

const char *text_search (const char *text, const char *pattern)
{
  return std::strstr(text, pattern);
}

// Consumes the whole run of digits even when the value is too large, and gives 0 with the cursor
// unmoved when there is no digit.
int read_decimal (const char **cursor)
{
  int value = 0;
  while (std::isdigit(static_cast<unsigned char>(**cursor)))
    {
      int digit = **cursor - '0';
      // Stops at INT_MAX instead of overflowing. After 214748364, a digit 7 still fits, as
      // (INT_MAX - 7) / 10 is 214748364, while a digit 8 gives 214748363 and the value becomes
      // INT_MAX. Callers that compare a length with the remaining text then reject it as too long.
      value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
      (*cursor)++;
    }
  return value;
}

// Reads either one bare digit or a longer number between underscores: "12" gives 1 and leaves "2",
// while "_12_" gives 12 and leaves nothing. Anything else gives -1; the cursor then stays put if
// there was no '_', and otherwise has passed what was read.
int read_index (const char **cursor)
{
  const char *p = *cursor;
  if (std::isdigit(static_cast<unsigned char>(*p)))
    {
      *cursor = p + 1;
      return *p - '0';
    }
  if (*p != '_')
    return -1;
  p++;
  int value = -1;
  if (std::isdigit(static_cast<unsigned char>(*p)))
    {
      value = read_decimal(&p);
      if (*p == '_')
        p++;
      else
        value = -1;
    }
  *cursor = p;
  return value;
}

bool read_short_count (const char **cursor, int *count)
{
  const char *p = *cursor;
  if (!std::isdigit(static_cast<unsigned char>(*p)))
    return false;
  // The number counts as a long one only if '_' follows it: "12_" gives 12. Without the '_', the
  // read is dropped and the first digit alone is the count, so "12" gives 1 and leaves "2" for the
  // next reader.
  int value = read_decimal(&p);
  if (*p == '_')
    {
      *count = value;
      *cursor = p + 1;
      return true;
    }
  *count = **cursor - '0';
  (*cursor)++;
  return true;
}

// ---- Function names and operator names ----------------------------------------------

// Parses "text" (a NUL-terminated copy) as a type with the state "s" and, when it
// parses, replaces "result" by "operator " and the type.
static void conversion_operator (demangle_state *s, const char *text, text_buffer *result)
{
  // The caller has already put the raw name into "result", so a text that is no type leaves that
  // name in place.
  const char *cursor = text;
  text_buffer type;
  tb_init(&type);
  if (parse_type(s, &cursor, &type))
    {
      tb_clear(result);
      tb_append(result, "operator ");
      tb_append_buffer(result, &type);
    }
  tb_free(&type);
}

// The second character is read only when the first is a lower-case letter, so a string that ends
// at "p" is not read beyond its end.
static bool lower2 (const char *p) { return std::islower(static_cast<unsigned char>(p[0])) &&
                                            std::islower(static_cast<unsigned char>(p[1])); }

// Appends the function name of "n" bytes at "name" to "result" and turns the forms of
// constructors, destructors, operators and conversion operators into their source text.
static void parse_function_name (demangle_state *s, const char *name, size_t n,
                                 text_buffer *result)
{
  // The raw name goes in first and serves as the result whenever no special form matches, as for
  // "__init". The forms that do match clear the whole buffer and not just the name, so "result"
  // must be empty on entry.
  tb_append_n(result, name, n);
  // "name" usually runs on into the signature; the copy ends at "n" bytes, as strcmp and
  // parse_type need.
  char *text = copy_run(name, n);
  if (style_lucid_arm(s) && (std::strcmp(text, "__ct") == 0 || std::strcmp(text, "__dt") == 0))
    {
      // Leaves the name empty and only counts the member. The class is not known yet; it comes
      // with the signature, which adds the name there.
      if (text[2] == 'c')
        s->constructor_count++;
      else
        s->destructor_count++;
      tb_clear(result);
    }
  else if (n > 9 && text[0] == 'o' && text[1] == 'p' && is_marker(text[2]) &&
           std::strncmp(text + 3, "assign_", 7) == 0)
    {
      // The code after "assign_" is the plain operator, and the "=" is added here:
      // "op$assign_plus" gives "operator+=". This form is tested before the general one, which
      // would look up "assign_plus" and find nothing.
      if (const operator_entry *entry = find_operator(text + 10, n - 10))
        {
          tb_clear(result);
          tb_append(result, "operator");
          tb_append(result, entry->printed);
          tb_append(result, "=");
        }
    }
  else if (n >= 3 && text[0] == 'o' && text[1] == 'p' && is_marker(text[2]))
    {
      if (const operator_entry *entry = find_operator(text + 3, n - 3))
        {
          tb_clear(result);
          tb_append(result, "operator");
          tb_append(result, entry->printed);
        }
    }
  else if (n > 4 && std::strncmp(text, "type", 4) == 0 && is_marker(text[4]))
    conversion_operator(s, text + 5, result);
  else if (n > 4 && std::strncmp(text, "__op", 4) == 0)
    conversion_operator(s, text + 4, result);
  else if (n >= 4 && text[0] == '_' && text[1] == '_' && std::islower(static_cast<unsigned char>(text[2])))
    {
      // Two letters, or 'a' and two letters for the assigning operators: "__pl" gives "operator+"
      // and "__apl" gives "operator+=". Other lengths are not looked up and stay ordinary function
      // names.
      const operator_entry *entry = nullptr;
      if (n == 4 && lower2(text + 2))
        entry = find_operator(text + 2, 2);
      else if (n == 5 && text[2] == 'a' && lower2(text + 3))
        entry = find_operator(text + 2, 3);
      if (entry)
        {
          tb_clear(result);
          tb_append(result, "operator");
          tb_append(result, entry->printed);
        }
    }
  std::free(text);
}

// Parses "text" as a type with a state of its own made with "options".
static char *operator_conversion_text (const char *text, int options)
{
  if (*text == '\0')
    return nullptr;
  // The state is local, so all of its lists have to be freed before returning, whether or not the
  // type parsed.
  demangle_state s {};
  s.options = options;
  s.name_length = std::strlen(text);
  const char *cursor = text;
  text_buffer type;
  tb_init(&type);
  char *out = nullptr;
  if (parse_type(&s, &cursor, &type))
    {
      text_buffer whole;
      tb_init(&whole);
      tb_append(&whole, "operator ");
      tb_append_buffer(&whole, &type);
      out = tb_copy(&whole);
      tb_free(&whole);
    }
  tb_free(&type);
  forget_argument_types(&s);
  forget_template_args(&s);
  forget_qualifiers_and_basics(&s);
  return out;
}

static char *operator_text (const operator_entry *entry, const char *suffix)
{
  // Accepting null lets the callers pass the result of find_operator straight on.
  if (!entry)
    return nullptr;
  size_t n = std::strlen(entry->printed);
  // Room for "operator" (8), the printed text, the suffix and the terminator: "+" with the suffix
  // "=" takes 8 + 1 + 1 + 1 = 11 bytes. The final strcpy writes the terminator, which the two
  // memcpy calls leave out.
  char *out = static_cast<char *>(checked_alloc(8 + n + std::strlen(suffix) + 1));
  std::memcpy(out, "operator", 8);
  std::memcpy(out + 8, entry->printed, n);
  std::strcpy(out + 8 + n, suffix);
  return out;
}

// Handles an operator name standing alone, with the same forms as parse_function_name but without
// constructors and destructors. A name that is no operator gives null here, not the raw name; a
// non-null result belongs to the caller.
char *demangle_operator_name (const char *name, int options)
{
  if (!name)
    return nullptr;
  if ((options & DEMANGLE_STYLE_MASK) == 0)
    options |= current_demangling_style;
  size_t n = std::strlen(name);
  // Tested before the operator codes, so the text after "__op" is read as a type and not looked up
  // in the table.
  if (n > 4 && std::strncmp(name, "__op", 4) == 0)
    return operator_conversion_text(name + 4, options);
  if (name[0] == '_' && name[1] == '_')
    {
      if (n == 4 && lower2(name + 2))
        return operator_text(find_operator(name + 2, 2), "");
      if (n == 5 && name[2] == 'a' && lower2(name + 3))
        return operator_text(find_operator(name + 2, 3), "");
      return nullptr;
    }
  if (n >= 10 && name[0] == 'o' && name[1] == 'p' && is_marker(name[2]) &&
      std::strncmp(name + 3, "assign_", 7) == 0)
    return operator_text(find_operator(name + 10, n - 10), "=");
  if (n >= 3 && name[0] == 'o' && name[1] == 'p' && is_marker(name[2]))
    return operator_text(find_operator(name + 3, n - 3), "");
  if (n >= 5 && std::strncmp(name, "type", 4) == 0 && is_marker(name[4]))
    return operator_conversion_text(name + 5, options);
  return nullptr;
}

// ---- Special names ------------------------------------------------------------------

// Reads one class of a virtual table's or static member's class list into "result":
// a qualified name, a template, a length-prefixed name or the text up to "stop".
// "whole_length" makes a length beyond the text a failure (static members); otherwise
// such a length appends nothing and only its digits are consumed.
static bool read_special_class (demangle_state *s, const char **cursor, const char *stop,
                                text_buffer *result, bool whole_length)
{
  // Works on a copy of the cursor, which is stored only on success. "result" may already hold part
  // of a class when this fails; parse_special_name clears it.
  const char *p = *cursor;
  if (*p == 'Q' || *p == 'K')
    {
      if (!parse_qualified_name(s, &p, result, false, true, -1))
        return false;
    }
  else if (*p == 't')
    {
      if (!parse_template(s, &p, result, nullptr, true))
        return false;
    }
  else if (std::isdigit(static_cast<unsigned char>(*p)))
    {
      int n = read_decimal(&p);
      // The length is checked against the whole rest of the text and not against "stop"; the
      // callers then compare the position reached with the marker they had found. A length that
      // saturated at INT_MAX fails the check too.
      if (static_cast<size_t>(n) <= remaining_length(p))
        {
          tb_append_n(result, p, n);
          p += n;
        }
      else if (whole_length)
        return false;
    }
  else
    {
      // A class without a code or length is taken literally up to the marker, or to the end of the
      // text when there is none.
      size_t n = stop ? static_cast<size_t>(stop - p) : remaining_length(p);
      tb_append_n(result, p, n);
      p += n;
    }
  *cursor = p;
  return true;
}

static const char *next_marker (const char *p)
{
  for (; *p; p++)
    if (is_marker(*p))
      return p;
  return nullptr;
}

static bool special_virtual_table (demangle_state *s, const char **cursor, text_buffer *result)
{
  const char *p = *cursor;
  if (std::strncmp(p, "__vt_", 5) == 0)
    p += 5;
  else if (std::strncmp(p, "_vt", 3) == 0 && is_marker(p[3]))
    p += 4;
  else
    return false;
  while (*p)
    {
      // The marker is looked up before the class is read, and the class must end exactly on it.
      // "_vt$3Foo$3Bar" reads "Foo", steps over the '$' and adds "::", then reads "Bar" with no
      // marker left, giving "Foo::Bar virtual table".
      const char *marker = next_marker(p);
      if (!read_special_class(s, &p, marker, result, false))
        return false;
      if (marker)
        {
          if (p != marker)
            return false;
          tb_append(result, "::");
          p++;
        }
    }
  tb_append(result, " virtual table");
  *cursor = p;
  return true;
}

static bool special_static_member (demangle_state *s, const char **cursor, text_buffer *result)
{
  // "_3Foo$bar" becomes "Foo::bar": the class has to fill the text between the '_' and the first
  // marker, and all that follows the marker is copied as the member's name.
  const char *p = *cursor;
  if (p[0] != '_' || !(std::isdigit(static_cast<unsigned char>(p[1])) || p[1] == 'Q' || p[1] == 't'))
    return false;
  const char *marker = next_marker(p);
  if (!marker)
    return false;
  p++;
  if (!read_special_class(s, &p, marker, result, true) || p != marker)
    return false;
  p++;
  tb_append(result, "::");
  tb_append(result, p);
  *cursor = p + remaining_length(p);
  return true;
}

static bool special_thunk (demangle_state *s, const char **cursor, text_buffer *result)
{
  const char *p = *cursor;
  if (std::strncmp(p, "__thunk_", 8) != 0)
    return false;
  p += 8;
  int delta = read_decimal(&p);
  if (*p == '\0')
    return false;
  // Steps over the one character between the number and the target's name; the check before it
  // keeps this from passing the terminator.
  p++;
  // The target is a whole mangled name of its own. It is demangled on the same state, so it counts
  // against the same work and depth limits, and if it does not demangle the thunk fails as well.
  char *target = demangle_nested(s, p, remaining_length(p));
  if (!target)
    return false;
  char head[64];
  // The number is printed negated, so "__thunk_4_" shows "delta:-4". The value lies between 0 and
  // INT_MAX, so the negation cannot overflow, and the longest head takes 47 characters plus the
  // terminator.
  std::snprintf(head, sizeof head, "virtual function thunk (delta:%d) for ", -delta);
  tb_append(result, head);
  tb_append(result, target);
  std::free(target);
  *cursor = p + remaining_length(p);
  return true;
}

static bool special_type_info (demangle_state *s, const char **cursor, text_buffer *result)
{
  // 'i' and 'f' after "__t" tell the node from the function. An ordinary function name can begin
  // the same way, which is why the class has to account for all of the remaining text.
  const char *p = *cursor;
  if (std::strncmp(p, "__t", 3) != 0 || (p[3] != 'i' && p[3] != 'f'))
    return false;
  const char *what = p[3] == 'i' ? " type_info node" : " type_info function";
  p += 4;
  bool ok;
  if (*p == 'Q' || *p == 'K')
    ok = parse_qualified_name(s, &p, result, false, true, -1);
  else if (*p == 't')
    ok = parse_template(s, &p, result, nullptr, true);
  else
    ok = parse_basic_type(s, &p, result);
  // The class must use the whole rest; an empty one is no type-information record.
  if (!ok || *p != '\0' || tb_empty(result))
    return false;
  tb_append(result, what);
  *cursor = p;
  return true;
}

// The compiler-made names of the family styles: destructors, virtual tables, static data
// members, thunks and type-information records.  On failure the result is empty and the
// cursor unchanged.
static bool parse_special_name (demangle_state *s, const char **cursor, text_buffer *result)
{
  const char *p = *cursor;
  // A destructor: "_", a marker, "_", then the signature, which starts with the class.
  if (p[0] == '_' && is_marker(p[1]) && p[2] == '_')
    {
      // Only the mark is consumed: for "_$_3Foo" the cursor ends at "3Foo", the result stays
      // empty, and the raised count tells the signature that the class it reads is being
      // destroyed.
      char next = p[3];
      if (!(std::isdigit(static_cast<unsigned char>(next)) || next == 'Q' || next == 't'))
        return false;
      *cursor = p + 3;
      s->destructor_count++;
      return true;
    }
  using special_parser = bool (*) (demangle_state *, const char **, text_buffer *);
  // The four forms begin differently, so no name can match two of them and their order does not
  // affect the result.
  static const special_parser parsers[] = {
    special_virtual_table, special_static_member, special_thunk, special_type_info,
  };
  for (special_parser parser : parsers)
    {
      if (parser(s, &p, result))
        {
          *cursor = p;
          return true;
        }
      // A parser that gave up may have written part of a class; the next one, and parse_prefix
      // after them, must start with empty text.
      tb_clear(result);
      p = *cursor;
    }
  return false;
}

// ---- The prefix ---------------------------------------------------------------------

// ARM virtual-table names: "__vtbl__" and length-prefixed class names separated by "__";
// the classes print in the reverse of their order.
static bool parse_arm_virtual_table (demangle_state *s, const char **cursor, text_buffer *result)
{
  const char *p = *cursor;
  if (std::strncmp(p, "__vtbl__", 8) != 0)
    return false;
  p += 8;
  // The list is walked twice. The first walk proves that each length is at least 1 and fits the
  // text, before anything is written, because the caller goes on to try an ordinary function name
  // when this returns false. The second walk can then use the lengths unchecked.
  const char *list = p;
  // Check the whole list first.
  for (;;)
    {
      if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
      int n = read_decimal(&p);
      if (n < 1 || static_cast<size_t>(n) > remaining_length(p))
        return false;
      p += n;
      if (std::strncmp(p, "__", 2) != 0)
        break;
      p += 2;
    }
  const char *end = p;
  p = list;
  while (p < end)
    {
      int n = read_decimal(&p);
      text_buffer name;
      tb_init(&name);
      parse_arm_template_name(s, p, n, &name);
      p += n;
      // Each later class goes in front: with "__vtbl__3Foo__3Bar" the result is first "Foo", then
      // "::Foo", then "Bar::Foo".
      if (!tb_empty(result))
        tb_prepend(result, "::");
      tb_prepend_buffer(result, &name);
      tb_free(&name);
      if (std::strncmp(p, "__", 2) == 0 && p < end)
        p += 2;
    }
  tb_append(result, " virtual table");
  *cursor = end;
  return true;
}

// Finds the "__" that ends a function name: the first one, or the last two underscores
// of a longer run.
static const char *find_name_end (const char *text)
{
  const char *p = text_search(text, "__");
  if (!p)
    return nullptr;
  // In "foo___Fi" the first pair of underscores starts at index 3, but a third one follows, so the
  // split moves on by one: the name is "foo_" and the codes are "Fi".
  while (p[2] == '_')
    p++;
  return p;
}

static bool parse_prefix_at (demangle_state *s, const char **cursor, text_buffer *result)
{
  const char *text = *cursor;
  const char *scan = find_name_end(text);
  if (!scan)
    return false;
  // The name starts with its separator, so there is no plain function name before it: it is a
  // constructor, a virtual table, or a name with leading underscores of its own, such as an
  // operator.
  if (scan == text)
    {
      char next = scan[2];
      bool class_code = std::isdigit(static_cast<unsigned char>(next)) || next == 'Q' ||
                        next == 't' || next == 'K' || next == 'H';
      if (class_code)
        {
          // In the family styles "__3Foo" is a constructor: the count goes up, the result stays
          // empty and the signature reads the class at "3Foo". In the other styles the digits are
          // skipped and the rest of the text is itself the name.
          if (style_family(s))
            s->constructor_count++;
          else if (std::isdigit(static_cast<unsigned char>(next)))
            {
              const char *p = scan + 2;
              read_decimal(&p);
              tb_append(result, p);
              *cursor = p + remaining_length(p);
              return true;
            }
          *cursor = scan + 2;
          return true;
        }
      if (style_lucid_arm(s) && parse_arm_virtual_table(s, cursor, result))
        return true;
      // The leading underscores belong to the name, so the search for the separator starts after
      // them: in "__pl__3Foo" the name is "__pl", printed "operator+", and the signature starts at
      // "3Foo". A separator with nothing after it does not count.
      const char *p = text;
      while (*p == '_')
        p++;
      const char *end = text_search(p, "__");
      if (!end || end[2] == '\0')
        return false;
      parse_function_name(s, text, end - text, result);
      *cursor = end + 2;
      return true;
    }
  // The whole text is one template name here, so it is consumed entirely and no signature is left
  // to read.
  if (style_arm(s) && scan[2] == 'p' && scan[3] == 't')
    {
      size_t n = remaining_length(text);
      parse_arm_template_name(s, text, n, result);
      *cursor = text + n;
      return true;
    }
  // A name that merely ends in "__" has no codes after it and is not taken as mangled.
  if (scan[2] == '\0')
    return false;
  parse_function_name(s, text, scan - text, result);
  *cursor = scan + 2;
  return true;
}

// The part before the signature: global constructor and destructor records, then the
// function name that ends at "__".
static bool parse_prefix (demangle_state *s, const char **cursor, text_buffer *result)
{
  const char *p = *cursor;
  // The length test comes first: it guarantees that p[10], the second marker, exists. The two
  // markers have to be the same character.
  if (remaining_length(p) > 10 && std::strncmp(p, "_GLOBAL_", 8) == 0 && is_marker(p[8]) &&
      (p[9] == 'I' || p[9] == 'D') && p[10] == p[8])
    {
      // 2 marks a global record and leaves the count even. A member constructor or destructor adds
      // 1 to that, and the signature takes the 1 off again, so one counter carries both facts: 3
      // is a destructor named by a global destructor record.
      if (p[9] == 'I')
        s->constructor_count = 2;
      else
        s->destructor_count = 2;
      p += 11;
      // demangle_with_state tried the special names only at the start of the whole name, so the
      // name behind the record's head needs a try of its own.
      if (style_family(s) && parse_special_name(s, &p, result))
        {
          *cursor = p;
          return true;
        }
    }
  else if (style_arm(s) && std::strncmp(p, "__std__", 7) == 0)
    {
      s->destructor_count = 2;
      p += 7;
    }
  else if (style_arm(s) && std::strncmp(p, "__sti__", 7) == 0)
    {
      s->constructor_count = 2;
      p += 7;
    }
  const char *rest = p;
  if (parse_prefix_at(s, &p, result))
    {
      *cursor = p;
      return true;
    }
  // The name a global record is keyed to need not be mangled. "_GLOBAL_$I$main" finds no "__" in
  // "main", so "main" is taken as it stands and demangle_with_state puts the head before it.
  if (s->constructor_count == 2 || s->destructor_count == 2)
    {
      tb_clear(result);
      tb_append(result, rest);
      *cursor = rest + remaining_length(rest);
      return true;
    }
  return false;
}

// ---- The signature ------------------------------------------------------------------

static void append_return_type (text_buffer *result, const text_buffer *type)
{
  // Both pieces go to the front, so the space has to come first: "foo" becomes " foo", then "int
  // foo".
  tb_prepend(result, " ");
  tb_prepend_buffer(result, type);
}

// Reads the codes after the prefix: the class, the member kind, the argument list and,
// in the kivu style, template functions and return types.
static bool parse_signature (demangle_state *s, const char **cursor, text_buffer *result)
{
  const char *p = *cursor;
  bool ok = true;
  // "expect_args" is set by a class code and makes the same turn read the argument list;
  // "args_done" records that a list was read, so the step after the loop does not read another;
  // "return_type_due" holds between a template function and the '_' that introduces its return
  // type.
  bool expect_args = false;
  bool args_done = false;
  bool return_type_due = false;
  const char *class_start = nullptr;   // where the class text with its codes began
  while (ok && *p)
    {
      const char *code = p;
      switch (*p)
        {
        case 'Q':
          {
            // Starts at the 'S' or 'C' codes that came before the class, if there were any, so
            // that they are remembered with it: for "C3Foo" the entry is all five characters, not
            // just "3Foo".
            const char *start = class_start ? class_start : code;
            // Reserved before the parse so that this name is numbered ahead of the names nested in
            // it.
            int slot = reserve_basic_slot(s);
            ok = parse_qualified_name(s, &p, result, true, false, slot);
            if (ok)
              remember_argument_type(s, start, p - start);
            class_start = nullptr;
            if (style_family(s))
              expect_args = true;
            break;
          }
        case 'K':
          // Unlike 'Q', this form takes no slot, hence the -1, and is not remembered as an
          // argument type.
          ok = parse_qualified_name(s, &p, result, true, false, -1);
          if (style_family(s))
            expect_args = true;
          break;
        case 'S':
        case 'C':
          if (!class_start)
            class_start = code;
          // The flags are only noted here; the words are added after the argument list, at the end
          // of the signature.
          if (*p == 'S')
            s->is_static = 1;
          else
            s->is_const = 1;
          p++;
          break;
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
          {
            const char *start = class_start ? class_start : code;
            ok = parse_class(s, &p, result);
            if (ok)
              remember_argument_type(s, start, p - start);
            class_start = nullptr;
            if (style_family(s))
              expect_args = true;
            break;
          }
        case 'F':
          args_done = true;
          // In these styles the argument list starts with no remembered types, so the class read
          // before it does not take a number.
          if (style_lucid_arm(s))
            forget_argument_types(s);
          p++;
          ok = parse_argument_list(s, &p, result);
          break;
        case 't':
          {
            const char *start = class_start ? class_start : code;
            int slot = reserve_basic_slot(s);
            text_buffer text, bare;
            tb_init(&text);
            tb_init(&bare);
            // The two prepends below move all of the text gathered so far, so its length is
            // charged to the work limit before the template is parsed.
            ok = demangle_charge(s, static_cast<long>(tb_length(result))) &&
                 parse_template(s, &p, &text, &bare, true);
            if (ok)
              {
                store_basic_slot(s, slot, text.begin, tb_length(&text));
                tb_prepend(result, "::");
                tb_prepend_buffer(result, &text);
                // Only an odd count means that this class is the one being destroyed or
                // constructed; lowering it leaves 0, or 2 for a global record. With "Foo<int>" in
                // "text" and "Foo" in "bare", an empty result becomes "Foo<int>::~Foo" for a
                // destructor and "Foo<int>::Foo" for a constructor.
                if (s->destructor_count % 2 == 1)
                  {
                    tb_append(result, "~");
                    tb_append_buffer(result, &bare);
                    s->destructor_count--;
                  }
                else if (s->constructor_count % 2 == 1)
                  {
                    tb_append_buffer(result, &bare);
                    s->constructor_count--;
                  }
                remember_argument_type(s, start, p - start);
              }
            tb_free(&text);
            tb_free(&bare);
            class_start = nullptr;
            expect_args = true;
            break;
          }
        case 'H':
          if (!style_kivu(s))
            {
              ok = false;
              break;
            }
          ok = parse_template(s, &p, result, nullptr, false);
          // A constructor has no return type, so an odd count leaves the flag off and a later '_'
          // is rejected.
          if (ok && s->constructor_count % 2 == 0)
            return_type_due = true;
          // Steps over the one character that ends the template part, unless the text has already
          // ended.
          if (*p)
            p++;
          break;
        case '_':
          {
            // Accepted once for each template function: the flag is cleared after the type is
            // read, so a second '_' makes the name fail.
            if (!style_kivu(s) || !return_type_due)
              {
                ok = false;
                break;
              }
            p++;
            text_buffer type;
            tb_init(&type);
            ok = parse_type(s, &p, &type);
            if (ok)
              append_return_type(result, &type);
            tb_free(&type);
            return_type_due = false;
            break;
          }
        default:
          // In the family styles a character that is no code of its own begins the argument list;
          // in the others it means the name is not mangled.
          if (!style_family(s))
            {
              ok = false;
              break;
            }
          args_done = true;
          ok = parse_argument_list(s, &p, result);
          break;
        }
      // Runs in the same turn as the class code, so an argument that starts with a digit or 'Q' is
      // read as an argument and not as another class. It also runs when the class ends the text.
      if (ok && expect_args)
        {
          args_done = true;
          ok = parse_argument_list(s, &p, result);
          expect_args = false;
        }
      if (ok && p == code)
        ok = false;   // a code that reads nothing would loop for ever
    }
  // The loop has used up the text without meeting a list; parse_argument_list is still called, at
  // the end of the text, to finish the name.
  if (ok && style_family(s) && !args_done)
    ok = parse_argument_list(s, &p, result);
  if (ok && (s->options & DEMANGLE_OPT_PARAMS))
    {
      if (s->is_static)
        tb_append(result, " static");
      if (s->is_const)
        tb_append(result, " const");
    }
  *cursor = p;
  return ok;
}

// ---- Whole names --------------------------------------------------------------------

int current_demangling_style = DEMANGLE_STYLE_KIVU;

// Steps 2 to 5 of a demangling on "s": the special names or the prefix, the signature,
// the global constructor and destructor heads.  The four member fields are saved and
// restored around it; the argument types and template arguments read are freed.
static char *demangle_with_state (demangle_state *s, const char *mangled)
{
  // A nested name shares the state with the name around it, and its own constructors or static
  // members must not show up in the outer one.
  int saved[4] = { s->constructor_count, s->destructor_count, s->is_static, s->is_const };
  s->constructor_count = s->destructor_count = s->is_static = s->is_const = 0;
  char *out = nullptr;
  // demangle_enter is the last condition, so the demangle_leave at the end of the block pairs with
  // it exactly. A null or empty name, or a spent limit, gives null.
  if (mangled && *mangled && demangle_enter(s))
    {
      text_buffer result;
      tb_init(&result);
      const char *p = mangled;
      // A failed special name leaves the cursor at the start and the result empty, so the prefix
      // can begin again from there.
      bool ok = style_family(s) && parse_special_name(s, &p, &result);
      if (!ok)
        ok = parse_prefix(s, &p, &result);
      // Most special names consume the whole text and skip this; a destructor leaves its class
      // here to be read.
      if (ok && *p)
        ok = parse_signature(s, &p, &result);
      // The signature has taken off the 1 of a member by now, so exactly 2 means a global record.
      // The head is prepended even after a failure, where the text is dropped anyway.
      if (s->constructor_count == 2)
        {
          tb_prepend(&result, "global constructors keyed to ");
          s->constructor_count = 0;
        }
      else if (s->destructor_count == 2)
        {
          tb_prepend(&result, "global destructors keyed to ");
          s->destructor_count = 0;
        }
      // Charging for the finished text makes nested names, whose output is copied into the outer
      // one, count towards one total.
      if (ok && !demangle_charge(s, static_cast<long>(tb_length(&result))))
        ok = false;
      forget_argument_types(s);
      forget_template_args(s);
      if (ok)
        out = tb_copy(&result);
      tb_free(&result);
      demangle_leave(s);
    }
  s->constructor_count = saved[0];
  s->destructor_count = saved[1];
  s->is_static = saved[2];
  s->is_const = saved[3];
  return out;
}

char *demangle_nested (demangle_state *s, const char *text, size_t length)
{
  // The outer name's lists are set aside and replaced by empty ones, because demangle_with_state
  // frees the lists it finds in the state when it finishes. Without this, the outer name would
  // lose its types and template arguments. The qualifier and basic lists are not set aside and
  // stay shared.
  char **types = s->argument_types;
  int type_count = s->argument_type_count, type_capacity = s->argument_type_capacity;
  char **args = s->template_args;
  int arg_count = s->template_arg_count;
  s->argument_types = nullptr;
  s->argument_type_count = s->argument_type_capacity = 0;
  s->template_args = nullptr;
  s->template_arg_count = 0;
  // The parsers read up to the terminator, so a name that is part of a longer text needs a copy of
  // its own.
  char *name = copy_run(text, length);
  char *out = demangle_with_state(s, name);
  std::free(name);
  // Nothing is lost by overwriting the fields: the nested run has freed its own lists, or never
  // made any if it was refused at entry.
  s->argument_types = types;
  s->argument_type_count = type_count;
  s->argument_type_capacity = type_capacity;
  s->template_args = args;
  s->template_arg_count = arg_count;
  return out;
}

// True for a name no style can have mangled, told without parsing it: every special name,
// global constructor or destructor record and style-specific prefix begins with '_', and
// every other mangled name has the "__" that ends its function name.  Most symbols of a
// C program are such names, and the parse would only find out the same more slowly.
static bool cannot_be_mangled (const char *name)
{
  if (name[0] == '_')
    return false;
  // Looks for two underscores in a row: "read_line" has none and is turned away at once, while
  // "foo__Fi" goes on to the parser. The step past a final '_' lands on the terminator, where
  // strchr finds nothing.
  for (const char *p = name; (p = std::strchr(p, '_')); p++)
    if (p[1] == '_')
      return false;
  return true;
}

char *demangle_name (const char *mangled, int options)
{
  // Null means that the name is not mangled and should be shown as it is; otherwise the result is
  // allocated and the caller frees it.
  if (!mangled || !*mangled || cannot_be_mangled(mangled))
    return nullptr;
  // Options without a style take the current one; a style given by the caller is left as it is.
  if ((options & DEMANGLE_STYLE_MASK) == 0)
    options |= current_demangling_style;
  demangle_state s {};
  s.options = options;
  s.name_length = std::strlen(mangled);
  char *out = demangle_with_state(&s, mangled);
  // Frees what demangle_with_state leaves behind on purpose, after a failure as well as after a
  // success.
  forget_qualifiers_and_basics(&s);
  return out;
}
