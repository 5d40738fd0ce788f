#!/usr/bin/python3
"""Times pygame's transforms for the stretch benchmarks.

Each argument names one case as op:width:height:dest_width:dest_height with op one of
scale, smoothscale, rotate, rotozoom (the rotations turn by 30 degrees). For every case one
line is printed: the case text, then the seconds one call takes, once per sample.
"""
import os
import sys
import time

os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
import pygame  # noqa: E402

SAMPLES = 10
MIN_BATCH_SECONDS = 0.02


def make_call(op, width, height, dest_width, dest_height):
    source = pygame.Surface((width, height), 0, 32)
    for y in range(0, height, 7):
        pygame.draw.line(source, ((y * 5) % 256, (y * 3) % 256, 200), (0, y), (width - 1, height - 1 - y))
    if op == "scale":
        dest = pygame.Surface((dest_width, dest_height), 0, 32)
        return lambda: pygame.transform.scale(source, (dest_width, dest_height), dest)
    if op == "smoothscale":
        dest = pygame.Surface((dest_width, dest_height), 0, 32)
        return lambda: pygame.transform.smoothscale(source, (dest_width, dest_height), dest)
    if op == "rotate":
        return lambda: pygame.transform.rotate(source, 30.0)
    if op == "rotozoom":
        return lambda: pygame.transform.rotozoom(source, 30.0, 1.0)
    raise SystemExit("unknown transform " + op)


def time_call(call):
    batch = 1
    while True:
        start = time.perf_counter()
        for _ in range(batch):
            call()
        elapsed = time.perf_counter() - start
        if elapsed >= MIN_BATCH_SECONDS:
            break
        batch *= 2
    samples = []
    for _ in range(SAMPLES):
        start = time.perf_counter()
        for _ in range(batch):
            call()
        samples.append((time.perf_counter() - start) / batch)
    return samples


def main(arguments):
    for case in arguments:
        op, *numbers = case.split(":")
        width, height, dest_width, dest_height = (int(n) for n in numbers)
        samples = time_call(make_call(op, width, height, dest_width, dest_height))
        print(case, " ".join("%.9f" % s for s in samples), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
