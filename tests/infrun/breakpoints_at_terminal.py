#!/usr/bin/env python3
"""Breakpoint commands typed at a pseudo-terminal, where they talk to the user.

Runs vorn on a pseudo-terminal with the loop fixture: "commands" prints its two-line
lead and a ">" prompt for every line of the list, which then runs at the stop; the
terminal forms of "condition", "ignore" and "clear" report what they did; "delete"
without arguments asks first (no keeps them, yes deletes them) and asks nothing when
there is nothing to delete.  Usage: breakpoints_at_terminal.py VORN LOOP_FIXTURE
"""
import os
import pty
import re
import select
import sys
import time


def main():
    vorn, fixture = sys.argv[1], sys.argv[2]
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(vorn, [vorn, "-nx", "-q", "--nw"])
    transcript = b""

    def read_until(pattern, timeout=10.0):
        nonlocal transcript
        start = len(transcript)
        end = time.time() + timeout
        while time.time() < end:
            if re.search(pattern, transcript[start:]):
                return transcript[start:]
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    transcript += os.read(fd, 4096)
                except OSError:
                    break
        return transcript[start:] if re.search(pattern, transcript[start:]) else None

    def fail(what):
        sys.stdout.write(transcript.decode(errors="replace"))
        sys.stdout.write("\nFAILED: %s\n" % what)
        sys.exit(1)

    def command(text, answer):
        os.write(fd, text.encode() + b"\n")
        got = read_until(answer)
        if got is None:
            fail("no %r after %r" % (answer, text))
        return got

    prompt = rb"\(vorn\) $"
    read_until(prompt)
    command("file " + fixture, prompt)
    command("target sim", prompt)
    command("load", prompt)

    # Nothing to delete: no question.
    got = command("delete", prompt)
    if b"Delete all" in got:
        fail("delete asked with no breakpoints")

    command("break 10", rb"Breakpoint 1 at 0x104c: file loop\.c, line 10\.\r?\n" + prompt)
    command("commands",
            rb"Type commands for when breakpoint 1 is hit, one per line\.\r?\n"
            rb"End with a line saying just \"end\"\.\r?\n>$")
    command("silent", rb">$")
    command("print counter + 100", rb">$")
    command("end", prompt)
    command("condition 1 counter == 3", prompt)
    command("condition 1", rb"Breakpoint 1 now unconditional\.\r?\n" + prompt)
    command("ignore 1 0", rb"Will stop next time breakpoint 1 is reached\.\r?\n" + prompt)
    command("ignore 1 1", rb"Will ignore next crossing of breakpoint 1\.\r?\n" + prompt)
    command("ignore 1 3", rb"Will ignore next 3 crossings of breakpoint 1\.\r?\n" + prompt)

    # The fourth crossing stops quietly; the list prints the counter then.
    got = command("run", prompt)
    if b"Breakpoint 1," in got or not re.search(rb"\$1 = 103\r?\n", got):
        fail("the silent list did not run at the fourth crossing")

    command("break 11", rb"Breakpoint 2 at 0x1062")
    command("delete", rb"Delete all breakpoints\? \(y or n\) $")
    command("n", prompt)
    got = command("info breakpoints", prompt)
    if b"\n2   breakpoint" not in got:
        fail("answering no deleted the breakpoints")
    command("delete", rb"Delete all breakpoints\? \(y or n\) $")
    command("y", prompt)
    command("info breakpoints", rb"No breakpoints or watchpoints\.\r?\n" + prompt)

    # "clear" at the terminal reports even a single breakpoint.
    command("break 11", rb"Breakpoint 3 at 0x1062")
    command("clear 11", rb"Deleted breakpoint 3 \r?\n" + prompt)

    os.write(fd, b"kill\n")
    if read_until(rb"\(y or n\) $") is None:
        fail("no kill query")
    os.write(fd, b"y\n")
    read_until(prompt)
    os.write(fd, b"quit\n")
    _, status = os.waitpid(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        fail("vorn ended with status %d" % status)


if __name__ == "__main__":
    main()
