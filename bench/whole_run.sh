#!/bin/sh
# Whole-run benchmark. Two sets of different 24-bit pictures, 500 of
# 640 x 480 and 100 of 2,048 x 1,024, and two of 500 PNG pictures of
# 640 x 480: one of a repeating pattern, which deflates to almost nothing
# and decodes in a fraction of a millisecond, and one of a smooth picture
# with noise in the low two bits of every sample, as photographs and video
# frames have it, which decodes at the pace of real pictures. Each set is
# converted by one script with a #save in each format, with
# -j 1 and with the default number of pictures in flight. Each run is paired
# with baseline runs just before it: reading the same BMP files once with
# one reader (cat to /dev/null) and with eight readers side by side (xargs
# -P 8, each cat an eighth of the files), or decoding the same PNG files
# alone, in one process and in eight side by side (cgreel_decode_only, built
# beside the tool by the bench preset). The figures are medians over the
# pairs, each ratio the median run over the median baseline, with the peak
# resident size of the tool's runs.
# Last for each set, --check of the same script beside the faster of the
# two runs: it reads only each picture's headers, and should take at most a
# tenth of the run's time.
#
# SETS names the sets to run, all four by default (a build that reads no PNG
# takes "vga large").
#
#   bench/whole_run.sh path/to/cgreel [PAIRS [SETS]]
set -eu
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
pairs=${2:-5}
sets=${3:-vga large png photo}
work=$(mktemp -d "${TMPDIR:-/tmp}/cgreel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

decoder=$(dirname "$tool")/cgreel_decode_only
python3 - "$tool" "$work" "$pairs" "$decoder" "$sets" <<'PY'
import os, random, shlex, statistics, struct, subprocess, sys, time, zlib

tool, work, pairs, decoder, sets = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5].split()

def bmp_file(width, height, pixels):
    header = b"BM" + struct.pack("<IHHIIiiHHIIiiII", 54 + width * 3 * height, 0, 0, 54, 40,
                                  width, height, 1, 24, 0, 0, 2834, 2834, 0, 0)
    return header + pixels

# Rows of RGB with filter 0, deflated at zlib's default level.
def png_file(width, height, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    stride = width * 3
    raw = b"".join(b"\0" + pixels[y * stride:(y + 1) * stride] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

def pattern(width, height):
    row = bytes((x * 7 + c * 50) & 255 for x in range(width) for c in range(3))
    return b"".join(row[(y * 3) % len(row):] + row[:(y * 3) % len(row)] for y in range(height))

noise_bits = 2
high_bits = bytes(b & (255 << noise_bits) & 255 for b in range(256))
low_bits = bytes(b & ((1 << noise_bits) - 1) for b in range(256))

# Gradients over the picture in the high bits.
def smooth(width, height):
    return bytes((x * 200 // width + y * 55 // height + c * 40) & 255
                 for y in range(height) for x in range(width) for c in range(3)).translate(high_bits)

# Each picture's own noise in the low bits, joined as whole numbers: the
# bytes' bits never meet.
def with_noise(picture, rng):
    noise = rng.randbytes(len(picture)).translate(low_bits)
    return (int.from_bytes(picture, "little") | int.from_bytes(noise, "little")).to_bytes(len(picture), "little")

def make_set(name, count, width, height, kind, content):
    folder = os.path.join(work, name)
    os.makedirs(os.path.join(folder, "pictures"))
    rng = random.Random(19)
    base = pattern(width, height) if content == "pattern" else smooth(width, height)
    names = []
    for i in range(count):
        pixels = base if content == "pattern" else with_noise(base, rng)
        shift = (i * 3 * 37) % len(pixels)
        names.append(f"p{i:03d}.{kind}")
        pixels = pixels[shift:] + pixels[:shift]
        with open(os.path.join(folder, "pictures", names[-1]), "wb") as out:
            out.write(bmp_file(width, height, pixels) if kind == "bmp" else png_file(width, height, pixels))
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

# The baselines, in one process and in eight side by side, each of those
# given an eighth of the files, as `ls *.bmp | xargs -P 8 -n 63 cat` does.
parallel_readers = 8

def alone(program, pictures):
    return ["sh", "-c", program + ' "$@" >/dev/null', "sh"] + pictures

def side_by_side(program, pictures):
    share = -(-len(pictures) // parallel_readers)
    return ["sh", "-c", f'printf "%s\\n" "$@" | xargs -P {parallel_readers} -n {share} {program} >/dev/null',
            "sh"] + pictures

print(f"cores this process may use: {len(os.sched_getaffinity(0))}")
for name, count, width, height, kind, content in (("vga", 500, 640, 480, "bmp", "pattern"),
                                                  ("large", 100, 2048, 1024, "bmp", "pattern"),
                                                  ("png", 500, 640, 480, "png", "pattern"),
                                                  ("photo", 500, 640, 480, "png", "noisy")):
    if name not in sets:
        continue
    folder, pictures = make_set(name, count, width, height, kind, content)
    megabytes = sum(os.path.getsize(os.path.join(folder, p)) for p in pictures) / 1e6
    if kind == "bmp":
        print(f"\n{count} pictures of {width} x {height}, 24-bit BMP, {megabytes:.0f} MB")
        names, reader = ("cat", f"{parallel_readers} readers"), "cat"
    else:
        print(f"\n{count} pictures of {width} x {height}, RGB PNG of a {content} picture, {megabytes:.0f} MB")
        names, reader = ("decode", f"{parallel_readers} decoders"), shlex.quote(decoder)
    baselines = {names[0]: alone(reader, pictures), names[1]: side_by_side(reader, pictures)}
    fastest_run = None
    for label, jobs, compared in (("-j 1", ["-j", "1"], names[:1]), ("default", [], names)):
        peak = peak_kib([tool] + jobs + ["script.txt"], folder)
        bases = {b: [] for b in compared}
        runs = []
        for _ in range(pairs):
            for b in compared:
                bases[b].append(timed(baselines[b], folder))
            runs.append(timed([tool] + jobs + ["script.txt"], folder))
        run = statistics.median(runs)
        figures = "   ".join(f"{b} {statistics.median(t):6.3f} s" for b, t in bases.items())
        ratios = "   ".join(f"{run / statistics.median(t):5.2f} x {b}" for b, t in bases.items())
        print(f"  {label:8} cgreel {run:6.3f} s   {figures}   {ratios}   peak {peak / 1024:5.1f} MiB")
        fastest_run = run if fastest_run is None else min(fastest_run, run)
    if subprocess.run([tool, "--check", "script.txt"], cwd=folder, stdout=subprocess.DEVNULL).returncode != 0:
        print("  --check  not in this build")
        continue
    check = statistics.median(timed([tool, "--check", "script.txt"], folder) for _ in range(pairs))
    print(f"  --check  run    {fastest_run:6.3f} s   check  {check:6.3f} s   ratio {check / fastest_run:5.3f}")
PY
