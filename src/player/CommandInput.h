#pragma once

#include <QByteArray>
#include <QObject>

// The clock's lines on standard input, one signal per line; closed() when the input ends
// (the clock has gone) or a line grows beyond what the protocol allows.
//
// How standard input is read is each system's own (CommandInput_unix.cpp,
// CommandInput_win.cpp, chosen by the build); both hand what they read to take().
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
    // Bytes as they came, on the main thread; empty when the input has ended.
    void take(const QByteArray &bytes);

    QByteArray m_pending;
    bool m_closed = false;
};
