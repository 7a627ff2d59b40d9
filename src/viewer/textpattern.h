// viewer/textpattern.h — what the user searches the traces for: a text with the options
// Match case, Whole word and Regular expression, the one rule behind the text filter, the
// highlighting of matches and the find dialog's searches.
//
// A plain text without options is a literal, case-blind substring test (the find
// dialog's rule of old, ado::TextSearch on the stored UTF-8); with Match case alone it is
// a byte search on the UTF-8 (exact, since UTF-8 is a prefix-free code). Whole word and
// regular expressions go through QRegularExpression (Unicode-aware, on UTF-16): a whole
// word is the text between word boundaries. An invalid regular expression matches nothing
// and says why (errorString).
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace viewer {

class TextPattern {
  public:
    struct Options {
        bool matchCase = false;
        bool wholeWord = false;
        bool regex = false;
        bool operator==(const Options&) const = default;
    };

    // The empty pattern: no search at all (isEmpty).
    TextPattern() = default;
    TextPattern(QString text, Options options);

    bool isEmpty() const { return text_.isEmpty(); }
    bool isValid() const { return valid_; }
    QString errorString() const { return error_; }
    const QString& text() const { return text_; }
    Options options() const { return options_; }
    bool operator==(const TextPattern& other) const {
        return text_ == other.text_ && options_ == other.options_;
    }

    // A test of texts for one thread at a time (each keeps its own scratch and its own
    // compiled expression, so that threads share nothing).
    class Matcher {
      public:
        bool matches(std::string_view utf8);
        ~Matcher();
        Matcher(Matcher&&) noexcept;
        Matcher& operator=(Matcher&&) noexcept;

      private:
        friend class TextPattern;
        struct Impl;
        explicit Matcher(std::unique_ptr<Impl> impl);
        std::unique_ptr<Impl> impl_;
    };
    Matcher matcher() const;

    // Where the pattern matches in TEXT: [start, length) pairs in UTF-16 units, in order,
    // at most LIMIT of them (for highlighting what is on screen).
    QList<std::pair<qsizetype, qsizetype>> spans(QStringView text, int limit = 1000) const;

  private:
    QString text_;
    Options options_;
    bool valid_ = true;
    QString error_;
    QRegularExpression expression_;  // whole word or regular expression
};

}  // namespace viewer
