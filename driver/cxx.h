// driver/cxx.h: the C++ driver's rewriting of the argument vector (wox++ only).
//
// C and preprocessed C files are wrapped in "-xc++" / "-xc++-cpp-output" ... "-xnone" so
// they compile as C++, and "-lstdc++" and the math library are linked unless the command
// line only compiles or asks for no standard libraries.
#pragma once

namespace marl {

// Rewrites *argc / *argv; *added_libraries grows by the libraries appended.  A last word
// that needs an argument is reported through "fatal" ("argument to `%s' missing\n").
void cxx_rewrite_args (void (*fatal) (const char *, ...), int *argc, char ***argv,
                       int *added_libraries);

// Called before the link; 0 means go on.
int pre_link_hook ();

}  // namespace marl
