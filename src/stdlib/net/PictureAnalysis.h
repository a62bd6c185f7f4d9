#pragma once
// Image analysis every Picture object carries: barcodes (ZXing), faces and rectangles (OpenCV), printed
// text (tesseract, English and German). No animal or classification model ships here: those two methods
// find nothing, through the same cut-offs a model's answers would pass.
// findRectangles, findFaces and recognizeLines are built into the vision library (PictureVision.cpp,
// tolvarine-vision.so beside the module plugin); everything else calls them through
// PictureVisionLibrary.cpp, which loads that library on the first call, so OpenCV and tesseract load
// only when a program first analyses a picture. Those calls throw a run-time error naming the file when
// the library cannot be loaded.

#include <QImage>
#include <span>
#include <string>
#include <vector>

namespace tolvarine {

class Interpreter;

// Adds the seven analysis methods to every Picture made during the run.
void addPictureAnalysisMethods(Interpreter& interpreter);

// A box normalised to the analysed image, origin at its lower-left corner, y upward.
struct NormalisedBox {
    double x, y, width, height;
};
// The box in picture units from the upper-left corner of a picture W × H.
struct PictureBox {
    double x, y, width, height;
};
PictureBox pictureBoxOf(const NormalisedBox& box, double W, double H);

struct Label {
    std::string identifier;
    float confidence;
};
// Classifications above 0.05 (in single precision), the first 10 of them, in the order given.
std::vector<Label> keptClassifications(std::span<const Label> all);

struct Finding {
    NormalisedBox box;
    float confidence;
};
std::vector<Finding> findRectangles(const QImage& image, std::size_t most);
std::vector<Finding> findFaces(const QImage& image);
// The recognised lines, top to bottom.
std::vector<std::string> recognizeLines(const QImage& image);

// The vision library's entry point (kPictureVisionEntry, a function without arguments) gives its three
// functions.
struct PictureVisionFunctions {
    std::vector<Finding> (*findRectangles)(const QImage& image, std::size_t most);
    std::vector<Finding> (*findFaces)(const QImage& image);
    std::vector<std::string> (*recognizeLines)(const QImage& image);
};
inline constexpr const char* kPictureVisionLibrary = "tolvarine-vision.so";
inline constexpr const char* kPictureVisionEntry = "tolvarinePictureVision";

} // namespace tolvarine
