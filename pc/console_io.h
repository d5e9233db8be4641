#pragma once
// The console's own state between calls (an extended key half read by getch).
namespace pc::con {
void resetState();
}
