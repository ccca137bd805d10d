// infrun/frontend_queries.cpp: what a front end (the graphical bridge) reads of execution
// control without seeing its internal records: breakpoints as views, the pc of the last
// stop, and code read straight from the executable file.
#include "infrun/target.h"

#include <cerrno>

#include "infrun/breakpoint.h"
#include "infrun/run_control_internal.h"

extern target_vector exec_target_vector;

void view_breakpoint (const breakpoint_record *b, breakpoint_view *view)
{
  view->kind = b->kind;
  view->number = b->number;
  view->address = b->address;
  view->enable_state = b->enable_state;
  view->disposition = b->disposition;
  view->silent = b->silent_flag;
  view->ignore_count = b->ignore_count;
  view->commands = b->command_list;
  view->condition_text = b->condition_text;
  view->thread_number = b->thread_number;
  view->hit_count = b->hit_count;
}

bool view_breakpoint_by_number (int number, breakpoint_view *view)
{
  breakpoint_record *b = breakpoint_by_number(number);
  if (!b)
    return false;
  view_breakpoint(b, view);
  return true;
}

void visit_breakpoints (void (*visit) (const breakpoint_view &view, void *data), void *data)
{
  ALL_BREAKPOINTS(b)
    {
      breakpoint_view view;
      view_breakpoint(b, &view);
      visit(view, data);
    }
}

target_address last_stop_pc ()
{
  return run_state.last_stop_pc;
}

int read_exec_file_memory (target_address address, uint8_t *buffer, int length)
{
  errno = 0;
  int done = exec_target_vector.target_xfer_memory(address, buffer, length, 0,
                                                   &exec_target_vector);
  if (done <= 0)
    {
      if (errno == 0)
        errno = TARGET_EIO;
      return 0;
    }
  return done;
}
