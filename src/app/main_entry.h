// The program's entry: loads the settings, parses the flags and runs the chosen mode.
#ifndef NUVRA_APP_MAIN_ENTRY_H_
#define NUVRA_APP_MAIN_ENTRY_H_

namespace nuvra {

// Returns the exit status for the flag outcomes (0 after -h, 2 after a flag error). Once a
// run mode has been started it ends the process itself: status 0 when the mode ended
// without error, 1 after "NUVRA could not start: <error>" on standard error.
int Main(int argc, char** argv);

}  // namespace nuvra

#endif  // NUVRA_APP_MAIN_ENTRY_H_
