// tests/lang/lang_fuzz.h: what the fuzz targets of lang/ share: the debugger set up once
// with its console output discarded, and an input as the NUL-terminated text the parsers
// read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Sets the debugger up on the first call (tests/top/fixture_program.cpp); later calls do
// nothing.
void lang_fuzz_set_up ();

// The bytes up to the first NUL, as text.
std::string lang_fuzz_text (const uint8_t *data, size_t size);
