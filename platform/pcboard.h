// platform/pcboard.h: the memory of the e7000 PC interface board.
//
// The board answers in one of four 16 KiB windows at physical addresses 0xD0000 to
// 0xDFFFF.  This host has no such board and no access to physical memory: the layer maps
// the 64 KiB block from a shared file instead when the environment variable
// VORN_E7000PC_MEMORY names one (so a test and a fake emulator can share the block);
// otherwise there is no board.  Only this layer reads that variable.
#pragma once

#include <cstdint>

// The physical address of the first byte of the block and its size.
constexpr uint32_t PCBOARD_MEMORY_BASE = 0xD0000;
constexpr uint32_t PCBOARD_MEMORY_SIZE = 0x10000;

// The block, mapped on the first call (and again when the variable changed) (shared, read and write), or null when there is no
// board (the variable is unset, or its file cannot be opened or is shorter than 64 KiB).
// Every access to it must be volatile: the emulator changes it behind the host's back.
volatile uint8_t *pcboard_memory ();
