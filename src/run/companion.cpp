#include "companion.h"

void runCompanion() {}
