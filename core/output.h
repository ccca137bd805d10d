// core/output.h: console output, paging and queries.
//
// Two families of print routines end in one sink, raw_fputs, which a front end can take
// over (on_console_write).  The paged family counts columns and lines on stdout, breaks
// long lines at a remembered wrap point and stops with a page prompt when a page is full;
// every other stream, and stdout when width and height are both unlimited, is written
// straight through.  The raw family always writes straight through.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "core/errors.h"

// The streams every printer of the debugger writes to.
#define debugger_stdout stdout
#define debugger_stderr stderr

// Settings "width" and "height"; all ones (UINT_MAX) means unlimited.
extern unsigned int screen_width;
extern unsigned int screen_height;
// Print settings "demangle", "sevenbit-strings", "asm-demangle".
extern int print_demangle;
extern int print_sevenbit_strings;
extern int print_asm_demangle;

// ---- The sink and the raw family ----------------------------------------------------

void raw_fputs (const char *text, FILE *stream);
void flush_stream (FILE *stream);
void raw_fputc (int c, FILE *stream);
void raw_putchar (int c);
void raw_puts (const char *text);
void raw_fprintf (FILE *stream, const char *format, ...) VORN_PRINTF(2, 3);
void raw_printf (const char *format, ...) VORN_PRINTF(1, 2);
void raw_vfprintf (FILE *stream, const char *format, va_list args);
void raw_vprintf (const char *format, va_list args);
FILE *open_stream (const char *path, const char *mode);
// "count" blanks straight to the stream: no pager, no hook.
void write_blanks (int count, FILE *stream);

// ---- The paged family ---------------------------------------------------------------

void pager_write (const char *text, FILE *stream);
void paged_fputs (const char *text, FILE *stream);
void paged_puts (const char *text);
void paged_fprintf (FILE *stream, const char *format, ...) VORN_PRINTF(2, 3);
void paged_printf (const char *format, ...) VORN_PRINTF(1, 2);
void paged_vfprintf (FILE *stream, const char *format, va_list args);
void paged_vprintf (const char *format, va_list args);
void paged_fprintf_indented (int count, FILE *stream, const char *format, ...)
  VORN_PRINTF(3, 4);
void paged_printf_indented (int count, const char *format, ...) VORN_PRINTF(2, 3);
void paged_spaces (int count, FILE *stream);
void paged_print_hex (unsigned long value, FILE *stream);

// ---- Pager control ------------------------------------------------------------------

// Flushes held-back text and remembers the current column as the place where a too long
// line breaks; "indent" (null: none) starts the continuation line.
void set_wrap_point (const char *indent);
// A newline when the current line is not empty.
void start_fresh_line ();
void reset_page_counters ();
// The line on the screen ended outside the pager (an error or warning message on the
// error stream ends with a newline): the column starts again at 0, so the next output is
// not wrapped early for the unfinished line before it.
void pager_reset_column ();
// The page prompt; a "q" answer requests a quit as SIGINT does.
void prompt_for_more ();
// After-change callback of "set width".
void resize_wrap_buffer ();
// The column of the current line and the lines since the last reset (tests, prompts).
unsigned int pager_current_column ();
unsigned int pager_current_line_count ();

// ---- Other --------------------------------------------------------------------------

// The yes/no query: 1 yes, 0 no.  Without interactive input the answer is yes.
int ask_yes_no (const char *format, ...) VORN_PRINTF(1, 2);
// A text of "count" blanks from one shared buffer.
const char *blank_string (int count);
// Prints a symbol name, demangled when "print demangle" is on.
void paged_print_symbol_name (FILE *stream, const char *name, int language_id, int options);
// 0 when the texts are equal ignoring white space, or "a" stops at "(" where "b" ends.
int compare_ignoring_blanks (const char *a, const char *b);
// Protocol trace text on stderr with escapes, new lines starting with "prefix".
void log_protocol_text (const char *prefix, const char *text, const char *suffix);
// Registers "width", "height" and the print settings; allocates the wrap buffer.
void init_output_settings ();
