// The header both files include, as one of them sees it (SHAPE_HEIGHT_TYPE differs between them when
// the test wants two differing definitions).
#ifndef SHAPE_HEIGHT_TYPE
#define SHAPE_HEIGHT_TYPE int
#endif

struct Shape {
    int width;
    SHAPE_HEIGHT_TYPE height;
};

int area(const Shape& shape);
