/* The floor of the start-up benchmark: a trivial ncurses program that draws one line where
   the door's status line stands (row 24) and then waits for a key. Spawn to that line seen on
   the terminal is the least any curses program takes on this machine. */
#include <ncursesw/curses.h>
#include <locale.h>

int main(void) {
    setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    mvaddstr(23, 0, " Bench Caller                  Zarquin 2.13                 Time on:   0 ");
    refresh();
    getch();
    endwin();
    return 0;
}
