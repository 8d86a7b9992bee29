#include "ErrorBox.h"

#include <QMessageBox>

QString errorBoxText(const QString &message)
{
    // "?" (63) sorts after "." (46), so "Retry?" becomes "Retry?.".
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ErrorBox::showError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, m_title, errorBoxText(message), QMessageBox::Ok);
    // A message quotes file names, which may look like markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
