#include "IdleInhibitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <iterator>

namespace {

struct Service
{
    const char *name;
    const char *path;
    const char *interface;
    const char *what; // for the error output
};

// In the order they are asked: the portal is what a desktop routes its own inhibitions
// through; the other two are what older desktops and those without one offer.
constexpr Service Services[] = {
    {"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
     "org.freedesktop.portal.Inhibit", "desktop portal"},
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
     "GNOME session manager"},
    {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
     "org.freedesktop.PowerManagement.Inhibit", "power management"},
};
constexpr int Portal = 0;
constexpr int Gnome = 1;
constexpr int PowerManagement = 2;
constexpr int ServiceCount = static_cast<int>(std::size(Services));

// Suspend, and only that: the portal's flag 4, and GNOME's own 4 as well (its 8 would
// keep the session from going idle, and so the screen from blanking and locking).
constexpr quint32 PortalSuspend = 4;
constexpr quint32 GnomeSuspend = 4;
// The desktop entry's name, by which GNOME shows who inhibits.
const char *const AppId = "org.example.Zvontik";
// A service being started on demand may take a few seconds; one that says nothing for
// longer is taken as not answering, and the next one is asked.
constexpr int AnswerMs = 15000;

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

QDBusMessage call(int service, const char *method)
{
    const Service &s = Services[service];
    return QDBusMessage::createMethodCall(text(s.name), text(s.path), text(s.interface), text(method));
}

} // namespace

IdleInhibitor::IdleInhibitor(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_watcher(new QDBusServiceWatcher(this))
{
    m_watcher->setConnection(m_bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    for (const Service &service : Services)
        m_watcher->addWatchedService(text(service.name));
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &IdleInhibitor::ownerChanged);
}

IdleInhibitor::~IdleInhibitor()
{
    // The services also let go of what a client held once it leaves the bus.
    release();
}

void IdleInhibitor::hold(const QString &reason)
{
    if (reason == m_wanted)
        return;
    m_wanted = reason;
    reconcile();
}

void IdleInhibitor::reconcile()
{
    // One call at a time: its answer comes back here.
    if (m_asking)
        return;
    if (m_held && m_held->reason != m_wanted)
        release();
    if (!m_held && !m_wanted.isEmpty()) {
        m_failures.clear();
        m_ownerChangedMeanwhile = false;
        ask(Portal);
    }
}

void IdleInhibitor::ask(int service)
{
    if (service == ServiceCount) {
        // A service that came while the round went on may have come after its turn.
        if (m_ownerChangedMeanwhile) {
            m_ownerChangedMeanwhile = false;
            reconcile();
            return;
        }
        if (!m_saidNone) {
            m_saidNone = true;
            const QByteArray line = "zvontik: no desktop service holds off idle sleep for the alarm ("
                + m_failures.join(QStringLiteral("; ")).toUtf8()
                + "): a computer left alone may sleep through it";
            std::fprintf(stderr, "%s\n", line.constData());
            std::fflush(stderr);
        }
        return;
    }
    QDBusMessage message = call(service, "Inhibit");
    switch (service) {
    case Portal:
        message << QString() << PortalSuspend
                << QVariantMap{{QStringLiteral("reason"), m_wanted}};
        break;
    case Gnome:
        message << text(AppId) << quint32(0) << m_wanted << GnomeSuspend;
        break;
    default:
        message << QCoreApplication::applicationName() << m_wanted;
        break;
    }
    m_asking = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, AnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, service, reason = m_wanted](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                m_asking = false;
                answered(service, reason, finished->reply());
            });
}

void IdleInhibitor::answered(int service, const QString &reason, const QDBusMessage &reply)
{
    const QVariantList arguments = reply.arguments();
    const bool held = reply.type() == QDBusMessage::ReplyMessage && arguments.size() == 1
        && (service == Portal ? arguments.at(0).canConvert<QDBusObjectPath>()
                              : arguments.at(0).canConvert<quint32>());
    if (held) {
        Held h{service, reply.service(), {}, 0, reason};
        if (service == Portal)
            h.request = arguments.at(0).value<QDBusObjectPath>();
        else
            h.cookie = arguments.at(0).value<quint32>();
        m_held = h;
        m_saidNone = false;
        // Let go at once if the alarm went meanwhile, or moved.
        reconcile();
        return;
    }
    if (reason != m_wanted) {
        reconcile();
        return;
    }
    m_failures << text(Services[service].what) + QStringLiteral(": ")
            + (reply.type() == QDBusMessage::ErrorMessage ? reply.errorName()
                                                          : QStringLiteral("an answer of another kind"));
    ask(service + 1);
}

void IdleInhibitor::release()
{
    if (!m_held)
        return;
    const Held held = *m_held;
    m_held.reset();
    // Sent to the owner that holds it: a new owner of the name holds nothing of ours.
    const Service &service = Services[held.service];
    if (held.service == Portal) {
        m_bus.send(QDBusMessage::createMethodCall(held.owner, held.request.path(),
                                                  QStringLiteral("org.freedesktop.portal.Request"),
                                                  QStringLiteral("Close")));
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        held.owner, text(service.path), text(service.interface),
        held.service == Gnome ? QStringLiteral("Uninhibit") : QStringLiteral("UnInhibit"));
    message << held.cookie;
    m_bus.send(message);
}

void IdleInhibitor::ownerChanged(const QString &name, const QString &, const QString &newOwner)
{
    // A service that ended or was replaced took what it held with it.
    if (m_held && name == text(Services[m_held->service].name) && newOwner != m_held->owner)
        m_held.reset();
    if (m_asking)
        m_ownerChangedMeanwhile = true;
    reconcile();
}
