Demo Sysop
Zarquin Demo Board
10
3
