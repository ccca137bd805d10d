#!/usr/bin/env python3
"""Ctrl-C at a pseudo-terminal stops every command that resumes the program.

Each case starts vorn on a pseudo-terminal, brings the program to where the case begins,
types the resuming command, waits a little (a different delay each round, so the
interrupt meets the debugger in the simulator as well as between single steps), types
Ctrl-C and expects the prompt back within a second, then checks that the debugger still
answers.  The resuming loops differ: one long run, single steps of a line ("next",
"step", "until"), a run to a return that never comes ("finish"), single steps under a
software watchpoint, a call into the program, and a signal loop that never stops for
the signal.

Usage: interrupts_at_terminal.py VORN FIXTURE_DIR [ROUNDS]
"""
import os
import pty
import re
import select
import signal
import sys
import time

PROMPT = rb"\(vorn\) $"
SIGINT_STOP = rb"Program received signal SIGINT, Interrupt\.|Quit"

# (name, program, commands before, resuming command, what the stop must say)
CASES = [
    ("run", "spin-be.coff", [], "run", SIGINT_STOP),
    ("continue", "spin-be.coff", ["tbreak main", "run"], "continue", SIGINT_STOP),
    ("next", "spin-be.coff", ["tbreak main", "run"], "next", SIGINT_STOP),
    ("step", "spin-be.coff", ["tbreak main", "run"], "step", SIGINT_STOP),
    ("until", "spin-be.coff", ["tbreak main", "run"], "until", SIGINT_STOP),
    ("stepi count", "spin-be.coff", ["tbreak main", "run"], "stepi 100000000", SIGINT_STOP),
    # main's caller is the start-up code; called from the debugger, main has a caller
    # it never returns to.
    ("finish", "spin-be.coff", ["tbreak main", "run", "tbreak 8", "print main()"], "finish",
     SIGINT_STOP),
    ("watched continue", "spin-be.coff", ["tbreak main", "run", "watch spins == -1"],
     "continue", SIGINT_STOP),
    ("call", "spin-be.coff", ["tbreak main", "run"], "print main()",
     rb"Program received signal SIGINT, Interrupt\.[^$]*stopped while in a function called|Quit"),
    ("signal loop", "illegal-be.coff", ["handle SIGILL nostop noprint pass"], "run",
     SIGINT_STOP),
]


class Session:
    def __init__(self, vorn, program):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(vorn, [vorn, "-nx", "-q", "--nw", program])
        self.transcript = b""

    def read_until(self, pattern, timeout):
        start = len(self.transcript)
        end = time.time() + timeout
        while time.time() < end:
            if re.search(pattern, self.transcript[start:]):
                return True
            ready, _, _ = select.select([self.fd], [], [], 0.02)
            if ready:
                try:
                    self.transcript += os.read(self.fd, 4096)
                except OSError:
                    break
        return bool(re.search(pattern, self.transcript[start:]))

    def type(self, text):
        os.write(self.fd, text)

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def run_case(vorn, fixtures, case, delay):
    name, program, before, resume, stop_text = case
    session = Session(vorn, os.path.join(fixtures, program))

    def fail(what):
        sys.stdout.write(session.transcript.decode(errors="replace"))
        session.close()
        sys.exit("FAILED: %s: %s (delay %.2f s)" % (name, what, delay))

    if not session.read_until(PROMPT, 10):
        fail("no first prompt")
    for text in ["target sim", "load"] + before:
        session.type(text.encode() + b"\n")
        if not session.read_until(PROMPT, 10):
            fail("no prompt after %r" % text)
    session.type(resume.encode() + b"\n")
    time.sleep(delay)
    if session.read_until(PROMPT, 0.01):
        fail("%r ended by itself" % resume)
    mark = len(session.transcript)
    session.type(b"\x03")
    if not session.read_until(PROMPT, 1.0):
        fail("the prompt did not come back within a second of Ctrl-C")
    if not re.search(stop_text, session.transcript[mark:]):
        fail("no interrupted stop report")
    session.type(b"info registers pc\n")
    if not session.read_until(rb"pc +0x[0-9a-f]+.*\r?\n\(vorn\) $", 5):
        fail("the debugger does not answer after the interrupt")
    session.close()


def main():
    vorn, fixtures = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    delays = [0.05, 0.3, 0.7, 0.15, 0.5]
    for case in CASES:
        for round_number in range(rounds):
            run_case(vorn, fixtures, case, delays[round_number % len(delays)])
        print("%s: %d of %d rounds stopped" % (case[0], rounds, rounds))


if __name__ == "__main__":
    main()
