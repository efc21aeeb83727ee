#include "manager.h"

char const* BUILD_NUMBER = "4623";
