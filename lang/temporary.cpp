// lang/temporary.cpp: stand-ins for the parts of the expression subsystem and of its
// neighbours that are not built yet.  Each division is replaced by its own module when
// that lands:
//   - the empty module initialisers.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "infrun/frame.h"
#include "infrun/target.h"
#include "lang/parse.h"
#include "support/memory.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "core/annotate.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"

// ---- Empty initialisers -------------------------------------------------------------

void value_ops_module_init () {}
void value_arith_module_init () {}

