#pragma once
// The league of boards, as the game calls it: one top ten across many boards, whose standings
// travel as signed files through the boards' own mailer. Without "league.cfg" in the game's
// directory none of these does anything. None of them ends the play: a league error goes to
// the log and the play goes on without the league.
namespace zqn::league {

// At the start of a play: takes in what the mailer delivered.
void AtPlayStart();
// After a play was stored in the user base: writes this board's standing into its box (or,
// on a hub, into every member's). `counted`: the play counted as one of the caller's.
void AfterStoredPlay(bool counted);
// After the top ten at the end of a play: the league's standings, then Enter.
void ShowStandings();

// The sysop's "LEAGUE KEYGEN | EXPORT | IMPORT | STATUS | BULLETIN PATH"; the exit code.
int RunCommand(int argc, char** argv);

}  // namespace zqn::league
