// support/files.h: files as the host reads and writes them.
//
// Divisions: text mode; replacing a whole file.
//
// Text mode.  The tool set's files come in two kinds.  Symbol, executable and source
// files, and the simulated program's files, are read byte for byte.  Every other file a
// program reads (command files, init files, the history file, specs files, catalog alias
// files, the coverage tool's source files, standard input when it is no terminal) is a
// text file, read as the tool set's first host read its text files: a CR right before a
// LF is dropped, so a file written with CR LF line ends reads as its LF twin.  A CR
// anywhere else stays.  Files are written with LF alone.
//
// Replacing a whole file.  A program that writes a whole file the user named (the
// history file, a listing, an object file) never destroys what is there before the new
// contents are safely written:
//   - a regular file, or a missing one, is written to a new file beside it that is then
//     renamed over it; the new file takes the old one's permission bits (and owner, where
//     the user may give it) as they are at the end, and a failure leaves the old file
//     whole.  A missing file is made empty at the start (0666 less the umask), as an
//     opening for writing would, and removed again after a failure;
//   - a symbolic link is followed (through any chain of links): its final target is
//     replaced as above and the link stays a link;
//   - any other kind of file (a device, a FIFO) is written in place.
// Every write, the flush to disk and the close are checked; the first failure is the
// result.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// ---------------------------------------------------------------------------------------
// Text mode

// Drops every CR that stands right before a LF in the "length" bytes at "text", moving
// the rest down; returns the new length.
size_t text_mode_squeeze (char *text, size_t length);
void text_mode_squeeze (std::string &text);

// One character of "stream" read in text mode: a CR LF pair gives '\n'; EOF as fgetc.
int text_mode_getc (FILE *stream);

// fgets in text mode: at most "size" - 1 characters of one line of "stream" (with its
// '\n' when it fits) and a NUL into "buffer"; null when nothing was read.
char *text_mode_fgets (char *buffer, int size, FILE *stream);

// For a reader that collects a line up to its LF itself: drops the CR at the end of
// "line" (its LF not included), if there is one.
void text_mode_end_line (std::string &line);

// ---------------------------------------------------------------------------------------
// Replacing a whole file

struct file_replacement {
  std::string target;      // the file replaced: the path named, its symbolic links followed
  std::string written;     // where the bytes go: a new file beside the target, or the target
  bool in_place;           // the target is neither a regular file nor missing: no rename
  bool created;            // the target was missing and made empty here
  int descriptor;          // open for writing; -1 once closed (a caller may take it over)
  FILE *stream;            // from file_replace_stream, or null
  int error;               // the first failure (an errno), 0 while all went well
};

// Starts replacing the file "path": follows its symbolic links, then creates the new
// file beside the target (or opens the target itself for writing, in place) and leaves
// it open in "replacement".  Returns 0, or an errno with nothing changed on disk and
// nothing left open.
int file_replace_begin (const char *path, file_replacement *replacement);

// Writes the "length" bytes at "data" to the replacement's descriptor; 0 or the errno
// of the failure, which is also kept as the replacement's error.
int file_replace_write (file_replacement *replacement, const void *data, size_t length);

// A stream that writes through file_replace_write (made once, then the same one), for
// writers that print; null (with the replacement's error set) when it cannot be made.
// After a failed write it writes nothing more.  It is closed by file_replace_finish or
// file_replace_abandon, never by the caller.
FILE *file_replace_stream (file_replacement *replacement);

// Ends the replacement: flushes and checks the stream, puts the new contents on disk,
// closes, and renames the new file over the target.  A caller that closed the descriptor
// itself (and set it to -1) may still finish: the written file is then synced by name.
// Returns 0, or the errno of the first failure of the whole replacement (a write, the
// sync, the close or the rename); on a failure the new file is removed and the old one
// is left as it was (a file written in place keeps what reached it).
int file_replace_finish (file_replacement *replacement);

// Gives the replacement up: closes what is open and removes the new file; the target is
// left as it was.
void file_replace_abandon (file_replacement *replacement);

// The whole replacement of "path" by the "length" bytes at "data"; 0 or an errno.
int file_replace_contents (const char *path, const void *data, size_t length);
