#!/usr/bin/env python3
"""The host program on a terminal (a pseudo-terminal here): a command typed, then Up-arrow
and Enter run it again from the history; Ctrl-A and typing edit a line at its start."""
import os
import pty
import select
import sys
import tempfile
import time

host, examples = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="sentravale-pty.")
for name, text in (("machine.json", "{}\n"),
                   ("user.json", '{ "Software\\\\Microsoft\\\\Office\\\\16.0\\\\Outlook\\\\Message": {} }\n')):
    with open(os.path.join(work, name), "w") as f:
        f.write(text)

pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm"
    os.environ["HOME"] = work
    os.execv(host, [host, "--appdata", os.path.join(work, "appdata"),
                    "--registry-machine", os.path.join(work, "machine.json"),
                    "--registry-user", os.path.join(work, "user.json"),
                    "--config", os.path.join(examples, "sample-config.json")])

seen = b""


def read_until(predicate, what, timeout=20.0):
    global seen
    end = time.monotonic() + timeout
    while not predicate(seen):
        left = end - time.monotonic()
        if left <= 0:
            sys.exit("timed out waiting for %s; the terminal showed:\n%r" % (what, seen[-2000:]))
        r, _, _ = select.select([fd], [], [], left)
        if r:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                sys.exit("the program ended while waiting for %s:\n%r" % (what, seen[-2000:]))
            seen += chunk


def output_lines(text):
    """The lines the program printed (after carriage returns and escape sequences)."""
    return [l.rsplit(b"\r", 1)[-1].strip() for l in text.replace(b"\r\n", b"\n").split(b"\n")]


def count_line(line):
    return output_lines(seen).count(line)


read_until(lambda s: s.count(b"sentravale> ") >= 1, "the first prompt")
os.write(fd, b"echo marker-42\r")
read_until(lambda s: count_line(b"marker-42") >= 1, "the echo's output")
read_until(lambda s: s.count(b"sentravale> ") >= 2, "the second prompt")
os.write(fd, b"\x1b[A\r")  # Up-arrow, Enter: the line again from the history
read_until(lambda s: count_line(b"marker-42") >= 2 or b"unknown command" in s.lower(),
           "the command run again")
if count_line(b"marker-42") != 2:
    sys.exit("Up-arrow and Enter did not run the command again:\n%r" % seen[-2000:])
read_until(lambda s: s.count(b"sentravale> ") >= 3, "the third prompt")
os.write(fd, b"-7\x01echo edited\r")  # typed "-7", Ctrl-A (start of line), then "echo edited"
read_until(lambda s: count_line(b"edited-7") >= 1 or b"unknown command" in s.lower(), "the edited line")
if count_line(b"edited-7") != 1:
    sys.exit("Ctrl-A did not move to the start of the line:\n%r" % seen[-2000:])
os.write(fd, b"quit\r")
_, status = os.waitpid(pid, 0)
if status != 0:
    sys.exit("the program ended with status %d" % status)
print("line editing: ok")
