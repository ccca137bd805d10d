// support/io.cpp: whole-buffer reads and the signal mask (see io.h).
#include "support/io.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

// Loops over read until the buffer is full, since one call may deliver less, and separately resets
// the signal mask; the two routines share no state.
long read_all_bytes (int descriptor, void *buffer, size_t length)
{
  char *at = static_cast<char *>(buffer);
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::read(descriptor, at + done, length - done);
    // A failure discards the count so far, though earlier bytes may already be in the buffer.
    if (n < 0)
      return static_cast<long>(n);
    if (n == 0)
      break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

int unblock_all_signals (int must_be_zero)
{
  if (must_be_zero != 0)
    std::abort();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  return 1;
}
