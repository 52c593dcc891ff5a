#!/usr/bin/env python3
"""Our matcher beside fzf as a user runs it: the list loaded once, words typed
key by key, each key timed until the final list is there.

  bench/fzf-interactive.py [--build DIR] [--count N [--paths] | --names FILE]
                           [--rounds R] [--cores LIST] [--threads N] [--ours-only]
                           [--load-runs N [--also BUILD_DIR]]

fzf runs in a pseudo-terminal with the list on its standard input; a key is
done when fzf's counter shows that query's final match count (known from
`fzf --filter` beforehand). Ours is `tavrin_match_names --serve` on the same
list, keeping the best 40 rows: the list split over one thread per core it
may run on (at most 8), as the application splits a long list, or over
--threads N (1: the one-thread figure). The
two are driven in turn, key by key (ours, fzf, ours, fzf ...), so both see
the same load. Processor time is read from /proc (all threads of each
process) around every key. Both may use every core unless --cores pins
them (`taskset`, the same cores for both).

--load-runs N times only the loading of the list, N times each, ours and
fzf in turn (ours, fzf, ours, fzf ...), both pinned to --cores when given
(ours then splits its work over that many threads unless --threads says
otherwise): from the start of the process until ours prints that it is
ready, and until fzf's counter shows the whole list, in wall time and in
processor time of every thread (the cores may be shared with other work,
which stretches wall time alone). Prints each pair, the medians and the
median of the ratios of the pairs. --also times a second
build's matcher (an older one, say) in the same runs, before ours.

--paths makes the generated list one of full paths (the same names under
generated folders) instead of names.

--ours-only types the same keys into ours alone (after one round not
counted, so the list is in memory): a quick figure between changes,
without fzf's load on the same cores.

Prints, per typed word and over all keys: p50 and p95 of wall and processor
time for both and the ratio ours / fzf; the load average; the time to load
the list and the memory held per name.
"""
import argparse
import os
import pty
import re
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import fcntl
import termios

WORDS = ["report", "xiangmu", "项目", "zsyh", "qtrly", "budget 2024", "zqxjv"]


def keystrokes(word):
    """The prefixes a user types for `word`, one per key."""
    return [word[:i] for i in range(1, len(word) + 1) if not word[:i].endswith(" ")]


def cpu_seconds(pid):
    """Processor time of every thread of `pid`, from the scheduler (ns precision)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total / 1e9


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * len(ordered)))]


class Fzf:
    """fzf in a pseudo-terminal; `type` sends keys and waits for a count."""

    def __init__(self, names, total, cores):
        argv = ["fzf"]
        if cores:
            argv = ["taskset", "-c", cores] + argv
        self.total = total
        start = time.monotonic()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            listing = os.open(names, os.O_RDONLY)
            os.dup2(listing, 0)
            os.environ["TERM"] = "xterm"
            os.execvp(argv[0], argv)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
        self.buffer = b""
        self.undrawn = 0
        self.last_output = start
        if not self.wait_for(total, timeout=120):
            raise RuntimeError("fzf did not load the list")
        self.load_seconds = time.monotonic() - start
        self.load_cpu_seconds = cpu_seconds(self.pid)
        self.drain()

    def read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if ready:
            try:
                self.buffer += os.read(self.fd, 1 << 16)
            except OSError:
                raise RuntimeError("fzf ended")
            self.last_output = time.monotonic()
            return True
        return False

    def wait_for(self, count, timeout=60):
        """True once the counter shows `count`; False if it never did (fzf
        does not always draw a counter that did not change)."""
        marker = f"m{count}/{self.total}\x1b".encode()
        end = time.monotonic() + timeout
        while marker not in self.buffer:
            if time.monotonic() > end:
                return False
            self.read(0.05)
        return True

    def drain(self, quiet=0.02):
        while self.read(quiet):
            pass
        self.buffer = b""

    def type(self, key, count):
        self.buffer = b""
        cpu = cpu_seconds(self.pid)
        start = time.monotonic()
        self.last_output = start
        os.write(self.fd, key.encode())
        if self.wait_for(count, timeout=2):
            done = time.monotonic()
        else:
            # The counter was not drawn again: the key is done when fzf last
            # wrote to the screen.
            self.undrawn += 1
            done = self.last_output
        wall = done - start
        cpu = cpu_seconds(self.pid) - cpu
        self.drain()
        return wall * 1e3, cpu * 1e3

    def clear(self):
        os.write(self.fd, b"\x15")  # Ctrl-U: the query is emptied
        self.wait_for(self.total, timeout=10)
        self.drain()

    def close(self):
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)


class Ours:
    def __init__(self, matcher, names, threads, cores=""):
        start = time.monotonic()
        threads = ["--threads", str(threads)] if threads else []
        pinned = ["taskset", "-c", cores] if cores else []
        self.process = subprocess.Popen([*pinned, matcher, "--serve", *threads, names], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        ready = self.process.stdout.readline().split()
        self.load_seconds = time.monotonic() - start
        self.load_cpu_seconds = cpu_seconds(self.process.pid)
        self.build_ms, self.build_cpu_ms, self.bytes_per_profile = float(ready[2]), float(ready[3]), float(ready[4])

    def type(self, query):
        self.process.stdin.write(query + "\n")
        wall, cpu, _ = self.process.stdout.readline().split()
        return float(wall), float(cpu)

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def ours_only(matcher, names, args):
    ours = Ours(matcher, names, args.threads, args.cores)
    print(f"ours alone on {args.threads or 'one per usable core (at most 8)'} thread(s); list loaded in "
          f"{ours.load_seconds:.2f} s (preparing {ours.build_ms:.0f} ms); {ours.bytes_per_profile:.1f} B per name")
    results = {word: [] for word in WORDS}
    for round_ in range(args.rounds + 1):
        for word in WORDS:
            for query in keystrokes(word):
                timed = ours.type(query)
                if round_ > 0:
                    results[word].append(timed)
    ours.close()
    print(f"{'per key, ms':<14} {'wall p50   p95':>15} {'cpu p50   p95':>15}")
    every = []
    for word in WORDS + ["every key"]:
        times = every if word == "every key" else results[word]
        every += [] if word == "every key" else times
        wall, cpu = [t[0] for t in times], [t[1] for t in times]
        print(f"{word:<14} {percentile(wall, 0.5):7.2f} {percentile(wall, 0.95):7.2f} {percentile(cpu, 0.5):7.2f} "
              f"{percentile(cpu, 0.95):7.2f}")
    print(f"load average {load_average():.1f}")


def load_pairs(matcher, names, args):
    with open(names, "rb") as f:
        total = sum(1 for _ in f)
    also = os.path.join(args.also, "bench", "core", "text", "tavrin_match_names") if args.also else None
    print(f"{total} names; load average {load_average():.1f}; cores {args.cores or 'all'}; ours on "
          f"{args.threads or 'one per usable core (at most 8)'} thread(s)" + (f"; also {also}" if also else ""))
    print("per run: wall s and processor s (every thread) until the list is loaded, and their ratios to fzf's")
    print(f"{'run':<5} {'ours wall':>9} {'cpu':>6} {'ratio':>6} {'cpu':>6} {'fzf wall':>9} {'cpu':>6}" +
          (f" {'also wall':>9} {'cpu':>6} {'ratio':>6} {'cpu':>6}" if also else ""))
    figures = {"ours": [], "fzf": [], "also": []}
    for run in range(args.load_runs):
        if also:
            other = Ours(also, names, args.threads, args.cores)
            other.close()
            figures["also"].append((other.load_seconds, other.load_cpu_seconds))
        ours = Ours(matcher, names, args.threads, args.cores)
        ours.close()
        figures["ours"].append((ours.load_seconds, ours.load_cpu_seconds))
        fzf = Fzf(names, total, args.cores)
        fzf.close()
        figures["fzf"].append((fzf.load_seconds, fzf.load_cpu_seconds))
        f = figures["fzf"][-1]
        line = f"{run + 1:<5}"
        for who in ["ours", "fzf"] + (["also"] if also else []):
            w, c = figures[who][-1]
            line += f" {w:9.3f} {c:6.3f}"
            if who != "fzf":
                line += f" {w / f[0]:6.2f} {c / max(f[1], 1e-3):6.2f}"
        print(line)

    def medians(who):
        walls = [w for w, _ in figures[who]]
        cpus = [c for _, c in figures[who]]
        wall_ratios = [w / f[0] for (w, _), f in zip(figures[who], figures["fzf"])]
        cpu_ratios = [c / max(f[1], 1e-3) for (_, c), f in zip(figures[who], figures["fzf"])]
        return (statistics.median(walls), statistics.median(cpus), statistics.median(wall_ratios),
                statistics.median(cpu_ratios))

    f = medians("fzf")
    print(f"medians: fzf wall {f[0]:.3f} s, processor {f[1]:.3f} s")
    for who in ["ours"] + (["also"] if also else []):
        m = medians(who)
        print(f"medians: {who} wall {m[0]:.3f} s, processor {m[1]:.3f} s; median ratio of the pairs to fzf: "
              f"wall {m[2]:.2f}, processor {m[3]:.2f} (lower is better)")
    print(f"load average {load_average():.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--build", default=os.path.join(root, "build", "release"))
    parser.add_argument("--count", type=int, default=250000)
    parser.add_argument("--names")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cores", default="")
    parser.add_argument("--threads", type=int, default=0)
    parser.add_argument("--ours-only", action="store_true")
    parser.add_argument("--load-runs", type=int, default=0)
    parser.add_argument("--paths", action="store_true")
    parser.add_argument("--also", default="")
    args = parser.parse_args()

    matcher = os.path.join(args.build, "bench", "core", "text", "tavrin_match_names")
    if not os.access(matcher, os.X_OK):
        sys.exit(f"{matcher} is missing: cmake --preset release && cmake --build --preset release "
                 "--target tavrin_match_names")
    with tempfile.TemporaryDirectory() as work:
        names = args.names
        if not names:
            names = os.path.join(work, "names.txt")
            with open(names, "w") as out:
                subprocess.run([matcher, "--generate-paths" if args.paths else "--generate", str(args.count)],
                               stdout=out, check=True)
        if args.ours_only:
            ours_only(matcher, names, args)
            return
        if args.load_runs:
            load_pairs(matcher, names, args)
            return
        with open(names, "rb") as f:
            total = sum(1 for _ in f)
        counts = {}
        for word in WORDS:
            for query in keystrokes(word):
                with open(names, "rb") as listing:
                    found = subprocess.run(["fzf", "--filter", query], stdin=listing, capture_output=True).stdout
                counts[query] = found.count(b"\n")

        ours = Ours(matcher, names, args.threads, args.cores)
        ours_rss = rss_kib(ours.process.pid)
        fzf = Fzf(names, total, args.cores)
        fzf_rss = rss_kib(fzf.pid)
        print(f"{total} names; load average {load_average():.1f}; ours on "
              f"{args.threads or 'one per usable core (at most 8)'} thread(s)")
        print(f"list loaded: ours {ours.load_seconds:.2f} s (preparing {ours.build_ms:.0f} ms, processor "
              f"{ours.build_cpu_ms:.0f} ms), fzf {fzf.load_seconds:.2f} s")
        print(f"memory: ours {ours.bytes_per_profile:.1f} B per prepared name (resident growth), resident {ours_rss / 1024:.0f} "
              f"MiB; fzf resident {fzf_rss / 1024:.0f} MiB ({fzf_rss * 1024 / total:.1f} B per name)")

        results = {word: {"ours": [], "fzf": []} for word in WORDS}
        for _ in range(args.rounds):
            for word in WORDS:
                typed = ""
                for query in keystrokes(word):
                    results[word]["ours"].append(ours.type(query))
                    results[word]["fzf"].append(fzf.type(query[len(typed):], counts[query]))
                    typed = query
                fzf.clear()
        ours.close()
        fzf.close()
        undrawn = fzf.undrawn

        def line(label, ours_times, fzf_times):
            def figures(times):
                wall = [t[0] for t in times]
                cpu = [t[1] for t in times]
                return percentile(wall, 0.5), percentile(wall, 0.95), percentile(cpu, 0.5), percentile(cpu, 0.95)
            o, f = figures(ours_times), figures(fzf_times)
            print(f"{label:<14} {o[0]:7.2f} {o[1]:7.2f} {o[2]:7.2f} {o[3]:7.2f}   {f[0]:7.2f} {f[1]:7.2f} {f[2]:7.2f} "
                  f"{f[3]:7.2f}   {o[1] / f[1]:5.2f} {o[3] / max(f[3], 1e-3):5.2f}")

        print(f"{'per key, ms':<14} {'ours: wall p50   p95':>15} {'cpu p50   p95':>15}   {'fzf: wall p50   p95':>15} "
              f"{'cpu p50   p95':>15}   ratio p95 wall, cpu")
        all_ours, all_fzf = [], []
        for word in WORDS:
            line(word, results[word]["ours"], results[word]["fzf"])
            all_ours += results[word]["ours"]
            all_fzf += results[word]["fzf"]
        line("every key", all_ours, all_fzf)
        print(f"load average {load_average():.1f}; ratio = ours / fzf (lower is better); keys whose unchanged "
              f"counter fzf did not draw again (timed to its last output): {undrawn}")


if __name__ == "__main__":
    main()
