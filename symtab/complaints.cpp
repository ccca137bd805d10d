// symtab/complaints.cpp: complaints about bad debugging information: counted always,
// printed while the count stays within "set complaints", one line per quiet load.
// Divisions: state; reporting; resetting; the setting.
#include "symtab/symtab.h"

#include <cstdarg>

#include "core/commands.h"
#include "core/output.h"
#include "core/settings.h"

// ---- State ----------------------------------------------------------------------------------

// The root of the list of complaints that have occurred; the list ends where a link leads
// back to the root.
static complaint complaint_list_head = { nullptr, 0, &complaint_list_head };

unsigned complaint_limit = 0;

// 0 outside symbol reading; 1 before the first printed complaint of a quiet series, 2 or
// more after it; verbose loading starts at 2.
static int complaint_series = 0;

// ---- Reporting ------------------------------------------------------------------------------

void report_complaint (complaint *record, ...)
{
  record->count++;
  if (!record->next_reported)
    {
      record->next_reported = complaint_list_head.next_reported;
      complaint_list_head.next_reported = record;
    }
  if (record->count > complaint_limit)
    return;

  va_list args;
  va_start(args, record);
  set_wrap_point(nullptr);
  switch (verbose_flag * 2 + complaint_series)
    {
    case 0:
      start_fresh_line();
      paged_puts("During symbol reading, ");
      set_wrap_point(nullptr);
      paged_vprintf(record->message, args);
      paged_puts(".\n");
      break;
    case 1:
      start_fresh_line();
      paged_puts("During symbol reading...");
      paged_vprintf(record->message, args);
      paged_puts("...");
      set_wrap_point(nullptr);
      complaint_series++;
      break;
    default:
      paged_vprintf(record->message, args);
      paged_puts("...");
      set_wrap_point(nullptr);
      break;
    }
  va_end(args);
  flush_stream(debugger_stdout);
}

// ---- Resetting ------------------------------------------------------------------------------

void reset_complaints (int series, int verbose)
{
  for (complaint *c = complaint_list_head.next_reported; c != &complaint_list_head; c = c->next_reported)
    c->count = 0;
  if (!series && !verbose && complaint_series > 1)
    paged_puts("\n");
  complaint_series = series ? verbose + 1 : 0;
}

// ---- The setting ----------------------------------------------------------------------------

void complaints_module_init ()
{
  command_record *c = register_setting("complaints", class_support, kind_count, &complaint_limit,
                                       "Set max number of complaints about incorrect symbols.",
                                       &set_subcommands);
  derive_show_command(c, &show_subcommands);
}
