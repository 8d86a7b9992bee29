#!/usr/bin/env python3
"""Fails when a ThreadSanitizer report touches our code.

ThreadSanitizer can't see the futex-based locks inside the uninstrumented system
libraries (Qt, GLib, GStreamer, PulseAudio), so it would report their own hand-overs
between threads; scripts/sanitize.sh has it look away from what they do, and any such
report left is counted here and let be. A report is ours when one of its conflicting
accesses or lock acquisitions is made by our code: the first frame of that stack past
the sanitizer's own interceptor lies in a file of this tree or in one of our programs
(code inlined from Qt's headers included). Such a report fails the run; one made wholly
inside the system libraries, by their own frames, is theirs.

Usage: tsan_check.py SOURCE_DIR LOG_FILE...
"""
import re
import sys

# Sections of a report that tell where a thread was made or memory was allocated don't
# show the conflict itself.
CONTEXT = re.compile(r"^\s*(Mutex M\d+ .*created at|Thread T\d+ .*created by|Location is|"
                     r"Thread T\d+ .*finished)")
OURS = re.compile(r"\((zvontik[-\w]*|tst_\w+)\+0x[0-9a-f]+\)")


def reports(text):
    for block in re.split(r"^=+$", text, flags=re.M):
        if "WARNING: ThreadSanitizer" in block:
            yield block


INTERCEPTOR = re.compile(r"libtsan\.so|/libsanitizer/")


def ours(block, source_dir):
    in_context = False
    looking = False  # for the first real frame of a stack
    for line in block.splitlines():
        if not line.lstrip().startswith("#"):
            in_context = bool(CONTEXT.match(line))
            looking = not in_context
            continue
        if in_context or not looking or INTERCEPTOR.search(line):
            continue
        looking = False
        if source_dir + "/" in line or OURS.search(line):
            return True
    return False


def main():
    source_dir, logs = sys.argv[1].rstrip("/"), sys.argv[2:]
    theirs = mine = 0
    for log in logs:
        with open(log, errors="replace") as f:
            for block in reports(f.read()):
                if ours(block, source_dir):
                    mine += 1
                    print(block.strip(), "\n")
                else:
                    theirs += 1
    print(f"ThreadSanitizer: {mine} report(s) in our code, {theirs} wholly inside system libraries")
    return 1 if mine else 0


if __name__ == "__main__":
    sys.exit(main())
