// zib/test_hooks.h: the one hook by which test programs add formats of their own.
//
// The library's own list holds the nine vectors.  A test program (the test-only object
// formats under tests/zib, the debugger built with them) registers further vectors at
// start-up; identification tries them after the nine, and they can be named wherever a
// format name is taken.  Nothing in the debugger itself registers any.
#pragma once

#include "zib/zib.h"

// The most vectors that can be registered.
constexpr unsigned ZIB_TEST_VECTOR_LIMIT = 16;

// Adds "vector" after the nine (a vector registered before is not added twice).  False
// when the table is full.
bool zib_register_test_vector (const zib_format_vector *vector);
// The registered vectors in registration order, ended by a null.
const zib_format_vector *const *zib_test_vectors ();
