#!/usr/bin/env python3
# linefill.fill on a picture already in memory as a NumPy array, timed around the call alone, to
# set beside the console program's whole run on the same file and the library's own fill
# (bench/library_fill): what the module adds to the work. The first call is not counted, since it
# faults the memory in for the first time. Prints the median, least and most seconds of the runs.
# Usage: fill_call.py PICTURE [RUNS] [THREADS]   (THREADS 0: as many as the process may use)
import statistics
import sys
import time

import linefill


def main():
    source = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    threads = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    picture, _ = linefill.read_picture(source)
    linefill.fill(picture, thread_count=threads)
    seconds = []
    for _ in range(runs):
        start = time.perf_counter()
        linefill.fill(picture, thread_count=threads)
        seconds.append(time.perf_counter() - start)
    print(f"{statistics.median(seconds):.4f} {min(seconds):.4f} {max(seconds):.4f}")


if __name__ == "__main__":
    main()
