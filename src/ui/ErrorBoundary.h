#pragma once

#include "Failure.h"
#include "ErrorReporter.h"

#include <QObject>

#include <exception>
#include <utility>

// The boundary around an event handler: a failure inside it is shown and the rest of the
// handler is skipped. No exception may cross into Qt's event loop.
template<typename Handler>
void runGuarded(ErrorReporter &errors, Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &e) {
        errors.showError(failureMessage(e));
    }
}

// A handler of `object`, wrapped in the boundary, ready to connect to a signal.
template<typename Object>
auto guarded(ErrorReporter &errors, Object *object, void (Object::*handler)())
{
    return [&errors, object, handler] { runGuarded(errors, [&] { (object->*handler)(); }); };
}

// The same boundary for a timer's handler: the box is shown after the handler has
// returned, from the event loop. Qt doesn't fire a timer again while its handler runs, so
// a box opened from inside it would stop the clock until it is closed.
template<typename Handler>
void runGuardedThenReport(QObject *context, ErrorReporter &errors, Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &e) {
        QMetaObject::invokeMethod(
            context, [&errors, message = failureMessage(e)] { errors.showError(message); },
            Qt::QueuedConnection);
    }
}
