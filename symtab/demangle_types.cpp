// symtab/demangle_types.cpp: the C++ demangler's grammar inside names.
//
// Divisions, in order: small helpers; basic types; types with their declarators;
// argument lists; qualified names; class names; template values; templates.  Every
// routine returns success or failure and never reads past the NUL of its text.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/memory.h"
#include "symtab/demangle.h"
#include "symtab/demangle_internal.h"

// ---- Helpers ------------------------------------------------------------------------

static bool is_digit (char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Affects printing alone: argument types are parsed and remembered whether or not this is set,
// because later "T" and "N" codes refer to them by position.
static bool with_params (const demangle_state *s) { return (s->options & DEMANGLE_OPT_PARAMS) != 0; }

// Decides whether "C" and "V" leave any text. The letters are consumed either way, so the cursor
// ends at the same place with or without the option.
static bool with_qualifiers (const demangle_state *s)
{
  return (s->options & DEMANGLE_OPT_QUALIFIERS) != 0;
}

// Appends a blank when the result is not empty, then "text".
static void append_word (text_buffer *result, const char *text)
{
  if (!tb_empty(result))
    tb_append(result, " ");
  tb_append(result, text);
}

// A reference to a template argument after "X", "Y" or "z": two indexes, the first
// within the template-argument table when there is one.  Appends the argument (or "T%d"
// without a table).  A reference to an argument not read yet fails.
static bool parse_template_arg_reference (demangle_state *s, const char **cursor,
                                          text_buffer *result, text_buffer *also)
{
  int i = read_index(cursor);
  if (i == -1)
    return false;
  // The range test applies when a table exists. Without one, any index that reads correctly is
  // accepted and printed as a placeholder such as "T0".
  if (s->template_args && i >= s->template_arg_count)
    return false;
  // The second index is not used, but it has to be consumed so that the cursor ends on the code
  // after the reference.
  if (read_index(cursor) == -1)
    return false;
  if (!s->template_args)
    {
      char name[16];
      std::snprintf(name, sizeof name, "T%d", i);
      tb_append(result, name);
      if (also)
        tb_append(also, name);
      return true;
    }
  const char *arg = s->template_args[i];
  // parse_template zeroes the table before it reads the arguments, so a null slot means the
  // argument is still being parsed or comes later.
  if (!arg)
    return false;
  tb_append(result, arg);
  if (also)
    tb_append(also, arg);
  return true;
}

// Reads a length-prefixed name (digits, then that many characters) into "result"; a
// missing length or one beyond the remaining text fails.
static bool read_counted_name (const char **cursor, text_buffer *result)
{
  const char *p = *cursor;
  if (!is_digit(*p))
    return false;
  int n = read_decimal(&p);
  // The cast also covers a negative number, which becomes a huge size_t and fails the same test.
  if (static_cast<size_t>(n) > remaining_length(p))
    return false;
  tb_append_n(result, p, n);
  *cursor = p + n;
  return true;
}

// ---- Basic types --------------------------------------------------------------------

struct basic_code {
  char code;
  const char *printed;
};
static const basic_code basic_codes[] = {
  { 'v', "void" }, { 'x', "long long" }, { 'l', "long" }, { 'i', "int" },
  { 's', "short" }, { 'b', "bool" }, { 'c', "char" }, { 'w', "wchar_t" },
  { 'r', "long double" }, { 'd', "double" }, { 'f', "float" },
};

// Prefix letters are printed in the order they stand, then one base follows: "Ui" gives "unsigned
// int". On failure the prefix words may already be in "result"; parse_type, the caller, clears
// them.
bool parse_basic_type (demangle_state *s, const char **cursor, text_buffer *result)
{
  const char *p = *cursor;
  for (;; p++)
    {
      if (*p == 'C' || *p == 'V')
        {
          if (with_qualifiers(s))
            append_word(result, *p == 'C' ? "const" : "volatile");
        }
      else if (*p == 'U')
        append_word(result, "unsigned");
      else if (*p == 'S')
        append_word(result, "signed");
      else if (*p == 'J')
        append_word(result, "__complex");
      else
        break;
    }
  for (const basic_code &entry : basic_codes)
    if (*p == entry.code)
      {
        append_word(result, entry.printed);
        *cursor = p + 1;
        return true;
      }
  // A type may end without a base, so a lone "U" yields "unsigned". The terminator is left for the
  // caller. An empty type therefore succeeds without moving the cursor, and loops that call
  // parse_type must check for progress.
  if (*p == '\0' || *p == '_')
    {
      *cursor = p;
      return true;
    }
  if (*p == 'G')
    {
      // "G" is accepted here just in front of a length-prefixed class name.
      if (!is_digit(p[1]))
        return false;
      p++;
    }
  if (is_digit(*p))
    {
      // The slot is taken before the name is parsed, so an outer class gets a lower "B" number
      // than classes named inside its template arguments. Reserving it afterwards would shift the
      // numbers.
      int slot = reserve_basic_slot(s);
      text_buffer name;
      tb_init(&name);
      bool ok = parse_class_name(s, &p, &name);
      if (ok)
        {
          // The slot is filled once the name is complete. Until then, and for good if the parse
          // fails, a "B" that refers to it finds no name.
          store_basic_slot(s, slot, name.begin, tb_length(&name));
          if (!tb_empty(result))
            tb_append(result, " ");
          tb_append_buffer(result, &name);
          *cursor = p;
        }
      tb_free(&name);
      return ok;
    }
  if (*p == 't')
    {
      int slot = reserve_basic_slot(s);
      text_buffer name;
      tb_init(&name);
      bool ok = parse_template(s, &p, &name, nullptr, true);
      if (ok)
        {
          store_basic_slot(s, slot, name.begin, tb_length(&name));
          tb_append_buffer(result, &name);
          *cursor = p;
        }
      tb_free(&name);
      return ok;
    }
  return false;
}

// ---- Types --------------------------------------------------------------------------

// "M" (pointer to member function) and "O" (pointer to data member) after their letter:
// the class, for "M" the method's qualifiers and argument list, and the closing "_".
static bool parse_member_pointer (demangle_state *s, const char **cursor, bool method,
                                  text_buffer *declarator)
{
  // With "PM3FooFi_v" the declarator arrives as "*" and becomes "*)", "::*)", "Foo::*)",
  // "(Foo::*)" and, with parameters printed, "(Foo::*)(int)". The "v" after the "_" is left as the
  // base, giving "void (Foo::*)(int)".
  const char *p = *cursor;
  if (!is_digit(*p) && *p != 't')
    return false;
  tb_append(declarator, ")");
  tb_prepend(declarator, "::");
  text_buffer name;
  tb_init(&name);
  bool ok = *p == 't' ? parse_template(s, &p, &name, nullptr, true)
                      : read_counted_name(&p, &name);
  if (ok)
    tb_prepend_buffer(declarator, &name);
  tb_free(&name);
  if (!ok)
    return false;
  tb_prepend(declarator, "(");
  // The qualifiers come before the argument list in the mangled text but are printed after it, so
  // they are held in flags until the list has been written.
  bool is_const = false, is_volatile = false;
  if (method)
    {
      if (*p == 'C')
        {
          is_const = true;
          p++;
        }
      if (*p == 'V')
        {
          is_volatile = true;
          p++;
        }
      if (*p != 'F')
        return false;
      p++;
      if (!parse_argument_list(s, &p, declarator))
        return false;
    }
  // The "_" is required for both forms. It separates the member part from the type that follows,
  // which parse_type_modifiers goes on to read.
  if (*p != '_')
    return false;
  p++;
  if (with_qualifiers(s))
    {
      if (is_const)
        tb_append(declarator, tb_empty(declarator) ? "const" : " const");
      if (is_volatile)
        tb_append(declarator, tb_empty(declarator) ? "volatile" : " volatile");
    }
  *cursor = p;
  return true;
}

// The modifiers before a type's base: pointers, references, arrays, functions, members,
// const, and "T" (the rest of the type is read from a remembered argument type).  The
// caller's cursor ends after the last modifier or, after a "T", just after its count;
// "*base" is where the base is to be read.
static bool parse_type_modifiers (demangle_state *s, const char **cursor, const char **base,
                                  text_buffer *declarator)
{
  const char *p = *cursor;
  const char *caller_end = nullptr;     // set by the first "T"
  for (;;)
    {
      // Each modifier may move the whole declarator: charge its length.
      if (!demangle_charge(s, 1 + static_cast<long>(tb_length(declarator))))
        return false;
      switch (*p)
        {
        case 'P':
        case 'p':
          // Modifiers stand outermost first, so each later one goes in front of those already
          // read: "PCc" builds "*", then "const *", and ends as "char const *", while "CPc" builds
          // "const", then "*const", and ends as "char *const".
          tb_prepend(declarator, "*");
          p++;
          continue;
        case 'R':
          tb_prepend(declarator, "&");
          p++;
          continue;
        case 'A':
          {
            p++;
            // The bound is copied as text up to the "_", not evaluated. "PA10_i" turns "*" into
            // "(*)[10]" and prints "int (*)[10]"; the parentheses keep the pointer bound to the
            // name rather than to the element type.
            const char *end = std::strchr(p, '_');
            if (!end)
              return false;
            tb_prepend(declarator, "(");
            tb_append(declarator, ")[");
            tb_append_n(declarator, p, end - p);
            tb_append(declarator, "]");
            p = end + 1;
            continue;
          }
        case 'T':
          {
            p++;
            int n;
            // The count is used directly as a zero-based index, and it can refer just to arguments
            // that are already complete, since parse_argument remembers a type after parsing it.
            if (!read_short_count(&p, &n) || n >= s->argument_type_count)
              return false;
            // Only the first "T" marks where the caller's text resumes. A remembered text may
            // itself contain a "T", and the position after that one lies in a different string.
            if (!caller_end)
              caller_end = p;
            // The modifiers read so far stay in the declarator and the loop goes on in the
            // remembered text. After a first argument "Pc", the argument "PT0" collects "*", then
            // the "*" of "Pc", and prints "char **".
            p = s->argument_types[n];
            continue;
          }
        case 'F':
          p++;
          // Without the parentheses a pointer to a function would read as a function returning a
          // pointer: "PFi_v" becomes "(*)(int)" and then "void (*)(int)".
          if (!tb_empty(declarator) && *declarator->begin == '*')
            {
              tb_prepend(declarator, "(");
              tb_append(declarator, ")");
            }
          if (!parse_argument_list(s, &p, declarator))
            return false;
          // parse_argument_list stops at "_" or at the end and does not consume the "_". That is
          // done here, so the return type can be read next as the base.
          if (*p != '_' && *p != '\0')
            return false;
          if (*p == '_')
            p++;
          continue;
        case 'G':
          p++;
          continue;
        case 'M':
        case 'O':
          {
            bool method = *p == 'M';
            p++;
            if (!parse_member_pointer(s, &p, method, declarator))
              return false;
            continue;
          }
        case 'C':
          if (with_qualifiers(s))
            {
              if (tb_empty(declarator))
                tb_prepend(declarator, "const");
              else
                tb_prepend(declarator, "const ");
            }
          p++;
          continue;
        default:
          break;
        }
      // Every modifier case continues or returns, so this is reached just for a code that is not a
      // modifier. The break inside the switch leaves the switch, and this one ends the loop.
      break;
    }
  *cursor = caller_end ? caller_end : p;
  *base = p;
  return true;
}

// Reads the modifiers into a separate declarator, then the base into "result", and joins the two
// with a blank. On success the cursor moves past the type. On failure it stays where it was and
// "result" is emptied once the parse has begun, so callers should pass a buffer whose earlier text
// they can lose.
bool parse_type (demangle_state *s, const char **cursor, text_buffer *result)
{
  if (!demangle_enter(s))
    return false;
  text_buffer declarator;
  tb_init(&declarator);
  const char *base = nullptr;
  const char *after_modifiers = *cursor;
  bool ok = parse_type_modifiers(s, &after_modifiers, &base, &declarator);
  // The two positions differ when a "T" sent the parse into a remembered text. In that case "p"
  // ends inside that text and must not become the caller's cursor.
  bool from_remembered = ok && after_modifiers != base;
  const char *p = base;
  if (ok)
    {
      if (*p == 'Q' || *p == 'K')
        {
          int slot = reserve_basic_slot(s);
          // Appended rather than put in front, and not as a function's class: a pending
          // constructor or destructor must not be used up by a class that merely occurs in an
          // argument type.
          ok = parse_qualified_name(s, &p, result, false, true, slot);
        }
      else if (*p == 'B')
        {
          p++;
          int n;
          // A slot can be reserved but still empty, for example when a class refers to itself
          // inside its own template arguments. The null test makes such a reference fail.
          ok = read_short_count(&p, &n) && n < s->basic_count && s->basic_names[n];
          if (ok)
            tb_append(result, s->basic_names[n]);
        }
      else if (*p == 'X' || *p == 'Y')
        {
          p++;
          ok = parse_template_arg_reference(s, &p, result, nullptr);
        }
      else
        ok = parse_basic_type(s, &p, result);
    }
  if (ok && !tb_empty(&declarator))
    {
      tb_append(result, " ");
      tb_append_buffer(result, &declarator);
    }
  tb_free(&declarator);
  // Charging the length of the finished text bounds names whose back-references make the output
  // grow much faster than the input.
  if (ok)
    ok = demangle_charge(s, static_cast<long>(tb_length(result)));
  if (!ok)
    tb_clear(result);
  else
    *cursor = from_remembered ? after_modifiers : p;
  demangle_leave(s);
  return ok;
}

// ---- Argument lists -----------------------------------------------------------------

// One argument: a type, whose mangled text is remembered as the next argument type.
// With parameters printed, it goes to "result" after ", " when "after_another".
static bool parse_argument (demangle_state *s, const char **cursor, text_buffer *result,
                            bool after_another)
{
  const char *start = *cursor;
  text_buffer type;
  tb_init(&type);
  bool ok = parse_type(s, cursor, &type);
  if (ok)
    {
      // Remembered even when parameters are not printed, since a later index counts every
      // argument. The text kept is the mangled one, which parse_repeat and the "T" modifier parse
      // again.
      remember_argument_type(s, start, *cursor - start);
      if (with_params(s))
        {
          if (after_another)
            tb_append(result, ", ");
          tb_append_buffer(result, &type);
        }
    }
  tb_free(&type);
  return ok;
}

// "N" (repeat) and "T" (back-reference) in an argument list, after their letter: the
// remembered argument type parsed again, once for "T" and the repeat count for "N".
static bool parse_repeat (demangle_state *s, const char **cursor, bool repeat,
                          text_buffer *result, bool *any)
{
  const char *p = *cursor;
  int r = 1;
  if (repeat && !read_short_count(&p, &r))
    return false;
  int t;
  // With more than nine remembered types the arm style writes an index of several digits, read
  // here as a plain decimal. Zero is refused because these indexes start at 1.
  if (style_arm(s) && s->argument_type_count > 9)
    {
      t = read_decimal(&p);
      if (t == 0)
        return false;
    }
  else if (!read_short_count(&p, &t))
    return false;
  // The lucid and arm styles count from 1, so their "T1" means entry 0. The check below works on
  // the zero-based value and rejects what a written 0 turns into.
  if (style_lucid_arm(s))
    t--;
  if (t < 0 || t >= s->argument_type_count)
    return false;
  // A repeat count longer than the whole name is no count a compiler writes, and would
  // let a short name take any time or memory; a one-digit count (any name can hold
  // nine repeats, "f__FiN90" is ten ints) is always taken.
  if (r > 9 && static_cast<size_t>(r) > s->name_length)
    return false;
  for (int k = 0; k < r; k++)
    {
      // The text is fetched again on each turn because parse_argument moves the cursor it is
      // given. Each repetition is also remembered as an argument of its own, so after "iN20" there
      // are three entries.
      const char *text = s->argument_types[t];
      if (!parse_argument(s, &text, result, *any))
        return false;
      *any = true;
    }
  *cursor = p;
  return true;
}

// Stops at "_", at the end of the text or after "e", and leaves the "_" to the caller. With
// parameters printed, an empty text gives "(void)", "ic" gives "(int, char)" and "ie" gives
// "(int,...)". Without them nothing is written, but the types are still parsed and remembered.
bool parse_argument_list (demangle_state *s, const char **cursor, text_buffer *result)
{
  const char *p = *cursor;
  if (with_params(s))
    {
      tb_append(result, "(");
      if (*p == '\0')
        tb_append(result, "void");
    }
  bool any = false;
  while (*p != '\0' && *p != '_' && *p != 'e')
    {
      const char *before = p;
      bool ok;
      if (*p == 'N' || *p == 'T')
        {
          bool repeat = *p == 'N';
          p++;
          ok = parse_repeat(s, &p, repeat, result, &any);
        }
      else
        {
          ok = parse_argument(s, &p, result, any);
          any = true;
        }
      // The progress test matters because parse_type can succeed on an empty type without
      // consuming anything, which would otherwise keep this loop running.
      if (!ok || p == before)
        return false;
    }
  if (*p == 'e')
    {
      p++;
      if (with_params(s))
        {
          if (any)
            tb_append(result, ",");
          tb_append(result, "...");
        }
    }
  if (with_params(s))
    tb_append(result, ")");
  *cursor = p;
  return true;
}

// ---- Qualified names ----------------------------------------------------------------

// The name a constructor or destructor repeats for a class whose last component is
// "component" (a remembered qualifier): the text after its last "::", up to any "<".
static void last_component_name (const char *component, text_buffer *out)
{
  const char *start = component;
  for (const char *p = component; *p; p++)
    if (p[0] == ':' && p[1] == ':')
      start = p + 2;
  const char *end = std::strchr(start, '<');
  tb_append_n(out, start, end ? static_cast<size_t>(end - start) : std::strlen(start));
}

// Reads the component count after "Q": one digit from 1 to 9 (a "_" after it is
// skipped), or "_", a number not starting with 0, and "_".
static bool read_component_count (const char **cursor, int *count)
{
  // After "Q", "2" or "2_" means two components and "_12_" means twelve. The underscores are
  // needed for larger counts, as a component begins with its own length digits.
  const char *p = *cursor;
  if (*p >= '1' && *p <= '9')
    {
      *count = *p - '0';
      p++;
      if (*p == '_')
        p++;
    }
  else if (*p == '_' && p[1] >= '1' && p[1] <= '9')
    {
      p++;
      *count = read_decimal(&p);
      if (*p != '_')
        return false;
      p++;
    }
  else
    return false;
  *cursor = p;
  return true;
}

// Builds the name in "text" and keeps the unadorned last component in "last" for a constructor or
// destructor to repeat. "Q21A1B" gives "A::B", and as the class of a pending constructor
// "A::B::B". The cursor moves and text may be written even on failure, so callers must look at the
// return value first.
bool parse_qualified_name (demangle_state *s, const char **cursor, text_buffer *result,
                           bool as_function_class, bool append, int slot)
{
  const char *p = *cursor;
  text_buffer text, last;
  tb_init(&text);
  tb_init(&last);
  bool ok = true;
  if (*p == 'K')
    {
      p++;
      int i = read_index(&p);
      ok = i >= 0 && i < s->qualifier_count;
      if (ok)
        {
          tb_append(&text, s->qualifier_names[i]);
          last_component_name(s->qualifier_names[i], &last);
        }
    }
  else if (*p == 'Q')
    {
      p++;
      int count = 0;
      // Every component takes at least one character, so a count above what remains cannot be
      // right and is refused before the loop starts.
      ok = read_component_count(&p, &count) &&
           static_cast<size_t>(count) <= remaining_length(p);
      for (int k = 0; ok && k < count; k++)
        {
          if (*p == '_')
            p++;
          if (k)
            tb_append(&text, "::");
          tb_clear(&last);
          if (*p == 't')
            ok = parse_template(s, &p, &text, &last, true);
          else if (*p == 'X')
            {
              // parse_type empties its buffer on failure, so the component gets one of its own to
              // keep the prefix in "text" intact.
              text_buffer type;
              tb_init(&type);
              ok = parse_type(s, &p, &type);
              tb_append_buffer(&text, &type);
              tb_free(&type);
            }
          else if (*p == 'K')
            {
              p++;
              int i = read_index(&p);
              ok = i >= 0 && i < s->qualifier_count;
              if (ok)
                {
                  tb_append(&text, s->qualifier_names[i]);
                  last_component_name(s->qualifier_names[i], &last);
                }
              continue;
            }
          else
            {
              const char *name = p;
              ok = read_counted_name(&p, &text);
              if (ok)
                {
                  // "name" still points at the length digits. Reading the number again moves it to
                  // the first character, so that "last" receives the name without its length.
                  read_decimal(&name);
                  tb_append_n(&last, name, p - name);
                }
            }
          if (ok)
            ok = demangle_charge(s, static_cast<long>(tb_length(&text)));
          // Every prefix is remembered, not just the full name: "Q21A1B" adds "A" and then "A::B".
          // Later "K" indexes depend on this order.
          if (ok)
            remember_qualifier(s, text.begin, tb_length(&text));
        }
    }
  else
    ok = false;
  // Stored before the constructor or destructor part is added, because a "B" reference stands for
  // the class and not for its member.
  if (ok && slot >= 0)
    store_basic_slot(s, slot, text.begin, tb_length(&text));
  // An odd count means one is still waiting. The decrement makes it even, so the next class parsed
  // does not repeat its name as well. The destructor is tested first and wins if both are pending.
  if (ok && as_function_class &&
      (s->constructor_count % 2 == 1 || s->destructor_count % 2 == 1))
    {
      tb_append(&text, "::");
      if (s->destructor_count % 2 == 1)
        {
          tb_append(&text, "~");
          s->destructor_count--;
        }
      else
        s->constructor_count--;
      tb_append_buffer(&text, &last);
    }
  // Appending serves types and values, where the name follows earlier text. The other form puts
  // the class in front of a function name already in "result": "bar" becomes "Foo::bar".
  if (append)
    tb_append_buffer(result, &text);
  else if (!demangle_charge(s, static_cast<long>(tb_length(result))))
    ok = false;
  else
    {
      if (!tb_empty(result))
        tb_append(&text, "::");
      tb_prepend_buffer(result, &text);
    }
  tb_free(&text);
  tb_free(&last);
  *cursor = p;
  return ok;
}

// ---- Class names --------------------------------------------------------------------

bool parse_class_name (demangle_state *s, const char **cursor, text_buffer *result)
{
  const char *p = *cursor;
  int n = read_decimal(&p);
  if (static_cast<size_t>(n) > remaining_length(p))
    return false;
  parse_arm_template_name(s, p, n, result);
  *cursor = p + n;
  return true;
}

// The position of "__pt__" within the "n" bytes at "field", or null.
static const char *find_pt (const char *field, size_t n)
{
  // The bound i + 6 <= n keeps the comparison inside the field, which is followed by more mangled
  // text rather than by a NUL.
  for (size_t i = 0; i + 6 <= n; i++)
    if (std::memcmp(field + i, "__pt__", 6) == 0)
      return field + i;
  return nullptr;
}

// Expands an arm template name, or copies the field unchanged if it does not have that form.
// "Foo__pt__3_ic" gives "Foo<int,char>". There is no failure result: if an argument cannot be
// parsed the list simply ends there and is closed.
void parse_arm_template_name (demangle_state *s, const char *field, size_t n,
                              text_buffer *result)
{
  const char *pt = style_arm(s) ? find_pt(field, n) : nullptr;
  if (pt)
    {
      const char *end = field + n;
      const char *digits = pt + 6;
      const char *q = digits;
      size_t length = 0;
      // Stopping once the length exceeds "n" keeps the sum from overflowing on a long run of
      // digits; such a length cannot match the rest of the field anyway.
      while (q < end && is_digit(*q) && length <= n)
        length = length * 10 + static_cast<size_t>(*q++ - '0');
      // The length counts the "_" as well as the types, so the 3 in "Foo__pt__3_ic" covers "_ic".
      // It must reach exactly to the end of the field, which tells an encoded template from an
      // ordinary name that happens to contain "__pt__".
      if (q > digits && q < end && *q == '_' && static_cast<size_t>(end - q) == length)
        {
          tb_append_n(result, field, pt - field);
          tb_append(result, "<");
          // The types are copied out because parse_type needs a NUL to stop at, and the field runs
          // on into the rest of the name. The size end - q leaves room for that NUL in place of
          // the "_".
          char *types = static_cast<char *>(checked_alloc(end - q));
          std::memcpy(types, q + 1, end - q - 1);
          types[end - q - 1] = '\0';
          const char *t = types;
          bool first = true;
          text_buffer type;
          tb_init(&type);
          while (*t)
            {
              const char *before = t;
              tb_clear(&type);
              if (!parse_type(s, &t, &type) || t == before)
                break;
              if (!first)
                tb_append(result, ",");
              tb_append_buffer(result, &type);
              first = false;
            }
          tb_free(&type);
          std::free(types);
          tb_append(result, ">");
          return;
        }
    }
  tb_append_n(result, field, n);
}

// Puts a class in front of the function name in "result". With an empty result, class "Foo" gives
// "Foo::Foo" for a pending constructor and "Foo::~Foo" for a destructor. An ordinary method "bar"
// becomes "Foo::bar".
bool parse_class (demangle_state *s, const char **cursor, text_buffer *result)
{
  int slot = reserve_basic_slot(s);
  text_buffer name;
  tb_init(&name);
  // Putting the name in front moves the whole result: charge its length.
  bool ok = demangle_charge(s, static_cast<long>(tb_length(result))) &&
            parse_class_name(s, cursor, &name);
  if (ok)
    {
      if (s->destructor_count % 2 == 1)
        {
          tb_prepend_buffer(result, &name);
          tb_prepend(result, "~");
          s->destructor_count--;
        }
      else if (s->constructor_count % 2 == 1)
        {
          tb_prepend_buffer(result, &name);
          s->constructor_count--;
        }
      // The class can be named later both as a qualifier, by "K", and as a basic name, by "B", so
      // it is entered in both tables.
      remember_qualifier(s, name.begin, tb_length(&name));
      store_basic_slot(s, slot, name.begin, tb_length(&name));
      if (!tb_empty(result))
        tb_prepend(result, "::");
      tb_prepend_buffer(result, &name);
    }
  tb_free(&name);
  return ok;
}

// ---- Template values ----------------------------------------------------------------

enum value_kind { value_integral, value_pointer, value_boolean, value_character, value_real,
                  value_none };

// The kind of a template value from the mangled text of its type: the first code after
// the modifiers decides.
static value_kind template_value_kind (const char *type)
{
  // Skips qualifiers and similar letters to reach the code that matters: "Ci" is integral, while
  // "PCc" stops at once at "P" and is a pointer. Codes not listed below, such as a class name's
  // digit, count as integral.
  while (*type && std::strchr("CSUVFMOJ", *type))
    type++;
  switch (*type)
    {
    case 'P': case 'p': case 'R':
      return value_pointer;
    case 'b':
      return value_boolean;
    case 'c':
      return value_character;
    case 'd': case 'f': case 'r':
      return value_real;
    case 'T': case 'v':
      return value_none;
    default:
      return value_integral;
    }
}

// An optional "m" (a minus sign), then decimal digits, copied; false without digits.
static bool copy_signed_digits (const char **cursor, text_buffer *result)
{
  const char *p = *cursor;
  if (*p == 'm')
    {
      tb_append(result, "-");
      p++;
    }
  const char *digits = p;
  while (is_digit(*p))
    p++;
  if (p == digits)
    return false;
  tb_append_n(result, digits, p - digits);
  *cursor = p;
  return true;
}

static void copy_digits (const char **cursor, text_buffer *result)
{
  const char *start = *cursor;
  while (is_digit(**cursor))
    (*cursor)++;
  tb_append_n(result, start, *cursor - start);
}

// An integral value: a number, a qualified name, or "E", values joined by operators and "W".
static bool parse_integral_value (demangle_state *s, const char **cursor, text_buffer *result)
{
  const char *p = *cursor;
  if (*p == 'Q' || *p == 'K')
    {
      bool ok = parse_qualified_name(s, &p, result, false, true, -1);
      *cursor = p;
      return ok;
    }
  if (*p != 'E')
    return copy_signed_digits(cursor, result);
  // Just the "E" form recurses, so that is where a nesting level is taken. From here on every path
  // must reach the demangle_leave at the end.
  if (!demangle_enter(s))
    return false;
  p++;
  tb_append(result, "(");
  bool ok = parse_integral_value(s, &p, result);
  while (ok && *p != 'W')
    {
      const operator_entry *op = nullptr;
      // The first matching entry is taken, so an operator code that is a prefix of another must
      // come after it in the table. Text that matches no operator, including the end of the name,
      // fails and ends the loop.
      for (int i = 0; i < operator_table_size && !op; i++)
        if (std::strncmp(p, operator_table[i].mangled, std::strlen(operator_table[i].mangled)) == 0)
          op = &operator_table[i];
      if (!op)
        {
          ok = false;
          break;
        }
      p += std::strlen(op->mangled);
      tb_append(result, " ");
      tb_append(result, op->printed);
      tb_append(result, " ");
      ok = parse_integral_value(s, &p, result);
    }
  if (ok)
    {
      p++;
      tb_append(result, ")");
      *cursor = p;
    }
  demangle_leave(s);
  return ok;
}

// The value of a template value argument whose type's mangled text is "type".
static bool parse_template_value (demangle_state *s, const char **cursor, const char *type,
                                  text_buffer *result)
{
  const char *p = *cursor;
  if (*p == 'Y')
    {
      p++;
      bool ok = parse_template_arg_reference(s, &p, result, nullptr);
      *cursor = p;
      return ok;
    }
  switch (template_value_kind(type))
    {
    case value_none:
      return false;
    case value_integral:
      return parse_integral_value(s, cursor, result);
    case value_character:
      {
        if (*p == 'm')
          {
            tb_append(result, "-");
            p++;
          }
        int code = read_decimal(&p);
        // The low byte of the code is printed as a quoted character, so 97 gives 'a'. A zero byte
        // would end the text early and is refused just below.
        char text[4] = { '\'', static_cast<char>(code & 0xff), '\'', '\0' };
        if (text[1] == '\0')
          return false;
        tb_append(result, text);
        *cursor = p;
        return true;
      }
    case value_boolean:
      {
        int value = read_decimal(&p);
        if (value != 0 && value != 1)
          return false;
        tb_append(result, value ? "true" : "false");
        *cursor = p;
        return true;
      }
    // The digits are copied as text, so no precision is lost: "m1.5e3" gives "-1.5e3". Each part
    // may be missing, and no digits are required.
    case value_real:
      if (*p == 'm')
        {
          tb_append(result, "-");
          p++;
        }
      copy_digits(&p, result);
      if (*p == '.')
        {
          tb_append(result, ".");
          p++;
          copy_digits(&p, result);
        }
      if (*p == 'e')
        {
          tb_append(result, "e");
          p++;
          copy_digits(&p, result);
        }
      *cursor = p;
      return true;
    case value_pointer:
      {
        int length = read_decimal(&p);
        if (length == 0 || static_cast<size_t>(length) > remaining_length(p))
          return false;
        // The value is the address of a symbol whose own mangled name is embedded here. If it does
        // not demangle, the raw name is printed instead. The returned text belongs to this code
        // and is freed below; freeing null does nothing.
        char *name = demangle_nested(s, p, length);
        tb_append(result, "&");
        if (name)
          tb_append(result, name);
        else
          tb_append_n(result, p, length);
        std::free(name);
        *cursor = p + length;
        return true;
      }
    }
  return false;
}

// ---- Templates ----------------------------------------------------------------------

// A template template parameter after its "z": "template <", the parameters ("class"
// for "Z", nested ones for "z", types otherwise) and "> class".
static bool parse_template_template_param (demangle_state *s, const char **cursor,
                                           text_buffer *result)
{
  if (!demangle_enter(s))
    return false;
  const char *p = *cursor;
  tb_append(result, "template <");
  int count = 0;
  bool ok = true;
  if (read_short_count(&p, &count) && static_cast<size_t>(count) > remaining_length(p))
    ok = false;
  for (int k = 0; ok && k < count; k++)
    {
      if (k)
        tb_append(result, ", ");
      if (*p == 'Z')
        {
          p++;
          tb_append(result, "class");
        }
      else if (*p == 'z')
        {
          p++;
          ok = parse_template_template_param(s, &p, result);
        }
      else
        {
          text_buffer type;
          tb_init(&type);
          ok = parse_type(s, &p, &type);
          tb_append_buffer(result, &type);
          tb_free(&type);
        }
    }
  // The blank keeps two closing brackets from running together as ">>", which older C++ reads as a
  // shift operator.
  if (tb_last(result) == '>')
    tb_append(result, " ");
  tb_append(result, "> class");
  *cursor = p;
  demangle_leave(s);
  return ok;
}

// The name of a template of the type form: "z" and a template-argument reference, or a
// length-prefixed name.
static bool parse_template_name (demangle_state *s, const char **cursor, text_buffer *result,
                                 text_buffer *bare_name)
{
  const char *p = *cursor;
  if (*p == 'z')
    {
      p++;
      if (*p == '\0')
        return false;
      p++;
      if (!parse_template_arg_reference(s, &p, result, bare_name))
        return false;
      *cursor = p;
      return true;
    }
  int n = read_decimal(&p);
  if (n == 0 || static_cast<size_t>(n) > remaining_length(p))
    return false;
  tb_append_n(result, p, n);
  if (bare_name)
    tb_append_n(bare_name, p, n);
  *cursor = p + n;
  return true;
}

// One argument of a template: a type ("Z"), a template template parameter ("z") or a
// value.  "kept" receives the text a template function keeps for "X"/"Y".
static bool parse_template_argument (demangle_state *s, const char **cursor,
                                     text_buffer *result, text_buffer *kept)
{
  const char *p = *cursor;
  bool ok;
  if (*p == 'Z')
    {
      p++;
      ok = parse_type(s, &p, kept);
      tb_append_buffer(result, kept);
    }
  else if (*p == 'z')
    {
      p++;
      ok = parse_template_template_param(s, &p, result);
      if (ok)
        {
          // The parameter is followed by the length-prefixed name of the template passed for it.
          // That name is what "kept" receives, so a later reference prints the name and not the
          // whole "template <...> class" text.
          int m = read_decimal(&p);
          if (m > 0 && static_cast<size_t>(m) <= remaining_length(p))
            {
              tb_append(result, " ");
              tb_append_n(result, p, m);
              tb_append_n(kept, p, m);
              p += m;
            }
        }
    }
  else
    {
      // The type is parsed just to find where it ends, and its printed form is dropped. Its
      // mangled text then tells parse_template_value how to read the value: "i3" prints "3" and
      // "b1" prints "true".
      const char *type_start = p;
      text_buffer type;
      tb_init(&type);
      ok = parse_type(s, &p, &type);
      tb_free(&type);
      if (ok)
        {
          char *type_text = static_cast<char *>(checked_alloc(p - type_start + 1));
          std::memcpy(type_text, type_start, p - type_start);
          type_text[p - type_start] = '\0';
          ok = parse_template_value(s, &p, type_text, kept);
          std::free(type_text);
          tb_append_buffer(result, kept);
        }
    }
  *cursor = p;
  return ok;
}

// Skips the introducing letter, then writes the name (type form), "<", the arguments and ">". The
// function form writes no name and fills template_args as it goes, so a later argument or the
// signature can refer to an earlier one.
bool parse_template (demangle_state *s, const char **cursor, text_buffer *result,
                     text_buffer *bare_name, bool type_form)
{
  if (!demangle_enter(s))
    return false;
  const char *p = *cursor + 1;
  bool ok = !type_form || parse_template_name(s, &p, result, bare_name);
  int count = 0;
  if (ok)
    {
      tb_append(result, "<");
      ok = read_short_count(&p, &count) && static_cast<size_t>(count) <= remaining_length(p);
    }
  if (ok && !type_form)
    {
      // The old table is dropped before the new count is set, so references never mix two argument
      // lists. The type form leaves the table alone, since templates named inside a signature must
      // not replace the function's own arguments.
      forget_template_args(s);
      // At least one slot is allocated even for zero arguments. A null table means "no table" to
      // parse_template_arg_reference, which would then print "T0" instead of failing.
      size_t size = (count ? count : 1) * sizeof(char *);
      s->template_args = static_cast<char **>(checked_alloc(size));
      std::memset(s->template_args, 0, size);
      s->template_arg_count = count;
    }
  text_buffer kept;
  tb_init(&kept);
  for (int k = 0; ok && k < count; k++)
    {
      if (k)
        tb_append(result, ", ");
      // "kept" is reused for each argument and must start empty, or the text stored for one
      // argument would include those before it.
      tb_clear(&kept);
      ok = parse_template_argument(s, &p, result, &kept);
      if (ok && !type_form)
        s->template_args[k] = tb_copy(&kept);
    }
  tb_free(&kept);
  // A nested template gives "A<B<int> >" rather than "A<B<int>>".
  if (tb_last(result) == '>')
    tb_append(result, " ");
  tb_append(result, ">");
  *cursor = p;
  demangle_leave(s);
  return ok;
}
