#!/usr/bin/env python3
"""Times pygame.mask.from_surface on a colour-keyed 32-bit image, for collision_bench.

Usage: pygame_mask.py IMAGE WIDTH HEIGHT KEY SAMPLES
IMAGE holds WIDTH x HEIGHT pixels of 4 bytes, rows top down; KEY is the transparent pixel
as a 32-bit little-endian value (hex). Prints the number of solid pixels pygame found, then
one line per sample with the seconds one from_surface call took (the mean over a batch of
calls lasting about 5 ms).
"""
import os
import sys
import time

os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
import pygame  # noqa: E402
import pygame.mask  # noqa: E402


def main():
    path, width, height, key, samples = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4], 16), int(sys.argv[5])
    with open(path, "rb") as f:
        pixels = f.read()
    # Bytes in memory order read as R, G, B, X: the key compares the same bytes.
    surface = pygame.image.frombuffer(pixels, (width, height), "RGBX")
    surface.set_colorkey((key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF))
    print("solid", pygame.mask.from_surface(surface).count())
    batch = 1
    while True:
        start = time.perf_counter()
        for _ in range(batch):
            pygame.mask.from_surface(surface)
        if time.perf_counter() - start >= 0.005:
            break
        batch *= 2
    for _ in range(samples):
        start = time.perf_counter()
        for _ in range(batch):
            pygame.mask.from_surface(surface)
        print("seconds", (time.perf_counter() - start) / batch)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
