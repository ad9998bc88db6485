"""Figures of a running program taken from /proc, over the program's whole
process tree (the host and every process it started, WebKit's web and
network processes among them), and the small C programs the benchmarks
compare against, built here with the C compiler. Standard library and
tests/harness (which the importer puts on the path) only."""
import os
import statistics
import subprocess

from harness.processes import descendants, process_name

HERE = os.path.dirname(os.path.abspath(__file__))
TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")


def process_tree(pid):
    """pid and every living process below it."""
    return [pid] + descendants([pid])


def rollup_kib(pid, fields=("Pss",)):
    """Sum of the given /proc/<pid>/smaps_rollup fields; 0 once the process
    is gone."""
    found = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in fields:
                    found += int(value.split()[0])
    except OSError:
        pass
    return found


def pss_kib(pid):
    """Proportional set size: shared pages split between their users, so a
    sum over processes counts each page once. It moves with what else runs:
    a library page mapped by other programs too counts here only in part."""
    return rollup_kib(pid, ("Pss",))


def private_kib(pid):
    """Pages no other process maps: the part of PSS that does not depend on
    what else runs on the machine."""
    return rollup_kib(pid, ("Private_Clean", "Private_Dirty"))


def cpu_ms(pid):
    """User + system CPU time of all threads of a process so far, ended
    threads included, in clock ticks (10 ms on most systems). None once the
    process is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) * TICK_MS  # utime, stime


def threads_ms(pid):
    """{thread id: CPU ms so far} from the scheduler's own nanosecond count,
    for the threads alive now: finer than cpu_ms, which cannot tell 3 ms
    from 0 or 10."""
    found = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return found
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                found[int(tid)] = int(f.read().split()[0]) / 1e6
        except (OSError, ValueError, IndexError):
            pass
    return found


def name_of(pid):
    return process_name(pid) or "?"


def tree_memory(pid):
    """[(pid, name, PSS KiB, private KiB)] over the tree of pid."""
    return [(p, name_of(p), pss_kib(p), private_kib(p)) for p in process_tree(pid)]


def tree_cpu(pid):
    """{pid: (CPU ms in ticks, {thread id: CPU ms})} over the tree of pid."""
    found = {}
    for p in process_tree(pid):
        ms = cpu_ms(p)
        if ms is not None:
            found[p] = (ms, threads_ms(p))
    return found


def cpu_between(before, after):
    """{pid: (CPU ms in ticks, CPU ms of its threads)} spent between two
    tree_cpu readings. A process or thread started in between counts from
    zero; a thread that ended in between is missing from the second figure,
    a process that ended from both."""
    spent = {}
    for p, (ticks, threads) in after.items():
        old_ticks, old_threads = before.get(p, (0.0, {}))
        spent[p] = (ticks - old_ticks, sum(ms - old_threads.get(t, 0.0) for t, ms in threads.items()))
    return spent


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
