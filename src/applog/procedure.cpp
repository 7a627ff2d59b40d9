// applog/procedure.cpp — the failure forms of procedure.h.
#include "applog/procedure.h"

#include "base/error.h"

namespace applog {

Procedure::Procedure(QString name, Form form, Trace trace, Line line)
    : Procedure(gLog(), std::move(name), form, trace, line) {}

Procedure::Procedure(classLog& log, QString name, Form form, Trace trace, Line line)
    : log_(log), name_(std::move(name)), form_(form), trace_(trace), line_(line) {
    if (trace_ == Trace::Yes)
        log_.enterProc(name_);
}

Procedure::~Procedure() {
    // An exception leaving the procedure's own code (outside any step) means it never
    // reached its last statement, so its exit is not traced.
    if (std::uncaught_exceptions() == exceptionsAtStart_)
        finish();
}

void Procedure::finish() {
    if (finished_ || state_ == State::GaveUp)
        return;
    finished_ = true;
    if (trace_ == Trace::Yes)
        log_.exitProc(name_);
}

QString Procedure::failureText(const Failure& failure, bool withLine) {
    QString text = QStringLiteral("Err.Number = ") + QString::number(failure.number) +
                   QStringLiteral(" Err.Description = ") + failure.description;
    if (withLine)
        text += QStringLiteral(" Line: ") + QString::number(failure.line);
    return text;
}

Failure failureOf(const std::exception_ptr& failure, int line) {
    Failure result;
    result.line = line;
    try {
        std::rethrow_exception(failure);
    } catch (const base::Error& e) {
        result.number = e.number();
        result.description = QString::fromStdString(e.description());
    } catch (const std::exception& e) {
        result.number = kUnexpectedFailure;
        result.description = QString::fromUtf8(e.what());
    } catch (...) {
        result.number = kUnexpectedFailure;
        result.description = QStringLiteral("Unknown failure");
    }
    return result;
}

void Procedure::logFailure(const Failure& failure, bool withLine) {
    log_.log(failureText(failure, withLine), kError, name_);
}

bool Procedure::runAgain(const Failure& failure, int reruns) {
    if (form_ == Form::Counted && ++count_ > kFailureLimit) {
        logFailure(failure, false);
        log_.log(QStringLiteral("Error count exceeded, forcing exit from ") + name_, kError, name_);
        state_ = State::GaveUp;
        return false;
    }
    if (form_ != Form::Counted)
        ++count_;

    if (handler_) {
        Handling handling = Handling::Ordinary;
        try {
            handling = handler_(failure);
        } catch (...) {
            logFailure(failureOf(std::current_exception(), failure.line), line_ == Line::Yes);
            return false;
        }
        switch (handling) {
            case Handling::Ordinary:
                break;
            case Handling::Retry:
                // Only the counter ends a retry loop; without one, a step runs twice at most.
                if (form_ == Form::Counted || reruns == 0)
                    return true;
                break;
            case Handling::Skip:
                return false;
            case Handling::Leave:
                state_ = State::Left;
                return false;
        }
    }

    logFailure(failure, line_ == Line::Yes);
    const bool rerun = log_.DebugMode() && reruns == 0;
    if (form_ == Form::LeaveOnFailure && !rerun)
        state_ = State::Left;
    return rerun;
}

}  // namespace applog
