#include "TestTime.h"

int TimeFactor() { return CALIDOR_TEST_TIME_FACTOR; }
