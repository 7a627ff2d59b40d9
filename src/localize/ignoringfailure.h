// localize/ignoringfailure.h — the one form of a step whose failure is no concern of the
// user's or the log's: the font and caption routines and the about window run each step so,
// and a step that fails leaves the window as it was and the next step runs.
#pragma once

namespace localize {

template <class Body>
void ignoringFailure(Body&& body) {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace localize
