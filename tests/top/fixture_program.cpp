// tests/top/fixture_program.cpp: the program's set-up for the in-process interpreter
// fixture (tests/core/interpreter_fixture.h).
#include "core/interpreter_fixture.h"

#include "top/startup.h"

void interpreter_fixture_set_up_program ()
{
  set_up_debugger("vorn");
}
