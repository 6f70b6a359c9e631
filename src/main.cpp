/*
 * Runs the shell and passes its result on as exit code.
 */
#include "shell/shell.h"

int main() { return vorntext::shell::start_shell(); }
