#!/usr/bin/env python3
"""Ctrl-C at a pseudo-terminal stops the simulated endless loop and "continue" goes on.

Runs vorn on a pseudo-terminal with the spin fixture (a loop that never ends), types
Ctrl-C while the program runs, checks the SIGINT stop report, continues, interrupts
twice in quick succession (the debugger must survive the second one), steps one
instruction and quits.  Usage: interrupt_at_terminal.py VORN SPIN_FIXTURE
"""
import os
import pty
import sys
import time

from pty_transcript import Transcript


def main():
    vorn, fixture = sys.argv[1], sys.argv[2]
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(vorn, [vorn, "-nx", "-q", "--nw"])
    session = Transcript(fd)
    read_until = session.read_until

    def fail(what):
        sys.stdout.write(session.data.decode(errors="replace"))
        sys.stdout.write("\nFAILED: %s\n" % what)
        sys.exit(1)

    def command(text, answer):
        os.write(fd, text.encode() + b"\n")
        if not read_until(answer):
            fail("no %r after %r" % (answer, text))

    read_until(rb"\(vorn\) ")
    command("exec-file " + fixture, rb"\(vorn\) ")
    command("target sim", rb"Connected to the simulator\.")
    command("load", rb"Transfer rate")
    command("run", rb"Starting program")
    time.sleep(0.3)
    os.write(fd, b"\x03")
    if not read_until(rb"Program received signal SIGINT, Interrupt\.\r?\n0x10[0-9a-f]+ in \?\? \(\)"):
        fail("the first interrupt did not stop the program")
    command("continue", rb"Continuing\.")
    time.sleep(0.2)
    os.write(fd, b"\x03")
    time.sleep(0.05)
    os.write(fd, b"\x03")
    if not read_until(rb"Program received signal SIGINT, Interrupt\."):
        fail("the interrupt after continue did not stop the program")
    command("stepi", rb"0x10[0-9a-f]+ in \?\? \(\)")
    command("info registers pc", rb"pc +0x10[0-9a-f]+")
    os.write(fd, b"quit\n")
    if not read_until(rb"Exit anyway\? \(y or n\) "):
        fail("no exit query")
    os.write(fd, b"y\n")
    _, status = os.waitpid(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        fail("vorn ended with status %d" % status)


if __name__ == "__main__":
    main()
