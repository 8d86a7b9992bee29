#pragma once

// platform/: our stand-ins for what the original platform gave (the error box, the spin
// field, the file list, the bevel, the media player, the regional settings, keeping a
// window on its screen). Qt Widgets and core/; it knows nothing of the alarm's windows
// and may not include ui/ or player/.

#include "core/Failure.h"

#include <QObject>
#include <QString>

#include <exception>
#include <utility>

// Where failures are shown. The program passes the real error box; a test may pass a
// recorder.
class ErrorReporter
{
public:
    virtual ~ErrorReporter() = default;
    virtual void showError(const QString &message) = 0;
};

// The error box: critical icon, one OK button, titled with the program's name. It is
// application-modal but runs its own event loop, so the clock keeps ticking behind it.
class ErrorBox : public ErrorReporter
{
public:
    void showError(const QString &message) override;
};

// The box's text: the message, ending with a period unless its last character already
// sorts at or before "." (so "...!" and "..." stay as they are).
QString errorBoxText(const QString &message);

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
