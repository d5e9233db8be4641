// The way out of the program: the run loop (the run time's) takes what is thrown here.
#include "pc/program_end.h"

#include "pc/core.h"

namespace pc {

void endProgram(int code) {
    Machine& m = machine();
    if (!m.end.code) m.end.code = code;
    m.interrupts.abandonDelivery();
    throw ProgramExit{code};
}

}  // namespace pc
