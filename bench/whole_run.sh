#!/bin/sh
# Whole-run benchmark. Eight sets of pictures, each converted by one script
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
#               decoding is most of the run;
#   phone       300 baseline JPEGs of 4,032 x 3,024, as a phone's camera
#               takes them, of ffmpeg's testsrc2 with noise in every sample
#               of every frame at -q:v 3: larger than the planes, so read at
#               3/8 of their size; and
#   bigpng      20 PNG pictures of 8,000 x 6,000 of the same noisy
#               testsrc2, reduced by block means a row at a time.
# The last four need ffmpeg. The noise and the encoders take most of the
# time a set takes to make, and decoding costs the same whatever the frame:
# phone renders 30 frames and bigpng 5, and each copies them, under names of
# their own, until it has all its pictures.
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
# Sets larger than the planes say, after their default run, how it stands
# against what it should do: phone within 1.3 x the eight decoders side by
# side, and both within 96 MiB at their peak.
# With BASELINE_TOOL naming an older build of the tool, each -j 1 pair runs
# it on the same script too, the two taking turns to go first, and the line
# adds its time, the ratio to it and its peak: a change measured against a
# release on the same machine in the same minutes.
# Last for each set, --check of the same script beside the faster of the
# two runs: it reads only each picture's headers, and should take at most a
# tenth of the run's time.
#
# SETS names the sets to run, as one argument with blanks between them: all
# eight by default, "vga large" for a build that reads only BMP, "phone bigpng"
# for the pictures larger than the planes alone.
#
#   [BASELINE_TOOL=path/to/older/cgreel] [DECODE_ONLY=path/to/cgreel_decode_only] \
#   bench/whole_run.sh path/to/cgreel [PAIRS [SETS]]
set -eu
# The runs start in each set's own folder.
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
tool=$(absolute "$1")
pairs=${2:-5}
sets=${3:-vga large png photo jpeg720 png720 phone bigpng}
decoder=$(absolute "${DECODE_ONLY:-$(dirname "$tool")/cgreel_decode_only}")
baseline_tool=${BASELINE_TOOL:+$(absolute "$BASELINE_TOOL")}
work=$(mktemp -d "${TMPDIR:-/tmp}/cgreel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$tool" "$work" "$pairs" "$decoder" "$sets" "$baseline_tool" <<'PY'
import os, random, shlex, shutil, statistics, struct, subprocess, sys, time, zlib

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

# A camera's sensor noise: every sample, different in every frame.
noise_filter = "noise=alls=20:allf=t"

# Named from p000 as the other sets are, so that sorting keeps their order.
def ffmpeg_frames(pictures, count, width, height, kind, content):
    quality = ["-q:v", jpeg_quality] if kind == "jpg" else []
    noise = ["-vf", noise_filter] if content == "noisy testsrc2" else []
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", f"testsrc2=size={width}x{height}:rate=25",
                    "-frames:v", str(count)] + noise + quality +
                   ["-start_number", "0", os.path.join(pictures, f"p%03d.{kind}")], check=True)
    return sorted(os.listdir(pictures))

# The frames a set renders, when fewer than its pictures.
rendered_frames = {"phone": 30, "bigpng": 5}

# The rendered frames copied in turn until there are count pictures.
def copied_on(pictures, names, count, kind):
    rendered = len(names)
    for i in range(rendered, count):
        names.append(f"p{i:03d}.{kind}")
        shutil.copyfile(os.path.join(pictures, names[i % rendered]), os.path.join(pictures, names[-1]))
    return names

def make_set(name, count, width, height, kind, content):
    folder = os.path.join(work, name)
    pictures = os.path.join(folder, "pictures")
    os.makedirs(pictures)
    make = ffmpeg_frames if content.endswith("testsrc2") else own_pictures
    names = copied_on(pictures, make(pictures, min(count, rendered_frames.get(name, count)), width, height, kind,
                                     content), count, kind)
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
             ("png720", 500, 1280, 720, "png", "testsrc2"),
             ("phone", 300, 4032, 3024, "jpg", "noisy testsrc2"),
             ("bigpng", 20, 8000, 6000, "png", "noisy testsrc2"))

# What a set larger than the planes should do at the default number of
# pictures in flight: its time over the eight decoders' (none when only its
# memory is held to a figure), and its peak.
targets = {"phone": (1.3, 96), "bigpng": (None, 96)}

def verdict(figure, limit):
    return "met" if figure <= limit else "MISSED"

def say_targets(name, run, others, peak_mib):
    ratio_limit, peak_limit = targets[name]
    parts = []
    if ratio_limit is not None:
        ratio = run / others[f"{parallel_readers} decoders"]
        parts.append(f"{ratio:5.2f} x {parallel_readers} decoders, at most {ratio_limit}: "
                     f"{verdict(ratio, ratio_limit)}")
    parts.append(f"peak {peak_mib:5.1f} MiB, at most {peak_limit}: {verdict(peak_mib, peak_limit)}")
    print(f"  {'target':8} " + "   ".join(parts))

def describe(kind, content):
    if kind == "bmp":
        return "24-bit BMP"
    if content.endswith("testsrc2"):
        source = "ffmpeg's testsrc2" + (f" with {noise_filter}" if content.startswith("noisy") else "")
        return f"JPEG of {source} at -q:v {jpeg_quality}" if kind == "jpg" else f"PNG of {source}"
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
        if label == "default" and name in targets:
            say_targets(name, run, others, peaks["cgreel"] / 1024)
        fastest_run = run if fastest_run is None else min(fastest_run, run)
    if subprocess.run([tool, "--check", "script.txt"], cwd=folder, stdout=subprocess.DEVNULL).returncode != 0:
        print("  --check  not in this build")
    else:
        check = statistics.median(timed([tool, "--check", "script.txt"], folder) for _ in range(pairs))
        print(f"  --check  run    {fastest_run:6.3f} s   check  {check:6.3f} s   ratio {check / fastest_run:5.3f}")
    # The large sets take gigabytes: each goes once it is measured.
    shutil.rmtree(folder)
PY
