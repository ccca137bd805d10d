// vorntk/temporary.cpp: the bridge's initialiser, empty until the bridge lands: no hook
// word is set, so the debugger works at the terminal.
#include "vorntk/vorntk.h"

void install_gui_init_hook () {}
