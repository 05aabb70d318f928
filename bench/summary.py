#!/usr/bin/env python3
"""Sums up the benchmarks' figures: reads the JSON results of the bench programs and prints one
line per figure, NAME VALUE TARGET ok|miss, after the figures shown for information (each with
its direction). A figure meets its target or misses it as printed, rounded to two places.

  bench/summary.py RESULT.json...

A figure is a benchmark NAME/measured that carries figure_kind and figure_target (see
bench/support/figures.h), set against NAME/reference from the same run; each side counts with its
fastest repetition. Exits 1 when a figure misses its target or a benchmark failed.
"""

import json
import sys

TIME_AT_MOST, SPEED_AT_LEAST, MS_AT_MOST, SPEED_INFO = 0, 1, 2, 3
# The direction of a figure shown for information: a speed ratio (reference / measured) is better
# when bigger, a time ratio against the memory traffic alone (measured / traffic) when smaller.
SPEED = "(speed against the reference: higher is better)"
TIME = "(time against the same bytes moved alone: lower is better)"


def fastest(paths):
    """The fastest real time (ns) of each benchmark, its counters, and the failed ones."""
    best, counters, failed = {}, {}, []
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    for path in paths:
        with open(path) as f:
            text = f.read()
        # A program whose benchmarks the filter left out writes nothing.
        runs = json.loads(text).get("benchmarks", []) if text.strip() else []
        for run in runs:
            name = run.get("run_name", run["name"])
            if run.get("error_occurred"):
                failed.append(f"{name}: {run.get('error_message', 'failed')}")
                continue
            if run.get("run_type", "iteration") != "iteration":
                continue
            t = run["real_time"] * scale[run.get("time_unit", "ns")]
            if name not in best or t < best[name]:
                best[name] = t
            if "figure_kind" in run:
                counters[name] = (int(run["figure_kind"]), run["figure_target"])
    return best, counters, failed


def main(paths):
    best, counters, failed = fastest(paths)
    info, lines, missed = [], [], False
    for name, (kind, target) in sorted(counters.items()):
        figure = name[: -len("/measured")]
        measured = best[name]
        reference = best.get(figure + "/reference")
        if kind == MS_AT_MOST:
            value = measured / 1e6
        elif reference is None:
            failed.append(f"{figure}: no reference")
            continue
        elif kind == TIME_AT_MOST:
            value = measured / reference
        else:
            value = reference / measured
        # The figure is judged as it is printed: 0.795 shows as 0.80 and meets a target of 0.8.
        shown = f"{value:.2f}"
        if kind == SPEED_INFO:
            info.append(f"{figure} {shown} {SPEED}")
            continue
        if kind == SPEED_AT_LEAST:
            ok = float(shown) >= target
        else:
            ok = float(shown) <= target
        lines.append(f"{figure} {shown} {target:g} {'ok' if ok else 'miss'}")
        missed |= not ok
        traffic = best.get(figure + "/traffic")
        if traffic is not None:
            info.append(f"{figure}/traffic {measured / traffic:.2f} {TIME}")
    if info:
        print("\nfor information, without a target:")
        print("\n".join(info))
    for line in failed:
        print("failed:", line)
    print("\nsummary:")
    print("\n".join(lines))
    return 1 if missed or failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
