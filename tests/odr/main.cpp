// The program's other file: its `Shape` may differ from shape.cpp's, by the compile line alone.
#include "shape.h"

int main() {
    const Shape shape{2, 3};
    return area(shape) == 6 ? 0 : 1;
}
