// lang/valprint.cpp: the language-independent core of value printing: the two entry
// points (they dispatch to the current language's printers), integers, 64-bit decimals,
// floating values, raw hexadecimal bytes, array elements with repeat compression, strings
// read from program memory, and the print settings with the radix commands.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "infrun/target.h"
#include "lang/parse.h"
#include "symtab/symtab.h"
#include "core/annotate.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "core/settings.h"

// ---- Print settings ---------------------------------------------------------------------

unsigned int print_max_elements = 200;
// A run of equal elements longer than this is printed once with a repeat count, and is charged as
// this many elements against print_max_elements.
unsigned int print_repeat_threshold = 10;
int print_null_stop = 0;
int print_pretty = 0;
int print_union = 1;
int print_array = 0;
int print_address = 1;
int input_radix = 10;
unsigned int output_radix = 10;
// Format letter that goes with output_radix: 'o' for 8, 'x' for 16 and 0 for 10.
// set_output_radix_value changes the two together.
int output_format = 0;

// What "set input-radix" and "set output-radix" store before the value is checked.
static unsigned int input_radix_setting = 10;
// The hooks at the end of the radix section check these copies. A refused value is overwritten
// with the live radix, so the copy agrees with it again.
static unsigned int output_radix_setting = 10;

// A string read from program memory with no element limit stops after this many bytes.
constexpr unsigned int STRING_READ_BOUND = 1u << 20;

// ---- Number texts -----------------------------------------------------------------------

// The language notation around a printf conversion: prefix, "%", flags, letters, suffix.
static std::string language_number_text (const number_format &notation, const char *flags,
                                         long number)
{
  // The format is built at run time and the number is passed as a long, so the flags must end in
  // "l". With prefix "0x", letters "x", no suffix and flags "02l" the format is "0x%02lx", and 10
  // prints as 0x0a. Prefix and suffix are part of the format, so neither may contain a percent
  // sign.
  std::string format = std::string(notation.prefix) + "%" + flags + notation.letters
                       + notation.suffix;
  char text[96];
  std::snprintf(text, sizeof text, format.c_str(), number);
  return text;
}

// The format must hold exactly one conversion of long size. Unsigned and hexadecimal conversions
// receive the same bits through the long.
static std::string plain_number_text (const char *format, long number)
{
  char text[64];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

// Splits the number into groups of nine decimal digits, each small enough for a 32-bit unsigned
// long. Three groups cover the whole range: 18446744073709551615 splits into 18, 446744073 and
// 709551615. The sign is only text put in front, so callers pass the magnitude.
std::string decimal_64_text (const char *sign, uint64_t number)
{
  constexpr uint64_t group = 1000000000ULL;
  unsigned long low = static_cast<unsigned long>(number % group);
  unsigned long middle = static_cast<unsigned long>((number / group) % group);
  unsigned long high = static_cast<unsigned long>(number / group / group);
  char text[64];
  // Only the leading group is printed without padding. The groups after it need all nine digits or
  // inner zeros would vanish: 5000000007 is 5 followed by 000000007.
  if (number < group)
    std::snprintf(text, sizeof text, "%s%lu", sign, low);
  else if (number / group < group)
    std::snprintf(text, sizeof text, "%s%lu%09lu", sign, middle, low);
  else
    std::snprintf(text, sizeof text, "%s%lu%09lu%09lu", sign, high, middle, low);
  return text;
}

void print_decimal_64 (FILE *stream, const char *sign, int, uint64_t number)
{
  paged_fputs(decimal_64_text(sign, number).c_str(), stream);
}

bool integer_format_letter_known (int letter)
{
  // strchr also finds the terminating null of its string, so letter 0 has to be ruled out first.
  return letter != 0 && std::strchr("duxobhwg", letter) != nullptr;
}

// Numbers that need more than 32 bits are written by hand from two halves or by decimal_64_text,
// without the language's notation. The rest go through printf, in the language's notation when
// use_local asks for it or the letter is one of the padded sizes.
std::string integer_formatted_text (int letter, int use_local, int64_t number)
{
  // Past this check the default case of the switch below can only mean 'g'.
  if (!integer_format_letter_known(letter))
    report_internal_error("failed internal consistency check: integer format letter %d",
                          letter);
  uint64_t bits = static_cast<uint64_t>(number);
  // For 'd' the test is whether the value fits a signed 32-bit integer, for the other letters
  // whether the upper half has any bits set. So -1 is narrow for 'd' and prints as -1, but wide
  // for 'x' and prints as 0xffffffffffffffff.
  bool wide = letter == 'd' ? number != static_cast<int32_t>(number) : (bits >> 32) != 0;
  if (wide)
    {
      // Negating in unsigned arithmetic gives the magnitude even for the smallest 64-bit number,
      // 9223372036854775808, where a signed negation would overflow.
      if (letter == 'd')
        return number < 0 ? decimal_64_text("-", 0 - bits) : decimal_64_text("", bits);
      if (letter == 'u')
        return decimal_64_text("", bits);
      char text[48];
      // The low half is padded to eight digits to keep its leading zeros: 0x100000002 is made of 1
      // and 00000002.
      std::snprintf(text, sizeof text, "0x%lx%08lx", static_cast<unsigned long>(bits >> 32),
                    static_cast<unsigned long>(bits & 0xffffffffu));
      return text;
    }
  // At most 32 significant bits are left here, so they survive the cast even where long is 32 bits
  // wide.
  long n = static_cast<long>(number);
  const language_vector *language = current_language;
  switch (letter)
    {
    case 'd':
      return use_local ? language_number_text(language->decimal_format, "l", n)
                       : plain_number_text("%ld", n);
    case 'u':
      // Unsigned decimal takes no language notation, so use_local has no effect on it.
      return plain_number_text("%lu", static_cast<long>(bits));
    case 'x':
      return use_local ? language_number_text(language->hex_format, "l", n)
                       : plain_number_text("%lx", n);
    case 'o':
      return use_local ? language_number_text(language->octal_format, "l", n)
                       : plain_number_text("%lo", n);
    // These four letters pad to 2, 4, 8 and 16 hexadecimal digits, whatever use_local says. The
    // width is a minimum: 0x1234 under 'b' still shows all four digits.
    case 'b': return language_number_text(language->hex_format, "02l", n);
    case 'h': return language_number_text(language->hex_format, "04l", n);
    case 'w': return language_number_text(language->hex_format, "08l", n);
    default:  return language_number_text(language->hex_format, "016l", n);
    }
}

void print_integer_formatted (FILE *stream, int letter, int use_local, int64_t number)
{
  paged_fputs(integer_formatted_text(letter, use_local, number).c_str(), stream);
}

// Raises an error instead of cutting the number. 2147483648 would turn into -2147483648 in the
// cast, differs from the original and is refused.
int int64_narrow_checked (int64_t number)
{
  if (number != static_cast<int32_t>(number))
    report_error("Value out of range.");
  return static_cast<int32_t>(number);
}

// Writes the most significant byte first in either byte order, so the result reads as one number.
// On a little-endian target the bytes 34 12 come out as 1234 between the language's prefix and
// suffix. There is no limit on length, which is why wide integers end up here.
void print_hex_bytes (FILE *stream, const unsigned char *bytes, int length)
{
  std::string text = current_language->hex_format.prefix;
  char digits[3];
  bool big = target_byte_order == BYTE_ORDER_BIG;
  for (int i = 0; i < length; i++)
    {
      std::snprintf(digits, sizeof digits, "%02x", bytes[big ? i : length - 1 - i]);
      text += digits;
    }
  text += current_language->hex_format.suffix;
  paged_fputs(text.c_str(), stream);
}

// Integers of up to eight bytes are unpacked and printed in decimal. A longer one is printed in
// decimal only when it is unsigned and its value fits 64 bits; otherwise its bytes are shown in
// hexadecimal.
void print_integer_of_type (type_node *type, const unsigned char *bytes, FILE *stream)
{
  type_node *resolved = type_resolve(type);
  bool is_unsigned = (resolved->flags & TYPE_FLAG_UNSIGNED) != 0;
  if (resolved->length <= 8)
    {
      print_integer_formatted(stream, is_unsigned ? 'u' : 'd', 0, unpack_long(resolved, bytes));
      return;
    }
  uint64_t number;
  // The type test comes first, and number is read only after the extraction reported success. A
  // 16-byte unsigned value of 5 prints as 5, while a signed one of that size takes the hexadecimal
  // path.
  if (is_unsigned && extract_unsigned_if_fits(bytes, resolved->length, &number))
    print_integer_formatted(stream, 'u', 0, static_cast<int64_t>(number));
  else
    print_hex_bytes(stream, bytes, resolved->length);
}

// ---- Floating values --------------------------------------------------------------------

void print_float_value (const unsigned char *bytes, type_node *type, FILE *stream)
{
  // Four- and eight-byte values are checked for NaN on their raw bits before any conversion, so
  // that the sign and the fraction bits can be shown. The 12- and 16-byte formats go straight to
  // the conversion.
  type_node *resolved = type_resolve(type);
  int length = resolved->length;
  if (length == 4 || length == 8)
    {
      bool nan;
      bool negative;
      unsigned long high_part, low_word;
      if (length == 4)
        {
          // IEEE single layout: sign in bit 31, exponent in bits 23 to 30, fraction below.
          // 0x7fc00000 has exponent 0xff and fraction 0x400000, so it prints as NaN(0x400000). An
          // infinity has a zero fraction and is left to the ordinary conversion.
          uint32_t word = static_cast<uint32_t>(extract_unsigned_integer(bytes, 4));
          negative = (word >> 31) != 0;
          low_word = word & 0x7fffff;
          high_part = 0;
          nan = ((word >> 23) & 0xff) == 0xff && low_word != 0;
        }
      else
        {
          bool big = target_byte_order == BYTE_ORDER_BIG;
          // The half with sign and exponent is first in memory on a big-endian target and second
          // on a little-endian one. Within each half the extraction handles the byte order.
          uint32_t high = static_cast<uint32_t>(extract_unsigned_integer(bytes + (big ? 0 : 4), 4));
          uint32_t low = static_cast<uint32_t>(extract_unsigned_integer(bytes + (big ? 4 : 0), 4));
          negative = (high >> 31) != 0;
          high_part = high & 0xfffff;
          low_word = low;
          // The 52 fraction bits are spread over both halves, so either one being nonzero makes an
          // all-ones exponent a NaN.
          nan = ((high >> 20) & 0x7ff) == 0x7ff && (high_part != 0 || low_word != 0);
        }
      if (nan)
        {
          // With a nonzero upper part the low word is padded to eight digits: 0x80000 and 0 print
          // as 0x8000000000000. A single-precision NaN has high_part 0 and takes the short form.
          if (high_part)
            paged_fprintf(stream, "%sNaN(0x%lx%.8lx)", negative ? "-" : "", high_part, low_word);
          else
            paged_fprintf(stream, "%sNaN(0x%lx)", negative ? "-" : "", low_word);
          return;
        }
    }
  if (length != 4 && length != 8 && length != 12 && length != 16)
    {
      paged_fputs("<invalid float value>", stream);
      return;
    }
  // A type that is not itself a floating type is read as the builtin floating type of its length,
  // with 12 and 16 bytes both meaning long double.
  type_node *as_float = resolved->code == TYPE_CODE_FLT ? resolved
                        : length == 4 ? builtin_float : length == 8 ? builtin_double
                        : builtin_long_double;
  // A long double is narrowed here, so digits beyond the precision of double are lost.
  double number = static_cast<double>(bytes_to_double(as_float, bytes));
  // Nine significant digits are enough to tell any two single-precision values apart, and
  // seventeen do the same for double.
  paged_fprintf(stream, length <= 7 ? "%.9g" : "%.17g", number);
}

// ---- The entry points -------------------------------------------------------------------

int print_value_contents (type_node *type, const unsigned char *bytes, uint64_t address,
                          FILE *stream, int format, int deref_ref, int recurse, int pretty)
{
  // The resolved type serves only the stub test; the language's printer receives the type as the
  // caller gave it.
  type_node *resolved = type_resolve(type);
  // The value 2 means "follow the print_pretty setting"; other values are passed on unchanged.
  if (pretty == 2)
    pretty = print_pretty;
  // print_array_elements comes back through here for each element it shows, so a long array can be
  // interrupted and the busy hook runs between elements.
  poll_interrupt();
  if (on_busy_tick)
    on_busy_tick();
  // A stub type has no layout to print from, so it must not reach the language's printer.
  if (resolved->flags & TYPE_FLAG_STUB)
    {
      paged_fputs("<incomplete type>", stream);
      flush_stream(stream);
      return 0;
    }
  return current_language->print_value_contents(type, bytes, address, stream, format,
                                                deref_ref, recurse, pretty);
}

int print_value_object (value_object *value, FILE *stream, int format, int pretty)
{
  // A null value and an optimized-out one have no contents to print. Both yield a short note and 0
  // instead of a call to the language's printer.
  if (!value)
    {
      paged_fputs("<address of value unknown>", stdout);
      return 0;
    }
  if (value->optimized_out)
    {
      paged_fputs("<value optimized out>", stdout);
      return 0;
    }
  return current_language->print_value(value, stream, format, pretty);
}

// ---- Arrays -----------------------------------------------------------------------------

void print_array_separator (FILE *stream, int after_an_element, int recurse)
{
  // With print_array set each further element starts a new line, indented by two spaces plus two
  // per nesting level: recurse 1 gives four spaces.
  if (after_an_element)
    {
      if (print_array)
        {
          paged_fputs(",\n", stream);
          paged_spaces(2 + 2 * recurse, stream);
        }
      else
        paged_fputs(", ", stream);
    }
  // The wrap point is set before the first element too, with the same indent, so a line broken
  // there lines up with the others.
  set_wrap_point(blank_string(2 + 2 * recurse));
}

void print_array_elements (type_node *type, const unsigned char *bytes, uint64_t address,
                           FILE *stream, int format, int deref_ref, int recurse, int pretty,
                           unsigned int first)
{
  // Elements before first are left out. The loop prints one element per step, or a whole run of
  // equal ones, until the array ends or the element limit is used up.
  type_node *resolved = type_resolve(type);
  type_node *element_type = resolved->target_type;
  int element_length = type_resolve(element_type)->length;
  // A zero element length would divide by zero just below.
  if (element_length <= 0)
    return;
  unsigned int count = static_cast<unsigned int>(resolved->length / element_length);
  annot_array_section_begin(static_cast<int>(first), element_type);
  unsigned int printed = 0;
  unsigned int i = first;
  // The limit is measured in printed, not in i, because a compressed run costs only the threshold.
  // With the defaults 200 and 10, a thousand equal elements print as one element with a repeat
  // note and use up 10 of the 200.
  for (; i < count && printed < print_max_elements; i++)
    {
      // The test is on i, not on printed: when first is above 0 a separator also precedes the
      // first element shown here.
      print_array_separator(stream, i != 0, recurse);
      const unsigned char *element = bytes + static_cast<size_t>(i) * element_length;
      unsigned int reps = 1;
      // Elements are equal when their raw bytes are. The bounds test must stay on the left, since
      // it keeps memcmp inside the array. The run is counted to its real end, even past the
      // element limit.
      while (i + reps < count
             && std::memcmp(element, element + static_cast<size_t>(reps) * element_length,
                            element_length) == 0)
        reps++;
      print_value_contents(element_type, element, 0, stream, format, deref_ref, recurse + 1,
                           pretty);
      // Only a run longer than the threshold is compressed. With a threshold of 10, eleven equal
      // elements collapse, while ten are printed one by one.
      if (reps > print_repeat_threshold)
        {
          annot_elt_rep(reps);
          paged_fprintf(stream, " <repeats %u times>", reps);
          annot_elt_rep_end();
          // The loop's own increment supplies the last step past the run.
          i += reps - 1;
          printed += print_repeat_threshold;
        }
      else
        {
          annot_elt();
          printed++;
        }
    }
  annot_array_section_end();
  // i falls short of count only when the element limit stopped the loop.
  if (i < count)
    paged_fputs("...", stream);
  (void) address;
}

// ---- Strings in program memory ----------------------------------------------------------

static void free_buffer_cleanup (void *buffer)
{
  // The cast must name the exact type handed to push_cleanup, or the wrong destructor would run.
  delete static_cast<std::vector<unsigned char> *>(buffer);
}

// A positive length asks for that many bytes; zero or less means to read up to the first null. The
// result is the number of bytes taken, including the null if one was found.
int print_target_string (uint64_t address, int length, FILE *stream)
{
  unsigned int limit = print_max_elements;
  if (limit > STRING_READ_BOUND)
    limit = STRING_READ_BOUND;
  // A given length can lower the limit but never raise it.
  if (length > 0 && static_cast<unsigned int>(length) < limit)
    limit = static_cast<unsigned int>(length);
  // Without a length, memory is read at most eight bytes at a time, so little beyond the
  // terminating null is touched. A known length is asked for in one piece.
  unsigned int chunk = length > 0 ? limit : (limit < 8 ? limit : 8);
  auto *buffer = new std::vector<unsigned char>;
  // The buffer is on the heap and registered as a cleanup so that it is freed even when an
  // interrupt or error leaves this function early.
  cleanup_mark mark = push_cleanup(free_buffer_cleanup, buffer);
  int error = 0;
  bool found_zero = false;
  unsigned int taken = 0;
  uint64_t reached = address;
  while (taken < limit)
    {
      poll_interrupt();
      // The last piece is cut to what the limit still allows: a limit of 20 is read as 8, 8 and 4.
      unsigned int want = limit - taken < chunk ? limit - taken : chunk;
      buffer->resize(taken + want);
      int got = read_target_memory_partial(static_cast<target_address>(reached),
                                           buffer->data() + taken, static_cast<int>(want),
                                           &error);
      if (got < 0)
        got = 0;
      if (length > 0)
        taken += static_cast<unsigned int>(got);
      else
        for (int k = 0; k < got; k++)
          if (buffer->at(taken++) == 0)
            {
              found_zero = true;
              // A read error behind the terminating null does not concern the string, so it is
              // dropped.
              error = 0;
              break;
            }
      // After a failure this is the first address that gave no byte, the one named in the message
      // below.
      reached = address + taken;
      if (error || found_zero)
        break;
    }
  // Removes the tail that was reserved for bytes that did not arrive or that follow the null.
  buffer->resize(taken);
  bool ellipsis = false;
  if (length <= 0)
    {
      // No null was found among the bytes taken, so one more byte is probed. If it is null, the
      // string ended exactly at the limit and is complete; anything else, including a failed read,
      // calls for an ellipsis.
      if (taken > 0 && buffer->back() != 0)
        {
          uint8_t next = 0;
          int next_error = 0;
          if (read_target_memory_partial(static_cast<target_address>(address + taken), &next, 1,
                                         &next_error) != 1 || next != 0)
            ellipsis = true;
        }
    }
  else if (error || taken < static_cast<unsigned int>(length))
    ellipsis = true;
  poll_interrupt();
  // Bytes read before an error are still shown, with the error after them. Only an error with
  // nothing read suppresses the string.
  if (!error || taken > 0)
    {
      if (print_address)
        paged_fputs(" ", stream);
      current_language->print_string(stream, buffer->data(), taken, ellipsis);
    }
  if (error)
    {
      if (error == EIO)
        {
          paged_fputs(" <Address ", stream);
          print_address_hex(reached, 1, stream);
          paged_fputs(" out of bounds>", stream);
        }
      else
        {
          paged_fputs(" <Error reading address ", stream);
          print_address_hex(reached, 1, stream);
          paged_fprintf(stream, ": %s>", std::strerror(error));
        }
    }
  flush_stream(stream);
  // This frees the buffer, so it must follow the last use of it. The count is kept apart in taken.
  run_cleanups_to(mark);
  return static_cast<int>(taken);
}

// ---- Radixes ----------------------------------------------------------------------------

void set_input_radix_value (int from_tty, unsigned int radix)
{
  // Radix 0 is stored as unlimited; the lexers read digits up to 36.
  if (radix < 2 || radix > 36)
    {
      // The copy must be restored before report_error, which does not return; otherwise the
      // refused radix would remain in the setting.
      input_radix_setting = static_cast<unsigned int>(input_radix);
      report_error("Nonsense input radix ``decimal %u''; input radix unchanged.",
                   radix == UINT_MAX ? 0u : radix);
    }
  input_radix = static_cast<int>(radix);
  input_radix_setting = radix;
  if (from_tty)
    raw_printf("Input radix now set to decimal %u, hex %x, octal %o.\n", radix, radix, radix);
}

void set_output_radix_value (int from_tty, unsigned int radix)
{
  // Input takes any radix from 2 to 36, output just these three. output_format is set inside the
  // accepted cases, so a refused radix leaves both output variables alone.
  switch (radix)
    {
    case 8: output_format = 'o'; break;
    case 10: output_format = 0; break;
    case 16: output_format = 'x'; break;
    default:
      output_radix_setting = output_radix;
      report_error("Unsupported output radix ``decimal %u''; output radix unchanged.",
                   radix == UINT_MAX ? 0u : radix);
    }
  output_radix = radix;
  output_radix_setting = radix;
  if (from_tty)
    raw_printf("Output radix now set to decimal %u, hex %x, octal %o.\n", radix, radix, radix);
}

static void input_radix_changed (const char *, int from_tty, command_record *c)
{
  // Acts only for a set command. set_input_radix_value then either takes over the stored number or
  // puts the old one back.
  if (c->type == cmd_set)
    set_input_radix_value(from_tty, input_radix_setting);
}

static void output_radix_changed (const char *, int from_tty, command_record *c)
{
  if (c->type == cmd_set)
    set_output_radix_value(from_tty, output_radix_setting);
}

static void set_radix_command (const char *argument, int from_tty)
{
  unsigned int radix = 10;
  if (argument)
    {
      // The mark is taken before evaluation so that the temporary values can be released as soon
      // as the plain integer has been read from them.
      value_chain_mark_t mark = value_chain_mark();
      int64_t number = value_to_integer(eval_string_to_value(argument));
      value_chain_free_back_to(mark);
      // A number outside the unsigned range is replaced by one that both setters refuse. It is not
      // UINT_MAX itself, because their messages show that as 0.
      radix = number < 0 || number > UINT_MAX ? UINT_MAX - 1 : static_cast<unsigned int>(number);
    }
  // Output goes first because it is the stricter of the two: 8, 10 and 16 are valid for input as
  // well, so a refused radix raises the error before either has changed. Passing 0 for from_tty
  // silences the separate messages in favour of the joint one below.
  set_output_radix_value(0, radix);
  set_input_radix_value(0, radix);
  if (from_tty)
    raw_printf("Input and output radices now set to decimal %u, hex %x, octal %o.\n", radix,
               radix, radix);
}

static void show_radix_command (const char *, int from_tty)
{
  if (!from_tty)
    return;
  unsigned int in = static_cast<unsigned int>(input_radix);
  if (in == output_radix)
    raw_printf("Input and output radices set to decimal %u, hex %x, octal %o.\n", in, in, in);
  else
    {
      raw_printf("Input radix set to decimal %u, hex %x, octal %o.\n", in, in, in);
      raw_printf("Output radix set to decimal %u, hex %x, octal %o.\n", output_radix,
                 output_radix, output_radix);
    }
}

// ---- Prefixes and registration ----------------------------------------------------------

static void set_print_command (const char *, int)
{
  raw_printf("\"set print\" must be followed by the name of a print subcommand.\n");
  print_command_list_help(set_print_list, "set print ", class_none, stdout);
}

static void show_print_command (const char *, int from_tty)
{
  show_settings_in_list(show_print_list, from_tty, "");
}

// Registers the set command and derives its show command, so both work on the same variable. The
// set record is returned so that the caller can attach a hook.
static command_record *register_print_setting (const char *name, int class_, var_type kind,
                                               void *var, const char *doc,
                                               command_record **set_list,
                                               command_record **show_list)
{
  command_record *set = register_setting(name, class_, kind, var, doc, set_list);
  derive_show_command(set, show_list);
  return set;
}

void value_print_module_init ()
{
  // Each prefix is registered before its aliases "p" and "pr", which refer to it by name.
  register_prefix_command("print", class_support, set_print_command,
                          "Generic command for setting how things print.", &set_print_list,
                          "set print ", 0, &set_subcommands);
  register_command_alias("p", "print", class_support, 1, &set_subcommands);
  register_command_alias("pr", "print", class_support, 1, &set_subcommands);
  register_prefix_command("print", class_support, show_print_command,
                          "Generic command for showing print settings.", &show_print_list,
                          "show print ", 0, &show_subcommands);
  register_command_alias("p", "print", class_support, 1, &show_subcommands);
  register_command_alias("pr", "print", class_support, 1, &show_subcommands);

  register_print_setting("elements", class_none, kind_count_unlimited, &print_max_elements,
                         "Set limit on string chars or array elements to print.\n"
                         "\"set print elements 0\" causes there to be no limit.",
                         &set_print_list, &show_print_list);
  register_print_setting("null-stop", class_none, kind_on_off, &print_null_stop,
                         "Set printing of char arrays to stop at first null char.",
                         &set_print_list, &show_print_list);
  register_print_setting("repeats", class_none, kind_count_unlimited, &print_repeat_threshold,
                         "Set threshold for repeated print elements.\n"
                         "\"set print repeats 0\" causes all elements to be individually printed.",
                         &set_print_list, &show_print_list);
  register_print_setting("pretty", class_support, kind_on_off, &print_pretty,
                         "Set prettyprinting of structures.", &set_print_list, &show_print_list);
  register_print_setting("union", class_support, kind_on_off, &print_union,
                         "Set printing of unions interior to structures.", &set_print_list,
                         &show_print_list);
  register_print_setting("array", class_support, kind_on_off, &print_array,
                         "Set prettyprinting of arrays.", &set_print_list, &show_print_list);
  register_print_setting("address", class_support, kind_on_off, &print_address,
                         "Set printing of addresses.", &set_print_list, &show_print_list);

  // The radix settings write to the unchecked copies and not to the live radices. That is what
  // lets the hook refuse a number before anything uses it.
  command_record *in = register_print_setting("input-radix", class_support,
                                              kind_count_unlimited, &input_radix_setting,
                                              "Set default input radix for entering numbers.",
                                              &set_subcommands, &show_subcommands);
  in->after_change = input_radix_changed;
  command_record *out = register_print_setting("output-radix", class_support,
                                               kind_count_unlimited, &output_radix_setting,
                                               "Set default output radix for printing of values.",
                                               &set_subcommands, &show_subcommands);
  out->after_change = output_radix_changed;
  // The combined command is an ordinary command, not a setting, because it changes two variables
  // and takes an expression as its argument.
  register_command("radix", class_support, set_radix_command,
                   "Set default input and output number radices.\n"
                   "Use 'set input-radix' or 'set output-radix' to independently set each.\n"
                   "Without an argument, sets both radices back to the default value of 10.",
                   &set_subcommands);
  register_command("radix", class_support, show_radix_command,
                   "Show the default input and output number radices.\n"
                   "Use 'show input-radix' or 'show output-radix' to independently show each.",
                   &show_subcommands);
}
