#pragma once

// Runs the designer with the program's command line; returns the exit code.
int DesignerMain(int argc, char **argv);
