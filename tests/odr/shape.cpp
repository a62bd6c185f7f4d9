// One of two files that define `Shape`; the check compares the two definitions.
#include "shape.h"

int area(const Shape& shape) { return shape.width * shape.height; }
