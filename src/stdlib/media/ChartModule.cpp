// Chart: bar, line, pie and scatter charts of labels and values, drawn anew into an image at every Show,
// SaveToFile and ToPicture.
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/core/PictureHandle.h"
#include "stdlib/media/MediaWindow.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace tolvarine {

namespace {

// Chosen once by chartFromArguments and not changed by the chart's methods; renderChart picks the
// drawing function from it.
enum class ChartType { bar, line, pie, scatter };

// The lists may differ in length, so the drawing functions compare an index with labels.size()
// before reading a label. The title stays empty in the stored chart and is filled in only in the
// copy that current() makes.
struct ChartData {
    ChartType type = ChartType::bar;
    std::vector<std::string> labels;
    std::vector<double> values;
    std::string title;
    std::int64_t width = 600;
    std::int64_t height = 400;
    // Empty until SetColor is called with three numbers; seriesColour then prefers it to the
    // palette, except in a pie.
    std::optional<QColor> customColor;
};
using ChartRef = std::shared_ptr<ChartData>;

const QColor kPalette[] = {
    QColor::fromRgbF(0.25f, 0.52f, 0.96f), QColor::fromRgbF(0.92f, 0.34f, 0.34f),
    QColor::fromRgbF(0.3f, 0.78f, 0.4f),   QColor::fromRgbF(0.98f, 0.74f, 0.18f),
    QColor::fromRgbF(0.61f, 0.35f, 0.86f), QColor::fromRgbF(0.16f, 0.8f, 0.78f),
    QColor::fromRgbF(0.93f, 0.46f, 0.66f), QColor::fromRgbF(0.55f, 0.55f, 0.55f),
};
const QColor kTickGrey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
const QColor kLabelGrey = QColor::fromRgbF(0.333f, 0.333f, 0.333f);

// Margins of the plot, in points.
constexpr double kLeft = 60, kRight = 20, kBottom = 50;

// Whole numbers print without a decimal, all others with one: 12 gives "12", 2.96 gives "3.0". The
// tests for finite and for size come before the cast, because converting an infinite or oversized
// double to an integer is undefined.
std::string numberText(double v) {
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e12) return std::to_string(std::int64_t(v));
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// A pie keeps to the palette even after SetColor, since slices of one colour could not be matched
// with their legend rows. The index wraps around, so with eight colours the ninth bar or slice has
// the first colour again.
QColor seriesColour(const ChartData& chart, std::size_t i) {
    if (chart.customColor && chart.type != ChartType::pie) return *chart.customColor;
    return kPalette[i % std::size(kPalette)];
}

// Sizes are in pixels rather than points, so text keeps its proportion to the image whatever the
// screen's resolution is.
QFont systemFont(int pixels, bool bold = false) {
    QFont font(resolveFontFamily(QString()));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Draws in the chart's own coordinates, y upward from the lower edge, as the layout rules are given.
class ChartCanvas {
public:
    ChartCanvas(QPainter& painter, double height) : painter(painter), H(height) {}
    // Turns the upward y into the painter's downward one: with H = 400, y = 50 becomes 350.
    // Anything handed straight to the painter has to pass through here, or it lands upside down.
    QPointF at(double x, double y) const { return {x, H - y}; }
    QSizeF measure(const std::string& text, const QFont& font) const {
        const QFontMetricsF metrics(font);
        return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
    }
    // The lower-left corner of the text's box at (x, y).
    void text(const std::string& text, double x, double y, const QFont& font, const QColor& colour) {
        const QSizeF size = measure(text, font);
        painter.setFont(font);
        painter.setPen(colour);
        // The painter wants the upper edge of the box, which lies one text height above y. The
        // extra unit of width leaves room for rounding in the measured advance.
        painter.drawText(QRectF(x, H - y - size.height(), size.width() + 1, size.height()),
                         Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
    }
    void line(double x1, double y1, double x2, double y2, const QColor& colour, double width) {
        painter.setPen(QPen(colour, width));
        painter.drawLine(at(x1, y1), at(x2, y2));
    }
    // Borrowed, not owned: the painter has to outlive the canvas. The drawing functions also use
    // it directly, so pen, brush and hints set by one call are still in force at the next.
    QPainter& painter;
    const double H;
};

// The plot of the bar, line and scatter charts: margins, the value range (zero included, so all-negative
// data stay inside), grid, tick texts and axes.
struct Frame {
    double W, H, top, plotWidth, plotHeight, low, high;
    // False when the margins use up the whole image, for instance at a width of 80 or less. The
    // drawing functions then leave the plot out.
    bool usable() const { return plotWidth > 0 && plotHeight > 0; }
    // Maps low to the lower edge of the plot and high to its upper edge: with plotHeight = 340 and
    // a range of 0 to 10, the value 5 lies at 50 + 340 * 0.5 = 220. The division relies on frameOf
    // keeping high above low.
    double y(double v) const { return kBottom + plotHeight * (v - low) / (high - low); }
};

// Values that are not finite take no part in the range, as one infinity would flatten all the
// others. Values 3 and 8 give 0 to 8; values -5 and -2 give -5 to 0.001.
Frame frameOf(const ChartData& chart) {
    Frame frame{};
    frame.W = double(chart.width);
    frame.H = double(chart.height);
    frame.top = chart.title.empty() ? 10 : 35;
    frame.plotWidth = frame.W - kLeft - kRight;
    frame.plotHeight = frame.H - frame.top - kBottom;
    double high = 0.0, low = 0.0;
    bool first = true;
    for (double v : chart.values) {
        if (!std::isfinite(v)) continue;
        high = first ? v : std::max(high, v);
        low = first ? v : std::min(low, v);
        first = false;
    }
    // The floor of 0.001 keeps the range above zero when all values are zero or negative, so that
    // Frame::y never divides by zero.
    frame.high = high > 0.001 ? high : 0.001;
    frame.low = std::min(low, 0.0);
    return frame;
}

// Draws six lines at fifths of the range, not at rounded steps: 0 to 10 gives 0, 2, 4 and so on,
// while 0 to 8 gives 0, 1.6, 3.2. It comes before the data so that bars and points cover the
// lines.
void drawGrid(ChartCanvas& canvas, const Frame& frame) {
    const QFont tick = systemFont(10);
    for (int k = 0; k <= 5; ++k) {
        const double y = kBottom + frame.plotHeight * k / 5;
        canvas.line(kLeft, y, frame.W - kRight, y, QColor::fromRgbF(0.88f, 0.88f, 0.88f), 0.5);
        const std::string text = numberText(frame.low + (frame.high - frame.low) * k / 5);
        const QSizeF size = canvas.measure(text, tick);
        // Right-aligned, ending 6 to the left of the axis, and centred on its grid line.
        canvas.text(text, kLeft - size.width() - 6, y - size.height() / 2, tick, kTickGrey);
    }
}

void drawAxes(ChartCanvas& canvas, const Frame& frame) {
    const QColor axis = QColor::fromRgbF(0.3f, 0.3f, 0.3f);
    canvas.line(kLeft, kBottom, kLeft, frame.H - frame.top, axis, 1);
    // The horizontal axis runs at the value zero, which lies above the lower edge of the plot as
    // soon as there are negative values. The functions call this last, so the axes stay visible
    // over the data.
    const double zero = frame.y(0);
    canvas.line(kLeft, zero, frame.W - kRight, zero, axis, 1);
}

// Places the text's upper edge 6 below the plot's lower edge, not below the zero line, so labels
// stay clear of bars that reach downward.
void labelUnder(ChartCanvas& canvas, const std::string& text, double centreX, const QFont& font, const QColor& colour) {
    const QSizeF size = canvas.measure(text, font);
    canvas.text(text, centreX - size.width() / 2, kBottom - size.height() - 6, font, colour);
}

void drawBarChart(ChartCanvas& canvas, const ChartData& chart) {
    const Frame frame = frameOf(chart);
    const std::size_t n = chart.values.size();
    if (n == 0 || !frame.usable()) return;
    // There are n + 1 gaps, one before each bar and one after the last. At the default width the
    // plot is 520 wide, so four values give gaps of 19.5 and bars of (520 - 5 * 19.5) / 4 = 105.6.
    const double gap = std::max(0.15 * frame.plotWidth / double(n), 4.0);
    const double barWidth = (frame.plotWidth - double(n + 1) * gap) / double(n);
    drawGrid(canvas, frame);
    const QFont label = systemFont(10);
    canvas.painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < n; ++i) {
        const double v = chart.values[i];
        const double x = kLeft + gap + double(i) * (gap + barWidth);
        const double base = frame.y(0), end = frame.y(v);
        // The gaps never go below 4, so with many values they take all the room: at the default
        // width barWidth reaches 0 at 129 values. No bars are drawn from there on. A value that is
        // not finite has no end to draw to.
        if (barWidth > 0 && std::isfinite(end)) {
            // QRectF takes the upper left corner first, hence the larger y. Using max and min lets
            // a negative value hang down from the zero line instead of giving a rectangle of
            // negative height.
            const QRectF box = QRectF(canvas.at(x, std::max(base, end)), canvas.at(x + barWidth, std::min(base, end)));
            // Half the height limits the radius, so the corners of a very flat bar do not overlap.
            const double radius = std::min({barWidth * 0.25, 3.0, box.height() / 2});
            QPainterPath path;
            path.addRoundedRect(box, radius, radius);
            canvas.painter.fillPath(path, seriesColour(chart, i));
        }
        const std::string value = numberText(v);
        const QSizeF size = canvas.measure(value, label);
        // The number stands 4 above a bar that goes up and 4 below one that goes down; the latter
        // subtracts the text height because y names the lower edge of the text.
        canvas.text(value, x + (barWidth - size.width()) / 2, (v < 0 ? end - size.height() - 4 : end + 4), label,
                    kLabelGrey);
        if (i < chart.labels.size()) labelUnder(canvas, chart.labels[i], x + barWidth / 2, label, kLabelGrey);
    }
    drawAxes(canvas, frame);
}

void drawLineChart(ChartCanvas& canvas, const ChartData& chart) {
    const Frame frame = frameOf(chart);
    const std::size_t n = chart.values.size();
    // One point makes no line, and the step below divides by n - 1. The title is still drawn, by
    // renderChart.
    if (n < 2 || !frame.usable()) return;
    const QColor colour = seriesColour(chart, 0);
    // The first point lies on the left edge of the plot and the last on the right: five values at
    // the default width are 130 apart.
    const double step = frame.plotWidth / double(n - 1);
    std::vector<QPointF> points;
    for (std::size_t i = 0; i < n; ++i) points.push_back(canvas.at(kLeft + step * double(i), frame.y(chart.values[i])));
    drawGrid(canvas, frame);
    canvas.painter.setRenderHint(QPainter::Antialiasing);
    // The area starts on the zero line, follows the points and returns to the zero line under the
    // last one, so negative values are filled up to the axis and not down to the plot's edge.
    QPainterPath area(canvas.at(kLeft, frame.y(0)));
    for (const QPointF& p : points) area.lineTo(p);
    area.lineTo(canvas.at(kLeft + step * double(n - 1), frame.y(0)));
    area.closeSubpath();
    QColor faint = colour;
    faint.setAlphaF(0.12f);
    canvas.painter.fillPath(area, faint);
    QPainterPath stroke(points.front());
    for (std::size_t i = 1; i < n; ++i) stroke.lineTo(points[i]);
    canvas.painter.strokePath(stroke, QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QFont label = systemFont(10);
    for (std::size_t i = 0; i < n; ++i) {
        // Set anew for each point, because labelUnder leaves a text pen behind that would
        // otherwise outline the next circles.
        canvas.painter.setPen(Qt::NoPen);
        canvas.painter.setBrush(colour);
        canvas.painter.drawEllipse(points[i], 4, 4);
        canvas.painter.setBrush(Qt::white);
        canvas.painter.drawEllipse(points[i], 2, 2);
        if (i < chart.labels.size()) labelUnder(canvas, chart.labels[i], points[i].x(), label, kLabelGrey);
    }
    drawAxes(canvas, frame);
}

void drawPieChart(ChartCanvas& canvas, const ChartData& chart) {
    const std::size_t n = chart.values.size();
    double total = 0;
    for (double v : chart.values) total += v;
    // Written as a negation so that a total that is NaN is turned away too; shares need a positive
    // total.
    if (n == 0 || !(total > 0)) return;
    const double W = double(chart.width), H = double(chart.height), top = chart.title.empty() ? 10 : 35;
    // The right 140 are kept for the legend. At 600 by 400 without a title the centre is (230,
    // 195) and the radius min(210, 175) = 175.
    const double cx = (W - 140) / 2, cy = (H - top) / 2;
    const double r = std::min((W - 140 - 40) / 2, (H - top - 40) / 2);
    canvas.painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = canvas.at(cx, cy);
    const QRectF circle(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    double start = 90.0; // degrees, twelve o'clock; slices run clockwise
    for (std::size_t i = 0; i < n; ++i) {
        // Qt counts angles counter-clockwise, so the minus sign makes the slices run clockwise: 25
        // of 100 sweeps -90 degrees, from twelve to three o'clock.
        const double sweep = -360.0 * chart.values[i] / total;
        QPainterPath slice(centre);
        // A small image can leave no radius; the slice is then only its centre point, and the
        // legend is still drawn.
        if (r > 0) slice.arcTo(circle, start, sweep);
        slice.closeSubpath();
        canvas.painter.fillPath(slice, seriesColour(chart, i));
        canvas.painter.strokePath(slice, QPen(Qt::white, 2));
        start += sweep;
    }
    const QFont legend = systemFont(11);
    // Rows are 22 high, so starting n * 11 above the centre keeps the legend level with the middle
    // of the pie: four rows begin at cy + 44.
    double y = cy + double(n) * 11;
    for (std::size_t i = 0; i < n; ++i) {
        std::string text = i < chart.labels.size() ? chart.labels[i] : "Item " + std::to_string(i + 1);
        text += " (" + numberText(chart.values[i] / total * 100) + "%)";
        // The rectangle starts at its upper edge, hence the added 12: the swatch covers y - 4 to y
        // + 8.
        canvas.painter.fillRect(QRectF(canvas.at(W - 150, y - 4 + 12), QSizeF(12, 12)), seriesColour(chart, i));
        canvas.text(text, W - 132, y - 5, legend, kLabelGrey);
        y -= 22;
    }
}

// Converts by the language's own rules for text, and gives nothing for text that is no number;
// drawScatterChart then uses the label's position instead.
std::optional<double> wholeNumber(const std::string& text) {
    return TolvarineValue::makeText(text).asDouble();
}

void drawScatterChart(ChartCanvas& canvas, const ChartData& chart) {
    const Frame frame = frameOf(chart);
    // Without labels there is nothing to place the values at.
    if (chart.values.empty() || chart.labels.empty() || !frame.usable()) return;
    std::vector<double> xs;
    for (std::size_t i = 0; i < chart.labels.size(); ++i)
        xs.push_back(wholeNumber(chart.labels[i]).value_or(double(i)));
    const double xHigh = std::max(*std::max_element(xs.begin(), xs.end()), 0.001);
    const double xLow = *std::min_element(xs.begin(), xs.end());
    // The x range starts at zero unless a label is zero or negative, in which case it starts at
    // the smallest. Labels 2, 4 and 10 give 0 to 10, which puts 4 at 60 + 520 * 0.4 = 268 at the
    // default width. The floor of 0.001 on xHigh keeps the range from becoming zero.
    const double xMin = xLow <= 0 ? xLow : 0.0;
    const double xRange = xLow <= 0 ? std::max(xHigh - xLow, 0.001) : xHigh;
    auto screenX = [&](double u) { return kLeft + frame.plotWidth * (u - xMin) / xRange; };
    drawGrid(canvas, frame);
    const QFont tick = systemFont(10);
    const std::size_t count = chart.labels.size();
    // Thins out the texts under the plot when there are many: 25 labels give a step of 2 and
    // thirteen texts. Since count is at least 1 here, the step is never 0, which would keep the
    // loop from ending.
    const std::size_t step = count / std::min<std::size_t>(count, 10);
    for (std::size_t i = 0; i < count; i += step) labelUnder(canvas, chart.labels[i], screenX(xs[i]), tick, kTickGrey);
    canvas.painter.setRenderHint(QPainter::Antialiasing);
    canvas.painter.setPen(Qt::NoPen);
    canvas.painter.setBrush(seriesColour(chart, 0));
    // A point needs both a value and a label; a surplus of either is not drawn, though surplus
    // labels do widen the x range.
    for (std::size_t i = 0; i < chart.values.size() && i < count; ++i)
        canvas.painter.drawEllipse(canvas.at(screenX(xs[i]), frame.y(chart.values[i])), 5, 5);
    drawAxes(canvas, frame);
}

// Each call starts from a white image, so nothing carries over from an earlier drawing. When a
// chart function returns early for want of data, the result is still an image of the full size
// with its title.
QImage renderChart(const ChartData& chart) {
    QImage image(int(chart.width), int(chart.height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    ChartCanvas canvas(painter, double(chart.height));
    switch (chart.type) {
    case ChartType::bar: drawBarChart(canvas, chart); break;
    case ChartType::line: drawLineChart(canvas, chart); break;
    case ChartType::pie: drawPieChart(canvas, chart); break;
    case ChartType::scatter: drawScatterChart(canvas, chart); break;
    }
    if (!chart.title.empty()) {
        const QFont font = systemFont(15, true);
        const QSizeF size = canvas.measure(chart.title, font);
        // Centred, with its upper edge 10 below the image's. The plots keep 35 free at the top
        // when there is a title.
        canvas.text(chart.title, (double(chart.width) - size.width()) / 2, double(chart.height) - size.height() - 10,
                    font, Qt::black);
    }
    return image;
}

// What the drawing methods know of their object; nothing once it has ended.
struct ChartLink {
    // A plain pointer that does not keep the object alive; the handler set in makeChartObject
    // clears it when the object ends.
    TolvarineInstance* object = nullptr;
};

// The chart as it is to be drawn now: the object's Title read at this moment.
ChartData current(const ChartData& chart, const ChartLink& link) {
    // Works on a copy, so a drawing uses one fixed title and size and the stored chart is not
    // touched. A program that assigns Title sees the change at its next Show, SaveToFile or
    // ToPicture.
    ChartData now = chart;
    const TolvarineValue* title = link.object ? link.object->properties.find("Title") : nullptr;
    now.title = title ? title->description() : std::string();
    return now;
}

TolvarineValue makeChartObject(ChartRef chart) {
    InstanceRef object = TolvarineInstance::make("ChartObject");
    object->properties.set("Title", TolvarineValue::makeText(""));
    // The methods share two things: the chart, which SetSize and SetColor change, and this link,
    // which leads back to the object for its Title. Both are held by shared pointers, so they
    // remain valid for a method or the end handler as long as either exists.
    auto link = std::make_shared<ChartLink>(ChartLink{object.get()});
    whenInstanceEnds(*object, [link] { link->object = nullptr; });
    object->addMethod("SetSize", "Chart.SetSize", 2, [chart](Arguments args, Interpreter&) {
        const std::optional<double> width = args[0].asDouble(), height = args[1].asDouble();
        // Sides the picture could not have are ignored, each on its own.
        if (width && std::isfinite(*width) && pictureSizeAllowed(std::int64_t(*width), chart->height))
            chart->width = std::int64_t(*width);
        // Checked against the width as it now stands, which may have been set just above. A
        // fraction is cut off: 480.9 becomes 480.
        if (height && std::isfinite(*height) && pictureSizeAllowed(chart->width, std::int64_t(*height)))
            chart->height = std::int64_t(*height);
        return TolvarineValue();
    });
    object->addMethod("SetColor", "Chart.SetColor", 3, [chart](Arguments args, Interpreter&) {
        const std::optional<double> r = args[0].asDouble(), g = args[1].asDouble(), b = args[2].asDouble();
        auto unit = [](double v) { return float(std::clamp(v / 255.0, 0.0, 1.0)); };
        // All three components must be numbers, or the earlier colour stays. Values beyond 0 to
        // 255 are held to that range, so 300 counts as 255.
        if (r && g && b) chart->customColor = QColor::fromRgbF(unit(*r), unit(*g), unit(*b));
        return TolvarineValue();
    });
    object->addMethod("Show", "Chart.Show", 0, [chart, link](Arguments, Interpreter& interpreter) {
        const ChartData now = current(*chart, *link);
        // The window gets a finished image: later changes to the chart do not reach it, only
        // another Show does.
        const QImage image = renderChart(now);
        showMediaWindow(
            interpreter,
            [&] {
                auto window = std::make_unique<QLabel>();
                window->setWindowTitle(QString::fromStdString(now.title.empty() ? "Chart" : now.title));
                window->setPixmap(QPixmap::fromImage(image));
                window->setFixedSize(image.size());
                return std::unique_ptr<QWidget>(std::move(window));
            },
            WindowWait::no);
        return TolvarineValue();
    });
    object->addMethod("SaveToFile", "Chart.SaveToFile", 1, [chart, link](Arguments args, Interpreter& interpreter) {
        const PictureHandle picture(renderChart(current(*chart, *link)));
        return TolvarineValue::makeBoolean(picture.save(resolveProgramPath(interpreter, args[0].description())));
    });
    object->addMethod("ToPicture", "Chart.ToPicture", 0, [chart, link](Arguments, Interpreter& interpreter) {
        return makePictureObject(interpreter, std::make_shared<PictureHandle>(renderChart(current(*chart, *link))));
    });
    return TolvarineValue::makeObject(std::move(object));
}

// A value that is no number is dropped together with its label, so that every bar stays under its own.
TolvarineValue chartFromArguments(Arguments args, ChartType type) {
    // Anything but two arrays gives an empty value instead of a chart object.
    if (!args[0].isArray() || !args[1].isArray()) return {};
    auto chart = std::make_shared<ChartData>();
    chart->type = type;
    const auto& labels = args[0].arrayItems();
    const auto& values = args[1].arrayItems();
    // Runs to the end of the longer list. Labels A, B, C with values 1, "x", 3 become A, C with 1,
    // 3, while labels left over after the last value are kept.
    for (std::size_t i = 0; i < std::max(labels.size(), values.size()); ++i) {
        std::optional<double> value;
        if (i < values.size()) {
            value = values[i].asDouble();
            if (!value) continue;
            chart->values.push_back(*value);
        }
        if (i < labels.size()) chart->labels.push_back(labels[i].description());
    }
    return makeChartObject(std::move(chart));
}

TolvarineValue bar(Arguments args, Interpreter&) {
    return chartFromArguments(args, ChartType::bar);
}
TolvarineValue line(Arguments args, Interpreter&) {
    return chartFromArguments(args, ChartType::line);
}
TolvarineValue pie(Arguments args, Interpreter&) {
    return chartFromArguments(args, ChartType::pie);
}
TolvarineValue scatter(Arguments args, Interpreter&) {
    return chartFromArguments(args, ChartType::scatter);
}

// chartFromArguments reads args[0] and args[1] without looking at the size, so it relies on the
// count of 2 given here.
const ModuleFunction kChartFunctions[] = {
    {"Bar", 2, bar},         // Chart.Bar(labels, values)
    {"Line", 2, line},       // Chart.Line(labels, values)
    {"Pie", 2, pie},         // Chart.Pie(labels, values)
    {"Scatter", 2, scatter}, // Chart.Scatter(labels as x values, values)
};

} // namespace

void registerChartModule(Interpreter& interpreter) {
    bindModule(interpreter, "Chart", makeModuleObject("Chart", kChartFunctions));
}

} // namespace tolvarine
