// What the localisation's window tests share: a program folder of their own with the
// language modules they put in, the language hooks pointing at it, a log of their own, and
// the language state reset before and after each test.
#pragma once

#include "applog/classlog.h"
#include "applog/logtestenv.h"
#include "localize/formregistry.h"
#include "run/run.h"
#include "strings/languagestate.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class LocalizeEnv : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        auto log = logEnv_.make();
        logFile_ = log->strLogFile();
        applog::installLog(std::move(log));

        localize::LanguageHooks hooks;
        hooks.programDir = dir_.path();
        hooks.userDefaultLanguage = [this] { return userLanguage_; };
        hooks.showMessage = [this](const QString& text) { messages_.append(text); };
        hooks.reapplyFonts = [] { localize::localizeLoadedWindowsFonts(); };
        localize::setLanguageHooks(std::move(hooks));
    }

    // Puts a language module built with the program (DEU, FRA) beside the "program".
    void addModule(const QString& name, const char* builtCode = "DEU") {
        const QString built = QStringLiteral(VDV_BIN_DIR "/JOLbrandingres_%1.dll").arg(builtCode);
        ASSERT_TRUE(QFile::copy(built, dir_.filePath(name))) << "build language_modules";
    }
    void addJapaneseModule() {
        ASSERT_TRUE(QFile::copy(QStringLiteral(VDV_JPN_MODULE),
                                dir_.filePath(QStringLiteral("JOLbrandingres_JPN.dll"))));
    }
    void addFile(const QString& name, const QByteArray& bytes) {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The log's entries after its header, each "level|procedure|text".
    QStringList logEntries() const {
        applog::gLog().closeLog();
        QFile file(logFile_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
        QStringList out;
        for (qsizetype i = 5; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (line.size() >= 65)
                out.append(line.mid(9, 7).trimmed() + u'|' + line.mid(18, 45).trimmed() + u'|' +
                           line.mid(65).trimmed());
        }
        return out;
    }

    applogtest::LogTestEnv logEnv_;
    QTemporaryDir dir_;
    std::int32_t userLanguage_ = 1033;
    QStringList messages_;
    QString logFile_;
    // Last, so that the log, the language state, the windows and the hooks go first.
    run::Run run_;
};
