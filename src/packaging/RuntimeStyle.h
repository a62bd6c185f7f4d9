#pragma once
// The look the runtime window and its about sheet share: tracked fonts and the violet meshes.

#include "packaging/MeshGradient.h"

#include <QFont>
#include <QString>

namespace tolvarine::runtime_style {

// The system font at a pixel size and weight with extra letter spacing (tracking) in pixels.
QFont trackedFont(int pixelSize, QFont::Weight weight, double tracking);

// The runtime window's background at rest and fully moved; the animation goes between the two.
const Mesh& windowMeshAtRest();
const Mesh& windowMeshMoved();
// The about sheet's background, still.
const Mesh& aboutMesh();

} // namespace tolvarine::runtime_style
