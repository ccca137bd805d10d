#!/usr/bin/env python3
"""The SH-3 and SH-3E monitor targets at a terminal, against the fake monitor peer.

Each session runs vorn on a pseudo-terminal and the peer (tests/peers) on pseudo-terminals
or TCP, then types commands and checks vorn's answers and what the peer received (its log).
  1. "target sh3" on a pty: usage and "monitor" refusals, connect, load with hash marks,
     break, run, stepi, registers (R0-R15 by single reads after a stop, nothing asked for
     23-40), "monitor r", the data cache's lines, a ninth breakpoint.
  2. "target sh3e" with a parallel device: the S-records go there after "pl;s", and
     register 23 is read as ".FPUL".
  3. "target sh3" over TCP: Ctrl-C in an endless loop stops the program.
Usage: sh3_monitor_session.py VORN PEER FIXTURE_DIR SOURCE_DIR
"""
import os
import pty
import re
import signal
import subprocess
import sys
import tempfile
import time

from pty_transcript import Transcript

VORN, PEER, FIXTURES, SOURCES = sys.argv[1:5]
PROMPT = rb"\(vorn\) "


class Failure(Exception):
    pass


class Session:
    """vorn on a pseudo-terminal with a peer beside it."""

    def __init__(self, program, peer_args):
        self.log = tempfile.NamedTemporaryFile(prefix="sh3peer", suffix=".log", delete=False).name
        self.peer = subprocess.Popen([PEER] + peer_args + [self.log], stdout=subprocess.PIPE,
                                     text=True)
        self.devices = {}
        while "serial" not in self.devices:
            line = next(self.peer.stdout, "")
            if not line:
                raise Failure("the peer did not start")
            kind, name = line.split()
            self.devices[kind] = name
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(VORN, [VORN, "-nx", "-q", "--nw", "--directory=" + SOURCES,
                            os.path.join(FIXTURES, program)])
        self.screen = Transcript(self.fd)
        self.expect(PROMPT)
        self.command("set height 0")

    @property
    def transcript(self):
        return self.screen.data

    def read_until(self, pattern, timeout=20.0):
        return self.screen.read_until(pattern, timeout)

    def expect(self, pattern, what=None):
        if not self.read_until(pattern):
            self.fail("no %r (%s)" % (pattern, what or "waiting"))

    def fail(self, what):
        sys.stdout.write(self.transcript.decode(errors="replace")[-3000:])
        sys.stdout.write("\n--- peer log (end)\n" + self.peer_log()[-1500:] + "\n")
        raise Failure(what)

    def command(self, text, *patterns):
        """Types "text"; each pattern must come, in order, before the next prompt."""
        start = len(self.transcript)
        os.write(self.fd, text.encode() + b"\n")
        self.expect(PROMPT, text)
        answer = self.transcript[start:]
        for pattern in patterns:
            if not re.search(pattern, answer):
                self.fail("no %r after %r" % (pattern, text))
        return answer

    def peer_log(self):
        with open(self.log) as f:
            return f.read()

    def close(self):
        try:
            os.write(self.fd, b"quit\n")
            if self.read_until(rb"\(y or n\) ", timeout=5):
                os.write(self.fd, b"y\n")
            os.waitpid(self.pid, 0)
        finally:
            self.peer.send_signal(signal.SIGTERM)
            self.peer.wait()
            os.unlink(self.log)


def sh3_on_a_pty():
    s = Session("breaks-be.coff", [])
    try:
        name = s.devices["serial"].encode()
        s.command("target sh3", rb"Use `target sh3 DEVICE-NAME' to use a serial port, or \r?\n"
                                rb"`target sh3 HOST-NAME:PORT-NUMBER' to use a network connection\.")
        s.command("monitor r", rb"monitor target not open\.")
        s.command("target sh3 " + s.devices["serial"],
                  rb"Remote target sh3 connected to " + re.escape(name), rb"0x0 in \?\? \(\)")
        s.command("set hash on")
        s.command("load", rb"\.text\t: 0x00001000 \.\. 0x000010cc  ######\r?\n",
                  rb"Transfer rate: 1632 bits in <1 sec\.")
        s.command("break main", rb"Breakpoint 1 at 0x1098: file breaks\.c, line 23\.")
        s.command("run", rb"Breakpoint 1, main \(\) at breaks\.c:23\r?\n23\t")
        log = s.peer_log()
        after_stop = log[log.index("command g"):]
        # The dump gives no R0-R15 ("\w+" takes "7" of "R0-7"): single reads fetch them.
        for register in (".R14", ".R15"):
            if "command %s\n" % register not in after_stop:
                raise Failure("%s not read after the stop" % register)
        s.command("stepi", rb"0x109a\t23\t")
        s.command("info registers", rb"pc +0x109a\t", rb"r1 +0x1\t1", rb"r15 +0x7ff")
        s.command("monitor r", rb"PC=0000109A", rb"R0-7=00001090 00000001")
        # With the data cache on, a read fills the whole 32-byte line by single reads.
        s.command("set remotecache on")
        s.command("x/2xw 0x1098", rb"0x1098 <main\+8>:\t0x")
        s.command("info dcache", rb"Dcache enabled, line width 32, depth 64",
                  rb"Line at 00001080d, referenced \d+ times")
        if "command m 1080;l\n" not in s.peer_log() or "command m 109c;l\n" not in s.peer_log():
            s.fail("the cached line was not read whole")
        s.command("set remotecache off")
        # With the SH-3E names the monitor still cannot reach 23-40: zeros, nothing asked.
        s.command("set architecture sh3e")
        s.command("info all-registers", rb"fpul +0\t\(raw 0x00000000\)", rb"fr15 ")
        if re.search(r"command \.(FPUL|FPSCR|FR\d+)", s.peer_log()):
            raise Failure("an SH-3 monitor was asked for an FPU register")
        s.command("set architecture sh3")
        for address in range(0x1046, 0x1056, 2):
            s.command("break *0x%x" % address)
        s.command("continue", rb"Too many breakpoints \(> 8\) for monitor\.")
    finally:
        s.close()


def sh3e_with_a_parallel_port():
    s = Session("breaks-be.coff", ["--parallel"])
    try:
        s.command("target sh3e %s %s" % (s.devices["serial"], s.devices["parallel"]),
                  rb"Remote target sh3e connected to ")
        answer = s.command("load", rb"\.text\t: 0x00001000 \.\. 0x000010cc  \r?\n",
                           rb"Transfer rate")
        if b"#" in answer:
            raise Failure("hash marks without 'set hash'")
        log = s.peer_log()
        for line in ("command pl;s\n", "parallel-srec S0030000FC\n", "parallel-srec S9031000EC\n"):
            if line not in log:
                raise Failure("%r not in the peer's log" % line)
        if "serial-srec" in log or "il;s:x" in log:
            raise Failure("records went over the monitor line")
        s.command("set architecture sh3e")
        s.command("info all-registers", rb"fpul +0\t")
        if "command .FPUL\n" not in s.peer_log():
            raise Failure("register 23 was not read as .FPUL")
        s.command("break main")
        s.command("run", rb"Breakpoint 1, main \(\) at breaks\.c:23")
    finally:
        s.close()


def interrupt_over_tcp():
    s = Session("spin-be.coff", ["--tcp"])
    try:
        s.command("target sh3 " + s.devices["serial"], rb"Remote target sh3 connected to 127\.0\.0\.1:")
        s.command("load", rb"Transfer rate")
        os.write(s.fd, b"run\n")
        s.expect(rb"Starting program", "run")
        for attempt in range(2):
            time.sleep(0.5)
            os.write(s.fd, b"\x03")
            s.expect(rb"Program received signal SIGTRAP, Trace/breakpoint trap\.", "Ctrl-C")
            s.expect(PROMPT, "the stop")
            if "command \x03" not in s.peer_log():
                raise Failure("no stop text sent")
            if attempt == 0:
                s.command("print spins > 0", rb"\$1 = 1")
                os.write(s.fd, b"continue\n")
                s.expect(rb"Continuing\.", "continue")
    finally:
        s.close()


def main():
    for case in (sh3_on_a_pty, sh3e_with_a_parallel_port, interrupt_over_tcp):
        try:
            case()
        except Failure as failure:
            print("FAILED in %s: %s" % (case.__name__, failure))
            return 1
        print("ok %s" % case.__name__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
