#!/bin/sh
# Whole-run benchmark: N pictures of 640 x 480 in 24 bits, each different,
# converted by one script with a #save in each format. The run is timed
# against reading the same input files once (cat to /dev/null) in the same
# session, and the peak memory of the run is taken from /usr/bin/time.
#
#   bench/whole_run.sh path/to/cgreel [N]
set -eu
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
count=${2:-500}
work=$(mktemp -d "${TMPDIR:-/tmp}/cgreel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pictures"

python3 - "$work/pictures" "$count" <<'PY'
import struct, sys
folder, count = sys.argv[1], int(sys.argv[2])
width, height = 640, 480
header = b"BM" + struct.pack("<IHHIIiiHHIIiiII", 54 + width * height * 3, 0, 0, 54, 40,
                              width, height, 1, 24, 0, 0, 2834, 2834, 0, 0)
row = bytes((x * 7 + c * 50) & 255 for x in range(width) for c in range(3))
base = b"".join(row[(y * 3) % len(row):] + row[:(y * 3) % len(row)] for y in range(height))
for i in range(count):
    shift = (i * 3 * 37) % len(base)
    with open(f"{folder}/p{i:03d}.bmp", "wb") as out:
        out.write(header + base[shift:] + base[:shift])
PY

{
    echo "#dir pictures"
    i=0
    while [ "$i" -lt "$count" ]; do printf 'p%03d.bmp\n' "$i"; i=$((i + 1)); done
    echo "#save out.pics 30 pics"
    echo "#save out.beta 30 beta"
} > "$work/script.txt"

cd "$work"
python3 - "$tool" <<'PY'
import glob, subprocess, sys, time
tool = sys.argv[1]
pictures = sorted(glob.glob("pictures/*.bmp"))

def best_of_three(action):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return min(times)

def read_inputs():
    subprocess.run(["cat"] + pictures, stdout=subprocess.DEVNULL, check=True)

def run_tool():
    subprocess.run([tool, "script.txt"], stdout=subprocess.DEVNULL, check=True)

read_time = best_of_three(read_inputs)
run_time = best_of_three(run_tool)
print(f"pictures: {len(pictures)} of 640 x 480, 24-bit")
print(f"reading the inputs once: {read_time:.3f} s")
print(f"cgreel whole run:        {run_time:.3f} s")
print(f"ratio run / read:        {run_time / read_time:.2f}")
PY
/usr/bin/time -v "$tool" script.txt 2>&1 >/dev/null | awk -F: '/Maximum resident/ {print "peak memory:            " $2 " kB"}'
