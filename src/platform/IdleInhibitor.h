#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

QT_BEGIN_NAMESPACE
class QDBusMessage;
class QDBusServiceWatcher;
QT_END_NAMESPACE

// Asks the desktop not to suspend the computer for idleness, through the service a user's
// desktop honours: the XDG desktop portal (GNOME, KDE, and any desktop with one), else
// GNOME's session manager, else the freedesktop power management (KDE, Xfce). Only idle
// sleep: the screen still blanks and locks, and a suspend the user asks for happens.
// Nothing needs root, and no logind lock is taken.
//
// One inhibition at a time: a new reason lets the old one go first, and a service that
// restarts (its name changes owner) is asked again. The calls never block the clock: each
// is answered on the event loop. When no service answers, one line on the error output
// says so, and the clock runs on.
class IdleInhibitor : public QObject
{
public:
    explicit IdleInhibitor(const QDBusConnection &bus, QObject *parent = nullptr);
    ~IdleInhibitor() override;
    IdleInhibitor(const IdleInhibitor &) = delete;
    IdleInhibitor &operator=(const IdleInhibitor &) = delete;

    // Holds idle sleep off for this reason, the one the desktop shows, or lets go (empty).
    void hold(const QString &reason);

private:
    struct Held
    {
        int service;
        QString owner; // its unique name: another owner holds nothing of ours
        QDBusObjectPath request; // the portal's
        quint32 cookie = 0; // the others'
        QString reason;
    };

    void reconcile();
    void ask(int service);
    void answered(int service, const QString &reason, const QDBusMessage &reply);
    void release();
    void ownerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher;
    QString m_wanted;
    std::optional<Held> m_held;
    bool m_asking = false;
    bool m_ownerChangedMeanwhile = false;
    // Why each service didn't, in this round of asking.
    QStringList m_failures;
    // That none answers is said once, until one does.
    bool m_saidNone = false;
};
