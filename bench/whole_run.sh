#!/bin/sh
# Whole-run benchmark. Six sets of pictures, each converted by one script
# with a #save in each format:
#   vga, large  500 24-bit BMP pictures of 640 x 480 and 100 of
#               2,048 x 1,024, where the tool's own work is all there is;
#   png         500 PNG pictures of 640 x 480 of a repeating pattern, which
#               deflates to almost nothing and decodes in a fraction of a
#               millisecond;
#   photo       500 PNG pictures of 640 x 480 of a smooth picture with noise
#               in the low two bits of every sample, as photographs and video
#               frames have it, which decodes at the pace of real pictures;
#   jpeg720     500 JPEG frames of 1,280 x 720 of ffmpeg's testsrc2 at
#               -q:v 3, and
#   png720      the same 500 frames as PNG at ffmpeg's default compression:
#               video frames as they are exported for the tool, where
#               decoding is most of the run.
# The last two need ffmpeg.
# Each set runs with -j 1 and with the default number of pictures in
# flight. Each run is paired with baseline runs just before it: reading the
# same BMP files once with one reader (cat to /dev/null) and with eight
# readers side by side (xargs -P 8, each cat an eighth of the files), or
# decoding the same PNG or JPEG files with the tool's libraries and settings
# and nothing else, in one process and in eight side by side
# (cgreel_decode_only, built beside the tool by the bench preset, or the one
# DECODE_ONLY names). The figures are medians over the pairs, each ratio the
# median run over the median baseline, with the peak resident size of the
# tool's runs.
# With BASELINE_TOOL naming an older build of the tool, each -j 1 pair runs
# it on the same script too, the two taking turns to go first, and the line
# adds its time, the ratio to it and its peak: a change measured against a
# release on the same machine in the same minutes.
# Last for each set, --check of the same script beside the faster of the
# two runs: it reads only each picture's headers, and should take at most a
# tenth of the run's time.
#
# SETS names the sets to run, all six by default (a build that reads only
# BMP takes "vga large").
#
#   [BASELINE_TOOL=path/to/older/cgreel] [DECODE_ONLY=path/to/cgreel_decode_only] \
#   bench/whole_run.sh path/to/cgreel [PAIRS [SETS]]
set -eu
# The runs start in each set's own folder.
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
tool=$(absolute "$1")
pairs=${2:-5}
sets=${3:-vga large png photo jpeg720 png720}
decoder=$(absolute "${DECODE_ONLY:-$(dirname "$tool")/cgreel_decode_only}")
baseline_tool=${BASELINE_TOOL:+$(absolute "$BASELINE_TOOL")}
work=$(mktemp -d "${TMPDIR:-/tmp}/cgreel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$tool" "$work" "$pairs" "$decoder" "$sets" "$baseline_tool" <<'PY'
import os, random, shlex, statistics, struct, subprocess, sys, time, zlib

tool, work, pairs, decoder, sets = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5].split()
baseline_tool = sys.argv[6] or None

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

def own_pictures(pictures, count, width, height, kind, content):
    rng = random.Random(19)
    base = pattern(width, height) if content == "pattern" else smooth(width, height)
    names = []
    for i in range(count):
        pixels = base if content == "pattern" else with_noise(base, rng)
        shift = (i * 3 * 37) % len(pixels)
        names.append(f"p{i:03d}.{kind}")
        pixels = pixels[shift:] + pixels[:shift]
        with open(os.path.join(pictures, names[-1]), "wb") as out:
            out.write(bmp_file(width, height, pixels) if kind == "bmp" else png_file(width, height, pixels))
    return names

jpeg_quality = "3"

# Named from p000 as the other sets are, so that sorting keeps their order.
def ffmpeg_frames(pictures, count, width, height, kind, source):
    quality = ["-q:v", jpeg_quality] if kind == "jpg" else []
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", f"{source}=size={width}x{height}:rate=25",
                    "-frames:v", str(count)] + quality + ["-start_number", "0", os.path.join(pictures, f"p%03d.{kind}")],
                   check=True)
    return sorted(os.listdir(pictures))

def make_set(name, count, width, height, kind, content):
    folder = os.path.join(work, name)
    pictures = os.path.join(folder, "pictures")
    os.makedirs(pictures)
    make = ffmpeg_frames if content == "testsrc2" else own_pictures
    names = make(pictures, count, width, height, kind, content)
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

set_table = (("vga", 500, 640, 480, "bmp", "pattern"),
             ("large", 100, 2048, 1024, "bmp", "pattern"),
             ("png", 500, 640, 480, "png", "pattern"),
             ("photo", 500, 640, 480, "png", "noisy"),
             ("jpeg720", 500, 1280, 720, "jpg", "testsrc2"),
             ("png720", 500, 1280, 720, "png", "testsrc2"))

def describe(kind, content):
    if kind == "bmp":
        return "24-bit BMP"
    if content == "testsrc2":
        return f"JPEG of ffmpeg's testsrc2 at -q:v {jpeg_quality}" if kind == "jpg" else "PNG of ffmpeg's testsrc2"
    return f"RGB PNG of a {content} picture"

unknown = [name for name in sets if name not in [entry[0] for entry in set_table]]
if unknown:
    sys.exit(f"no such set: {' '.join(unknown)}; the sets are {' '.join(entry[0] for entry in set_table)}")
if any(entry[0] in sets and entry[4] != "bmp" for entry in set_table) and not os.access(decoder, os.X_OK):
    sys.exit(f"{decoder} is not there: build it with the bench preset, or name one with DECODE_ONLY")

# The tool and the older one take turns to go first, so that neither always
# finds the files just read by the other.
def run_in_turns(tools, arguments, folder, turn, runs):
    order = list(tools) if turn % 2 == 0 else list(reversed(tools))
    for name in order:
        runs[name].append(timed([tools[name]] + arguments, folder))

print(f"cores this process may use: {len(os.sched_getaffinity(0))}")
for name, count, width, height, kind, content in set_table:
    if name not in sets:
        continue
    folder, pictures = make_set(name, count, width, height, kind, content)
    megabytes = sum(os.path.getsize(os.path.join(folder, p)) for p in pictures) / 1e6
    print(f"\n{count} pictures of {width} x {height}, {describe(kind, content)}, {megabytes:.0f} MB")
    if kind == "bmp":
        names, reader = ("cat", f"{parallel_readers} readers"), "cat"
    else:
        names, reader = ("decode", f"{parallel_readers} decoders"), shlex.quote(decoder)
    baselines = {names[0]: alone(reader, pictures), names[1]: side_by_side(reader, pictures)}
    fastest_run = None
    for label, jobs, compared in (("-j 1", ["-j", "1"], names[:1]), ("default", [], names)):
        arguments = jobs + ["script.txt"]
        tools = {"cgreel": tool}
        if baseline_tool and label == "-j 1":
            tools["BASELINE"] = baseline_tool
        peaks = {t: peak_kib([path] + arguments, folder) for t, path in tools.items()}
        bases = {b: [] for b in compared}
        runs = {t: [] for t in tools}
        for turn in range(pairs):
            for b in compared:
                bases[b].append(timed(baselines[b], folder))
            run_in_turns(tools, arguments, folder, turn, runs)
        run = statistics.median(runs["cgreel"])
        others = {b: statistics.median(t) for b, t in bases.items()}
        others.update({t: statistics.median(r) for t, r in runs.items() if t != "cgreel"})
        figures = "   ".join(f"{b} {m:6.3f} s" for b, m in others.items())
        ratios = "   ".join(f"{run / m:5.2f} x {b}" for b, m in others.items())
        sizes = "   ".join(f"{'peak' if t == 'cgreel' else t + ' peak'} {k / 1024:5.1f} MiB" for t, k in peaks.items())
        print(f"  {label:8} cgreel {run:6.3f} s   {figures}   {ratios}   {sizes}")
        fastest_run = run if fastest_run is None else min(fastest_run, run)
    if subprocess.run([tool, "--check", "script.txt"], cwd=folder, stdout=subprocess.DEVNULL).returncode != 0:
        print("  --check  not in this build")
        continue
    check = statistics.median(timed([tool, "--check", "script.txt"], folder) for _ in range(pairs))
    print(f"  --check  run    {fastest_run:6.3f} s   check  {check:6.3f} s   ratio {check / fastest_run:5.3f}")
PY
