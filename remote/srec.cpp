// remote/srec.cpp: building S-records and downloading an object file as S-records.
//
// Divisions: one record; the download.
#include "remote/srec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"
#include "remote/serial.h"
#include "symtab/symtab.h"
#include "zib/zib.h"

// ---- One record -----------------------------------------------------------------------

static const char hex_digits[] = "0123456789ABCDEF";

// The address size (2, 3 or 4 bytes) the "types" bits 0-2 allow for "address"; 0 when
// none does.
static int srec_address_size (uint32_t address, int types)
{
  // Sizes are tried from small to large: with all types allowed, 0x12345 is too large for two
  // bytes and gets 3. Allowing only bit 0 gives 0 for the same address. Four bytes need no range
  // test, as a 32-bit address fits.
  if ((types & 1) && address <= 0xFFFF)
    return 2;
  if ((types & 2) && address <= 0xFFFFFF)
    return 3;
  if (types & 4)
    return 4;
  return 0;
}

int make_srec (char *buffer, uint32_t address, zib_file *file, zib_section *section,
               uint64_t offset, int *record_length, int allowed_types)
{
  // Termination records use bits 3-5 as data records use bits 0-2.
  int types = section ? allowed_types : allowed_types >> 3;
  // The smallest fitting size is chosen anew for each record, so the size can grow within one
  // section as the address rises.
  int address_size = srec_address_size(address, types);
  if (address_size == 0)
    report_fatal("make_srec:  Bad address (0x%x), or bad flags (0x%x).",
                 static_cast<unsigned>(address), static_cast<unsigned>(allowed_types));
  static const char data_types[] = "123";
  static const char end_types[] = "987";
  // Sizes 2, 3 and 4 index the strings at 0, 1 and 2, so a data type and its termination type pair
  // up as 1 with 9, 2 with 8 and 3 with 7.
  char type = !section ? end_types[address_size - 2]
              : !file  ? '0'
                       : data_types[address_size - 2];

  uint8_t data[255];
  int count = 0;
  if (section && file)
    {
      // The 6 is "S", the type, two count digits and two checksum digits. With a length of 80 and
      // a 4-byte address, (80 - 8 - 6) / 2 = 33 data bytes fit; the carriage return comes on top.
      int room = (*record_length - 2 * address_size - 6) / 2;
      uint64_t size = zib_section_size(section);
      // An offset at or past the end gives 0 instead of wrapping round to a huge unsigned value.
      uint64_t left = offset < size ? size - offset : 0;
      // The count field is one byte and covers address, data and checksum, so a 4-byte address
      // leaves at most 250 data bytes. A negative room becomes 0.
      count = static_cast<int>(std::min<uint64_t>(std::clamp(room, 0, 255 - address_size - 1),
                                                   left));
      // The read happens before the head is written, so after a failure the count and checksum
      // still describe the record without data.
      if (count > 0 && !zib_read_section_bytes(file, section, data,
                                               static_cast<int64_t>(offset), count))
        count = 0;
    }

  int record_count = address_size + count + 1;
  static const char *const heads[] = { "S%c%02X%04X", "S%c%02X%06X", "S%c%02X%08X" };
  char *out = buffer;
  out += std::sprintf(out, heads[address_size - 2], type, record_count,
                      static_cast<unsigned>(address));
  // The checksum is the complement of the low byte of count, address and data added up. For 0x12
  // 0x34 at 0x1000 the count is 5, the sum 0x5B and the checksum 0xA4, giving "S10510001234A4".
  unsigned sum = static_cast<unsigned>(record_count);
  for (int i = 0; i < address_size; ++i)
    sum += (address >> (8 * i)) & 0xFF;
  for (int i = 0; i < count; ++i)
    {
      *out++ = hex_digits[data[i] >> 4];
      *out++ = hex_digits[data[i] & 0xF];
      sum += data[i];
    }
  uint8_t checksum = static_cast<uint8_t>(~sum);
  *out++ = hex_digits[checksum >> 4];
  *out++ = hex_digits[checksum & 0xF];
  *out++ = '\r';
  *out = '\0';
  *record_length = static_cast<int>(out - buffer);
  return count;
}

// ---- The download ---------------------------------------------------------------------

static void close_object_file (void *file)
{
  zib_close_file(static_cast<zib_file *>(file));
}

// Writes one record, again as long as "ack" refuses it.
static void send_record (serial_line *line, const char *record, int length, srec_ack_test ack)
{
  // Without "ack" the record goes out exactly once.
  do
    serial_line_write(line, record, static_cast<size_t>(length));
  while (ack && !ack());
}

void download_srecords (serial_line *line, const char *file_name, uint32_t load_offset,
                        int record_length, int allowed_types, int hash, srec_ack_test ack)
{
  zib_file *file = zib_open_read(file_name, nullptr);
  if (!file)
    {
      paged_printf("Unable to open file %s\n", file_name);
      return;
    }
  // The file is closed on each return below and also when an error unwinds through the download.
  cleanup_mark mark = push_cleanup(close_object_file, file);
  if (!zib_identify_format(file, zib_kind_object))
    {
      paged_printf("File is not an object file\n");
      run_cleanups_to(mark);
      return;
    }

  long start_time = static_cast<long>(std::time(nullptr));
  char record[SREC_MAX_RECORD];
  // make_srec takes the limit and returns the actual length through the same variable, so it is
  // set again before each call.
  int length = record_length;
  // The header record: a section without a file asks for one; nothing of it is read.
  zib_section header = {};
  make_srec(record, 0, nullptr, &header, 0, &length, allowed_types);
  // Header and termination records are written directly and never ask "ack"; only data records go
  // through send_record.
  serial_line_write(line, record, static_cast<size_t>(length));

  unsigned long total = 0;
  for (zib_section *section = file->sections; section; section = section->next)
    {
      if (!(section->flags & ZIB_SEC_LOAD))
        continue;
      // The sum wraps at 32 bits, so a negative offset works: 0x8000 plus 0xFFFFF000 gives 0x7000.
      uint32_t base = static_cast<uint32_t>(section->vma) + load_offset;
      uint64_t size = zib_section_size(section);
      paged_printf("%s\t: 0x%08x .. 0x%08x  ", section->name, base,
                   static_cast<uint32_t>(base + size));
      flush_stream(stdout);
      total += static_cast<unsigned long>(size);
      for (uint64_t offset = 0; offset < size;)
        {
          length = record_length;
          int placed = make_srec(record, base + static_cast<uint32_t>(offset), file, section,
                                 offset, &length, allowed_types);
          send_record(line, record, length, ack);
          if (hash)
            {
              paged_printf("#");
              flush_stream(stdout);
            }
          if (placed == 0)
            break;            // unreadable bytes or a record too short for any data
          // The step is what was really placed, which varies with the address size and shrinks at
          // the section's end.
          offset += static_cast<uint64_t>(placed);
        }
      paged_printf("\n");
    }
  if (hash)
    paged_printf("\n");

  long end_time = static_cast<long>(std::time(nullptr));
  length = record_length;
  make_srec(record, static_cast<uint32_t>(file->start_address), nullptr, nullptr, 0, &length,
            allowed_types);
  serial_line_write(line, record, static_cast<size_t>(length));
  serial_line_write(line, "\r\r", 2);
  if (remote_debug)
    log_protocol_text("sent -->", "\r\r", "<---");
  // Drops what the line sent back during the download, so it is not taken for an answer to a later
  // command.
  line->interface->discard_input(line);
  print_transfer_rate(total, start_time, end_time);
  run_cleanups_to(mark);
}
