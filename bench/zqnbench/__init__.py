"""The benchmarks of the built door (bench/bench.py runs them): one module for each
measurement, and what they share.

rig (the doors under test, their game directories and the scratch space), usage (a process's
CPU time and wake-ups), stats (min / median / max of the runs), report (the table's rows and
the lines around it); the measurements: idle (one waiting door, local and remote), nodes
(fifty idle nodes together), latency (key to echo), throughput (output to a caller), startup
(spawn to the status line, connect to the first screen), memory (peak resident memory of a
session), flood (a caller who floods the line), league (an import, the end of a play with
its export).
"""
