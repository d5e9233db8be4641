// The program's host entry: boots the PC and runs the game as its DOS program.
#include "game/zqn21.h"
#include "pc/runtime.h"

int main(int argc, char** argv) { return pc::runProgram(argc, argv, ZqnMain); }
