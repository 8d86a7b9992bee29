/*
 * Passes only the idle-sleep reason on, to an inhibitor on the session bus.
 */
#include "SystemPower.h"

#include "IdleInhibitor.h"

SystemPower::SystemPower()
    : m_inhibitor(std::make_unique<IdleInhibitor>(QDBusConnection::sessionBus()))
{
}

// Defaulted here, as unique_ptr needs IdleInhibitor complete to delete it.
SystemPower::~SystemPower() = default;

void SystemPower::wakeAt(qint64)
{
}

void SystemPower::keepAwake(bool)
{
}

void SystemPower::holdOffIdleSleep(const QString &reason)
{
    m_inhibitor->hold(reason);
}
