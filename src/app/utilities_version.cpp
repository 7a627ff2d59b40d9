// app/utilities_version.cpp — getVersion and isConnection, with the conversions of the
// registry's numbers into the 16-bit fields of ProductVersion.
#include "app/utilities_version.h"

#include "app/registryapi.h"
#include "applog/procedure.h"
#include "base/error.h"

#include <QFileInfo>

#include <limits>
#include <variant>

namespace app {

namespace {

const QString kGetVersion = QStringLiteral("[Utilities]getVersion");

// The number of a registry read as a 32-bit Long: nothing read counts as 0.
std::int32_t asLong(const base::Value& value) {
    if (base::isNull(value))
        return 0;
    if (const auto* number = std::get_if<std::int32_t>(&value))
        return *number;
    throw base::Error(13, "Type mismatch");
}

// A number stored into a 16-bit field; one outside -32,768..32,767 fails, so the field
// keeps what it had.
std::int16_t asInteger(std::int64_t number) {
    if (number < std::numeric_limits<std::int16_t>::min() ||
        number > std::numeric_limits<std::int16_t>::max())
        throw base::Error(kOverflow, "Overflow");
    return static_cast<std::int16_t>(number);
}

QString asText(const base::Value& value) {
    if (base::isNull(value))
        return QString();
    if (const auto* text = std::get_if<std::string>(&value))
        return QString::fromStdString(*text);
    if (const auto* number = std::get_if<std::int32_t>(&value))
        return QString::number(*number);
    throw base::Error(13, "Type mismatch");
}

// The former maker writes each pair of numbers as the two halves of a DWORD's eight
// hexadecimal digits, to be read as decimal digits: 0x00040002 is version 4.2.
QString eightHexDigits(std::int32_t number) {
    return QString::number(static_cast<std::uint32_t>(number), 16)
        .toUpper()
        .rightJustified(8, u'0');
}

// The decimal number of the leading decimal digits; none gives 0. At most four digits, so
// it always fits the field.
std::int16_t leadingDecimal(const QString& digits) {
    std::int16_t number = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            break;
        number = static_cast<std::int16_t>(number * 10 + (c.unicode() - u'0'));
    }
    return number;
}

// The store's own problems, as warnings: a missing file means no product, not a fault.
void logStoreProblems(const platform::RegStore& registry) {
    const QString path = platform::RegStore::machineStorePath();
    if (!registry.error().isEmpty() && QFileInfo::exists(path))
        applog::gLog().log(QStringLiteral("Machine registry store: ") + registry.error(),
                           applog::kWarning, kGetVersion);
    for (const auto& issue : registry.issues()) {
        QString text = QStringLiteral("Machine registry store \"") + path + u'"';
        if (issue.line > 0)
            text += QStringLiteral(", line ") + QString::number(issue.line);
        applog::gLog().log(text + QStringLiteral(": ") + issue.message, applog::kWarning,
                           kGetVersion);
    }
}

}  // namespace

bool isConnection(const platform::RegStore& registry) {
    applog::Procedure proc(QStringLiteral("[Utilities]isConnection"), applog::Form::Counted,
                           applog::Trace::No, applog::Line::Yes);
    bool connected = false;
    proc.step(10, [&] {
        connected = keyExists(registry, HKEY_LOCAL_MACHINE, QString::fromLatin1(kProductKey));
    });
    return connected;
}

ProductVersion getVersion() {
    applog::Procedure proc(kGetVersion, applog::Form::Counted, applog::Trace::Yes);
    ProductVersion version;
    platform::RegStore registry;
    proc.step(10, [&] {
        registry = platform::RegStore::openMachine();
        logStoreProblems(registry);
    });

    const auto read = [&](const char* key, const char* name, std::int16_t type) {
        return getKeyValue(registry, HKEY_LOCAL_MACHINE, QString::fromLatin1(key),
                           QString::fromLatin1(name), type, base::Value{});
    };

    bool current = false;
    proc.step(20, [&] { current = isConnection(registry); });
    if (current) {
        proc.step(30, [&] {
            version.MajorVersion =
                asInteger(asLong(read(kProductValuesKey, "MajorVersion", REG_DWORD)));
        });
        proc.step(40, [&] {
            version.MinorVersion =
                asInteger(asLong(read(kProductValuesKey, "MinorVersion", REG_DWORD)));
        });
        proc.step(50, [&] {
            version.ReleaseVersion =
                asInteger(asLong(read(kProductValuesKey, "ReleaseVersion", REG_DWORD)));
        });
        proc.step(60, [&] {
            version.BuildVersion =
                asInteger(asLong(read(kProductValuesKey, "BuildVersion", REG_DWORD)));
        });
        proc.step(70,
                  [&] { version.Version = asText(read(kProductValuesKey, "Version", REG_SZ)); });
    } else {
        QString hv = eightHexDigits(0);
        QString hb = hv;
        proc.step(80, [&] {
            hv = eightHexDigits(asLong(read(kFormerMakerKey, "Version Number", REG_DWORD)));
        });
        proc.step(90, [&] {
            hb = eightHexDigits(asLong(read(kFormerMakerKey, "Build Number", REG_DWORD)));
        });
        proc.step(100, [&] { version.MajorVersion = leadingDecimal(hv.left(4)); });
        proc.step(110, [&] { version.MinorVersion = leadingDecimal(hv.right(4)); });
        proc.step(120, [&] { version.ReleaseVersion = leadingDecimal(hb.left(4)); });
        // Read as hexadecimal, so 009D is build 157; 8000 and above do not fit the field.
        proc.step(130, [&] { version.BuildVersion = asInteger(hb.right(4).toInt(nullptr, 16)); });
        proc.step(140, [&] {
            version.Version = QString::number(version.MajorVersion) + u'.' +
                              QString::number(version.MinorVersion) + u'(' +
                              QString::number(version.ReleaseVersion) + u'.' +
                              QString::number(version.BuildVersion) + u')';
        });
    }
    proc.finish();
    return version;
}

}  // namespace app
