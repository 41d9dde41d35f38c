/*
 * Hands the command line to DesignerMain and returns its exit code.
 */
#include "DesignerApp.h"

int main(int argc, char **argv)
{
    return DesignerMain(argc, argv);
}
