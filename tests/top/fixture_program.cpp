// tests/top/fixture_program.cpp: the program's set-up for the in-process interpreter
// fixture (tests/core/interpreter_fixture.h).
#include "core/interpreter_fixture.h"

#include "top/startup.h"

void interpreter_fixture_set_up_program ()
{
  want_window_interface = 0;   // no graphical front end here
  set_up_debugger("vorn");
}
