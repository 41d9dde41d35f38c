#include "DesignerApp.h"
#include "FileIO.h"

int main(int argc, char **argv)
{
    IgnoreFileSizeSignal();
    return DesignerMain(argc, argv);
}
