// infrun/temporary.cpp: the stand-in for the part of execution control not built yet
// (tracepoints).  It goes when its real module lands.
#include "infrun/target.h"

void init_tracepoint_module () {}
