#!/usr/bin/env python3
"""The demonstration front end's window: runs vorn under a virtual X server with
vorntcl/main.tcl, drives it through the entry to a breakpoint of the loop fixture on the
simulator, dumps the window with xwd and checks that the dump is a picture, not one
colour.

Usage: demo_window.py VORN SCRIPT_DIR FIXTURE_DIR SOURCE_DIR
"""
import collections
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwd_image  # noqa: E402

# A front end in front of the demonstration: it loads the demonstration's main.tcl (the
# last directory of the library list), types four commands into its entry once the event
# loop runs, dumps the window and closes it.
CAPTURE_SCRIPT = r"""
source [file join [lindex $auto_path end] main.tcl]
rename vorntk_tcl_preloop demo_preloop
proc vorntk_tcl_preloop {} {
  demo_preloop
  after idle capture_run
}
proc capture_run {} {
  foreach line {{target sim} load {break main} run} {
    .entry.line insert 0 $line
    demo_command
  }
  update
  after 300 capture_dump
}
proc capture_dump {} {
  update
  set out [open console.txt w]
  puts -nonewline $out [.panes.left.console get 1.0 end]
  close $out
  exec xwd -silent -id [winfo id .] -out window.xwd
  destroy .
}
"""


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    vorn, script_dir, fixtures, sources = (os.path.abspath(a) for a in sys.argv[1:5])
    work = tempfile.mkdtemp(prefix="vorn-demo-")
    try:
        os.symlink(os.path.join(fixtures, "loop-be.coff"), os.path.join(work, "loop.coff"))
        shutil.copy(os.path.join(sources, "loop.c"), work)
        os.makedirs(os.path.join(work, "capture"))
        with open(os.path.join(work, "capture", "main.tcl"), "w") as f:
            f.write(CAPTURE_SCRIPT)
        env = dict(os.environ, HOME=work,
                   VORNTK_LIBRARY="capture;" + script_dir)
        proc = subprocess.run(["xvfb-run", "-a", vorn, "-nx", "-q", "loop.coff"], cwd=work,
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120)
        if proc.returncode != 0:
            fail("vorn ended with status %d\n%s%s" % (proc.returncode,
                                                    proc.stdout.decode(), proc.stderr.decode()))
        with open(os.path.join(work, "console.txt")) as f:
            console = f.read()
        if "Breakpoint 1, main () at loop.c:9" not in console:
            fail("the console pane does not show the stop:\n" + console)
        width, height, rows = xwd_image.read_xwd(os.path.join(work, "window.xwd"))
        counts = collections.Counter(p for row in rows for p in row)
        commonest = counts.most_common(1)[0][1]
        if width < 200 or height < 100:
            fail("the window is only %dx%d" % (width, height))
        if len(counts) < 4 or commonest > 0.95 * width * height:
            fail("the %dx%d window is nearly blank: %d colours, the commonest on %d pixels"
                 % (width, height, len(counts), commonest))
        print("window %dx%d with %d colours" % (width, height, len(counts)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
