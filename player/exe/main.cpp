/*
 * Process entry: hands the arguments to Player_Main and returns its exit code.
 */
#include "player/entry.h"

int main(int argc, char** argv) { return Player_Main(argc, argv); }
