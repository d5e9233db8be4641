#pragma once
// Multitasker detection and time-slice release.

// Finds the multitasker once at start-up: 0 none, 1 DESQview, 2 Windows in enhanced mode,
// 3 OS/2 2.0, 4 OS/2 2.1 or later. The code is kept for timeslice().
int detect_multitasker();
// Gives the rest of the time slice back to the multitasker found (nothing if none).
void timeslice();

// Forgets the multitasker found, as at program load (tests).
void reset_multitasker();
