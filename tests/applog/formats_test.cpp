// The number and date forms of the log's lines, in the United States' and Germany's forms.
#include "applog/logformat.h"

#include <gtest/gtest.h>

namespace {

const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kDe(QLocale::German, QLocale::Germany);

TEST(Formats, SingleInGeneralForm) {
    const struct {
        float value;
        const char* us;
    } cases[] = {
        {0.0f, "0"},       {54245.25f, "54245.25"}, {86399.99f, "86399.99"},
        {0.001f, "0.001"}, {1.5f, "1.5"},           {123.456f, "123.456"},
        {1e7f, "1E+07"},   {1e-5f, "1E-05"},        {-2.5f, "-2.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applog::formatSingle(c.value, kUs).toStdString(), c.us) << c.value;
    EXPECT_EQ(applog::formatSingle(54245.25f, kDe), "54245,25");
}

TEST(Formats, ElapsedHasOneToSixDecimals) {
    const struct {
        double value;
        const char* us;
    } cases[] = {
        {0.0, "0.0"},         {1.25, "1.25"},          {0.015625, "0.015625"},
        {0.0000004, "0.0"},   {1.0000006, "1.000001"}, {-86399.5, "-86399.5"},  // past midnight
        {12345.0, "12345.0"}, {-0.0000001, "0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applog::formatElapsed(c.value, kUs).toStdString(), c.us) << c.value;
    EXPECT_EQ(applog::formatElapsed(0.5, kDe), "0,5");
}

TEST(Formats, MegabytesWithTenthsAndGrouped) {
    const struct {
        uint64_t bytes;
        const char* tenths;
        const char* grouped;
    } cases[] = {
        {0, "0.", ""},
        {333'334, "0.3", ""},
        {499'999, "0.5", ""},
        {500'000, "0.5", "1"},
        {12'000'000, "12.", "12"},
        {12'049'999, "12.", "12"},
        {12'050'000, "12.1", "12"},
        {999'950'000, "1000.", "1,000"},
        {1'234'567'890'123, "1234567.9", "1,234,568"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applog::formatMegabytesTenths(c.bytes, kUs).toStdString(), c.tenths) << c.bytes;
        EXPECT_EQ(applog::formatMegabytesGrouped(c.bytes, kUs).toStdString(), c.grouped) << c.bytes;
    }
    EXPECT_EQ(applog::formatMegabytesTenths(12'000'000, kDe), "12,");
    EXPECT_EQ(applog::formatMegabytesGrouped(1'234'567'890'123, kDe), "1.234.568");
}

TEST(Formats, GeneralDateAndTime) {
    const QDateTime afternoon(QDate(2005, 3, 14), QTime(15, 4, 5));
    EXPECT_EQ(applog::formatGeneralDateTime(afternoon, kUs), "3/14/2005 3:04:05 PM");
    EXPECT_EQ(applog::formatGeneralDateTime(afternoon, kDe), "14.03.2005 15:04:05");
    // Midnight shows the date alone.
    EXPECT_EQ(applog::formatGeneralDateTime(QDateTime(QDate(2005, 3, 14), QTime(0, 0)), kUs),
              "3/14/2005");
}

TEST(Formats, VersionAsPlainIntegers) {
    EXPECT_EQ(applog::formatVersion("1.02.0005"), "1.2.5");
    EXPECT_EQ(applog::formatVersion("1.0"), "1.0.0");
    EXPECT_EQ(applog::formatVersion(""), "0.0.0");
    EXPECT_EQ(applog::formatVersion("2.3.4.5"), "2.3.4");
}

TEST(Formats, Alignment) {
    EXPECT_EQ(applog::alignRight("db", 5), "   db");
    EXPECT_EQ(applog::alignLeft("db", 5), "db   ");
    EXPECT_EQ(applog::alignRight("toolong", 3), "toolong");
    EXPECT_EQ(applog::alignLeft("toolong", 3), "toolong");
}

}  // namespace
