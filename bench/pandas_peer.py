#!/usr/bin/env python3
"""The pandas peer of the open + index benchmark (bench/open_memory_bench.cpp).

Reads the records of a version-9022 test-data file into a structured numpy array laid out as
the records are, and makes a per-step summary with a pandas groupby: for every step (a new step
where the step number or the step type changes from the record before) its record count, first
and last time, lowest and highest voltage and the capacity at its end. Prints one line:

    steps N peak_kib K seconds S

K is the process's peak resident memory (resource.getrusage ru_maxrss), S the seconds of the read
and the summary. Run by hand (the benchmark runs it when python3 has numpy and pandas):

    python3 bench/pandas_peer.py FILE [REGION_START RECORDS RECORD_LENGTH]

Without the last three the record region is taken from the file's head (its directory entry:
position and length at bytes 82 and 90) and the record length is that of the benchmark's files,
56 bytes.
"""
import resource
import struct
import sys
import time

import numpy as np
import pandas as pd

HEAD_SIZE = 1024
# The record region's directory entry in the head: u64 position, u64 length.
REGION_ENTRY_AT = 82
DEFAULT_RECORD_LENGTH = 56


def record_dtype(length):
    """The 36-byte fixed part of a record and its variable part as bytes."""
    fields = [
        ("kind", "u1"),
        ("byte1", "u1"),
        ("step_no", "u1"),
        ("step_type", "u1"),
        ("test_no", "<u4"),
        ("seq", "<u4"),
        ("time_s", "<u4"),
        ("time_ns", "<u4"),
        ("current_ma", "<f4"),
        ("voltage_v", "<f4"),
        ("capacity_mas", "<f4"),
        ("energy_mws", "<f4"),
    ]
    if length > 36:
        fields.append(("var", "V%d" % (length - 36)))
    return np.dtype(fields)


def region_of(path):
    with open(path, "rb") as f:
        head = f.read(HEAD_SIZE)
    start, length = struct.unpack_from("<QQ", head, REGION_ENTRY_AT)
    return start, length


def summary(records):
    frame = pd.DataFrame(
        {
            "step_no": records["step_no"],
            "step_type": records["step_type"],
            "time": records["time_s"].astype(np.float64) + records["time_ns"] * 1e-9,
            "voltage": records["voltage_v"],
            "capacity": records["capacity_mas"],
        }
    )
    changed = (frame["step_no"].diff() != 0) | (frame["step_type"].diff() != 0)
    frame["step"] = changed.cumsum()
    return frame.groupby("step", sort=False).agg(
        count=("time", "size"),
        first_time=("time", "first"),
        last_time=("time", "last"),
        v_min=("voltage", "min"),
        v_max=("voltage", "max"),
        capacity_end=("capacity", "last"),
    )


def main(argv):
    if len(argv) not in (2, 5):
        sys.stderr.write(__doc__)
        return 2
    path = argv[1]
    if len(argv) == 5:
        start, count, length = int(argv[2]), int(argv[3]), int(argv[4])
    else:
        start, region = region_of(path)
        length = DEFAULT_RECORD_LENGTH
        count = region // length if region else -1
    began = time.perf_counter()
    records = np.fromfile(path, dtype=record_dtype(length), count=count, offset=start)
    steps = summary(records)
    seconds = time.perf_counter() - began
    peak_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("steps %d peak_kib %d seconds %.6f" % (len(steps), peak_kib, seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
