#!/usr/bin/env python3
"""Writes the seed corpus of pics_codec_fuzz: a few known streams behind the
decode mode byte 0, and a few frame descriptions behind the round-trip mode
byte 1. Run from anywhere; it rewrites corpus/pics_codec_fuzz/."""
import os
import random

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "pics_codec_fuzz")
os.makedirs(out, exist_ok=True)
for name in os.listdir(out):
    if name.startswith(("decode_", "frame_")):
        os.remove(os.path.join(out, name))

DECODE, ROUND_TRIP = 0, 1
seeds = {
    "decode_uniform": [0x0A, 0x00, 0x34, 0x80],
    "decode_three_pixels": [0x80, 0xB8, 0x23, 0x70, 0x00, 0x40, 0xFD, 0x0B],
    "decode_last_pixel": [0x00, 0x00, 0x34, 0x00, 0x09],
    "decode_row_wrap": [0x1E, 0x82, 0x00, 0x00, 0x0D, 0x00],
    "decode_two_rows_down": [0xE0, 0x00, 0x02, 0x7C, 0x00, 0x40, 0x1D, 0x04],
    "frame_literals": [0x05, 0x17, 0x2C, 0x3F, 0x00, 0x31],
    "frame_long_runs": [0x07, 0x7F, 0x0C, 0x60, 0x03, 0x45],
    "frame_shifted_rows": [0x39, 0x7F, 0xC3, 0x0A, 0xC0, 0x25, 0xF9, 0xC4],
    "frame_copies": [0x02, 0x11, 0x9B, 0x0E, 0xA0, 0x34, 0xBC],
}
rng = random.Random(11)
seeds["frame_mixed"] = [rng.randrange(256) for _ in range(48)]

for name, body in seeds.items():
    mode = DECODE if name.startswith("decode_") else ROUND_TRIP
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([mode] + body))
