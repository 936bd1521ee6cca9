// The program's entry: loads the settings, parses the flags and runs the chosen mode.
#ifndef NUVRA_APP_MAIN_ENTRY_H_
#define NUVRA_APP_MAIN_ENTRY_H_

namespace nuvra {

// Returns the process exit status.
int Main(int argc, char** argv);

}  // namespace nuvra

#endif  // NUVRA_APP_MAIN_ENTRY_H_
