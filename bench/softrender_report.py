#!/usr/bin/env python3
"""Runs bench_softrender and writes bench/results/softrender.md: megapixels per second of our
kernels beside pixman, SDL2 and memcpy for the same operation, with the ratios ours/theirs.

Usage: bench/softrender_report.py BUILD_DIR [--min-time SECONDS] [--label TEXT] [--out FILE]
"""
import argparse
import json
import os
import platform
import subprocess
import sys


def run(binary, min_time):
    out = subprocess.run([binary, f"--benchmark_min_time={min_time}", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    rates = {}
    for b in data["benchmarks"]:
        rates[b["name"]] = b["MP/s"]
    return data["context"], rates


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir")
    ap.add_argument("--min-time", default="0.3")
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "results", "softrender.md"))
    args = ap.parse_args()
    context, rates = run(os.path.join(args.build_dir, "bench", "bench_softrender"), args.min_time)

    groups = {}
    for name, rate in rates.items():
        op, who = name.rsplit("/", 1)
        groups.setdefault(op, {})[who] = rate

    lines = []
    lines.append("| operation | ours MP/s | pixman MP/s | ours/pixman | SDL2 MP/s | ours/SDL2 | memcpy MP/s | ours/memcpy |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|---:|")
    for op in sorted(groups, key=lambda o: (o.split("/")[0], o.split("/")[1], o)):
        g = groups[op]
        if "ours" not in g:
            continue
        ours = g["ours"]
        cells = [op, f"{ours:.0f}"]
        for who in ("pixman", "sdl", "memcpy"):
            if who in g:
                cells += [f"{g[who]:.0f}", f"{ours / g[who]:.2f}"]
            else:
                cells += ["", ""]
        lines.append("| " + " | ".join(cells) + " |")

    cpu = f"{context.get('num_cpus')} x {context.get('mhz_per_cpu')} MHz"
    with open(args.out, "w") as f:
        f.write(RESULTS_HEAD.format(cpu=cpu, machine=platform.machine(), min_time=args.min_time))
        f.write("\n".join(lines) + "\n")
        tail_path = args.out + ".notes"
        if os.path.exists(tail_path):
            f.write("\n" + open(tail_path).read())
    print(f"wrote {args.out}")


RESULTS_HEAD = """# Software kernels: speed against pixman and SDL2

Megapixels per second (higher is better) of the software kernels and of the same operation, in the
same pixel format and on the same pictures, through pixman (SRC, OVER, ADD, fill) and SDL2's
software blitter (SDL_BlitSurface without blending, with a colour key, with straight alpha, with
ADD; SDL_FillRect), and a memcpy of the same rows. One run, {cpu}, {machine}.

Produced by:

    cmake -S . -B build/bench -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \\
          -DQV_BENCH=ON -DQV_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release
    cmake --build build/bench --target bench_softrender
    bench/softrender_report.py build/bench --min-time {min_time}

Names: blit640 = one 640 x 480 picture drawn onto a 640 x 480 target; sprites32 = 256 pictures of
32 x 32 at fixed pseudo-random places (some cut by the edges), pixels counted per sprite;
fill640 = the whole 640 x 480 target; line_long = two clipped lines across the target (pixels
counted: 1120); line_short = 256 lines of 12 pixels; circle_rN = centred circles, pixels counted as
the area (filled) or the perimeter (outline). copy = no blending; key = colour key; alpha =
sprite-like alpha (discs: opaque middle, clear outside, soft rim); alpha_random = a random alpha in
every pixel; blendP = blend mode 1 at parameter P; addP, subP = add, subtract at P; mul = multiply;
invert200, mulblend200 = modes 10 and 11 at 200; _graph = with a blend graph; _bright = with draw
brightness C0 80 40. pixman's OVER takes premultiplied ARGB8888 (our alpha sources are straight
alpha, RGB565 + alpha for the RGB565 target); SDL2's alpha blit takes straight ARGB8888. pixman has no
colour key, and SDL2 has no blending modes 3 to 11, so those rows have no partner.

"""

if __name__ == "__main__":
    sys.exit(main())
