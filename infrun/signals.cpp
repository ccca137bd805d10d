// infrun/signals.cpp: the debugger's own signal numbering and what it does with each.
//
// Divisions: the table; lookups and host mapping; the stop/print/pass tables; "handle";
// "info signals"; the start-up check.
#include "infrun/target.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "infrun/infrun_internal.h"
#include "lang/lang.h"
#include "support/strings.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"

// The cleanup that frees a split argument vector.
static void free_word_vector (void *words)
{
  free_arg_vector(static_cast<char **>(words));
}

// ---- The table ----------------------------------------------------------------------

namespace {
// A row carries no number of its own: its position in signal_table is the signal number, so rows
// must keep the order of the TARGET_SIGNAL_ constants.
struct signal_entry {
  const char *name;                     // null: no name
  const char *description;
};
}  // namespace

// Entries 45-75 are made at first use: "SIG33".."SIG63", "Real-time event 33"...
static signal_entry signal_table[TARGET_SIGNAL_COUNT] = {
  {"0", "Signal 0"},
  {"SIGHUP", "Hangup"},
  {"SIGINT", "Interrupt"},
  {"SIGQUIT", "Quit"},
  {"SIGILL", "Illegal instruction"},
  {"SIGTRAP", "Trace/breakpoint trap"},
  {"SIGABRT", "Aborted"},
  {"SIGEMT", "Emulation trap"},
  {"SIGFPE", "Arithmetic exception"},
  {"SIGKILL", "Killed"},
  {"SIGBUS", "Bus error"},
  {"SIGSEGV", "Segmentation fault"},
  {"SIGSYS", "Bad system call"},
  {"SIGPIPE", "Broken pipe"},
  {"SIGALRM", "Alarm clock"},
  {"SIGTERM", "Terminated"},
  {"SIGURG", "Urgent I/O condition"},
  {"SIGSTOP", "Stopped (signal)"},
  {"SIGTSTP", "Stopped (user)"},
  {"SIGCONT", "Continued"},
  {"SIGCHLD", "Child status changed"},
  {"SIGTTIN", "Stopped (tty input)"},
  {"SIGTTOU", "Stopped (tty output)"},
  {"SIGIO", "I/O possible"},
  {"SIGXCPU", "CPU time limit exceeded"},
  {"SIGXFSZ", "File size limit exceeded"},
  {"SIGVTALRM", "Virtual timer expired"},
  {"SIGPROF", "Profiling timer expired"},
  {"SIGWINCH", "Window size changed"},
  {"SIGLOST", "Resource lost"},
  {"SIGUSR1", "User defined signal 1"},
  {"SIGUSR2", "User defined signal 2"},
  {"SIGPWR", "Power fail/restart"},
  {"SIGPOLL", "Pollable event occurred"},
  {"SIGWIND", "SIGWIND"},
  {"SIGPHONE", "SIGPHONE"},
  {"SIGWAITING", "Process's LWPs are blocked"},
  {"SIGLWP", "Signal LWP"},
  {"SIGDANGER", "Swap space dangerously low"},
  {"SIGGRANT", "Monitor mode granted"},
  {"SIGRETRACT", "Need to relinguish monitor mode"},
  {"SIGMSG", "Monitor mode data available"},
  {"SIGSOUND", "Sound completed"},
  {"SIGSAK", "Secure attention"},
  {"SIGPRIO", "SIGPRIO"},
  // 45-75: filled by fill_realtime_entries.
  {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
  {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
  {nullptr, "Unknown signal"},
  {nullptr, "Internal error: printing TARGET_SIGNAL_DEFAULT"},
  {nullptr, "TARGET_SIGNAL_MAGIC"},
};

// Static because signal_table keeps pointers into these buffers for the rest of the run. Each of
// the 31 signals has two texts, the name at 0 and the description at 1.
static char realtime_texts[TARGET_SIGNAL_REALTIME_63 - TARGET_SIGNAL_REALTIME_33 + 1][2][32];

// Every lookup that reads the table calls this first, since until then rows 45-75 hold null names
// that strcmp and strlen cannot take.
static void fill_realtime_entries ()
{
  // The first real-time name doubles as the "already filled" flag, so later calls cost one test.
  if (signal_table[TARGET_SIGNAL_REALTIME_33].name)
    return;
  for (int n = TARGET_SIGNAL_REALTIME_33; n <= TARGET_SIGNAL_REALTIME_63; n++)
    {
      char (*texts)[32] = realtime_texts[n - TARGET_SIGNAL_REALTIME_33];
      // Row and signal number differ by 12: row 45 becomes "SIG33" and row 75 becomes "SIG63".
      std::snprintf(texts[0], sizeof texts[0], "SIG%d", n - 12);
      std::snprintf(texts[1], sizeof texts[1], "Real-time event %d", n - 12);
      signal_table[n] = {texts[0], texts[1]};
    }
}

// ---- Lookups and host mapping -------------------------------------------------------

static int clamp_signal (int signal)
{
  // Row 78, the end marker, is inside the table and passes unchanged; -1 or 79 becomes
  // TARGET_SIGNAL_UNKNOWN, row 76.
  return signal >= 0 && signal < TARGET_SIGNAL_COUNT ? signal : TARGET_SIGNAL_UNKNOWN;
}

const char *signal_description (int signal)
{
  fill_realtime_entries();
  return signal_table[clamp_signal(signal)].description;
}

// Gives "?" for the unknown signal and for numbers outside the table, but null for rows 77 and 78,
// which have no name. Callers that may hold those two must test the result.
const char *signal_name (int signal)
{
  fill_realtime_entries();
  signal = clamp_signal(signal);
  if (signal == TARGET_SIGNAL_UNKNOWN)
    return "?";
  return signal_table[signal].name;
}

// Exact, case-sensitive match. The search starts at 1, so "0" is not accepted as a name, and ends
// at row 75 because the rows after it have null names. TARGET_SIGNAL_UNKNOWN doubles as the "not
// found" answer.
int signal_from_name (const char *name)
{
  fill_realtime_entries();
  for (int n = 1; n <= TARGET_SIGNAL_REALTIME_63; n++)
    if (std::strcmp(signal_table[n].name, name) == 0)
      return n;
  return TARGET_SIGNAL_UNKNOWN;
}

// The host numbers are the POSIX layer's own table, in which 0-31 coincide with the
// debugger's and SIGIO is 23; <signal.h> is never consulted.
constexpr int HOST_SIGNAL_LIMIT = 31;
constexpr int HOST_SIGIO = 23;

int signal_from_host (int host_signal)
{
  if (host_signal >= 0 && host_signal <= HOST_SIGNAL_LIMIT)
    return host_signal;
  return TARGET_SIGNAL_UNKNOWN;
}

int signal_to_host (int signal)
{
  if (signal >= 0 && signal <= HOST_SIGNAL_LIMIT)
    return signal;
  // SIGPOLL is 33 here, beyond the host range, and shares the host's SIGIO number. The mapping is
  // therefore not reversible: 33 goes out as 23, and 23 comes back as SIGIO.
  if (signal == TARGET_SIGNAL_POLL)
    return HOST_SIGIO;
  // Reached by 32 (SIGPWR), 34 and up, and negatives. The caller gets 0 after the warning, which
  // is also the result for signal 0.
  const char *name = signal_name(signal);
  report_warning("Signal %s does not exist on this system.\n", name ? name : "?");
  return 0;
}

// Splits a host status word into kind and value. A low byte of 0 means exit, with the code in the
// next byte: 0x0300 is exit code 3. A low byte of 0x7f means stopped, with the signal in the next
// byte: 0x057f is a stop by SIGTRAP. Anything else is death by signal.
int decode_host_wait_status (wait_status *status, int host_status)
{
  int low = host_status & 0xff;
  if (low == 0)
    {
      status->kind = WAIT_EXITED;
      status->value = (host_status >> 8) & 0xff;
    }
  else if (low == 0x7f)
    {
      status->kind = WAIT_STOPPED;
      status->value = signal_from_host((host_status >> 8) & 0xff);
    }
  else
    {
      status->kind = WAIT_SIGNALLED;
      // Bit 0x80 is masked off before the lookup, so 0x0b and 0x8b both report signal 11, SIGSEGV.
      status->value = signal_from_host(host_status & 0x7f);
    }
  return status->value;
}

// Returns the number unchanged. Within 1-15 the debugger's numbers and the host's agree, so no
// mapping is needed.
int parse_signal_argument (int number)
{
  if (number < 1 || number > 15)
    report_error("Only signals 1-15 are valid as numeric signals.\n"
                 "Use \"info signals\" for a list of symbolic signals.");
  return number;
}

// ---- The stop/print/pass tables -----------------------------------------------------

constexpr int HANDLED_SIGNALS = TARGET_SIGNAL_MAGIC;   // 0-77
// Indexed by the debugger's signal number and holding 0 or 1. Only reset_signal_tables and
// apply_action write these three tables, and both keep one rule: a signal that stops the program
// is also printed.
static unsigned char signal_stop[HANDLED_SIGNALS];
static unsigned char signal_print[HANDLED_SIGNALS];
static unsigned char signal_pass[HANDLED_SIGNALS];

// Must run before the tables are consulted, because static storage starts at zero and would answer
// "no" to everything. The default is stop, print and pass; the exceptions follow.
void reset_signal_tables ()
{
  std::memset(signal_stop, 1, sizeof signal_stop);
  std::memset(signal_print, 1, sizeof signal_print);
  std::memset(signal_pass, 1, sizeof signal_pass);
  // SIGTRAP and SIGINT are used by the debugger itself, so by default the program does not receive
  // them.
  signal_pass[TARGET_SIGNAL_TRAP] = 0;
  signal_pass[TARGET_SIGNAL_INT] = 0;
  static const int quiet[] = {TARGET_SIGNAL_ALRM, TARGET_SIGNAL_URG, TARGET_SIGNAL_CHLD,
                              TARGET_SIGNAL_IO, TARGET_SIGNAL_VTALRM, TARGET_SIGNAL_PROF,
                              TARGET_SIGNAL_POLL};
  // These signals are still passed to the program; they just neither stop it nor get printed.
  for (int signal : quiet)
    signal_stop[signal] = signal_print[signal] = 0;
}

// Guards the three queries below, so a number outside 0-77 answers 0 instead of reading past a
// table.
static bool handled (int signal) { return signal >= 0 && signal < HANDLED_SIGNALS; }
int signal_stops_program (int signal) { return handled(signal) && signal_stop[signal]; }
int signal_is_printed (int signal) { return handled(signal) && signal_print[signal]; }
int signal_is_passed (int signal) { return handled(signal) && signal_pass[signal]; }

// ---- "handle" -----------------------------------------------------------------------

static void print_signal_header ()
{
  paged_printf("Signal        Stop\tPrint\tPass to program\tDescription\n");
}

// Needs a signal with a name and a number below 78, since the name goes straight to strlen and the
// tables are indexed unchecked. Both commands pass only 1-75.
static void print_signal_line (int signal)
{
  const char *name = signal_name(signal);
  int length = static_cast<int>(std::strlen(name));
  // Pads the name to 13 columns, and the format adds one blank, which lines up with "Stop" in the
  // header. "SIGHUP" gets 7 blanks of padding.
  paged_printf("%s%s ", name, blank_string(length < 13 ? 13 - length : 0));
  paged_printf("%s\t", signal_stop[signal] ? "Yes" : "No");
  paged_printf("%s\t", signal_print[signal] ? "Yes" : "No");
  paged_printf("%s\t\t", signal_pass[signal] ? "Yes" : "No");
  paged_printf("%s\n", signal_description(signal));
}

// True when "word" is a prefix of "keyword" at least "minimum" characters long.
static bool keyword_prefix (const std::string &word, const char *keyword, size_t minimum)
{
  // A word longer than the keyword fails at the keyword's terminating null, so "stopped" does not
  // match "stop".
  return word.size() >= minimum && std::strncmp(keyword, word.c_str(), word.size()) == 0;
}

// Selects "signal" unless it is never selectable; SIGINT and SIGTRAP need a yes.
static void select_signal (unsigned char *selected, int signal)
{
  // Testing selected here also means a signal named twice is confirmed only once. Rows 76 and 77
  // can never be selected, so they keep their defaults from reset_signal_tables.
  if (signal == TARGET_SIGNAL_0 || signal >= TARGET_SIGNAL_UNKNOWN || selected[signal])
    return;
  if (signal == TARGET_SIGNAL_INT || signal == TARGET_SIGNAL_TRAP)
    {
      if (!ask_yes_no("%s is used by the debugger.\nAre you sure you want to change it? ",
                      signal_name(signal)))
        {
          paged_printf("Not confirmed, unchanged.\n");
          return;
        }
    }
  selected[signal] = 1;
}

// Applies an action word to the signals selected so far; false when it is no action.
static bool apply_action (const std::string &word, const unsigned char *selected)
{
  // The minimum lengths keep abbreviations unambiguous: "p" could be print or pass, so two letters
  // are needed, and "nop" could be noprint or nopass, so four are. "s" and "i" suffice alone.
  enum { STOP, IGNORE, PRINT, PASS, NOSTOP, NOIGNORE, NOPRINT, NOPASS } action;
  if (keyword_prefix(word, "stop", 1))
    action = STOP;
  else if (keyword_prefix(word, "ignore", 1))
    action = IGNORE;
  else if (keyword_prefix(word, "print", 2))
    action = PRINT;
  else if (keyword_prefix(word, "pass", 2))
    action = PASS;
  else if (keyword_prefix(word, "nostop", 3))
    action = NOSTOP;
  else if (keyword_prefix(word, "noignore", 3))
    action = NOIGNORE;
  else if (keyword_prefix(word, "noprint", 4))
    action = NOPRINT;
  else if (keyword_prefix(word, "nopass", 4))
    action = NOPASS;
  else
    return false;
  for (int signal = 0; signal < HANDLED_SIGNALS; signal++)
    {
      if (!selected[signal])
        continue;
      switch (action)
        {
        // Stop turns printing on, and noprint below turns stopping off, which keeps the rule that
        // a stopping signal is printed. Nostop and print each touch one table only.
        case STOP:     signal_stop[signal] = signal_print[signal] = 1; break;
        // Ignore is the same as nopass, and noignore the same as pass.
        case IGNORE:   signal_pass[signal] = 0; break;
        case PRINT:    signal_print[signal] = 1; break;
        case PASS:     signal_pass[signal] = 1; break;
        case NOSTOP:   signal_stop[signal] = 0; break;
        case NOIGNORE: signal_pass[signal] = 1; break;
        case NOPRINT:  signal_print[signal] = signal_stop[signal] = 0; break;
        case NOPASS:   signal_pass[signal] = 0; break;
        }
    }
  return true;
}

// A number 1-15 or a range LOW-HIGH of them (either order).
static void select_signal_numbers (unsigned char *selected, const std::string &word)
{
  char *end;
  long low = std::strtol(word.c_str(), &end, 10);
  long high = low;
  // For "5-10" the first strtol stops at the dash and the second reads 10. For "5-" the second
  // finds no digits and yields 0, which the range check rejects.
  if (*end == '-')
    high = std::strtol(end + 1, &end, 10);
  if (*end)
    report_error("Unrecognized or ambiguous flag word: \"%s\".", word.c_str());
  // Out-of-range values are turned into 0, which is always rejected, before the narrowing to int.
  // Otherwise a long such as 4294967297 could be cut down to 1 and accepted.
  parse_signal_argument(static_cast<int>(low < 0 || low > 15 ? 0 : low));
  parse_signal_argument(static_cast<int>(high < 0 || high > 15 ? 0 : high));
  if (low > high)
    std::swap(low, high);
  for (long signal = low; signal <= high; signal++)
    select_signal(selected, static_cast<int>(signal));
}

// Words are taken left to right and an action affects only signals named before it: in "SIGALRM
// stop SIGHUP nopass", stop reaches SIGALRM alone, while nopass reaches both.
void cmd_handle (const char *args, int from_tty)
{
  if (!args)
    report_missing_argument("signal to handle");
  char **words = split_arg_string(args);
  if (!words)
    report_out_of_memory(0);
  cleanup_mark mark = push_cleanup(free_word_vector, words);

  unsigned char selected[HANDLED_SIGNALS] = {};
  for (char **w = words; *w; w++)
    {
      std::string word = *w;
      if (keyword_prefix(word, "all", 1))
        {
          // "all" leaves out SIGINT and SIGTRAP without asking; they must be named explicitly. If
          // they were selected earlier in the line, they stay selected.
          for (int signal = 1; signal < TARGET_SIGNAL_UNKNOWN; signal++)
            if (signal != TARGET_SIGNAL_INT && signal != TARGET_SIGNAL_TRAP)
              selected[signal] = 1;
          continue;
        }
      if (apply_action(word, selected))
        continue;
      // The cast matters because isdigit is undefined for negative char values.
      if (std::isdigit(static_cast<unsigned char>(word[0])))
        {
          select_signal_numbers(selected, word);
          continue;
        }
      int signal = signal_from_name(word.c_str());
      if (signal == TARGET_SIGNAL_UNKNOWN)
        report_error("Unrecognized or ambiguous flag word: \"%s\".", word.c_str());
      select_signal(selected, signal);
    }

  // Called once, after all words are applied, so the target is notified with the tables in their
  // final state.
  active_target.target_notice_signals(program_pid);
  if (from_tty)
    {
      print_signal_header();
      for (int signal = 0; signal < HANDLED_SIGNALS; signal++)
        if (selected[signal])
          print_signal_line(signal);
    }
  run_cleanups_to(mark);
}

// ---- "info signals" -----------------------------------------------------------------

void cmd_info_signals (const char *args, int)
{
  print_signal_header();
  if (args)
    {
      // The argument is tried as a name first, then evaluated as an expression whose result must
      // be 1-15. "7+4" shows SIGSEGV, while signals above 15 can be reached only by name.
      int signal = signal_from_name(args);
      if (signal == TARGET_SIGNAL_UNKNOWN)
        signal = parse_signal_argument(static_cast<int>(value_to_integer(eval_string_to_value(args))));
      print_signal_line(signal);
      return;
    }
  paged_printf("\n");
  for (int signal = 1; signal <= TARGET_SIGNAL_REALTIME_63; signal++)
    {
      poll_interrupt();
      // The hook is optional and may be null.
      if (on_busy_tick)
        on_busy_tick();
      print_signal_line(signal);
    }
  paged_printf("\nUse the \"handle\" command to change these tables.\n");
}

// ---- The start-up check -------------------------------------------------------------

void check_signal_table ()
{
  // Compares the text in the last slot, 78, with the one expected there, and aborts on a mismatch,
  // since the table is looked up purely by position.
  if (std::strcmp(signal_description(TARGET_SIGNAL_MAGIC), "TARGET_SIGNAL_MAGIC") != 0)
    {
      std::fprintf(stderr, "failed internal consistency check\n");
      std::abort();
    }
}
