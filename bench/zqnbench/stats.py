"""The figures of several runs: min / median / max as text, the median a goal is judged on, a
quantile of one run's times. A run that did not get a figure gives NaN, which is left out."""
import statistics


def spread(values, unit="", scale=1.0, digits=2):
    """min / median / max of `values` (scaled), as text."""
    v = [x * scale for x in values if x == x]  # NaN: a run that did not get the figure
    if not v:
        return "n/a"
    f = "%%.%df" % digits
    return "%s / %s / %s%s" % (f % min(v), f % statistics.median(v), f % max(v), unit)


def median(values):
    v = [x for x in values if x == x]
    return statistics.median(v) if v else float("nan")


def quantile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(p * len(v)))]
