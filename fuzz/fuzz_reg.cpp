// fuzz_reg.cpp — the machine store from outside: every input is parsed as a registry
// export (.reg), and the keys and values the version probe asks for are looked up, with
// each value read in every form. Issues and an error text are the expected answers.
#include "platform/regstore.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const platform::RegStore store = platform::RegStore::parse(bytes);
    size_t seen = store.issues().size();
    const QStringList keys = {QStringLiteral("Software\\Korvell Systems\\Korvell Vantor"),
                              QStringLiteral("SOFTWARE\\Vantor"), QStringLiteral("a"),
                              QStringLiteral("\\"), QString()};
    const QStringList names = {QStringLiteral("Version"), QStringLiteral("CurrentVersion"),
                               QString(), QStringLiteral("a")};
    for (const QString& key : keys) {
        seen += store.keyExists(key) ? 1u : 0u;
        for (const QString& name : names) {
            if (const auto value = store.value(key, name)) {
                seen += value->dword().value_or(0) + value->qword().value_or(0);
                seen += static_cast<size_t>(value->text().value_or(QString()).size());
                seen += static_cast<size_t>(value->multiString().value_or(QStringList()).size());
            }
        }
    }
    return seen == SIZE_MAX ? 1 : 0;
}
