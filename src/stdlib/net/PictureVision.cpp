// Finding rectangles and faces (OpenCV) and reading text (tesseract) in pictures: the vision library
// (tolvarine-vision.so), loaded on first use through PictureVisionLibrary.cpp (see PictureAnalysis.h).

#include "stdlib/net/PictureAnalysis.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace tolvarine {

namespace {

// If this file cannot be loaded, findFaces reports no faces.
constexpr const char* kFaceCascade = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

// Wraps the image's pixels without copying them and converts into a new matrix. The const_cast is
// only there because cv::Mat takes a writable pointer; nothing writes through it. The image must
// have 32-bit pixels in blue, green, red order, as analysedImage supplies.
cv::Mat greyOf(const QImage& image) {
    const cv::Mat colour(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                         std::size_t(image.bytesPerLine()));
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGRA2GRAY);
    return grey;
}

// Turns a pixel rectangle, y downward, into a normalised box measured from the lower left. In a
// 100 × 200 image, x 10, y 20, width 30, height 40 gives x 0.1, y 1 − 60 / 200 = 0.7, width 0.3,
// height 0.2; pictureBoxOf reverses the flip.
NormalisedBox normalised(const cv::Rect& r, const QImage& image) {
    const double W = image.width(), H = image.height();
    return {r.x / W, 1.0 - (r.y + r.height) / H, r.width / W, r.height / H};
}

// Overlap of two boxes over their union.
double overlap(const cv::Rect& a, const cv::Rect& b) {
    // Two 10 × 10 boxes shifted by 5 share 50 of 150 pixels, which gives a third. The test below
    // avoids dividing by zero when both are empty.
    const double common = double((a & b).area());
    const double all = double(a.area()) + double(b.area()) - common;
    return all > 0 ? common / all : 0;
}

} // namespace

// Four-cornered convex outlines of at least 1 % of the picture; the edges of one stroke (inside and
// outside) count once. Largest first. Confidence: how much of its bounding box the outline fills.
std::vector<Finding> findRectangles(const QImage& image, std::size_t most) {
    const cv::Mat grey = greyOf(image);
    cv::Mat edges;
    cv::Canny(grey, edges, 50, 150);
    // The empty kernel means 3 × 3, which closes small gaps in the edges so that outlines join up.
    cv::dilate(edges, edges, cv::Mat());
    std::vector<std::vector<cv::Point>> contours;
    // RETR_LIST returns inner and outer outlines alike, without nesting, so one drawn frame can
    // appear twice until the overlap test below.
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    // For a 1000 × 800 image this is 8000 square pixels.
    const double smallest = 0.01 * double(image.width()) * double(image.height());
    struct Candidate {
        cv::Rect rect;
        double area;
        float confidence;
    };
    std::vector<Candidate> candidates;
    for (const std::vector<cv::Point>& contour : contours) {
        std::vector<cv::Point> corners;
        // Corners may stray from the outline by 2 % of its length, 20 pixels for a perimeter of
        // 1000, so slightly rough sides still reduce to four points.
        cv::approxPolyDP(contour, corners, 0.02 * cv::arcLength(contour, true), true);
        if (corners.size() != 4 || !cv::isContourConvex(corners)) continue;
        const double area = std::fabs(cv::contourArea(corners));
        if (area < smallest) continue;
        const cv::Rect rect = cv::boundingRect(corners);
        // A square standing on its corner fills about half its bounding box and scores about 0.5.
        // An upright one stays just below 1, because the bounding box counts whole pixels: corners
        // at 0 and 99 give 9801 / 10000.
        candidates.push_back({rect, area, float(std::min(1.0, area / double(rect.area())))});
    }
    // Sorting must come before the overlap test, which keeps the first of two similar boxes, here
    // the larger. Equal areas stay in contour order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.area > b.area; });
    std::vector<Finding> found;
    std::vector<cv::Rect> taken;
    for (const Candidate& c : candidates) {
        // A 96 × 96 box inside a 100 × 100 one overlaps by 0.92 and is dropped; an 80 × 80 one, at
        // 0.64, counts as a rectangle of its own.
        if (std::any_of(taken.begin(), taken.end(),
                        [&](const cv::Rect& t) { return overlap(t, c.rect) > 0.8; }))
            continue;
        taken.push_back(c.rect);
        found.push_back({normalised(c.rect, image), c.confidence});
        if (found.size() == most) break;
    }
    return found;
}

std::vector<Finding> findFaces(const QImage& image) {
    // One detector per thread: a cascade is not to be shared between threads.
    thread_local std::unique_ptr<cv::CascadeClassifier> cascade = [] {
        auto made = std::make_unique<cv::CascadeClassifier>();
        if (!made->load(kFaceCascade)) made.reset();
        return made;
    }();
    std::vector<Finding> found;
    if (!cascade) return found;
    cv::Mat grey = greyOf(image);
    // Evens out the contrast for dark or flat pictures. Working in place is fine, as grey is
    // already a separate copy.
    cv::equalizeHist(grey, grey);
    std::vector<cv::Rect> faces;
    std::vector<int> levels;
    std::vector<double> weights;
    // The final true asks for the levels and weights, which the confidence needs. The search
    // window grows by a tenth per step from 24 × 24 pixels with no upper limit, and a face needs 3
    // neighbouring hits.
    cascade->detectMultiScale(grey, faces, levels, weights, 1.1, 3, 0, cv::Size(24, 24), cv::Size(), true);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        // The stage weight, squeezed into 0 … 1.
        const double weight = i < weights.size() ? weights[i] : 0.0;
        // Weight 0 gives 0.5, 2 gives about 0.88 and −2 about 0.12.
        found.push_back({normalised(faces[i], image), float(1.0 / (1.0 + std::exp(-weight)))});
    }
    return found;
}

std::vector<std::string> recognizeLines(const QImage& image) {
    // One engine per thread, made at its first use.
    thread_local std::unique_ptr<tesseract::TessBaseAPI> engine = [] {
        auto made = std::make_unique<tesseract::TessBaseAPI>();
        // Init returns 0 on success. If it fails, for instance because the language data is
        // absent, this thread keeps a null engine and finds no text.
        if (made->Init(nullptr, "eng+deu", tesseract::OEM_LSTM_ONLY) != 0) made.reset();
        return made;
    }();
    std::vector<std::string> lines;
    if (!engine) return lines;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    engine->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    // Raw pixels carry no resolution, so one is stated; it must follow SetImage, since it applies
    // to the image already set.
    engine->SetSourceResolution(300);
    if (engine->Recognize(nullptr) != 0) {
        engine->Clear();
        return lines;
    }
    std::unique_ptr<tesseract::ResultIterator> line(engine->GetIterator());
    if (line) {
        do {
            // The text comes from new[] and belongs to the caller, hence the array form of
            // unique_ptr.
            std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
            // In a do-while loop, continue still evaluates the condition, so Next moves on and the
            // loop cannot stick here.
            if (!text) continue;
            std::string value(text.get());
            while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
                value.pop_back();
            if (value.find_first_not_of(" \t") == std::string::npos) continue;
            lines.push_back(std::move(value));
        } while (line->Next(tesseract::RIL_TEXTLINE));
    }
    // Drops the image and results but keeps the loaded languages for the next call. The iterator
    // is unusable from here on; the texts were already copied into lines.
    engine->Clear();
    return lines;
}

} // namespace tolvarine

// C linkage keeps the name unmangled, so it can be looked up as kPictureVisionEntry, and the
// default visibility exports it. The initialisers must follow the field order of
// PictureVisionFunctions, and the static table stays valid after the call returns.
extern "C" __attribute__((visibility("default"))) const tolvarine::PictureVisionFunctions* tolvarinePictureVision() {
    static const tolvarine::PictureVisionFunctions functions{tolvarine::findRectangles, tolvarine::findFaces,
                                                             tolvarine::recognizeLines};
    return &functions;
}
