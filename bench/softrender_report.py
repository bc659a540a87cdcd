#!/usr/bin/env python3
"""Runs bench_softrender and writes bench/results/softrender.md: megapixels per second of our
kernels beside pixman, SDL2 and memcpy for the same operation, with the ratios ours/theirs.

Usage: bench/softrender_report.py BUILD_DIR [--min-time SECONDS] [--repetitions N] [--win32 EXE] [--out FILE]
With --win32, the plain timing program built for 32-bit Windows is run under Wine too, with the
fastest instruction set the processor offers and with the baseline one, and its figures are added.
"""
import argparse
import json
import os
import platform
import subprocess
import sys


def run(binary, min_time, repetitions):
    # Repeated in random order and reduced to the median, so that a machine whose load changes
    # during the run treats every operation and its partners alike.
    out = subprocess.run([binary, f"--benchmark_min_time={min_time}", "--benchmark_format=json",
                          f"--benchmark_repetitions={repetitions}", "--benchmark_enable_random_interleaving=true",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    rates = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        rates[b.get("run_name", b["name"])] = b["MP/s"]
    return data["context"], rates


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir")
    ap.add_argument("--min-time", default="0.3")
    ap.add_argument("--repetitions", default="3")
    ap.add_argument("--win32", help="softrender_timing.exe of the 32-bit Windows build")
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "results", "softrender.md"))
    args = ap.parse_args()
    context, rates = run(os.path.join(args.build_dir, "bench", "bench_softrender"), args.min_time,
                         args.repetitions)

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

    goals = goal_lines(groups)
    cpu = f"{context.get('num_cpus')} x {context.get('mhz_per_cpu')} MHz"
    with open(args.out, "w") as f:
        f.write(RESULTS_HEAD.format(cpu=cpu, machine=platform.machine(), min_time=args.min_time,
                                    repetitions=args.repetitions, load=load_note()))
        f.write("\n".join(goals) + "\n\n## Every operation\n\n")
        f.write("\n".join(lines) + "\n")
        if args.win32:
            f.write(win32_section(args.win32, groups))
    print(f"wrote {args.out}")


def goal_lines(groups):
    """The goals: copy, colour key, add and fills at least as fast as the best partner (copy also
    near memcpy); alpha at least twice SDL2 and within 20% of pixman's OVER; stretched drawing at
    least as fast as the best partner, rotated drawing at least as fast as pixman."""
    rows = ["## Goals", "",
            "| goal | operation | ratio | met |", "|---|---|---:|---|"]

    def add(goal, op, ratio, ok):
        rows.append(f"| {goal} | {op} | {ratio:.2f} | {'yes' if ok else 'no'} |")

    for op, g in sorted(groups.items()):
        if "ours" not in g:
            continue
        kind = op.split("/")[-1]
        others = [g[w] for w in ("pixman", "sdl") if w in g]
        scaled = op.split("/")[0]
        if scaled.startswith("stretch") and others:
            best = max(others)
            add("stretched: at least the best of pixman and SDL2", op, g["ours"] / best, g["ours"] >= 0.97 * best)
            continue
        if scaled.startswith("rotate"):
            if "pixman" in g:
                add("rotated: at least pixman", op, g["ours"] / g["pixman"], g["ours"] >= 0.97 * g["pixman"])
            continue
        if kind in ("copy", "key", "add255", "mode0") and others:
            best = max(others)
            add("at least the best of pixman and SDL2", op, g["ours"] / best, g["ours"] >= 0.97 * best)
        if kind == "copy" and "memcpy" in g:
            add("close to memcpy", op, g["ours"] / g["memcpy"], g["ours"] >= 0.9 * g["memcpy"])
        if kind in ("alpha", "alpha_random"):
            if "sdl" in g:
                add("at least 2 x SDL2 straight alpha", op, g["ours"] / g["sdl"], g["ours"] >= 2 * g["sdl"])
            if "pixman" in g:
                add("within 20% of pixman OVER", op, g["ours"] / g["pixman"], g["ours"] >= 0.8 * g["pixman"])
    rows.append("")
    rows.append("Ratios are ours / theirs (above 1: ours is faster). 'At least the best' counts as met "
                "within 3%, the run-to-run spread of these measurements.")
    return rows


def load_note():
    """The machine's load while the run ended (other work on a shared machine slows every figure)."""
    try:
        return f"Load average at the end of the run: {os.getloadavg()[0]:.1f}."
    except OSError:
        return ""


def win32_rates(exe, instruction_set):
    wine = os.path.join(os.path.dirname(__file__), "..", "tools", "wine-run.sh")
    out = subprocess.run([wine, exe, "0.2", str(instruction_set)], check=True, capture_output=True, text=True).stdout
    rates = {}
    for line in out.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 2 and cells[1].replace(".", "").isdigit():
            rates[cells[0]] = float(cells[1])
    return rates


def win32_section(exe, host_groups):
    fast, base = win32_rates(exe, 0), win32_rates(exe, 1)
    lines = [WIN32_HEAD,
             "| operation | i686 MP/s (fastest set) | i686 MP/s (baseline) | ratio to i686 memcpy | host pixman MP/s | host SDL2 MP/s |",
             "|---|---:|---:|---:|---:|---:|"]
    for op in fast:
        if op.endswith("(memcpy)"):
            continue
        fmt = op.split("/")[1] if "/" in op else ""
        memcpy = fast.get(f"blit640/{fmt}/copy (memcpy)")
        ratio = f"{fast[op] / memcpy:.2f}" if memcpy and op.split("/")[0] == "blit640" and op.endswith("/copy") else ""
        g = host_groups.get(op, {})
        pix = f"{g['pixman']:.0f}" if "pixman" in g else ""
        sdl = f"{g['sdl']:.0f}" if "sdl" in g else ""
        lines.append(f"| {op} | {fast[op]:.0f} | {base.get(op, 0):.0f} | {ratio} | {pix} | {sdl} |")
    for op in fast:
        if op.endswith("(memcpy)"):
            lines.append(f"| {op} | {fast[op]:.0f} | {base.get(op, 0):.0f} | 1.00 | | |")
    return "\n".join(lines) + "\n"


WIN32_HEAD = """
## The shipped 32-bit build (i686, under Wine)

The same operations through the kernels of the 32-bit Windows build (mingw-w64 GCC, -O2; the blit
and fill loops -O3), run under Wine on the same machine by the plain timing program, once with the
loop builds the processor runs fastest (AVX2 here; SSE4.1 and baseline builds exist and are chosen
by the processor) and once with the baseline build (Pentium Pro instructions, what a processor
without SSE4.1 gets). pixman and SDL2 are not built for 32-bit Windows here, so the last two
columns repeat their host figures for orientation only. Built and run with:

    cmake -S . -B build/win32-bench -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \\
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" \\
          -DQV_DEPS_PREFIX=$(tools/build-deps.sh)
    cmake --build build/win32-bench --target softrender_timing
    bench/softrender_report.py build/bench --win32 build/win32-bench/tests/softrender/softrender_timing.exe

"""


RESULTS_HEAD = """# Software kernels: speed against pixman and SDL2

Megapixels per second (higher is better) of the software kernels and of the same operation, in the
same pixel format and on the same pictures, through pixman (SRC, OVER, ADD, fill) and SDL2's
software blitter (SDL_BlitSurface without blending, with a colour key, with straight alpha, with
ADD; SDL_FillRect), and a memcpy of the same rows. {cpu}, {machine}; the median of {repetitions}
repetitions run in random order. {load}

Produced by:

    cmake -S . -B build/bench -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \\
          -DQV_BENCH=ON -DQV_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release
    cmake --build build/bench --target bench_softrender
    bench/softrender_report.py build/bench --min-time {min_time} --repetitions {repetitions}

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
stretch2x, stretch_half = a 320 x 240 or 1280 x 960 picture stretched over the whole 640 x 480
target (pixman: nearest-pixel SRC or OVER through a scale transform; SDL2: SDL_BlitScaled);
rotate30 = the 640 x 480 picture turned by 30 degrees about the target's centre at scale 1, pixels
counted over the whole target (pixman: nearest-pixel SRC or OVER through a rotation transform;
SDL2: SDL_RenderCopyEx on its software renderer with nearest-pixel scaling); their alpha rows draw
the sprite-like alpha picture with transparency on.

"""

if __name__ == "__main__":
    sys.exit(main())
