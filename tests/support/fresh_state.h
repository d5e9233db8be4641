#pragma once
// What each test program starts every case from (defined once per program, in its folder).
namespace testsupport {
// A freshly booted machine (scripted console, virtual clock) and the program's state as at
// load: the door kit's and the game's where the program has them.
void FreshState();
}  // namespace testsupport
