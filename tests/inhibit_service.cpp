// A stand-in for a desktop's inhibition service on a private session bus, for the
// end-to-end tests: the XDG desktop portal ("portal"), GNOME's session manager ("gnome"),
// the freedesktop power management ("pm"), or a backend the real xdg-desktop-portal
// hands its Inhibit calls to ("backend"). It keeps what it was asked to hold as the real
// ones do, each until it is let go or its client leaves the bus, and says every change on
// its standard output:
//
//   ready NAME
//   inhibit ID flags=F app=APP reason=REASON
//   release ID            (let go by its client)
//   gone ID               (its client left the bus)
//   held N                (after each change: how many it holds now)
//
// Usage: inhibit_service portal|gnome|pm|backend [--without-inhibit]
// --without-inhibit: the name is owned but no Inhibit interface is there (a portal whose
// desktop offers no Inhibit backend).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

struct Kind
{
    QString name;
    QString path;
    QString interface;
    QString release; // the method that lets go, or "Close" on a request object
};

Kind kindNamed(const QString &kind)
{
    if (kind == u"portal")
        return {QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Close")};
    if (kind == u"gnome")
        return {QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Uninhibit")};
    if (kind == u"pm")
        return {QStringLiteral("org.freedesktop.PowerManagement"),
                QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), QStringLiteral("UnInhibit")};
    if (kind == u"backend")
        return {QStringLiteral("org.freedesktop.impl.portal.desktop.zvontiktest"),
                QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.impl.portal.Inhibit"), QStringLiteral("Close")};
    return {};
}

class Service : public QDBusVirtualObject
{
public:
    Service(const QString &kind, const Kind &names, bool withInhibit, QDBusConnection bus)
        : m_kind(kind)
        , m_names(names)
        , m_withInhibit(withInhibit)
        , m_bus(bus)
        , m_clients(new QDBusServiceWatcher(this))
    {
        m_clients->setConnection(m_bus);
        m_clients->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(m_clients, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &client) {
            for (auto it = m_held.begin(); it != m_held.end();) {
                if (it->client == client) {
                    say(QStringLiteral("gone %1").arg(it.key()));
                    it = m_held.erase(it);
                    sayHeld();
                } else {
                    ++it;
                }
            }
            m_clients->removeWatchedService(client);
        });
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QVariantList args = message.arguments();
        const QString member = message.member();
        const bool onObject = message.path() == m_names.path;
        if (m_withInhibit && onObject && message.interface() == m_names.interface && member == u"Inhibit")
            return inhibit(message, args);
        if (m_withInhibit && onObject && message.interface() == m_names.interface
            && member == m_names.release && args.size() == 1) {
            const QString id = QString::number(args.at(0).toUInt());
            reply(message, {});
            letGo(id, message.service());
            return true;
        }
        if (member == u"Close" && m_requests.contains(message.path())) {
            reply(message, {});
            letGo(m_requests.value(message.path()), message.service());
            return true;
        }
        m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                            QStringLiteral("No such method here")));
        return true;
    }

private:
    struct Held
    {
        QString client;
        QString request;
    };

    bool inhibit(const QDBusMessage &message, const QVariantList &args)
    {
        const QString id = QString::number(++m_last);
        QString app;
        QString reason;
        quint32 flags = 0;
        QString request;
        if (m_kind == u"portal" && args.size() == 3) {
            flags = args.at(1).toUInt();
            reason = qdbus_cast<QVariantMap>(args.at(2)).value(QStringLiteral("reason")).toString();
            // Where the real portal puts its request: the client's name and a token.
            QString sender = message.service().mid(1);
            sender.replace(u'.', u'_');
            request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/t%2").arg(sender, id);
        } else if (m_kind == u"backend" && args.size() == 5) {
            request = qdbus_cast<QDBusObjectPath>(args.at(0)).path();
            app = args.at(1).toString();
            flags = args.at(3).toUInt();
            reason = qdbus_cast<QVariantMap>(args.at(4)).value(QStringLiteral("reason")).toString();
        } else if (m_kind == u"gnome" && args.size() == 4) {
            app = args.at(0).toString();
            reason = args.at(2).toString();
            flags = args.at(3).toUInt();
        } else if (m_kind == u"pm" && args.size() == 2) {
            app = args.at(0).toString();
            reason = args.at(1).toString();
        } else {
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                QStringLiteral("Wrong arguments")));
            return true;
        }
        m_held.insert(id, {message.service(), request});
        if (!request.isEmpty())
            m_requests.insert(request, id);
        m_clients->addWatchedService(message.service());
        say(QStringLiteral("inhibit %1 flags=%2 app=%3 reason=%4").arg(id).arg(flags).arg(app, reason));
        sayHeld();
        if (m_kind == u"portal")
            reply(message, {QVariant::fromValue(QDBusObjectPath(request))});
        else if (m_kind == u"backend")
            reply(message, {});
        else
            reply(message, {QVariant::fromValue(m_last)});
        return true;
    }

    void letGo(const QString &id, const QString &client)
    {
        // The backend's client is the portal, which closes for the program.
        if (!m_held.contains(id) || (m_kind != u"backend" && m_held.value(id).client != client))
            return;
        m_requests.remove(m_held.value(id).request);
        m_held.remove(id);
        say(QStringLiteral("release %1").arg(id));
        sayHeld();
    }

    void reply(const QDBusMessage &message, const QVariantList &args)
    {
        QDBusMessage answer = message.createReply(args);
        m_bus.send(answer);
    }

    void sayHeld() { say(QStringLiteral("held %1").arg(m_held.size())); }

    QString m_kind;
    Kind m_names;
    bool m_withInhibit;
    QDBusConnection m_bus;
    QDBusServiceWatcher *m_clients;
    QMap<QString, Held> m_held;
    QMap<QString, QString> m_requests; // request path -> id
    quint32 m_last = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString kind = args.value(1);
    const Kind names = kindNamed(kind);
    if (names.name.isEmpty()) {
        std::fprintf(stderr, "usage: inhibit_service portal|gnome|pm|backend [--without-inhibit]\n");
        return 2;
    }
    // Ended by the test as a service is: at once, holding what it holds.
    std::signal(SIGTERM, [](int) { _exit(0); });
    QDBusConnection bus = QDBusConnection::sessionBus();
    Service service(kind, names, !args.contains(QStringLiteral("--without-inhibit")), bus);
    if (!bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath)) {
        std::fprintf(stderr, "inhibit_service: cannot serve on the bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    if (!bus.registerService(names.name)) {
        std::fprintf(stderr, "inhibit_service: cannot own %s\n", qPrintable(names.name));
        return 1;
    }
    say(QStringLiteral("ready ") + names.name);
    return app.exec();
}
