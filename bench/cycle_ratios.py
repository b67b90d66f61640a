#!/usr/bin/env python3
"""Prints bench_cycle's results per cycle and the ratios that docs/performance.md lists.

usage: cycle_ratios.py RESULTS.json
"""
import json
import sys


def main(path):
    with open(path) as f:
        results = [b for b in json.load(f)["benchmarks"] if not b.get("error_occurred")]
    # With repetitions, the medians; else the single runs.
    medians = [b for b in results if b.get("aggregate_name") == "median"]
    runs = medians or [b for b in results if b.get("run_type") == "iteration"]
    rows = {}
    for b in runs:
        name = b["run_name"].replace("/real_time", "")
        rows[name] = (b["real_time"], b.get("client_cpu_ms", 0.0), b.get("server_cpu_ms", 0.0))

    print(f"{'benchmark':44} {'wall ms':>10} {'client ms':>10} {'server ms':>10}")
    for name, (wall, client, server) in rows.items():
        print(f"{name:44} {wall:10.3f} {client:10.3f} {server:10.3f}")

    def ratio(a, b):
        if a not in rows or b not in rows:
            return None
        return tuple(x / y if y else float("nan") for x, y in zip(rows[a], rows[b]))

    print()
    print(f"{'ratio (wall, client CPU, server CPU)':60} {'wall':>7} {'client':>7} {'server':>7}")
    pairs = []
    for n in ("1", "57", "1000", "10000"):
        case = f"custom:0/n:{n}"
        pairs.append((f"Dbgauge/{case}", f"DbgaugeOneByOne/{case}"))
        pairs.append((f"Dbgauge/{case}", f"LibpqPipelined/{case}"))
        pairs.append((f"Dbgauge/{case}", "ExporterScrape/one_query"))
        pairs.append((f"Dbgauge/{case}", "ExporterScrape/default_metrics"))
    # The client answering the views on a database with nothing installed, against the
    # installed views.
    for case in ("custom:0/n:1", "custom:0/n:57", "custom:0/n:1000", "custom:1/n:1000"):
        pairs.append((f"DbgaugeAnswered/{case}", f"Dbgauge/{case}"))
    case = "custom:1/n:1000"
    pairs.append((f"Dbgauge/{case}", f"DbgaugeOneByOne/{case}"))
    pairs.append((f"Dbgauge/{case}", f"LibpqPipelined/{case}"))
    pairs.append((f"Dbgauge/{case}", f"LibpqPrepared/{case}"))
    for a, b in pairs:
        r = ratio(a, b)
        if r:
            print(f"{a + ' : ' + b:60} {r[0]:7.3f} {r[1]:7.3f} {r[2]:7.3f}")
    big, small = rows.get("Dbgauge/custom:0/n:10000"), rows.get("Dbgauge/custom:0/n:1000")
    if big and small and small[2]:
        print(f"\nserver CPU per V$ value, 10,000 against 1,000: "
              f"{(big[2] / 10000) / (small[2] / 1000):.3f}")

    # The session scale: 10 statistics per session and the 57 system statistics.
    def per_measurement(sessions):
        row = rows.get(f"DbgaugeSessions/sessions:{sessions}")
        return row and tuple(x * 1000 / (10 * sessions + 57) for x in row)
    scale = [(n, per_measurement(n)) for n in (2, 20, 200, 500)]
    if any(p for _, p in scale):
        print(f"\n{'per measurement (us), session scale':44} {'wall':>10} {'client':>10} {'server':>10}")
        for n, p in scale:
            if p:
                print(f"{'sessions:' + str(n):44} {p[0]:10.2f} {p[1]:10.2f} {p[2]:10.2f}")
        if scale[1][1] and scale[3][1] and scale[1][1][2]:
            print(f"server CPU per measurement, 500 sessions against 20: "
                  f"{scale[3][1][2] / scale[1][1][2]:.3f}")

    # What each added session's measurement costs the server: flat when a step from 200 to
    # 500 sessions costs as much per measurement as one from 20 to 200.
    def server(sessions):
        row = rows.get(f"DbgaugeSessions/sessions:{sessions}")
        return row and row[2]
    for low, high in ((20, 200), (200, 500)):
        if server(low) is not None and server(high) is not None:
            added = (server(high) - server(low)) * 1000 / (10 * (high - low))
            print(f"server CPU per added V$SESSTAT measurement, {low} to {high} sessions: "
                  f"{added:.2f} us")


if __name__ == "__main__":
    main(sys.argv[1])
