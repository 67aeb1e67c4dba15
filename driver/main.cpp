/*
 * Hands the command line to runStrandel and returns its exit status.
 */
#include "driver/run.h"

int main(int argc, char** argv) {
    return strandel::runStrandel(argc, argv);
}
