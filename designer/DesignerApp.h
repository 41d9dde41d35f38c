#pragma once

// Gives the running application the designer's name and version.
void NameDesignerApplication();

// Runs the designer with the program's command line; returns the exit code.
int DesignerMain(int argc, char **argv);
