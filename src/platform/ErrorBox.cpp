#include "platform/ErrorBox.h"

#include <QMessageBox>

void ErrorBox::showError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Звонтик"), errorBoxText(message),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
