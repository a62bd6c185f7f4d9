// QRCode.Read on pictures that programs cannot make themselves yet: a QR code beside another barcode,
// and a code drawn on a transparent picture.
#include "language/tree/Interpreter.h"
#include "stdlib/StandardModules.h"
#include "stdlib/core/PictureHandle.h"

#define ZX_USE_UTF8
#include <QImage>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>

namespace tolvarine {
namespace {

// Gives each test an interpreter with the standard modules registered and no program running.
// call() finds the QRCode module among the globals and calls its member directly, so a test can
// draw a picture in C++, wrap it with makePictureObject and hand it to Read. Generate, the handle
// lookups and Read must all use this one interpreter, since picture objects are resolved to their
// handles through it.
class QRCodeTest : public ::testing::Test {
protected:
    QRCodeTest() : interpreter([](const std::string&) {}) { registerStandardModules(interpreter); }

    TolvarineValue call(const char* function, std::vector<TolvarineValue> arguments) {
        const TolvarineValue* module = interpreter.globals->lookup(Symbol::intern("QRCode"));
        EXPECT_TRUE(module && module->isObject());
        return interpreter.call(*module->instance().member(function), arguments);
    }

    // Copies a generated code's pixels into `target` at (left, top).
    void place(const TolvarineValue& code, QImage& target, int left, int top) {
        const QImage source = pictureHandleOfObject(interpreter, code.instance())->image;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                target.setPixel(left + x, top + y, source.pixel(x, y));
    }

    Interpreter interpreter;
};

TEST_F(QRCodeTest, APictureWithAnotherBarcodeGivesTheQRCodesText) {
    auto picture = std::make_shared<PictureHandle>(900, 400, false);
    // A Code 128 barcode on the left ...
    const ZXing::BitMatrix bars = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128)
                                      .setMargin(10)
                                      .encode(std::string("NOT-THE-QR"), 400, 200);
    // The bars cover x 20 to 419 and y 100 to 299. The QR code starts at x 550, so the two never
    // overlap, and both lie inside the 900 by 400 picture.
    for (int y = 0; y < bars.height(); ++y)
        for (int x = 0; x < bars.width(); ++x)
            if (bars.get(x, y)) picture->image.setPixel(20 + x, 100 + y, qRgb(0, 0, 0));
    // ... and a QR code on the right.
    place(call("Generate", {TolvarineValue::makeText("the QR payload"), TolvarineValue::makeInteger(300)}),
          picture->image, 550, 50);
    TolvarineValue result = call("Read", {makePictureObject(interpreter, picture)});
    ASSERT_TRUE(result.isText());
    EXPECT_EQ(result.textValue(), "the QR payload");
}

TEST_F(QRCodeTest, TransparentPartsOfAPictureReadAsBackground) {
    // A transparent pixel stored as all zeros turns black once its alpha is dropped. Black modules
    // on it would then vanish, so Read has to treat transparency as light for this test to pass.
    auto picture = std::make_shared<PictureHandle>(400, 400, true);
    // The offset of 72 leaves light space around the code and room for one up to 328 pixels wide.
    // Copying only pixels darker than mid-grey drops the code's own white background.
    const QImage code =
        pictureHandleOfObject(interpreter, call("Generate", {TolvarineValue::makeText("see-through")}).instance())->image;
    // Only the dark modules are painted; everything else stays transparent.
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x)
            if (qGray(code.pixel(x, y)) < 128) picture->image.setPixel(72 + x, 72 + y, qRgba(0, 0, 0, 255));
    TolvarineValue result = call("Read", {makePictureObject(interpreter, picture)});
    ASSERT_TRUE(result.isText());
    EXPECT_EQ(result.textValue(), "see-through");
}

TEST_F(QRCodeTest, APictureWithoutACodeGivesNil) {
    auto blank = std::make_shared<PictureHandle>(200, 120, false);
    // No code found is an ordinary result: Read answers Nil and does not fail.
    EXPECT_TRUE(call("Read", {makePictureObject(interpreter, blank)}).isNil());
}

TEST_F(QRCodeTest, PicturesAreFoundByTheirIdNotTheirClass) {
    TolvarineValue code = call("Generate", {TolvarineValue::makeText("by id")});
    // The object has a foreign class name and only the copied _id, yet Read resolves it to the
    // generated picture. Once _id names no known picture, the same object gives Nil.
    InstanceRef other = TolvarineInstance::make("SomethingElse");
    other->properties.set("_id", *code.instance().member("_id"));
    EXPECT_EQ(call("Read", {TolvarineValue::makeObject(other)}).textValue(), "by id");
    other->properties.set("_id", TolvarineValue::makeText("unknown"));
    EXPECT_TRUE(call("Read", {TolvarineValue::makeObject(other)}).isNil());
}

} // namespace
} // namespace tolvarine
