"""The hang-up and crash campaign: many remote sessions of the built door, each played by a
caller until, at a random moment, the caller drops the line or the door gets SIGHUP, SIGTERM
or SIGKILL. After every session the game directory is checked: the user base whole and either
as it was or as the session left it, no flag, question file or temporary file left behind, the
right exit code. A SIGKILL leaves the flag, which nobody holds any more: the next start must
take it over (and say so in the log), play, and remove the killed run's temporary files
itself. Variants: a full disk, a read-only directory, a user base that
cannot be replaced, two nodes started at the same moment on one directory, and a hostile file
in the door's directory (a case of the hostile-files table, in a directory of its own).

plan (what a session does), node (a worker's game directory), visit (a caller's visit with
its fault), checks (the user base and the start after a kill), play, unwritable and
two_nodes (the session kinds), kinds (which kind plays a plan), runner (the workers),
summary (the report), watch (the moment a replacement file appears).
"""
