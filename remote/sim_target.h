// remote/sim_target.h: the simulator target ("target sim", "sim"), registered by its
// module initialiser.
#pragma once

void init_sim_target_module ();
