// Fuzzes the text-mode readers.  Input: one byte for the piece size of text_mode_fgets (2
// to 17), then the text.  The whole-buffer squeeze, text_mode_getc and text_mode_fgets
// must give the same characters, each CR LF pair of the input read as a LF.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/files.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  int piece = 2 + data[0] % 16;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  std::string squeezed = text;
  text_mode_squeeze(squeezed);
  // Each CR LF pair of the input lost its CR and nothing else went ("\r\r\n" leaves a
  // CR LF behind, as the host's text mode does).
  size_t pairs = 0;
  for (size_t i = 0; i + 1 < text.size(); i++)
    pairs += text[i] == '\r' && text[i + 1] == '\n';
  if (squeezed.size() + pairs != text.size())
    __builtin_trap();
  if (text.empty())
    return 0;

  FILE *stream = fmemopen(text.data(), text.size(), "r");
  if (!stream)
    return 0;
  std::string by_char;
  for (int c; (c = text_mode_getc(stream)) != EOF;)
    by_char += static_cast<char>(c);
  std::rewind(stream);
  std::string by_piece;
  char buffer[18];
  while (text_mode_fgets(buffer, piece, stream))
    by_piece += buffer;
  std::fclose(stream);
  if (by_char != squeezed)
    __builtin_trap();
  // A NUL in the text ends a piece early, as in fgets: compare texts without one.
  if (text.find('\0') == std::string::npos && by_piece != squeezed)
    __builtin_trap();
  return 0;
}
