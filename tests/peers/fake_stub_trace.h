// tests/peers/fake_stub_trace.h: tracing in the fake stub's simulator mode.
//
// The stub keeps the tracepoint definitions the debugger sends ("QTinit", "QTDP"), starts
// and stops a collection run ("QTStart", "QTStop", "qTStatus"), and while a run collects,
// the stub's run loop reports every pc the program reaches (`trace_reached`); a pc that is
// an enabled tracepoint's address becomes a trace frame holding all registers and the
// memory ranges the definition names, and so does each instruction of its while-stepping
// part.  "QTFrame" selects a recorded frame; while one is selected the stub answers "g"
// and "m" from it (`trace_frame_registers`, `trace_frame_memory`).
//
// Replies, as the debugger reads them:
//   QTinit                      OK: definitions and frames dropped, nothing collecting
//   QTDP:N:ADDR:E|D:STEP:PASS   OK; then, without separators, "R" + mask, "M" + base,start,
//        + collection text      length (base FFFFFFFF: absolute), "S" (what follows is
//                               collected while stepping); STEP ffffffff steps until the
//                               collection ends.  "QTDP:-N:ADDR:" + text adds to N.
//                               A malformed field: "E1" + its number in hex (1 is N,
//                               2 ADDR, ..., 6 the first item); no field at all: "E10"
//   QTStart, QTStop             OK (a start drops the frames of the last run)
//   qTStatus                    T1 while collecting, else T0
//   QTFrame:N                   F<frame>T<tracepoint>, or F-1 when there is no frame N
//   QTFrame:ffffffff            OK: no frame selected (back to the live program)
//   QTFrame:pc:A, tdp:N,        the first frame after the selected one (from frame 0
//   range:LO:HI, outside:LO:HI  when none is) whose pc is A, of tracepoint N, in [LO, HI],
//                               or outside it; F-1 (the selection stays) when none;
//                               a malformed number: E11 (the first), E12 (the second),
//                               E10 (text after the numbers)
// Numbers in replies are lower-case hexadecimal.  A collection ends at its pass count
// (after the stepping frames of that last hit) or when the buffer is full (4096 frames
// unless the stub's --trace-frames says otherwise).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The byte order of the simulated machine (register values are read in it), the number
// of registers a frame holds (the reply to "g") and the frames the buffer holds.
void trace_configure (bool big_endian, int register_count, size_t frame_limit);

// The reply to a tracing request (a packet starting "QT" or "qTStatus"); the empty text
// for a request the stub does not know.
std::string trace_reply (const std::string &packet);

// True while a collection runs with at least one enabled tracepoint: the run loop then
// goes one instruction at a time and reports each pc.
bool trace_collecting ();

// The program is at "pc": "after_instruction" is true when an instruction has just run
// (a while-stepping frame may be due), false when a run starts there.
void trace_reached (uint32_t pc, bool after_instruction);

// True while "QTFrame" has a frame selected.
bool trace_frame_selected ();

// The selected frame's registers in the simulator's byte order, 4 bytes each.
const std::vector<unsigned char> &trace_frame_registers ();

// The "length" bytes at "address" as the selected frame collected them; false when any
// of them was not collected.
bool trace_frame_memory (uint32_t address, uint32_t length, std::vector<unsigned char> *bytes);

constexpr size_t TRACE_FRAME_LIMIT = 4096;   // the buffer's default size in frames
