/*
 * Passes the arguments to runApplication, whose result becomes the exit code.
 */
#include "app/Bootstrap.h"

int main(int argc, char** argv) { return zenspan::runApplication(argc, argv); }
