// Terminal tests of the line editor (filled in below).
#include <gtest/gtest.h>
