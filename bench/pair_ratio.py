#!/usr/bin/env python3
"""The ratio of two benchmarks of one program, measured in turn.

    bench/pair_ratio.py PROGRAM OURS PEER [--rounds N] [--cpu C] [--min-time S]

Runs PROGRAM once per benchmark per round, OURS then PEER, each pinned to CPU C (taskset), and
prints every round's times and ratio, then the median ratio and the ratio of the two minima. On a
shared machine a round can land on a core whose neighbour is busy, which slows code that is
bound by how many instructions it runs far more than code bound by one chain of latencies: the
minimum of each side is the figure least disturbed by that, and the spread of the rounds says
how much the machine moved during the run.

    bench/pair_ratio.py build/bench/bench/bench_runner_frame_step \\
        BM_PerformEventPerHandler BM_DirectHandlerCall --rounds 9
"""
import argparse
import json
import shutil
import statistics
import subprocess
import sys
import tempfile


def run_once(program, name, cpu, min_time):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        cmd = [program, f"--benchmark_filter=^{name}$", f"--benchmark_min_time={min_time}",
               f"--benchmark_out={out.name}", "--benchmark_out_format=json"]
        if cpu is not None and shutil.which("taskset"):
            cmd = ["taskset", "-c", str(cpu)] + cmd
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        data = json.load(open(out.name))
    times = [b["real_time"] for b in data["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    if not times:
        sys.exit(f"{program}: no benchmark named {name}")
    return times[0], data["benchmarks"][0]["time_unit"]


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("program")
    p.add_argument("ours")
    p.add_argument("peer")
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--cpu", type=int, default=None)
    p.add_argument("--min-time", default="0.2")
    a = p.parse_args()
    ours, peer = [], []
    for r in range(a.rounds):
        t_ours, unit = run_once(a.program, a.ours, a.cpu, a.min_time)
        t_peer, _ = run_once(a.program, a.peer, a.cpu, a.min_time)
        ours.append(t_ours)
        peer.append(t_peer)
        print(f"round {r + 1}: {a.ours} {t_ours:.3f} {unit}  {a.peer} {t_peer:.3f} {unit}  ratio {t_ours / t_peer:.2f}")
    ratios = [o / q for o, q in zip(ours, peer)]
    print(f"median ratio {statistics.median(ratios):.2f} (rounds {min(ratios):.2f} to {max(ratios):.2f}); "
          f"ratio of the minima {min(ours) / min(peer):.2f}")


if __name__ == "__main__":
    main()
