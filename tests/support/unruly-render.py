#!/usr/bin/python3
# Stands in for glyphora-render: passes every request on to the real renderer
# (first argument) except those for a few families, for which it fails as a
# renderer can: "Absturz" crashes, "Endlos" hangs, "Unsinn" answers nonsense,
# "Stumm" ends without a word.
import base64
import os
import signal
import subprocess
import sys
import time

real = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, pass_fds=(3,))
print(real.stdout.readline().decode().strip(), flush=True)  # ready
for line in sys.stdin:
    fields = line.rstrip("\n").split("\t")
    # The families travel last, each in base64, separated by commas.
    family = base64.b64decode(fields[-1].split(",")[0]).decode() if len(fields) > 2 else ""
    if family == "Absturz":
        real.kill()
        os.kill(os.getpid(), signal.SIGSEGV)
    elif family == "Endlos":
        time.sleep(3600)
    elif family == "Unsinn":
        print("drawn\tnonsense", flush=True)
    elif family == "Stumm":
        real.kill()
        sys.exit(0)
    else:
        real.stdin.write(line.encode())
        real.stdin.flush()
        sys.stdout.write(real.stdout.readline().decode())
        sys.stdout.flush()
