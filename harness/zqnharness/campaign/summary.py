"""The campaign's report: sessions per kind as the fault was actually made, the fault moments,
how often the fault hit while the replacement file existed, what kills left and whether the
next start cleaned it up, the door's peak memory, what was skipped, and every fault found."""
import collections


def summarise(results, elapsed, out=None):
    """Prints the report to `out` (standard output by default); returns the faulty results."""
    kinds = collections.Counter()
    moments = collections.Counter()
    skipped = collections.Counter()
    in_write = 0
    kills_with_flag = 0
    stale_made = stale_checked = 0
    rss = [r["maxrss_kb"] for r in results if r.get("maxrss_kb")]
    for r in results:
        s = r["plan"]
        stale_checked += r.get("stale_checked", 0)
        if "skipped" in r:
            skipped[s.variant + ": " + r["skipped"]] += 1
            continue
        if s.variant == "play":
            kinds["%s/%s" % (s.transport, r.get("effective_fault", s.fault))] += 1
            if r.get("moment"):
                moments[r["moment"].split(":")[0]] += 1
            in_write += bool(r.get("in_write"))
            kills_with_flag += bool(r.get("left", {}).get("flag"))
            stale_made += len(r.get("stale", []))
        else:
            kinds[s.variant] += 1
    faults = [r for r in results if r["problems"]]

    def say(text):
        print(text, file=out)

    say("Campaign: %d sessions in %.0f s" % (len(results), elapsed))
    say("  sessions per kind (transport/fault as made):")
    for k, n in sorted(kinds.items()):
        say("    %-20s %5d" % (k, n))
    say("  fault moments: " + ", ".join("%s %d" % kv for kv in sorted(moments.items())))
    say("  faults made while the user base's replacement file existed: %d" % in_write)
    say("  kills that left the flag (the next start checked to take it over): %d"
        % kills_with_flag)
    say("  temporary files left by kills: %d; checked gone after the next start: %d"
        % (stale_made, stale_checked))
    if rss:
        say("  peak resident memory of the door (VmHWM, sampled): max %d KiB" % max(rss))
    for k, n in sorted(skipped.items()):
        say("  skipped: %s (%d)" % (k, n))
    say("  faults found: %d" % len(faults))
    for r in faults[:50]:
        s = r["plan"]
        say("   - session %d %s %s/%s fault=%s moment=%s seed=%d exit=%s:" % (
            s.index, s.variant, s.transport, s.console, s.fault,
            r.get("moment") or s.moment, s.seed, r.get("exit")))
        for p in r["problems"]:
            say("       " + p.replace("\n", "\n       "))
    return faults
