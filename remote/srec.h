// remote/srec.h: Motorola S-records as the ROM monitors and the e7000 take them.
//
// make_srec builds one record (header, data or termination) in upper-case hexadecimal,
// ended by a carriage return alone; download_srecords sends an object file's loadable
// sections as such records over a serial line, with optional progress marks and a
// per-record acknowledgement, and prints the transfer rate.
//
// Record types a caller allows (a bit set; every caller here passes SREC_ALL_TYPES):
//   bit 0  S1 data and the S0 header (2-byte address)   bit 3  S9 termination (2 bytes)
//   bit 1  S2 data (3-byte address)                     bit 4  S8 termination (3 bytes)
//   bit 2  S3 data (4-byte address)                     bit 5  S7 termination (4 bytes)
#pragma once

#include <cstdint>

struct serial_line;
struct zib_file;
struct zib_section;

constexpr int SREC_ALL_TYPES = 63;

// The longest record make_srec writes: "S", type, count, a 4-byte address, 255 bytes of
// data at most and the checksum, as hexadecimal, a carriage return and a NUL.
constexpr int SREC_MAX_RECORD = 2 + 2 + 8 + 2 * 255 + 2 + 2;

// Builds one record at "address" into "buffer" (SREC_MAX_RECORD bytes):
//   - "section" and "file" given: a data record of the bytes of "section" from "offset";
//   - "section" given, "file" null: the header record (no data);
//   - "section" null: the termination record, with bits 3-5 of "allowed_types".
// The address takes the smallest allowed size that holds it; none fits: a fatal error
// (the program ends).  A data record carries at most (*record_length - 2 x address size
// - 6) / 2 bytes (the length counts characters), and no more than the section holds
// after "offset".  On return *record_length is the record's length in characters with
// its carriage return.  Returns the data bytes placed (0 when the section's bytes could
// not be read: the record then carries none).
int make_srec (char *buffer, uint32_t address, zib_file *file, zib_section *section,
               uint64_t offset, int *record_length, int allowed_types);

// Says whether the monitor took the record just sent: nonzero yes, 0 send it again.
using srec_ack_test = int (*) ();

// Sends the loadable sections of the object file "file_name", each at its address plus
// "load_offset", over "line": a header record, the data records ("record_length"
// characters at most), the termination record with the file's start address and
// "\r\r".  Prints "NAME\t: 0x........ .. 0x........  " per section and, with "hash",
// a "#" per record; "ack" (null: none) is asked after each record.  An unopenable or
// non-object file is reported in a message and nothing is sent.  Ends with the
// transfer rate.
void download_srecords (serial_line *line, const char *file_name, uint32_t load_offset,
                        int record_length, int allowed_types, int hash, srec_ack_test ack);
