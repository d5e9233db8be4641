// The program's lines go to the machine's log.
#include "crt/log.h"

#include "pc/log.h"

namespace crt::log {

// Each call passes straight through: nothing is escaped or converted here, so how a line ends up
// in the log is settled in pc::log.
void line(std::string_view text) { pc::log::line(text); }
void record(std::string_view text) { pc::log::record(text); }
void sysop(std::string_view text) { pc::log::sysop(text); }
void alert(std::string_view text) { pc::log::alert(text); }
void setNode(int node) { pc::log::setNode(node); }
std::string dosText(std::string_view cp437) { return pc::log::dosText(cp437); }
std::string quoted(std::string_view cp437) { return pc::log::quoted(cp437); }

}  // namespace crt::log
