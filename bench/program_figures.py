"""Figures of a running program taken from /proc, over the program's whole
process tree (the host and every process it started, WebKit's web and
network processes among them), and the small C programs the benchmarks
compare against, built here with the C compiler. Standard library only."""
import os
import statistics
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")


def descendants(pid):
    """pid and every process below it."""
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid="], capture_output=True, text=True).stdout
    kids = {}
    for line in out.splitlines():
        child, parent = (int(x) for x in line.split())
        kids.setdefault(parent, []).append(child)
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(kids.get(p, []))
    return found


def pss_kib(pid):
    """Proportional set size: shared pages split between their users, so a
    sum over processes counts each page once. 0 once the process is gone."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_ms(pid):
    """User + system CPU time of all threads of a process so far (clock-tick
    granularity). None once the process is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) * TICK_MS  # utime, stime


def name_of(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def tree_pss(pid):
    """[(pid, name, PSS KiB)] over the tree of pid."""
    return [(p, name_of(p), pss_kib(p)) for p in descendants(pid)]


def tree_cpu(pid):
    """{pid: CPU ms} over the tree of pid."""
    found = {}
    for p in descendants(pid):
        ms = cpu_ms(p)
        if ms is not None:
            found[p] = ms
    return found


def cpu_between(before, after):
    """{pid: CPU ms spent between two tree_cpu readings}; a process started
    in between counts from zero, one that ended in between is lost (its
    time is in its parent's children figures, not read here)."""
    return {p: ms - before.get(p, 0.0) for p, ms in after.items()}


def spread(values, form="%6.1f"):
    """"median M  range A .. B" of a list of figures."""
    if not values:
        return "n/a"
    return ("median " + form + "  range " + form + " .. " + form) % (statistics.median(values), min(values),
                                                                     max(values))


def build_c(source, output, packages=(), libraries=()):
    """Compiles one C file of bench/floors (or a source text) into output."""
    flags = []
    if packages:
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", *packages], capture_output=True, text=True,
                               check=True).stdout.split()
    path = source if os.path.isabs(source) else os.path.join(HERE, "floors", source)
    subprocess.run(["cc", "-O2", path, "-o", output, *flags, *libraries], check=True)
    return output
