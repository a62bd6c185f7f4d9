// The date bridge that the form runtime calls from C++: instants any caller may hand over, and the values
// read back as dates. Program tables cover everything a program can reach.
#include "stdlib/core/DateAndTimeModule.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <thread>
#include <unicode/timezone.h>

namespace tolvarine {
namespace {

// Calls makeDateObject and dateFromValue directly and checks the fields, shared methods, limits
// and accepted inputs of Date values. Timestamps are seconds since the start of 2001 in UTC, and
// the fixture sets ICU's default zone to UTC so that the expected fields do not depend on the
// machine.
class DateBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC")); }
};

// A missing property fails the test but still yields a nil value, so the caller never follows a
// null pointer. Otherwise the reference points into the date's own properties, so the date must
// outlive its use.
const TolvarineValue& property(const TolvarineValue& date, const char* name) {
    const TolvarineValue* value = date.instance().properties.find(name);
    EXPECT_NE(value, nullptr) << name;
    static const TolvarineValue nil;
    return value ? *value : nil;
}

TEST_F(DateBridgeTest, MakesDateObjectsWithFieldsAndNames) {
    TolvarineValue date = makeDateObject(0.5);
    ASSERT_TRUE(date.isObject());
    EXPECT_EQ(date.instance().className, "Date");
    // The half second stays in the timestamp, while the Second field below is a whole 0.
    EXPECT_EQ(property(date, "_timestamp").doubleValue(), 0.5);
    EXPECT_EQ(property(date, "Year").integerValue(), 2001);
    EXPECT_EQ(property(date, "Month").integerValue(), 1);
    EXPECT_EQ(property(date, "Day").integerValue(), 1);
    EXPECT_EQ(property(date, "Second").integerValue(), 0);
    // Days count from Sunday as 1, so Monday is 2.
    EXPECT_EQ(property(date, "DayOfWeek").integerValue(), 2);
    EXPECT_EQ(property(date, "DayOfWeekName").textValue(), "Monday");
    EXPECT_EQ(property(date, "MonthName").textValue(), "January");
    // The methods are the ones every Date shares, found as members like its own.
    EXPECT_TRUE(date.instance().methods.empty());
    ASSERT_NE(date.instance().sharedMethods, nullptr);
    EXPECT_EQ(date.instance().sharedMethods->size(), 8u);
    // The lower-case name finds Date.ToString, so member lookup ignores case.
    std::optional<TolvarineValue> toText = date.instance().member("tostring");
    ASSERT_TRUE(toText && toText->isCallable());
    EXPECT_EQ(toText->callable().name, "Date.ToString");
}

TEST_F(DateBridgeTest, DatesMadeOnOneThreadAreReadAndLetGoOnAnother) {
    // As the form runtime hands a date picker's value over: made elsewhere, ended here; and a Date let go
    // here and made again has nothing of its former self.
    TolvarineValue made;
    // 31 days after the start of 2001 is 1 February. The join must come before the value is read,
    // as it orders the other thread's write before the reads here.
    std::thread([&made] { made = makeDateObject(86400.0 * 31); }).join();
    TolvarineValue here = makeDateObject(0.5);
    here.instance().properties.set("Year", TolvarineValue::makeText("changed by a program"));
    EXPECT_EQ(made.instance().sharedMethods, here.instance().sharedMethods);
    EXPECT_EQ(property(made, "Month").integerValue(), 2);
    EXPECT_EQ(property(made, "MonthName").textValue(), "February");
    made = TolvarineValue();
    here = TolvarineValue();
    for (int round = 0; round < 3; ++round) {
        // 59 days are January's 31 and February's 28, so this is 1 March, and round adds the
        // seconds. The Year check would catch the text set on the earlier date if it came back in
        // a new one.
        TolvarineValue again = makeDateObject(86400.0 * 59 + round);
        EXPECT_EQ(property(again, "Year").integerValue(), 2001);
        EXPECT_EQ(property(again, "MonthName").textValue(), "March");
        EXPECT_EQ(property(again, "Second").integerValue(), round);
        EXPECT_EQ(again.instance().nativeNumber, 86400.0 * 59 + round);
    }
}

TEST_F(DateBridgeTest, InstantsBeyondTheCalendarAreKeptInsideIt) {
    // NaN becomes timestamp 0, the start of 2001.
    TolvarineValue notANumber = makeDateObject(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(property(notANumber, "_timestamp").doubleValue(), 0.0);
    EXPECT_EQ(property(notANumber, "Year").integerValue(), 2001);

    TolvarineValue late = makeDateObject(1e300);
    TolvarineValue early = makeDateObject(-std::numeric_limits<double>::infinity());
    double lateStamp = property(late, "_timestamp").doubleValue();
    double earlyStamp = property(early, "_timestamp").doubleValue();
    EXPECT_TRUE(std::isfinite(lateStamp));
    EXPECT_TRUE(std::isfinite(earlyStamp));
    EXPECT_GT(lateStamp, 1e14);
    EXPECT_LT(earlyStamp, -1e14);
    // Year 5,000,000 lies about 1.6e14 seconds after 2001, so the upper limit is beyond that.
    EXPECT_GT(property(late, "Year").integerValue(), 5'000'000);
    // Both ends make dates a program can still take back.
    EXPECT_EQ(dateFromValue(late), lateStamp);
    EXPECT_EQ(dateFromValue(early), earlyStamp);
}

TEST_F(DateBridgeTest, ReadsTextsAndDateObjectsOnly) {
    EXPECT_EQ(dateFromValue(TolvarineValue::makeText("2001-01-01 00:01:00")), 60.0);
    EXPECT_EQ(dateFromValue(TolvarineValue::makeText("2001-01-02")), 86400.0);
    // Only the exact forms are read: a "T" between date and time, or a trailing space, gives no
    // date.
    EXPECT_EQ(dateFromValue(TolvarineValue::makeText("2001-01-02T00:00:00")), std::nullopt);
    EXPECT_EQ(dateFromValue(TolvarineValue::makeText("2001-01-02 ")), std::nullopt);
    EXPECT_EQ(dateFromValue(TolvarineValue::makeDouble(86400.0)), std::nullopt);
    EXPECT_EQ(dateFromValue(TolvarineValue()), std::nullopt);

    TolvarineValue date = makeDateObject(42.0);
    EXPECT_EQ(dateFromValue(date), 42.0);
    // The timestamp must be a double. An integer of the same value is refused.
    date.instance().properties.set("_timestamp", TolvarineValue::makeInteger(42));
    EXPECT_EQ(dateFromValue(date), std::nullopt);

    // A proper timestamp is not enough: an object of another class is refused too.
    InstanceRef other = TolvarineInstance::make("NotADate");
    other->properties.set("_timestamp", TolvarineValue::makeDouble(42.0));
    EXPECT_EQ(dateFromValue(TolvarineValue::makeObject(other)), std::nullopt);
}

} // namespace
} // namespace tolvarine
