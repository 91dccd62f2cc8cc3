#!/usr/bin/env python3
# The yardstick for the labelling stage: OpenCV's 8-connectivity connectedComponents on a
# picture's interior black mask, on a given number of threads (1 unless told). Prints the median
# seconds of a few runs. Usage: opencv_labelling.py PICTURE.bmp [RUNS] [THREADS]
import statistics
import sys
import time

import cv2
import numpy as np

PIXEL_DATA_OFFSET = 1078


def interior_black_mask(path):
    header = np.fromfile(path, dtype=np.uint8, count=26)
    width = int(header[18]) | int(header[19]) << 8
    height = int(header[22]) | int(header[23]) << 8
    padded = (width + 3) // 4 * 4
    rows = np.fromfile(path, dtype=np.uint8, offset=PIXEL_DATA_OFFSET, count=padded * height)
    picture = rows.reshape(height, padded)[::-1, :width]
    mask = np.zeros((height, width), dtype=np.uint8)
    mask[1:-1, 1:-1] = picture[1:-1, 1:-1] == 0
    return mask


def main():
    mask = interior_black_mask(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    threads = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    cv2.setNumThreads(threads)
    seconds = []
    for _ in range(runs):
        start = time.perf_counter()
        cv2.connectedComponents(mask, connectivity=8, ltype=cv2.CV_32S)
        seconds.append(time.perf_counter() - start)
    print(f"{statistics.median(seconds):.6f}")


if __name__ == "__main__":
    main()
