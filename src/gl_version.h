#pragma once

// Prints the driver's GL version string as one line on standard output.
void printGlVersion();
