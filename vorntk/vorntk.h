// vorntk/vorntk.h: the graphical front-end bridge as the command interpreter uses it.
//
// Temporary: vorntk/temporary.cpp leaves every hook word null until the bridge lands.
#pragma once

// Module initialiser: points on_ui_init at the bridge's start-up when windows are wanted.
void install_gui_init_hook ();
