"""The hostile-caller campaign: callers who mean to hold a node, each against the built door,
with the door's peak resident memory (VmHWM, sampled) and the time to the end of the call
measured against the caller's time limit.

  storm     a telnet negotiation storm from a caller who never reads
  xoff      Ctrl-S and never Ctrl-Q, after the title (also with the sysop's F9 after a while,
            twice: the second ends the top ten's wait for Enter, as on any call)
  trickle   an answer to the terminal check that begins with ESC and never ends
  flood     keys without end at the menu, at the answer prompt and at the top ten

over the telnet server, a handed-over socket (raw and with telnet) and standard streams on a
pseudo-terminal, through the UART and through the FOSSIL driver where they apply. Goals: at
most 16 MB resident under every caller; every call ends by its time limit plus ten seconds.

The long form runs on the real clock with a time limit of one minute. The short form (run by
the test command) runs on the machine's virtual clock, where a minute of waiting takes a few
seconds; keys without end leave the virtual clock standing (it moves only while the door
waits), so there the sysop takes the time away with F6 once the flood runs, and the call must
end within seconds of that.

plans (the sessions of a run and the goals), callers (what each hostile caller does), session
(one caller's call and how it is judged), runner (the sessions in parallel and the report).
"""
