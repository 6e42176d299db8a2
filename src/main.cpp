/*
 * Starts the program by passing the arguments to kelvaneMain and returning its exit code.
 */
#include "kestartup.h"

int main(int argc, char *argv[])
{
    return kelvaneMain(argc, argv);
}
