#!/usr/bin/python3
"""Animated PNG test files, and the frames two independent decoders compose from them.

Writes into tests/fixtures/apng/:
  <name>.png         an animated PNG (built here chunk by chunk, or by apngasm)
  <name>.frames.png  every frame as apngdis composes it, 8-bit RGBA, stacked top to bottom
  manifest.txt       per file: frame count, canvas size, delays in ms, and whether Pillow
                     composes the same frames
and a few small files into fuzz/seeds/animation_fuzz/.

The native tests compare the plug-in's frames with the stacked ones byte for byte, so they
need none of these tools. Run it again (Debian: apngasm, apngdis, python3-pil) after
changing a case:  tools/apng/make_apng_fixtures.py

apngdis and Pillow agree wherever a frame is laid over the canvas with alpha 0 or 255 only.
Where a partly transparent frame is laid OVER (blend op 1), Pillow 9 pastes it with its
alpha as a mask, which blends the alpha channel like a colour; apngdis composes as the
format defines (colour and alpha of Porter-Duff OVER on straight alpha, rounded down). The
references are apngdis's; the manifest says where Pillow differs.
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "tests", "fixtures", "apng")
SEEDS = os.path.join(ROOT, "fuzz", "seeds", "animation_fuzz")

NONE, BACKGROUND, PREVIOUS = 0, 1, 2
SOURCE, OVER = 0, 1
ADAM7 = [(0, 0, 8, 8), (0, 4, 8, 8), (4, 0, 8, 4), (0, 2, 4, 4), (2, 0, 4, 2), (0, 1, 2, 2), (1, 0, 2, 1)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


# ---- Writing PNG chunks

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, step):
    out = bytearray(len(row))
    for i, x in enumerate(row):
        a = row[i - step] if i >= step else 0
        b = prev[i]
        c = prev[i - step] if i >= step else 0
        predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out[i] = (x - predictor) & 255
    return bytes([kind]) + bytes(out)


def pack_row(samples, depth):
    """Samples of one row (already interleaved by channel) at the bit depth."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = acc << depth | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def image_data(pixels, colour_type, depth, interlaced, row_seed):
    """Zlib data of a frame: `pixels` is rows of per-pixel sample tuples; every row gets
    a filter type of its own, so that every filter is undone somewhere."""
    channels = CHANNELS[colour_type]
    step = max(1, channels * depth // 8)
    height, width = len(pixels), len(pixels[0])
    passes = [(0, 0, 1, 1)] if not interlaced else ADAM7
    raw = b""
    kind = row_seed
    for row0, col0, row_step, col_step in passes:
        cols = range(col0, width, col_step)
        if not cols:
            continue
        prev = None
        for y in range(row0, height, row_step):
            samples = [s for x in cols for s in pixels[y][x]]
            row = pack_row(samples, depth)
            prev = prev or bytes(len(row))
            raw += filter_row(kind % 5, row, prev, step)
            prev = row
            kind += 1
    return zlib.compress(raw, 9)


class Apng:
    def __init__(self, width, height, colour_type=6, depth=8, interlaced=False, plays=0):
        self.width, self.height = width, height
        self.colour_type, self.depth, self.interlaced = colour_type, depth, interlaced
        self.plays = plays
        self.extra = []  # PLTE, tRNS
        self.frames = []  # (control or None for the default image outside, pixels)
        self.default_in_animation = True

    def frame(self, pixels, x=0, y=0, dispose=NONE, blend=SOURCE, delay=(1, 10)):
        self.frames.append(((len(pixels[0]), len(pixels), x, y, delay, dispose, blend), pixels))

    def bytes(self, clear_default=False):
        """The file; with `clear_default`, the default image is transparent black."""
        count = len(self.frames) - (0 if self.default_in_animation else 1)
        out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, self.depth,
                                                                  self.colour_type, 0, 0, int(self.interlaced)))
        out += chunk(b"acTL", struct.pack(">II", count, self.plays))
        for kind, data in self.extra:
            out += chunk(kind, data)
        sequence = 0
        for index, (control, pixels) in enumerate(self.frames):
            if index == 0 and clear_default:
                pixels = [[tuple(0 for _ in p) for p in row] for row in pixels]
            data = image_data(pixels, self.colour_type, self.depth, self.interlaced, index)
            is_default = index == 0
            if not (is_default and not self.default_in_animation):
                w, h, x, y, delay, dispose, blend = control
                out += chunk(b"fcTL", struct.pack(">IIIIIHHBB", sequence, w, h, x, y, delay[0], delay[1],
                                                  dispose, blend))
                sequence += 1
            if is_default:
                # The default image in two IDAT chunks: the frame data runs over chunks.
                half = len(data) // 2
                out += chunk(b"IDAT", data[:half]) + chunk(b"IDAT", data[half:])
            else:
                # Frame data in fdAT chunks of at most 40 bytes, each with its sequence number.
                for at in range(0, len(data), 40):
                    out += chunk(b"fdAT", struct.pack(">I", sequence) + data[at:at + 40])
                    sequence += 1
        return out + chunk(b"IEND", b"")


# ---- Pictures

def rgba_picture(rng, width, height, soft=True, hard_edges=False):
    """Gradients with noise; alpha soft (every value) or only 0 and 255."""
    cx, cy = rng.uniform(0, width), rng.uniform(0, height)
    base = [rng.randrange(256) for _ in range(3)]
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            r = (base[0] + x * 9 + rng.randrange(-6, 7)) % 256
            g = (base[1] + y * 11 + rng.randrange(-6, 7)) % 256
            b = (base[2] + (x ^ y) * 5) % 256
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            a = max(0, min(255, int(300 - d * 28) + rng.randrange(-20, 21)))
            if hard_edges or not soft:
                a = 255 if a > 127 else 0
            row.append((r, g, b, a))
        rows.append(row)
    return rows


def convert(rgba_rows, colour_type, depth, rng):
    """The same kind of picture in another format (samples per pixel as the format has them)."""
    maximum = (1 << depth) - 1
    out = []
    for row in rgba_rows:
        converted = []
        for r, g, b, a in row:
            grey = (r * 3 + g * 6 + b) // 10
            if colour_type == 0 and depth == 16:
                # Half the samples a step off a multiple of 257: the key must match on all 16 bits.
                converted.append((grey * 257 ^ rng.randrange(2),))
            elif colour_type == 0:
                converted.append((grey * maximum // 255,))
            elif colour_type == 4:
                converted.append((grey * maximum // 255, a * maximum // 255))
            elif colour_type == 2:
                converted.append(tuple(c * maximum // 255 for c in (r, g, b)))
            elif colour_type == 6:
                # 16-bit: low bytes of their own, so that only the high byte may count.
                converted.append(tuple(c * 257 ^ rng.randrange(256) if depth == 16 else c for c in (r, g, b, a)))
            elif colour_type == 3:
                converted.append(((grey * 7 + x_noise(rng)) % (maximum + 1),))
        out.append(converted)
    return out


def x_noise(rng):
    return rng.randrange(3)


def crop(rows, x, y, w, h):
    return [row[x:x + w] for row in rows[y:y + h]]


# ---- The cases

def dispose_blend_case(dispose, blend, seed):
    """A whole first frame, then three sub-regions with the dispose and blend under test,
    partly overlapping and partly transparent."""
    rng = random.Random(seed)
    anim = Apng(24, 20)
    anim.frame(rgba_picture(rng, 24, 20), delay=(3, 100))
    for x, y, w, h in [(2, 3, 12, 9), (8, 6, 14, 12), (0, 0, 5, 20)]:
        anim.frame(rgba_picture(rng, w, h), x, y, dispose, blend, delay=(1, 0))
    # The last frame's dispose only matters for the next play: give them all one more.
    anim.frame(rgba_picture(rng, 6, 5), 17, 14, NONE, blend, delay=(250, 1000))
    return anim.bytes()


def default_outside_case():
    rng = random.Random(7)
    anim = Apng(16, 12)
    anim.default_in_animation = False
    anim.frame(rgba_picture(rng, 16, 12))  # the default image: no frame of the animation
    anim.frame(rgba_picture(rng, 10, 8), 3, 2, BACKGROUND, OVER)
    anim.frame(rgba_picture(rng, 16, 12), 0, 0, PREVIOUS, OVER)
    anim.frame(rgba_picture(rng, 7, 7), 9, 5, NONE, OVER)
    return anim.bytes(), anim.bytes(clear_default=True)


def first_frame_previous_case():
    """Dispose PREVIOUS on the first frame counts as BACKGROUND; the first frame OVER on an
    empty canvas."""
    rng = random.Random(8)
    anim = Apng(12, 10)
    anim.default_in_animation = False
    anim.frame(rgba_picture(rng, 12, 10))
    anim.frame(rgba_picture(rng, 8, 6), 2, 2, PREVIOUS, OVER)
    anim.frame(rgba_picture(rng, 6, 6), 5, 3, NONE, OVER)
    return anim.bytes(), anim.bytes(clear_default=True)


def format_case(colour_type, depth, seed, transparency=None, palette=None, interlaced=False, hard=False):
    rng = random.Random(seed)
    anim = Apng(20, 17, colour_type, depth, interlaced)
    if palette:
        anim.extra.append((b"PLTE", palette))
    regions = [(0, 0, 20, 17, NONE, SOURCE), (3, 2, 11, 9, BACKGROUND, OVER), (6, 5, 14, 12, PREVIOUS, OVER),
               (1, 8, 9, 9, NONE, SOURCE), (0, 0, 20, 17, NONE, OVER)]
    for x, y, w, h, dispose, blend in regions:
        pixels = convert(rgba_picture(rng, w, h, soft=not hard), colour_type, depth, rng)
        anim.frame(pixels, x, y, dispose, blend)
    if transparency is not None:
        # A key is a colour of the first frame, so that it is met.
        key = transparency(anim.frames[0][1]) if callable(transparency) else transparency
        anim.extra.append((b"tRNS", key))
    return anim.bytes()


def palette(entries, rng):
    return bytes(rng.randrange(256) for _ in range(3 * entries))


def cases():
    made = {}
    for dispose, dname in [(NONE, "none"), (BACKGROUND, "background"), (PREVIOUS, "previous")]:
        for blend, bname in [(SOURCE, "source"), (OVER, "over")]:
            made[f"dispose-{dname}-blend-{bname}"] = dispose_blend_case(dispose, blend, 10 * dispose + blend)
    made["default-image-outside"] = default_outside_case()
    made["first-frame-previous"] = first_frame_previous_case()
    rng = random.Random(99)
    made["grey1-key"] = format_case(0, 1, 21, transparency=struct.pack(">H", 1))
    made["grey2-key"] = format_case(0, 2, 22, transparency=struct.pack(">H", 2))
    made["grey8-key"] = format_case(0, 8, 23, transparency=lambda p: struct.pack(">H", p[4][4][0]))
    made["grey16-key"] = format_case(0, 16, 24, transparency=lambda p: struct.pack(">H", p[4][4][0]))
    made["grey-alpha8"] = format_case(4, 8, 25)
    made["grey-alpha16"] = format_case(4, 16, 26)
    made["rgb8-key"] = format_case(2, 8, 27, transparency=lambda p: struct.pack(">HHH", *p[4][4]))
    made["rgb16"] = format_case(2, 16, 28)
    made["rgba16"] = format_case(6, 16, 29)
    made["rgba8-binary-alpha"] = format_case(6, 8, 30, hard=True)
    made["rgba8-interlaced"] = format_case(6, 8, 31, interlaced=True)
    made["palette1-trns"] = format_case(3, 1, 32, transparency=bytes([0]), palette=palette(2, rng))
    made["palette2-trns"] = format_case(3, 2, 33, transparency=bytes([0, 128, 255]), palette=palette(4, rng))
    made["palette4-trns"] = format_case(3, 4, 34, transparency=bytes(rng.randrange(256) for _ in range(16)),
                                        palette=palette(16, rng))
    made["palette8-trns"] = format_case(3, 8, 35, transparency=bytes(rng.randrange(256) for _ in range(40)),
                                        palette=palette(256, rng))
    made["palette8-interlaced"] = format_case(3, 8, 36, transparency=bytes([0, 64]), palette=palette(256, rng),
                                              interlaced=True)
    return made


def apngasm_case(work):
    """An animation as apngasm makes it from whole frames: it picks the regions, the dispose
    and blend ops and the colour type itself."""
    rng = random.Random(5)
    base = rgba_picture(rng, 32, 24, hard_edges=True)
    names = []
    for i in range(6):
        picture = [list(row) for row in base]
        for y in range(4 + i * 2, 12 + i * 2):
            for x in range(3 + i * 4, 11 + i * 4):
                picture[y][x] = (255, 40 * i, 0, 255) if (x + y) % 5 else (0, 0, 0, 0)
        image = Image.new("RGBA", (32, 24))
        image.putdata([p for row in picture for p in row])
        names.append(os.path.join(work, f"in{i}.png"))
        image.save(names[-1])
    target = os.path.join(work, "apngasm.png")
    subprocess.run(["apngasm", target] + names + ["1", "8", "-z0"], check=True, capture_output=True)
    with open(target, "rb") as f:
        return f.read()


# ---- The independent decoders

def apngdis_frames(path, work):
    # apngdis writes its frames beside the file it reads.
    copy = os.path.join(work, "animation.png")
    shutil.copy(path, copy)
    prefix = os.path.join(work, "frame")
    subprocess.run(["apngdis", copy, "frame"], check=True, capture_output=True, cwd=work)
    frames = []
    index = 1  # frame_0 is the default image when it is no part of the animation
    while os.path.exists(f"{prefix}{index}.png"):
        frames.append(Image.open(f"{prefix}{index}.png").convert("RGBA"))
        index += 1
    return frames


def pillow_frames(path):
    image = Image.open(path)
    first = 1 if image.info.get("default_image") else 0
    frames = []
    for i in range(first, image.n_frames):
        image.seek(i)
        frames.append(image.convert("RGBA"))
    return frames


def apngdis_delays(work):
    """The delays apngdis wrote beside its frames ("delay=N/D"), in milliseconds."""
    out = []
    index = 1
    while os.path.exists(os.path.join(work, f"frame{index}.txt")):
        with open(os.path.join(work, f"frame{index}.txt")) as f:
            numerator, denominator = f.read().strip().split("=")[1].split("/")
        denominator = int(denominator) or 100
        out.append((int(numerator) * 1000 + denominator // 2) // denominator)
        index += 1
    return out


def main():
    for tool in ("apngasm", "apngdis"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing: apt-get install apngasm apngdis python3-pil")
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(SEEDS, exist_ok=True)
    manifest = []
    with tempfile.TemporaryDirectory() as work:
        made = cases()
        made["apngasm-made"] = apngasm_case(work)
        for name, data in sorted(made.items()):
            # A default image outside the animation is composed from as the decoders do it
            # (see the top): the reference frames come from the same file with that image
            # transparent black, which is where the format starts every play.
            data, reference_data = data if isinstance(data, tuple) else (data, data)
            path = os.path.join(OUT, name + ".png")
            with open(path, "wb") as f:
                f.write(data)
            frame_dir = os.path.join(work, name)
            os.makedirs(frame_dir)
            reference_path = os.path.join(frame_dir, "reference.png")
            with open(reference_path, "wb") as f:
                f.write(reference_data)
            reference = apngdis_frames(reference_path, frame_dir)
            try:
                other = pillow_frames(reference_path)
            except Exception as error:  # Pillow cannot read some formats as animations
                print(f"{name}: Pillow fails: {error!r}")
                other = None
            if not reference:
                sys.exit(f"{name}: apngdis gave no frames")
            width, height = reference[0].size
            if other is None:
                differing = None
            elif len(other) != len(reference):
                differing = -1
            else:
                differing = sum(1 for a, b in zip(reference, other) for p, q in zip(a.getdata(), b.getdata())
                                if p != q)
            strip = Image.new("RGBA", (width, height * len(reference)))
            for i, frame in enumerate(reference):
                strip.paste(frame, (0, height * i))
            strip.save(os.path.join(OUT, name + ".frames.png"), optimize=True)
            pillow = "cannot" if differing is None else "same" if differing == 0 else f"differs({differing}px)"
            manifest.append(f"{name} {len(reference)} {width} {height} "
                            f"{','.join(str(d) for d in apngdis_delays(frame_dir))} pillow:{pillow}")
            if len(data) < 3000:
                shutil.copy(path, os.path.join(SEEDS, name))
    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("# name frames width height delays_ms pillow:same|differs(pixels)|cannot -- written by "
                "tools/apng/make_apng_fixtures.py; the frames are apngdis's\n")
        f.write("\n".join(manifest) + "\n")
    print("\n".join(manifest))


if __name__ == "__main__":
    main()
