#pragma once

#include <QByteArray>
#include <QObject>

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

// The clock's lines on standard input, one signal per line; closed() when the input ends
// (the clock has gone) or a line grows beyond what the protocol allows.
class CommandInput : public QObject
{
    Q_OBJECT

public:
    explicit CommandInput(QObject *parent = nullptr);
    ~CommandInput() override;

Q_SIGNALS:
    void lineReceived(const QByteArray &line);
    void closed();

private:
    void take(const QByteArray &bytes);
    void readAvailable();

    QByteArray m_pending;
    QSocketNotifier *m_notifier = nullptr;
    bool m_closed = false;
};
