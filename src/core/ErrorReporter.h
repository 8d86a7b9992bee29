#pragma once

#include <QString>

// Where failures are shown. The program passes the real error box; a test may pass a
// recorder.
class ErrorReporter
{
public:
    virtual ~ErrorReporter() = default;
    virtual void showError(const QString &message) = 0;
};
