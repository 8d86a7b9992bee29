/*
 * Joins pieces of input, however they are split, into lines, and reports the end of input once.
 */
#include "CommandInput.h"

#include "PlayerProtocol.h"

void CommandInput::take(const QByteArray &bytes)
{
    if (m_closed)
        return;
    // An unfinished line still pending at the end is dropped, not emitted.
    if (bytes.isEmpty()) {
        m_closed = true;
        Q_EMIT closed();
        return;
    }
    m_pending += bytes;
    qsizetype end;
    while (!m_closed && (end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        Q_EMIT lineReceived(line);
    }
    if (m_pending.size() > PlayerProtocol::MaxLineBytes) {
        m_closed = true;
        Q_EMIT closed();
    }
}
