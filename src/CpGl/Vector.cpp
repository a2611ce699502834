/*
 * Prints the error line for a vector rescale that would divide by zero.
 */
#include <iostream>

#include "CpGl.h"

void ReportZeroRescale() { std::cout << "Error: div 0 in Vector3d::Rescale()\n"; }
