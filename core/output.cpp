// core/output.cpp: the output sink, the raw and paged families, the pager, queries and
// small output helpers.
//
// Divisions: state; the sink and the raw family; the pager; the paged family; queries;
// helpers; the settings and the initialiser.
#include "core/services.h"
#include "core/output.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "support/files.h"
#include "support/strings.h"
#include "core/annotate.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/hooks.h"
#include "core/input_backend.h"
#include "core/settings.h"

// ---- State --------------------------------------------------------------------------

unsigned int screen_width = 80;
unsigned int screen_height = 24;
int print_demangle = 1;
int print_sevenbit_strings = 0;
int print_asm_demangle = 0;

static unsigned int pager_line_count = 0;
static unsigned int pager_column = 0;
static unsigned int wrap_point_column = 0;     // 0: no wrap point
static bool wrap_buffer_ready = false;

// The text held back since the wrap point.  It grows as text arrives rather than being
// sized at the width up front, so a huge "set width" costs nothing until it is used.
static std::string &held_text ()
{
  static std::string text;
  return text;
}

static std::string &wrap_point_indent ()
{
  static std::string indent;
  return indent;
}

static std::string output_vformat (const char *format, va_list args)
{
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0)
    return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

// ---- The sink and the raw family ----------------------------------------------------

void raw_fputs (const char *text, FILE *stream)
{
  if (on_console_write && (stream == stdout || stream == stderr))
    {
      on_console_write(text, stream);
      return;
    }
  std::fputs(text, stream);
}

void flush_stream (FILE *stream)
{
  if (on_console_flush && (stream == stdout || stream == stderr))
    {
      on_console_flush(stream);
      return;
    }
  std::fflush(stream);
}

void raw_fputc (int c, FILE *stream)
{
  char text[2] = { static_cast<char>(c), '\0' };
  raw_fputs(text, stream);
}

void raw_putchar (int c) { raw_fputc(c, stdout); }
void raw_puts (const char *text) { raw_fputs(text, stdout); }

void raw_vfprintf (FILE *stream, const char *format, va_list args)
{
  raw_fputs(output_vformat(format, args).c_str(), stream);
}

void raw_vprintf (const char *format, va_list args) { raw_vfprintf(stdout, format, args); }

void raw_fprintf (FILE *stream, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  raw_vfprintf(stream, format, args);
  va_end(args);
}

void raw_printf (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  raw_vfprintf(stdout, format, args);
  va_end(args);
}

FILE *open_stream (const char *path, const char *mode) { return std::fopen(path, mode); }

void write_blanks (int count, FILE *stream)
{
  for (int i = 0; i < count; i++)
    std::fputc(' ', stream);
}

// ---- The pager ----------------------------------------------------------------------

unsigned int pager_current_column () { return pager_column; }
unsigned int pager_current_line_count () { return pager_line_count; }

void reset_page_counters ()
{
  pager_line_count = 0;
  pager_column = 0;
}

void pager_reset_column ()
{
  pager_column = 0;
  wrap_point_column = 0;
}

static void pager_flush_held_text ()
{
  std::string &held = held_text();
  if (held.empty())
    return;
  raw_fputs(held.c_str(), stdout);
  held.clear();
}

void set_wrap_point (const char *indent)
{
  if (!wrap_buffer_ready)
    return;
  pager_flush_held_text();
  if (screen_width == UINT_MAX)
    {
      wrap_point_column = 0;
      return;
    }
  if (pager_column < screen_width)
    {
      wrap_point_column = pager_column;
      wrap_point_indent() = indent ? indent : "";
      return;
    }
  wrap_point_column = 0;
  pager_write("\n", stdout);
  if (indent)
    pager_write(indent, stdout);
}

void start_fresh_line ()
{
  if (pager_column != 0)
    pager_write("\n", stdout);
}

// Reads one line of the answer after printing "prompt" through our sink; a heap line or
// null at end of input.  Used when stdin is no terminal (the line editor would write the
// prompt past the output hook).
static char *output_read_answer (const char *prompt)
{
  raw_fputs(prompt, stdout);
  flush_stream(stdout);
  std::string line;
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n')
    line += static_cast<char>(c);
  if (c == '\n')
    text_mode_end_line(line);
  if (c == EOF)
    std::clearerr(stdin);
  if (c == EOF && line.empty())
    return nullptr;
  return copy_string(line.c_str());
}

void prompt_for_more ()
{
  if (annotation_level > 1)
    raw_fputs("\n\032\032pre-prompt-for-continue\n", stdout);
  std::string prompt = "---Type <return> to continue, or q <return> to quit---";
  if (annotation_level > 1)
    prompt += "\n\032\032prompt-for-continue\n";
  reset_page_counters();
  quit_immediately++;
  flush_stream(stdout);
  char *answer = isatty(STDIN_FILENO) ? input_read_edited_line(prompt.c_str())
                                      : output_read_answer(prompt.c_str());
  if (annotation_level > 1)
    raw_fputs("\n\032\032post-prompt-for-continue\n", stdout);
  if (answer)
    {
      const char *p = answer;
      while (*p == ' ' || *p == '\t')
        p++;
      if (*p == 'q')
        quit_requested = 1;
      std::free(answer);
    }
  quit_immediately--;
  reset_page_counters();
  suppress_command_repeat();
}

// The page prompt from inside the pager.  A "q" answer quits here and now: a later poll
// might come only after the command loop has cleared the request (a sourced file of echo
// lines would never see it).
static void pager_page_break ()
{
  prompt_for_more();
  if (quit_requested)
    report_quit();
}

// Puts one character out, or into the held text while a wrap point is set.
static void pager_emit (char c)
{
  if (wrap_point_column)
    {
      held_text() += c;
      return;
    }
  char text[2] = { c, '\0' };
  raw_fputs(text, stdout);
}

// The current line reached the width: break it at the wrap point when there is one.
static void pager_line_full ()
{
  unsigned int column = pager_column;
  pager_column = 0;
  pager_line_count++;
  if (wrap_point_column)
    raw_fputs("\n", stdout);
  if (pager_line_count >= screen_height - 1)
    pager_page_break();
  if (wrap_point_column)
    {
      raw_fputs(wrap_point_indent().c_str(), stdout);
      std::string held;
      held.swap(held_text());
      raw_fputs(held.c_str(), stdout);
      pager_column = column - wrap_point_column
                     + static_cast<unsigned int>(wrap_point_indent().size());
      wrap_point_column = 0;
    }
}

void pager_write (const char *text, FILE *stream)
{
  if (!text)
    return;
  if (stream != stdout || (screen_width == UINT_MAX && screen_height == UINT_MAX))
    {
      raw_fputs(text, stream);
      return;
    }
  while (*text)
    {
      if (pager_line_count >= screen_height - 1)
        pager_page_break();
      while (*text && *text != '\n')
        {
          if (*text == '\t')
            {
              pager_emit('\t');
              pager_column = (pager_column | 7) + 1;
            }
          else
            {
              pager_emit(*text);
              pager_column++;
            }
          text++;
          if (pager_column >= screen_width)
            pager_line_full();
        }
      if (*text == '\n')
        {
          pager_column = 0;
          set_wrap_point(nullptr);
          pager_line_count++;
          raw_fputs("\n", stdout);
          text++;
        }
    }
}

void resize_wrap_buffer ()
{
  // Text held at the old width goes out rather than being lost.
  pager_flush_held_text();
  wrap_point_column = 0;
  wrap_buffer_ready = true;
}

// ---- The paged family ---------------------------------------------------------------

void paged_fputs (const char *text, FILE *stream) { pager_write(text, stream); }
void paged_puts (const char *text) { pager_write(text, stdout); }

void paged_vfprintf (FILE *stream, const char *format, va_list args)
{
  std::string text = output_vformat(format, args);
  pager_write(text.c_str(), stream);
}

void paged_vprintf (const char *format, va_list args) { paged_vfprintf(stdout, format, args); }

void paged_fprintf (FILE *stream, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  paged_vfprintf(stream, format, args);
  va_end(args);
}

void paged_printf (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  paged_vfprintf(stdout, format, args);
  va_end(args);
}

void paged_fprintf_indented (int count, FILE *stream, const char *format, ...)
{
  paged_spaces(count, stream);
  va_list args;
  va_start(args, format);
  paged_vfprintf(stream, format, args);
  va_end(args);
}

void paged_printf_indented (int count, const char *format, ...)
{
  paged_spaces(count, stdout);
  va_list args;
  va_start(args, format);
  paged_vfprintf(stdout, format, args);
  va_end(args);
}

void paged_spaces (int count, FILE *stream)
{
  if (count > 0)
    pager_write(blank_string(count), stream);
}

void paged_print_hex (unsigned long value, FILE *stream)
{
  paged_fprintf(stream, "0x%lx", value);
}

// ---- Queries ------------------------------------------------------------------------

// Reads one character of the answer; a Ctrl-C while waiting quits, a hangup is acted on.
// Any other signal that breaks the read (Ctrl-\, which is ignored) is no answer: the
// read goes on, where taking the broken read for end of file would answer yes.
static int output_read_answer_char ()
{
  for (;;)
    {
      if (hangup_requested)
        act_on_pending_hangup();
      errno = 0;
      int c = std::fgetc(stdin);
      bool interrupted = c == EOF && std::ferror(stdin) && errno == EINTR;
      std::clearerr(stdin);
      if (!interrupted)
        return c;
      if (quit_requested)
        report_quit();
    }
}

int ask_yes_no (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  if (on_ask_yes_no)
    {
      int answer = on_ask_yes_no(format, args);
      va_end(args);
      return answer;
    }
  std::string question = output_vformat(format, args);
  va_end(args);
  if (!input_is_interactive())
    return 1;

  int answer;
  for (;;)
    {
      set_wrap_point("");
      flush_stream(stdout);
      if (annotation_level > 1)
        paged_puts("\n\032\032pre-query\n");
      paged_puts(question.c_str());
      paged_puts("(y or n) ");
      if (annotation_level > 1)
        paged_puts("\n\032\032query\n");
      flush_stream(stdout);
      int c = output_read_answer_char();
      // End of file (Ctrl-D at a terminal) echoes nothing: the line is ended here so
      // that what comes next, the shell's prompt perhaps, starts a line of its own.
      if (c == EOF)
        {
          paged_puts("\n");
          answer = 1;
          break;
        }
      // The rest of the line goes, but a bare newline is the whole answer already: reading
      // on would swallow the next line of input.
      if (c != '\n')
        {
          int rest;
          do
            rest = output_read_answer_char();
          while (rest != EOF && rest != '\n');
          if (rest == EOF)
            paged_puts("\n");
        }
      int upper = c > '`' ? c - 32 : c;
      if (upper == 'Y')
        {
          answer = 1;
          break;
        }
      if (upper == 'N')
        {
          answer = 0;
          break;
        }
      paged_puts("Please answer y or n.\n");
    }
  if (annotation_level > 1)
    paged_puts("\n\032\032post-query\n");
  return answer;
}

// ---- Helpers ------------------------------------------------------------------------

const char *blank_string (int count)
{
  static char *blanks = nullptr;
  static int blanks_length = 0;
  if (count < 0)
    count = 0;
  if (count > blanks_length)
    {
      char *bigger = static_cast<char *>(std::malloc(static_cast<size_t>(count) + 1));
      if (!bigger)
        report_out_of_memory(static_cast<size_t>(count) + 1);
      std::memset(bigger, ' ', static_cast<size_t>(count));
      bigger[count] = '\0';
      std::free(blanks);
      blanks = bigger;
      blanks_length = count;
    }
  return blanks + (blanks_length - count);
}

void paged_print_symbol_name (FILE *stream, const char *name, int language_id, int options)
{
  if (!name)
    return;
  char *demangled = nullptr;
  if (print_demangle && core_expressions().demangle)
    demangled = core_expressions().demangle(name, language_id, options);
  paged_fputs(demangled ? demangled : name, stream);
  std::free(demangled);
}

int compare_ignoring_blanks (const char *a, const char *b)
{
  while (*a != '\0' && *a != '(')
    {
      while (std::isspace(static_cast<unsigned char>(*a)))
        a++;
      while (std::isspace(static_cast<unsigned char>(*b)))
        b++;
      if (*a != *b)
        break;
      if (*a != '\0')
        {
          a++;
          b++;
        }
    }
  return (*a != '\0' && *a != '(') || *b != '\0';
}

void log_protocol_text (const char *prefix, const char *text, const char *suffix)
{
  static std::string previous_prefix;
  static std::string previous_suffix;
  static bool line_ended = true;
  static bool last_was_cr = false;

  if (!prefix)
    prefix = "";
  if (!suffix)
    suffix = "";
  if (text[0] == '\n')
    last_was_cr = false;
  if (!last_was_cr && previous_prefix == prefix)
    {
      if (line_ended)
        raw_fputs(prefix, stderr);
    }
  else
    {
      if (!line_ended)
        {
          raw_fputs(previous_suffix.c_str(), stderr);
          raw_fputs("\n", stderr);
        }
      raw_fputs(prefix, stderr);
    }
  previous_prefix = prefix;
  previous_suffix = suffix;
  line_ended = false;
  for (const char *p = text; *p; p++)
    {
      unsigned char c = static_cast<unsigned char>(*p);
      line_ended = false;
      switch (c)
        {
        case '\b': raw_fputs("\\b", stderr); break;
        case '\t': raw_fputs("\\t", stderr); break;
        case '\n': raw_fputs("\\n", stderr); line_ended = true; break;
        case '\v': raw_fputs("\\v", stderr); break;
        case '\f': raw_fputs("\\f", stderr); break;
        case '\r': raw_fputs("\\r", stderr); break;
        case '\\': raw_fputs("\\\\", stderr); break;
        default:
          if (std::isprint(c))
            raw_fputc(c, stderr);
          else
            raw_fprintf(stderr, "\\%03o", c);
          break;
        }
      last_was_cr = c == '\r';
    }
  if (line_ended)
    {
      raw_fputs(suffix, stderr);
      raw_fputs("\n", stderr);
    }
}

// ---- The settings and the initialiser -----------------------------------------------

void init_output_settings ()
{
  command_record *c = register_setting("width", class_support, kind_count_unlimited,
                                       &screen_width,
                                       "Set number of characters vorn thinks are in a line.",
                                       &set_subcommands);
  derive_show_command(c, &show_subcommands);
  c->after_change = [] (const char *, int, command_record *) { resize_wrap_buffer(); };

  c = register_setting("height", class_support, kind_count_unlimited, &screen_height,
                       "Set number of lines vorn thinks are in a page.", &set_subcommands);
  derive_show_command(c, &show_subcommands);

  screen_height = 24;
  screen_width = 80;
  if (!isatty(STDOUT_FILENO))
    screen_height = UINT_MAX;
  resize_wrap_buffer();

  c = register_setting("demangle", class_support, kind_on_off, &print_demangle,
                       "Set demangling of encoded C++ names when displaying symbols.",
                       &set_print_list);
  derive_show_command(c, &show_print_list);
  c = register_setting("sevenbit-strings", class_support, kind_on_off,
                       &print_sevenbit_strings,
                       "Set printing of 8-bit characters in strings as \\nnn.",
                       &set_print_list);
  derive_show_command(c, &show_print_list);
  c = register_setting("asm-demangle", class_support, kind_on_off, &print_asm_demangle,
                       "Set demangling of C++ names in disassembly listings.",
                       &set_print_list);
  derive_show_command(c, &show_print_list);
}
