#!/usr/bin/python3
# Stands in for glyphora-render as one still reading the installed fonts:
# starts the real renderer (first argument) but says it is ready only once
# the file named second exists; then passes every request on, after writing
# the row's name and the slice asked for to the file named third, a line each.
import base64
import os
import subprocess
import sys
import time

real = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, pass_fds=(3,))
ready = real.stdout.readline().decode().strip()
while not os.path.exists(sys.argv[2]):
    time.sleep(0.01)
print(ready, flush=True)
for line in sys.stdin:
    fields = line.rstrip("\n").split("\t")
    with open(sys.argv[3], "a") as log:
        log.write((base64.b64decode(fields[4]).decode() if len(fields) > 4 else "?") + " "
                  + " ".join(fields[10:14]) + "\n")
    real.stdin.write(line.encode())
    real.stdin.flush()
    sys.stdout.write(real.stdout.readline().decode())
    sys.stdout.flush()
