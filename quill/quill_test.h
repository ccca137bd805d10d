// quill/quill_test.h: the line editor's one test hook.  Only tests include this.
#pragma once

// Puts every piece of the editor's process-wide state (line, keymaps, kill ring, history,
// macros, variables, display, streams) back to its state before the first line was read,
// so that each test starts from a fresh editor.
void zq_reset_everything_for_test ();
