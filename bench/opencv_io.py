#!/usr/bin/env python3
# The yardstick for reading and writing picture files: OpenCV's cv2.imread of a picture as it is
# stored and cv2.imwrite of it (as a PNG, or as whatever OUTPUT names), in one process, as
# linefill reads and writes the same files around its stages; with "label", OpenCV's
# 8-connectivity connectedComponents of the picture's black pixels in between, the yardstick for
# the whole run. Prints the median seconds of a few runs.
# Usage: opencv_io.py INPUT OUTPUT [RUNS] [label]
import statistics
import sys
import time

import cv2


def main():
    source, output = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    label = len(sys.argv) > 4 and sys.argv[4] == "label"
    seconds = []
    for _ in range(runs):
        start = time.perf_counter()
        picture = cv2.imread(source, cv2.IMREAD_UNCHANGED)
        if picture is not None and label:
            cv2.connectedComponents((picture == 0).view("uint8"), connectivity=8, ltype=cv2.CV_32S)
        if picture is None or not cv2.imwrite(output, picture):
            sys.exit(f"opencv_io: cannot convert {source} into {output}")
        seconds.append(time.perf_counter() - start)
    print(f"{statistics.median(seconds):.6f}")


if __name__ == "__main__":
    main()
