#pragma once

// platform/: stand-ins for the controls and services the windows are designed with; Qt
// Widgets and core/, nothing of the windows themselves (docs/architecture.md).

#include "ErrorReporter.h"

#include <QString>

// The error box: critical icon, one OK button, and the title it is given (the program's
// name). It is application-modal but runs its own event loop, so the clock keeps ticking
// behind it.
class ErrorBox : public ErrorReporter
{
public:
    explicit ErrorBox(const QString &title) : m_title(title) {}
    void showError(const QString &message) override;

private:
    QString m_title;
};

// The box's text: the message, ending with a period unless its last character already
// sorts at or before "." (so "...!" and "..." stay as they are).
QString errorBoxText(const QString &message);
