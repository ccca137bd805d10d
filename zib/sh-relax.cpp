// zib/sh-relax.cpp: SH relaxation (placeholder until the relaxation pass is built).
#include "zib/internal.h"
#include "zib/zib.h"

bool zib_sh_relax_code (zib_file *, zib_section *, zib_link_info *, bool *again)
{
  *again = false;
  return true;
}
