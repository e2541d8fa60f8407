#pragma once
// What the window benchmarks share: a private home, profile, temporary and
// SANE configuration folder, the toolkit on the display, timing, the event
// loop, reference programs run as processes, writes of the settings file
// (counted with the tests' counter), and the report lines
// "measure=<name> pages=<n> seconds=<s>".

#include <functional>
#include <string>
#include <vector>

// Sets up the private folders and the toolkit; FALSE (with a message) when
// there is no display.
bool StartBench(int argc, char** argv);
// Removes the private folders and ends the process without the libraries'
// exit handlers (see the tests' entry point).
[[noreturn]] void EndBench(int code);

// The private home folder (also the parent of the profile and temporary folders).
const std::string& BenchHome();

// Seconds on the monotonic clock.
double Now();
// Runs the event loop until done() or timeout seconds; TRUE when done. done()
// is asked after every dispatch. (The tests' PumpUntil takes milliseconds and
// sleeps between rounds: the unit is in this name so that neither is taken
// for the other.)
bool PumpUntilSeconds(const std::function<bool()>& done, double timeout);
// Runs a program (argv[0] searched on PATH) and waits; its exit code, -1 when
// it could not run or was killed after timeout seconds. Its output goes to
// /dev/null unless bShowOutput.
int RunProgram(const std::vector<std::string>& argv, bool bShowOutput = false,
               double timeout = 120);

void Report(const std::string& name, int pages, double seconds);
