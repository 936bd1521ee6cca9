/*
 * Passes the command line on and returns the result as exit status.
 */
#include "app/main_entry.h"

int main(int argc, char** argv) { return nuvra::Main(argc, argv); }
