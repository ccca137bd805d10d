// driver/state.cpp: the process-wide state of a compiler-driver run (see state.h).
#include "driver/state.h"

#include <cstring>

#include "driver/messages.h"

namespace marl {

// Defines the run's single state object and its built-in texts, and gives the object its start
// values.
driver_state driver;

const char *const DRIVER_VERSION_STRING = "brindle-2.91.57 19980901 (brindle-1.1 release)";
const char *const DRIVER_SPEC_VERSION = "brindle-1.1a";
const char *const DRIVER_TARGET_MACHINE = "sh-hms";

void option_list_add (option_list *list, const char *text, std::size_t length)
{
  list->items = static_cast<char **>(
      driver_realloc(list->items, sizeof(char *) * static_cast<std::size_t>(list->count + 1)));
  list->items[list->count++] = copy_string_n(text, length);
}

void driver_state_reset ()
{
  // Assigning an empty value zeroes every field, so only fields with a non-zero default need
  // setting below. Heap texts the old state pointed to are not freed.
  driver = {};
  driver.spec_version = DRIVER_SPEC_VERSION;
  driver.target_machine = DRIVER_TARGET_MACHINE;
  driver.compiler_version = "brindle-2.91.57";
}

}  // namespace marl
