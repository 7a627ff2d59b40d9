// viewer/textpattern.cpp — the three ways a pattern is tested (see textpattern.h).
#include "viewer/textpattern.h"

#include "ado/textsearch.h"

#include <optional>

namespace viewer {

namespace {

QRegularExpression compile(const QString& text, TextPattern::Options options) {
    QString pattern = options.regex ? text : QRegularExpression::escape(text);
    if (options.wholeWord)
        pattern = QStringLiteral("\\b(?:") + pattern + QStringLiteral(")\\b");
    QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
    if (!options.matchCase)
        flags |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, flags);
}

bool needsExpression(TextPattern::Options options) {
    return options.regex || options.wholeWord;
}

}  // namespace

TextPattern::TextPattern(QString text, Options options)
    : text_(std::move(text)), options_(options) {
    if (text_.isEmpty() || !needsExpression(options_))
        return;
    expression_ = compile(text_, options_);
    valid_ = expression_.isValid();
    if (!valid_)
        error_ = expression_.errorString() +
                 QStringLiteral(" (at %1)").arg(expression_.patternErrorOffset());
    else
        expression_.optimize();
}

struct TextPattern::Matcher::Impl {
    bool valid = true;
    std::optional<ado::TextSearch> caseBlind;  // plain, letter case ignored
    std::string exact;                         // plain, Match case: the UTF-8 bytes
    bool useExact = false;
    QRegularExpression expression;  // a copy of its own, compiled on this thread
    QString scratch;
};

TextPattern::Matcher::Matcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TextPattern::Matcher::~Matcher() = default;
TextPattern::Matcher::Matcher(Matcher&&) noexcept = default;
TextPattern::Matcher& TextPattern::Matcher::operator=(Matcher&&) noexcept = default;

TextPattern::Matcher TextPattern::matcher() const {
    auto impl = std::make_unique<Matcher::Impl>();
    impl->valid = valid_ && !text_.isEmpty();
    if (!impl->valid)
        return Matcher(std::move(impl));
    const QByteArray utf8 = text_.toUtf8();
    const std::string_view needle(utf8.constData(), static_cast<size_t>(utf8.size()));
    if (needsExpression(options_)) {
        // A new object, not a copy: copies share one compiled form between threads.
        impl->expression = compile(text_, options_);
        impl->expression.optimize();
    } else if (options_.matchCase) {
        impl->exact.assign(needle);
        impl->useExact = true;
    } else {
        impl->caseBlind.emplace(needle);
    }
    return Matcher(std::move(impl));
}

bool TextPattern::Matcher::matches(std::string_view utf8) {
    Impl& m = *impl_;
    if (!m.valid)
        return false;
    if (m.caseBlind)
        return m.caseBlind->in(utf8);
    if (m.useExact)
        return utf8.find(m.exact) != std::string_view::npos;
    m.scratch = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return m.expression.match(m.scratch).hasMatch();
}

QList<std::pair<qsizetype, qsizetype>> TextPattern::spans(QStringView text, int limit) const {
    QList<std::pair<qsizetype, qsizetype>> out;
    if (text_.isEmpty() || !valid_)
        return out;
    if (!needsExpression(options_)) {
        const Qt::CaseSensitivity cs = options_.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        for (qsizetype at = text.indexOf(text_, 0, cs); at >= 0 && out.size() < limit;
             at = text.indexOf(text_, at + text_.size(), cs))
            out.append({at, text_.size()});
        return out;
    }
    auto it = expression_.globalMatch(text);
    while (it.hasNext() && out.size() < limit) {
        const auto m = it.next();
        if (m.capturedLength() > 0)
            out.append({m.capturedStart(), m.capturedLength()});
    }
    return out;
}

}  // namespace viewer
