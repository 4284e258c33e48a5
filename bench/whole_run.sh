#!/bin/sh
# Whole-run benchmark. Two sets of different 24-bit pictures, 500 of
# 640 x 480 and 100 of 2,048 x 1,024, each converted by one script with a
# #save in each format, with -j 1 and with the default number of pictures in
# flight. Each run is paired with reading the same input files once (cat to
# /dev/null) just before it; the figures are medians over the pairs, with the
# peak resident size of the tool's runs.
#
#   bench/whole_run.sh path/to/cgreel [PAIRS]
set -eu
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
pairs=${2:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/cgreel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$tool" "$work" "$pairs" <<'PY'
import os, statistics, struct, subprocess, sys, time

tool, work, pairs = sys.argv[1], sys.argv[2], int(sys.argv[3])

def make_set(name, count, width, height):
    folder = os.path.join(work, name)
    os.makedirs(os.path.join(folder, "pictures"))
    row_bytes = width * 3
    header = b"BM" + struct.pack("<IHHIIiiHHIIiiII", 54 + row_bytes * height, 0, 0, 54, 40,
                                  width, height, 1, 24, 0, 0, 2834, 2834, 0, 0)
    row = bytes((x * 7 + c * 50) & 255 for x in range(width) for c in range(3))
    base = b"".join(row[(y * 3) % len(row):] + row[:(y * 3) % len(row)] for y in range(height))
    names = []
    for i in range(count):
        shift = (i * 3 * 37) % len(base)
        names.append(f"p{i:03d}.bmp")
        with open(os.path.join(folder, "pictures", names[-1]), "wb") as out:
            out.write(header + base[shift:] + base[:shift])
    with open(os.path.join(folder, "script.txt"), "w") as script:
        script.write("#dir pictures\n" + "".join(n + "\n" for n in names))
        script.write("#save out.pics 30 pics\n#save out.beta 30 beta\n")
    return folder, [os.path.join("pictures", n) for n in names]

def timed(arguments, folder):
    start = time.perf_counter()
    subprocess.run(arguments, cwd=folder, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start

# From GNU time, in a run of its own: a child of this script would count the
# pages it shared with the script before it started the tool.
def peak_kib(arguments, folder):
    report = subprocess.run(["/usr/bin/time", "-f", "%M"] + arguments, cwd=folder, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=True)
    return int(report.stderr.strip().splitlines()[-1])

print(f"cores this process may use: {len(os.sched_getaffinity(0))}")
for name, count, width, height in (("vga", 500, 640, 480), ("large", 100, 2048, 1024)):
    folder, pictures = make_set(name, count, width, height)
    megabytes = sum(os.path.getsize(os.path.join(folder, p)) for p in pictures) / 1e6
    print(f"\n{count} pictures of {width} x {height}, 24-bit, {megabytes:.0f} MB")
    for label, jobs in (("-j 1", ["-j", "1"]), ("default", [])):
        peak = peak_kib([tool] + jobs + ["script.txt"], folder)
        reads, runs = [], []
        for _ in range(pairs):
            reads.append(timed(["sh", "-c", 'cat "$@" >/dev/null', "cat"] + pictures, folder))
            runs.append(timed([tool] + jobs + ["script.txt"], folder))
        read, run = statistics.median(reads), statistics.median(runs)
        print(f"  {label:8} cat {read:6.3f} s   cgreel {run:6.3f} s   ratio {run / read:5.2f}   "
              f"peak {peak / 1024:5.1f} MiB")
PY
