#!/usr/bin/env python3
"""Ctrl-C at a pseudo-terminal while a program runs on a board behind "target remote".

Starts the fake stub backed by the simulator with the spin fixture (a loop that never
ends) and vorn on a pseudo-terminal.  The first Ctrl-C during "continue" reaches the stub
as the byte 0x03 and the program stops with SIGINT.  Then the stub is told to ignore
interrupts ("--deaf" on a second stub): two Ctrl-Cs ask "Give up (and stop debugging
it)?"; "n" goes on waiting, and the question asked again answered "y" gives the prompt
back with the target gone.  Usage: remote_interrupt_at_terminal.py VORN FAKE_STUB SPIN
"""
import os
import pty
import re
import subprocess
import sys
import time

from pty_transcript import Transcript


def start_stub(stub, options):
    process = subprocess.Popen([stub, "--sim"] + options, stdout=subprocess.PIPE)
    port = int(next(process.stdout, "").split()[1])
    return process, "127.0.0.1:%d" % port


def main():
    vorn, stub, fixture = sys.argv[1], sys.argv[2], sys.argv[3]
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(vorn, [vorn, "-nx", "-q", "--nw"])
    session = Transcript(fd)
    read_until = session.read_until

    stubs = []

    def fail(what):
        for process in stubs:
            process.kill()
        sys.stdout.write(session.data.decode(errors="replace"))
        sys.stdout.write("\nFAILED: %s\n" % what)
        sys.exit(1)

    def command(text, answer, timeout=10.0):
        os.write(fd, text.encode() + b"\n")
        if not read_until(answer, timeout):
            fail("no %r after %r" % (answer, text))

    read_until(rb"\(vorn\) ")
    command("file " + fixture, rb"\(vorn\) ")
    command("set remotetimeout 2", rb"\(vorn\) ")

    process, device = start_stub(stub, [])
    stubs.append(process)
    command("target remote " + device, rb"\(vorn\) ")
    command("load", rb"Transfer rate")
    command("continue", rb"Continuing\.")
    time.sleep(0.3)
    os.write(fd, b"\x03")
    if not read_until(rb"Program received signal SIGINT, Interrupt\."):
        fail("the interrupt did not stop the program")
    command("info registers pc", rb"pc +0x10[0-9a-f]+")
    os.write(fd, b"detach\n")
    if not read_until(rb"Ending remote debugging\.\r?\n\(vorn\) "):
        fail("no detach")

    process, device = start_stub(stub, ["--deaf"])
    stubs.append(process)
    command("target remote " + device, rb"\(vorn\) ")
    command("load", rb"Transfer rate")
    command("continue", rb"Continuing\.")
    time.sleep(0.3)
    os.write(fd, b"\x03")
    time.sleep(0.3)
    os.write(fd, b"\x03")
    question = rb"Interrupted while waiting for the program\.\r?\nGive up \(and stop debugging it\)\? \(y or n\) "
    if not read_until(question):
        fail("the second interrupt did not ask")
    os.write(fd, b"n\n")
    time.sleep(0.3)
    os.write(fd, b"\x03")
    if not read_until(question):
        fail("an interrupt after \"n\" did not ask again")
    started = time.time()
    os.write(fd, b"y\n")
    if not read_until(rb"\(vorn\) ", 5.0):
        fail("no prompt after giving up")
    if time.time() - started > 3.0:
        fail("the prompt came back late")
    command("info target", rb"\(vorn\) ")
    if re.search(rb"serial line", session.data.split(b"info target")[-1]):
        fail("the remote target stayed after giving up")
    os.write(fd, b"quit\n")
    _, status = os.waitpid(pid, 0)
    for process in stubs:
        process.kill()
        process.wait()
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        fail("vorn ended with status %d" % status)


if __name__ == "__main__":
    main()
