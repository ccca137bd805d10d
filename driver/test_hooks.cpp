// driver/test_hooks.cpp: resetting the driver's modules between tests (test_hooks.h).
#include "driver/test_hooks.h"

#include "driver/execute.h"
#include "driver/interp.h"
#include "driver/multilib.h"
#include "driver/prefix.h"
#include "driver/specs.h"
#include "driver/state.h"
#include "driver/tempfiles.h"

namespace marl {

void driver_reset_for_test ()
{
  driver_state_reset();
  specs_reset();
  prefix_reset();
  multilib_reset();
  interp_reset();
  forget_failure_files();
  forget_temp_files();
  set_process_layer(nullptr);
}

}  // namespace marl
