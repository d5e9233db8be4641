#pragma once
// Multitasker detection and time-slice release.
int detect_multitasker();
void timeslice();
