#!/usr/bin/env python3
"""codegen-sql against the floor and the peer, as whole programs.

    limits.py --build DIR --work DIR [--sizes 1000,16000] [--runs 3] [--no-peer] [--report FILE]

For each size it writes the benchmark's pair of descriptions (bench_gen) and runs, each in a
process of its own and RUNS times: the stream scan (bench_scan: one pass of Qt's XML parser),
codegen-sql on the main service (both scripts, as a user runs it), and SQLAlchemy's DDL compiler
on the same file (peer_sqlalchemy.py, with a Python 3 that has SQLAlchemy; left out when none
has). It prints medians of wall time and peak resident memory, and how codegen-sql stands
against the goals: within 3.0 times the stream scan and under 450 MB at the largest size, and
linear growth (17 times the time for 16 times the tables, 1,000 to 16,000: the smallest and the
largest size are compared, with the allowance scaled by their ratio). The same growth is asked
of a refused run: codegen-sql on the main service without the other service's information,
where thousands of members name types it cannot resolve, each with its message (exit 1).
Exits 1 when a goal is not met."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GOAL_RATIO = 3.0
GOAL_PEAK_MB = 450
GOAL_GROWTH = 17.0


def measure(command, log, expected=0):
    """Wall seconds and peak resident MB of one run of command (which must exit expected)."""
    start = time.monotonic()
    with open(log, "ab") as out:
        process = subprocess.Popen(command, stdout=out, stderr=out)
        _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != expected:
        sys.exit(f"limits.py: {' '.join(command)} failed with {process.returncode} (see {log})")
    return seconds, usage.ru_maxrss * 1024 / 1e6


def peer_python():
    for candidate in ("/usr/bin/python3", shutil.which("python3") or ""):
        if candidate and subprocess.run([candidate, "-c", "import sqlalchemy"],
                                        capture_output=True).returncode == 0:
            return candidate
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--sizes", default="1000,16000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--no-peer", action="store_true")
    parser.add_argument("--report")
    args = parser.parse_args()
    sizes = sorted({int(s) for s in args.sizes.split(",")})
    python = None if args.no_peer else peer_python()
    if not args.no_peer and python is None:
        print("limits.py: no Python 3 with SQLAlchemy (Debian python3-sqlalchemy): no peer figures",
              file=sys.stderr)
    cli = os.path.join(args.build, "tools", "codegen-sql")
    scan = os.path.join(args.build, "bench", "bench_scan")
    gen = os.path.join(args.build, "bench", "bench_gen")
    os.makedirs(args.work, exist_ok=True)
    log = os.path.join(args.work, "limits.log")
    open(log, "wb").close()
    rows = []
    for size in sizes:
        folder = os.path.join(args.work, str(size))
        shutil.rmtree(folder, ignore_errors=True)
        main_file, _, idl_info = subprocess.run(
            [gen, str(size), folder], check=True, capture_output=True,
            text=True).stdout.split()
        out = os.path.join(folder, "out")
        os.makedirs(out)
        no_info = os.path.join(folder, "no-idl-info.lst")
        with open(no_info, "w", encoding="utf-8") as f:
            f.write("-- no service but the main one\n")
        commands = {
            "scan": [scan, main_file],
            "cli": [cli, "--idl-info", idl_info, "-e", "1", "-o", out, main_file],
            "refused": [cli, "--idl-info", no_info, "-e", "1", "-o", out, main_file],
        }
        if python:
            commands["peer"] = [python, os.path.join(HERE, "peer_sqlalchemy.py"), main_file,
                                os.path.join(folder, "peer.sql")]
        samples = {name: [] for name in commands}
        for _ in range(args.runs):  # alternate, so that a busy moment hits all alike
            for name, command in commands.items():
                samples[name].append(measure(command, log, 1 if name == "refused" else 0))
        row = {"size": size, "mib": os.path.getsize(main_file) / 2**20}
        for name, values in samples.items():
            row[name] = (statistics.median(v[0] for v in values),
                         statistics.median(v[1] for v in values))
        rows.append(row)
        print(f"limits.py: {size} tables done", file=sys.stderr)

    lines = ["| tables | file MiB | scan s | scan MB | codegen-sql s | codegen-sql MB "
             "| vs scan | SQLAlchemy s | SQLAlchemy MB | refused s | refused MB |",
             "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        peer = r.get("peer")
        lines.append(
            f"| {r['size']:,} | {r['mib']:.1f} | {r['scan'][0]:.2f} | {r['scan'][1]:.0f} "
            f"| {r['cli'][0]:.2f} | {r['cli'][1]:.0f} | {r['cli'][0] / r['scan'][0]:.2f} "
            f"| {f'{peer[0]:.2f}' if peer else '-'} | {f'{peer[1]:.0f}' if peer else '-'} "
            f"| {r['refused'][0]:.2f} | {r['refused'][1]:.0f} |")
    largest, smallest = rows[-1], rows[0]
    ratio = largest["cli"][0] / largest["scan"][0]
    verdicts = [
        f"time vs stream scan at {largest['size']:,} tables: {ratio:.2f} "
        f"(goal <= {GOAL_RATIO}: {'met' if ratio <= GOAL_RATIO else 'not met'})",
        f"peak at {largest['size']:,} tables: {largest['cli'][1]:.0f} MB "
        f"(goal < {GOAL_PEAK_MB} MB: {'met' if largest['cli'][1] < GOAL_PEAK_MB else 'not met'})",
    ]
    met = [ratio <= GOAL_RATIO, largest["cli"][1] < GOAL_PEAK_MB]
    if len(rows) > 1:
        growth = largest["cli"][0] / smallest["cli"][0]
        allowed = GOAL_GROWTH / 16 * largest["size"] / smallest["size"]
        met.append(growth <= allowed)
        verdicts.append(
            f"time from {smallest['size']:,} to {largest['size']:,} tables: {growth:.1f}x "
            f"(goal <= {allowed:.1f}x: {'met' if growth <= allowed else 'not met'})")
        refused = largest["refused"][0] / smallest["refused"][0]
        met.append(refused <= allowed)
        verdicts.append(
            f"refused run from {smallest['size']:,} to {largest['size']:,} tables: "
            f"{refused:.1f}x (goal <= {allowed:.1f}x: {'met' if refused <= allowed else 'not met'})")
    text = "\n".join(lines) + "\n\n" + "\n".join(f"- {v}" for v in verdicts) + "\n"
    print(text)
    if args.report:
        with open(args.report, "w", encoding="utf-8") as f:
            f.write(text)
    return 0 if all(met) else 1


if __name__ == "__main__":
    sys.exit(main())
