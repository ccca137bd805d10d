#!/usr/bin/env python3
"""The program's environment and "kill" typed at a pseudo-terminal, where they ask.

Runs vorn on a pseudo-terminal: "kill" without a program refuses; "unset environment"
without a name asks first (no keeps the variables, yes deletes them all, after which
"show paths" shows an empty path); a typed "path" shows the new path; "kill" at a
breakpoint of the loop fixture on the simulator asks (no keeps the program, yes kills
it and shows where it was), and then there is no program to kill.
Usage: program_commands_at_terminal.py VORN LOOP_FIXTURE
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
        os.environ["VORN_TERMINAL_TEST"] = "kept"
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
    ask_delete = rb"Delete all environment variables\? \(y or n\) $"
    ask_kill = rb"Kill the program being debugged\? \(y or n\) $"
    read_until(prompt)

    command("kill", rb"The program is not being run\.\r?\n" + prompt)

    command("unset environment", ask_delete)
    command("n", prompt)
    command("show environment VORN_TERMINAL_TEST", rb"VORN_TERMINAL_TEST = kept\r?\n" + prompt)
    command("unset environment", ask_delete)
    command("y", prompt)
    command("show environment VORN_TERMINAL_TEST",
            rb"Environment variable \"VORN_TERMINAL_TEST\" not defined\.\r?\n" + prompt)
    command("show paths", rb"Executable and object file path: \r?\n" + prompt)
    command("path /usr/bin", rb"Executable and object file path: /usr/bin\r?\n" + prompt)

    command("file " + fixture, prompt)
    command("target sim", prompt)
    command("load", prompt)
    command("break 10", prompt)
    command("run", rb"Breakpoint 1, main \(\) at loop\.c:10" + rb"[\s\S]*" + prompt)
    command("kill", ask_kill)
    command("n", rb"Not confirmed\.\r?\n" + prompt)
    command("info program", rb"Program stopped at 0x104c\.[\s\S]*" + prompt)
    command("kill", ask_kill)
    command("y", rb"In simulator,\r?\n#0  main \(\) at loop\.c:10\r?\n[\s\S]*" + prompt)
    command("info program", rb"The program being debugged is not being run\.\r?\n" + prompt)
    command("kill", rb"The program is not being run\.\r?\n" + prompt)

    os.write(fd, b"quit\n")
    _, status = os.waitpid(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        fail("vorn ended with status %r" % status)
    print("ok")


if __name__ == "__main__":
    main()
