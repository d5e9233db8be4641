/*
 * Answers questions about a COM port by forwarding them to the machine's COM settings.
 */
#include "crt/port.h"

#include "pc/com_settings.h"

namespace crt {

PortSetting portSetting(int com) { return PortSetting{pc::comSettingName(com), pc::comSetting(com)}; }

std::string portProblem(int com) { return pc::comLineProblem(com); }

}  // namespace crt
