// applog/procedure.h — the failure forms every procedure of the program uses, as one helper.
//
// A procedure's body is a sequence of steps. A step that fails (throws) is logged at level
// ERROR as
//
//     Err.Number = <number> Err.Description = <description>[ Line: <line>]
//
// under the procedure's name, and the next step runs: the procedure never passes a failure
// to its caller. Steps that depend on a failed one run with whatever values they have.
//
//   void connectToDB(const QString& path) {
//       applog::Procedure proc("[modDatabase]connectToDB", applog::Form::Counted,
//                              applog::Trace::Yes, applog::Line::Yes);
//       proc.step(20, [&] { if (gConnection.State() != adStateClosed) gConnection.Close(); });
//       proc.step(30, [&] { gConnection.setConnectionString(connectionString(path)); });
//       proc.step(40, [&] { gConnection.Open(); });
//   }   // the exit is traced here (or by proc.finish())
//
// Forms:
//   Counted         every failure counts; the eleventh in one activation is logged (without
//                   " Line: "), followed by "Error count exceeded, forcing exit from " and
//                   the procedure's name, and the procedure gives up: step() returns false,
//                   runs nothing more, and the exit is NOT traced (its activation stays
//                   open in the log, as the log's readers expect of a forced exit).
//   Uncounted       every failure is logged and the next step runs, however many there are.
//   LeaveOnFailure  the log object's own form: the failure is logged and the procedure
//                   leaves at once (step() returns false from then on).
//
// Once a procedure has given up or left, step() runs nothing and returns false, so a body
// made only of steps needs no checks; test the result where code between steps must not
// run, or to return at once with the result assigned so far:
//
//       if (!proc.step([&] { ... })) return result;
//
// Failure numbers: a base::Error gives its own number (the data layer's, negative for the
// provider's 0x8004xxxx codes; the log writes it in signed decimal) and its description;
// any other exception is numbered kUnexpectedFailure with its what() text.
//
// Cases of its own: a procedure that recognises some failure numbers installs a handler
// with onFailure(). It is asked after the failure has been counted (so the eleventh still
// gives up without asking) and answers what to do:
//   Handling::Ordinary  log it as usual and go on (also for numbers it does not handle);
//   Handling::Retry     run the failed step again, without logging (for a counted form the
//                       counter bounds the loop; an uncounted form re-runs a step once,
//                       then treats a further failure as Ordinary);
//   Handling::Skip      go on with the next step without logging;
//   Handling::Leave     stop running steps without logging; the exit is traced as usual.
// For example the catalogue query, which upgrades an older database and runs again:
//
//       proc.onFailure([&](const applog::Failure& f) {
//           if (f.number != base::err::kTableNotFound && f.number != base::err::kNoValueGiven)
//               return applog::Handling::Ordinary;
//           gLog().log(olderFormatWarning, applog::kWarning, "[modDatabase]openRecordsets");
//           updateDatabaseFormat();
//           return applog::Handling::Retry;
//       });
// A handler that itself throws has that failure logged as Ordinary, and the next step runs.
//
// Development builds (DebugMode true) run a failed step once more after logging it, so that
// a developer can step into the failure under a debugger; a second failure goes on as usual.
//
// Line numbers are the caller's labels for its statements (10, 20, …); they appear only
// for a procedure constructed with Line::Yes, and 0 stands for "not known".
#pragma once

#include "applog/classlog.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace applog {

enum class Form { Counted, Uncounted, LeaveOnFailure };
enum class Trace { No, Yes };  // Yes: enterProc at construction, exitProc at the end
enum class Line { No, Yes };   // Yes: the ordinary failure entry carries " Line: n"
enum class Handling { Ordinary, Retry, Skip, Leave };

// The number of a failure that is not a base::Error (the run time's "Internal error").
inline constexpr int32_t kUnexpectedFailure = 51;
// The counted form gives up on the failure after this many.
inline constexpr int kFailureLimit = 10;

struct Failure {
    int32_t number = 0;
    QString description;
    int line = 0;
};

// The number and text of a failure, as every entry that reports one gives them: a
// base::Error's own number and description, any other std::exception numbered
// kUnexpectedFailure with its what() text, anything else "Unknown failure".
Failure failureOf(const std::exception_ptr& failure, int line = 0);

class Procedure {
  public:
    // `name` is "[module]procedure", the same string for tracing and every entry. Logs to
    // gLog(), or to `log` with the second form (the log object uses it for itself).
    Procedure(QString name, Form form, Trace trace = Trace::No, Line line = Line::No);
    Procedure(classLog& log, QString name, Form form, Trace trace = Trace::No,
              Line line = Line::No);
    ~Procedure();
    Procedure(const Procedure&) = delete;
    Procedure& operator=(const Procedure&) = delete;

    void onFailure(std::function<Handling(const Failure&)> handler) {
        handler_ = std::move(handler);
    }

    // Runs one step; `line` is its label for " Line: ". Returns true while the procedure
    // goes on (also after a logged failure), false once it has given up or left.
    template <class Body>
    bool step(int line, Body&& body) {
        int reruns = 0;
        while (running()) {
            try {
                body();
                return running();
            } catch (...) {
                if (!runAgain(failureOf(std::current_exception(), line), reruns++))
                    return running();
            }
        }
        return false;
    }
    template <class Body>
    bool step(Body&& body) {
        return step(0, std::forward<Body>(body));
    }

    // Traces the exit now (once; never after giving up). The destructor calls it, except
    // while an exception that escaped the procedure's own code unwinds it.
    void finish();

    bool running() const { return state_ == State::Running; }
    bool gaveUp() const { return state_ == State::GaveUp; }
    int failureCount() const { return count_; }
    const QString& name() const { return name_; }

    // The ERROR entry's text for `failure`.
    static QString failureText(const Failure& failure, bool withLine);

  private:
    enum class State { Running, Left, GaveUp };

    // Handles one failure of a step that has been re-run `reruns` times; true when the
    // step is to run again.
    bool runAgain(const Failure& failure, int reruns);
    void logFailure(const Failure& failure, bool withLine);

    classLog& log_;
    QString name_;
    Form form_;
    Trace trace_;
    Line line_;
    std::function<Handling(const Failure&)> handler_;
    State state_ = State::Running;
    int count_ = 0;  // failures of this activation (the counted form stops at 11)
    bool finished_ = false;
    int exceptionsAtStart_ = std::uncaught_exceptions();
};

}  // namespace applog
