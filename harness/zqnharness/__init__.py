"""The harness that drives the built door for the end-to-end tests, the campaign and the
benchmarks: one place for starting a door, building its directory, reading its screens and
checking the game's files.

Starting a door: places (the program, the demo), environment (what the door reads), process
(a program as a board starts it), door (the door with its sysop's terminal and caller's line).
Building its directory: gamedir (demo files, door.cfg, zqn.ctl, question sources), dropfiles,
userbase (the records and their rules).
Reading the screens: screens (pyte, UTF-8 or code page 437), telnet (the client's decoder),
terminals (the sysop's terminal, a caller's line that answers the ANSI probe), waiting (one
loop for every wait), layout (where the game draws what).
Checking the game's files: gamefiles (leftovers, the flag, snapshots), userbase.
Hostile files and callers: hostile_files (the table of hostile directory contents),
hostile_callers (the hostile-caller campaign); campaign is the hang-up and crash campaign.
"""
