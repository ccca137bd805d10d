// readers/temporary.cpp: stand-ins for readers not built yet.  Every reader of this folder
// is built now; the file stays for the stand-ins a later reader may need.
#include "readers/readers.h"
