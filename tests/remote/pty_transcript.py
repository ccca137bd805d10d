"""What a program on a pseudo-terminal printed, read until a pattern shows.

The terminal tests of this folder share it: Transcript(fd).read_until(pattern) reads
from the terminal's master side until the pattern matches what arrived since the call,
and returns the match, or None when the time ran out or the terminal closed.
"""
import os
import re
import select
import time


class Transcript:
    def __init__(self, fd):
        self.fd = fd
        self.data = b""

    def read_until(self, pattern, timeout=10.0):
        start = len(self.data)
        end = time.time() + timeout
        while time.time() < end:
            found = re.search(pattern, self.data[start:])
            if found:
                return found
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                try:
                    self.data += os.read(self.fd, 4096)
                except OSError:
                    break
        return re.search(pattern, self.data[start:])
