#!/usr/bin/env python3
"""Prints one table from the JSON files of the benchmarks: each measure, its goal and its
figure in processor and in wall-clock time (the median over repetitions)."""

import json
import os
import statistics
import sys

UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# A child process's processor time, reported by the start-up benchmark as a counter.
PROCESS_CPU = "process_cpu_s"

LIST = "kv_bench_listcontrol"
DATA = "kv_bench_dataservice"

# (measure, goal, program, benchmark, baseline or kind). A baseline gives a ratio; "ns"
# and "ms" an absolute time per iteration; "rows/s" the rows counter over the time;
# "counter:<name>" a counter's value in both columns, "counter_ms:<name>" one in
# milliseconds. The goal's sign and number decide "met" (on the processor time alone when
# the goal says "processor"); "-" is a measure without a goal.
ROWS = [
    ("List LoadData / raw read", "<= 1.3x", LIST, "ListControl/LoadData",
     "ListControl/RawSqliteRead"),
    ("List LoadData rows per second", ">= 700000 processor", LIST, "ListControl/LoadData",
     "rows/s"),
    ("List grid memory / raw text", "<= 1.3x", LIST, "ListControl/RawSqliteRead",
     "counter:grid_memory_ratio"),
    ("List data service read / raw read", "-", LIST, "ListControl/DataServiceRead",
     "ListControl/RawSqliteRead"),
    ("List LoadData, joined view / raw read", "<= 1.3x", LIST, "ListControl/LoadDataJoined",
     "ListControl/RawSqliteReadJoined"),
    ("List LoadData, joined view, rows per second", "-", LIST, "ListControl/LoadDataJoined",
     "rows/s"),
    ("List grid memory / raw text, joined view", "<= 1.3x", LIST,
     "ListControl/RawSqliteReadJoined", "counter:grid_memory_ratio"),
    ("Joined view, KV_NOCASE / binary comparison", "<= 1.1x", LIST,
     "ListControl/JoinedNoCase", "ListControl/JoinedBinary"),
    ("Joined view sorted by name, KV_NOCASE / binary comparison", "-", LIST,
     "ListControl/JoinedSortedNoCase", "ListControl/JoinedSortedBinary"),
    ("List of 1,000,000 rows: first screenful shown after", "<= 100 ms", LIST,
     "ListControl/LoadDataMillion", "counter_ms:first_screen_ms"),
    ("List of 1,000,000 rows: longest wait for input while loading", "<= 100 ms", LIST,
     "ListControl/LoadDataMillion", "counter_ms:longest_input_wait_ms"),
    ("List of 1,000,000 rows: whole load", "-", LIST, "ListControl/LoadDataMillion", "ms"),
    ("Find bar, nothing found (ASCII)", "<= 50 ms", LIST, "ListControl/FindNothingAscii", "ms"),
    ("Find bar, nothing found (Cyrillic)", "<= 50 ms", LIST, "ListControl/FindNothingCyrillic",
     "ms"),
    ("SQLite read 100k x 8, data service / C API", "<= 1.5x", DATA,
     "SQLite/Read100kRows8Columns/DataService", "SQLite/Read100kRows8Columns/CApi"),
    ("SQLite 10k single-row selects, data service / C API", "-", DATA,
     "SQLite/SingleRowSelect10k/DataService", "SQLite/SingleRowSelect10k/CApi"),
    ("PostgreSQL read 100k x 8, data service / C API", "-", DATA,
     "PostgreSQL/Read100kRows8Columns/DataService", "PostgreSQL/Read100kRows8Columns/CApi"),
    ("PostgreSQL 10k single-row selects, data service / C API", "-", DATA,
     "PostgreSQL/SingleRowSelect10k/DataService", "PostgreSQL/SingleRowSelect10k/CApi"),
    ("Metadata Initialize with checksum / bare parse", "<= 3x", "kv_bench_metadata",
     "BM_InitializeAndCheck", "BM_BareParse"),
    ("Keyed collection lookup by key, 100,000 items", "<= 150 ns", "kv_bench_collection",
     "BM_ItemByKey", "ns"),
    ("Keyed collection item by position", "-", "kv_bench_collection", "BM_ItemByPosition", "ns"),
    ("Keyed collection remove from the middle", "-", "kv_bench_collection",
     "BM_RemoveFromMiddle", "ns"),
    ("Start-up to main window / bare Qt window (few hash rounds)", "<= 3x", "kv_bench_startup",
     "Startup/ProgramToMainWindow/FewHashRounds", "Startup/BareQtMainWindow"),
    ("Start-up with the full password hash / bare Qt window", "-", "kv_bench_startup",
     "Startup/ProgramToMainWindow", "Startup/BareQtMainWindow"),
    ("Signing, CryptoManager / OpenSSL CMS", "-", "kv_bench_crypto",
     "Crypto/SignVerify1KB/CryptoManager", "Crypto/SignVerify1KB/OpenSslCms"),
    ("Edit panel opening, filtered reference over 100,000 masters", "<= 150 ms",
     "kv_bench_objectedit", "BM_OpenOrderWithFilteredCustomer", "ms"),
    ("Items of that reference's combo on opening", "<= 1", "kv_bench_objectedit",
     "BM_OpenOrderWithFilteredCustomer", "counter:comboItems"),
]


def base_name(name):
    """The name as registered: without arguments such as /min_time:2.0 or /real_time."""
    parts = [p for p in name.split("/")
             if ":" not in p and p not in ("real_time", "manual_time")]
    return "/".join(parts)


def load(folder, program):
    """Per benchmark the median processor and wall-clock seconds per iteration and the
    median of each counter, over the runs themselves (aggregate rows left out)."""
    path = os.path.join(folder, program + ".json")
    try:
        with open(path, encoding="utf-8") as f:
            entries = json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        return {}
    samples = {}
    for e in entries:
        if e.get("run_type", "iteration") != "iteration" or e.get("error_occurred"):
            continue
        unit = UNIT[e.get("time_unit", "ns")]
        cpu = e[PROCESS_CPU] if PROCESS_CPU in e else e["cpu_time"] * unit
        s = samples.setdefault(base_name(e["name"]), {"cpu": [], "real": [], "counters": {}})
        s["cpu"].append(cpu)
        s["real"].append(e["real_time"] * unit)
        for key, value in e.items():
            if isinstance(value, (int, float)) and key not in ("cpu_time", "real_time"):
                s["counters"].setdefault(key, []).append(value)
    return {name: {"cpu": statistics.median(s["cpu"]), "real": statistics.median(s["real"]),
                   "counters": {k: statistics.median(v) for k, v in s["counters"].items()}}
            for name, s in samples.items()}


def figures(results, benchmark, kind):
    """(processor, wall-clock, suffix) or None when not measured."""
    b = results.get(benchmark)
    if b is None or b["cpu"] <= 0 or b["real"] <= 0:
        return None
    if kind in ("ns", "ms"):
        scale = 1e9 if kind == "ns" else 1e3
        return b["cpu"] * scale, b["real"] * scale, " " + kind
    if kind == "rows/s":
        rows = b["counters"].get("rows", 0)
        return (rows / b["cpu"], rows / b["real"], "") if rows else None
    if kind.startswith("counter:"):
        value = b["counters"].get(kind[len("counter:"):])
        return (value, value, "x") if value else None
    if kind.startswith("counter_ms:"):
        value = b["counters"].get(kind[len("counter_ms:"):])
        return (value, value, " ms") if value is not None and value >= 0 else None
    base = results.get(kind)
    if base is None or base["cpu"] <= 0 or base["real"] <= 0:
        return None
    return b["cpu"] / base["cpu"], b["real"] / base["real"], "x"


def met(goal, cpu, real):
    if goal == "-":
        return ""
    sign, number = goal.split()[:2]
    limit = float(number.rstrip("x"))
    measured = (cpu,) if goal.endswith("processor") else (cpu, real)
    ok = all(v <= limit if sign == "<=" else v >= limit for v in measured)
    return "yes" if ok else "NO"


def show(value, suffix):
    if suffix == "":
        return f"{value:,.0f}"
    return f"{value:.2f}{suffix}" if suffix == "x" else f"{value:.1f}{suffix}"


def main():
    folder = sys.argv[1]
    cache = {}
    header = ("Measure", "Goal", "Processor", "Wall clock", "Met")
    lines = []
    for measure, goal, program, benchmark, kind in ROWS:
        results = cache.setdefault(program, load(folder, program))
        f = figures(results, benchmark, kind)
        if f is None:
            lines.append((measure, goal, "not measured", "not measured", ""))
        else:
            lines.append((measure, goal, show(f[0], f[2]), show(f[1], f[2]),
                          met(goal, f[0], f[1])))
    widths = [max(len(row[i]) for row in [header] + lines) for i in range(len(header))]
    for row in [header, tuple("-" * w for w in widths)] + lines:
        print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())


if __name__ == "__main__":
    main()
