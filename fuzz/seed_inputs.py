#!/usr/bin/env python3
"""Writes well-formed seed inputs for the harnesses into DIR/NAME/.

Each seed spells out, byte for byte, the fields the harness decodes
(fuzz_input.h): lengths on every scale up to 50,000 terms, diagonals on
every side, largest degrees small, at the length and a fraction of it, and
series of every generator shape with and without special values and
patches. The fuzzer starts from these instead of from a few bytes, which
would decode as short all-NaN arrays. Usage: fuzz/seed_inputs.py DIR
"""
import hashlib
import os
import random
import struct
import sys

SHAPES = 6          # literal, histogram, sparse, geometric, wild, constant
SCALE_SELECTOR = {64: 16, 1024: 8, 10000: 12, 50000: 15}  # sel % 16 picks the scale


def length(n):
    scale = min(s for s in SCALE_SELECTOR if s >= n)
    return bytes([SCALE_SELECTOR[scale]]) + struct.pack(">H", n)


def diagonal(d):  # host_int(12): d + 8 for d in [-8, 12]
    return bytes([d + 8])


def degree(rng, n):
    kind = rng.randrange(4)
    if kind == 0:
        return bytes([0, rng.choice([3, 5, 6, 7, 8, 12, 20, 40, 96]) + 8])
    if kind == 1:  # within 8 of n
        return bytes([100, rng.randrange(17)])
    if kind == 2:  # a fraction of n
        return bytes([170, rng.randrange(256)])
    return bytes([230]) + struct.pack(">H", rng.randrange(min(n, 50000) + 1))


def value(rng):
    kind = rng.randrange(4)
    if kind == 0:
        return bytes([rng.randrange(64)])
    if kind == 1:
        return bytes([64 + rng.randrange(64), rng.randrange(256)])
    if kind == 2:
        return bytes([128 + rng.randrange(64)]) + struct.pack(">I", rng.getrandbits(32))
    return bytes([255]) + struct.pack(">d", rng.uniform(-10, 10))


def series(rng, n, shape=None):
    shape = rng.randrange(1, SHAPES) if shape is None else shape
    if shape == 0:
        return bytes([0]) + b"".join(value(rng) for _ in range(n))
    head = bytes([shape + SHAPES * rng.randrange(3)]) + struct.pack(">Q", rng.getrandbits(64))
    head += bytes(rng.randrange(256) for _ in range(3))
    head += bytes([rng.choice([0, 0, 130, 150, 200, 255])])
    patches = rng.choice([0, 0, 1, 3])
    head += bytes([patches])
    for _ in range(patches):
        head += struct.pack(">H", rng.randrange(65536)) + value(rng)
    return head


def sizes(rng):
    return rng.choice([0, 1, 2, 5, 9, 17, 40, 64, 300, 1000, 1024, 5000, 10000, 20000, 50000])


def diag(rng):
    return rng.choice([0, 0, -1, -1, 1, 2, -2, 3, -4, 7, 12])


def estimate(rng):
    n = sizes(rng)
    return length(n) + diagonal(diag(rng)) + degree(rng, n) + series(rng, n)


def powerseries(rng):
    n = sizes(rng)
    return diagonal(diag(rng)) + length(n) + degree(rng, n) + series(rng, n)


def fraction_args(rng, n):
    d = diag(rng)
    return d, length(n) + diagonal(d) + degree(rng, n)


def calculate(rng):
    n = sizes(rng)
    d, head = fraction_args(rng, n)
    points = rng.randrange(17)
    return (head + bytes([points]) + b"".join(value(rng) for _ in range(points + 1))
            + series(rng, n) + series(rng, abs(d)))


def grid_value(x):  # (sel % 64) / 8 - 1
    return bytes([int((x + 1) * 8)])


def extrapolate(rng):
    n = rng.choice([0, 3, 17, 64, 300, 1000, 2000])
    d, head = fraction_args(rng, n)
    start, step, top = rng.choice([(0.0, 0.125, 6.875), (0.125, 0.125, 6.875), (1.0, 0.25, 6.0)])
    grid = grid_value(start) + grid_value(step) + grid_value(top) + bytes([rng.randrange(2)])
    return head + grid + series(rng, n) + series(rng, abs(d))


def curves(rng):
    k = rng.randrange(1, 7)
    points = rng.randrange(1, 65)
    out = bytes([k + 8, points + 8])
    fracs = []
    for _ in range(k):
        n = rng.choice([0, 1, 7, 40, 300, 2000, 10000])
        d, head = fraction_args(rng, n)
        out += head
        fracs.append((n, d))
    out += b"".join(value(rng) for _ in range(points))
    for n, d in fracs:
        out += series(rng, n) + series(rng, abs(d))
    return out


HARNESSES = {"estimate": estimate, "powerseries": powerseries, "calculate": calculate,
             "extrapolate": extrapolate, "curves": curves}


def main():
    root = sys.argv[1]
    rng = random.Random(17)
    for name, make in HARNESSES.items():
        os.makedirs(os.path.join(root, name), exist_ok=True)
        for _ in range(60):
            data = make(rng)
            with open(os.path.join(root, name, hashlib.sha1(data).hexdigest()), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
