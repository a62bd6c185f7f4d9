#include "forms/model/FormControlType.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

TEST(FormControlType, CodeNamesNameTheirOwnKind) {
    EXPECT_EQ(kFormControlTypeCount, 20);
    for (const FormControlTypeInfo& info : kFormControlTypes)
        EXPECT_EQ(formControlTypeFromRawValue(info.rawValue), info.type) << info.rawValue;
    EXPECT_EQ(formControlTypeFromRawValue("button"), std::nullopt);
    EXPECT_EQ(formControlTypeFromRawValue("ImageView"), std::nullopt);
}

// A tab page's builders size some kinds apart from the window's; kinds without a page builder keep the
// window's size.
TEST(FormControlType, TabPageSizesFallBackToTheWindowSizes) {
    EXPECT_EQ(runtimeSize(FormControlType::CheckBox), (FormSize{200, 22}));
    EXPECT_EQ(runtimeSize(FormControlType::CheckBox, true), (FormSize{140, 22}));
    EXPECT_EQ(runtimeSize(FormControlType::GroupBox, true), (FormSize{200, 150}));
    EXPECT_FALSE(hasTabPageBuilder(FormControlType::DatePicker));
    EXPECT_EQ(defaultSize(FormControlType::Label), (FormSize{120, 22}));
}

} // namespace
} // namespace tolvarine
