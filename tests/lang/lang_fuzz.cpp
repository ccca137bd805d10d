// tests/lang/lang_fuzz.cpp: the shared set-up of the fuzz targets of lang/.
#include "lang/lang_fuzz.h"

#include <cstdio>

#include "core/hooks.h"

// The program's set-up (tests/top/fixture_program.cpp).
void interpreter_fixture_set_up_program ();

static int fuzz_console_write (const char *, FILE *)
{
  return 1;
}

void lang_fuzz_set_up ()
{
  static bool set_up = false;
  if (set_up)
    return;
  on_console_write = fuzz_console_write;
  interpreter_fixture_set_up_program();
  set_up = true;
}

std::string lang_fuzz_text (const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  return text.c_str();
}
